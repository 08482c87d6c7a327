#include "core/links.h"
#include "support/desktop_session.h"
#include "support/fixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QUrl>

#include <functional>

namespace {

const QString window_title = QStringLiteral("Тарвелин");
const QString view_role = QStringLiteral("label");
const QString view_name = QStringLiteral("Текст статьи");
const QString links_path = QStringLiteral("Книга/Том первый/Ссылки");
const QStringList target_headings{QStringLiteral("Книга"), QStringLiteral("Том второй"),
                                  QStringLiteral("Цель и/или итог")};
const QString target_path = target_headings.join(QLatin1Char('/'));

QString filler(const QString &word, int lines)
{
    QString text;
    for (int i = 0; i < lines; ++i) {
        text += QStringLiteral("<p>") + word + QLatin1Char(' ') + QString::number(i) + QStringLiteral("</p>\n");
    }
    return text;
}

QString paragraph_link(const QString &href, const QString &text)
{
    return QStringLiteral("<p><a href=\"") + href.toHtmlEscaped() + QStringLiteral("\">") + text +
           QStringLiteral("</a></p>\n");
}

// A run folder with the update check off, a collection of two articles and,
// beside them, a page and a stand-in for the desktop's opener of links
// (xdg-open) that only writes down what it was asked to open.
struct RunFolder
{
    QTemporaryDir dir;

    QString path(const QString &name) const { return dir.filePath(name); }
    QString page_url() const { return QUrl::fromLocalFile(path(QStringLiteral("page.html"))).toString(); }

    bool prepare()
    {
        QDir folder(dir.path());
        for (const char *name : {"settings", "saved_files", "bin"}) {
            folder.mkdir(QLatin1String(name));
        }
        const QString opener = path(QStringLiteral("bin/xdg-open"));
        if (!fixture::write_file(path(QStringLiteral("settings/site.json")), "{\"site\": \"\"}") ||
            !fixture::write_file(path(QStringLiteral("page.html")), "<p>Чужая страница</p>") ||
            !fixture::write_file(opener, "#!/bin/sh\nprintf '%s\\n' \"$*\" >> '" +
                                             path(QStringLiteral("opened.txt")).toUtf8() + "'\n") ||
            !QFile::setPermissions(opener, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)) {
            return false;
        }
        // The links page: every kind of link on a paragraph of its own at
        // the top, then a long way down a section whose anchor the first
        // link names, and in that section a link to an anchor deep inside
        // another article.
        const QString links =
            paragraph_link(QStringLiteral("#ниже"), QStringLiteral("Перейти к разделу ниже")) +
            paragraph_link(QStringLiteral("https://example.org/путь"), QStringLiteral("Сайт примера")) +
            paragraph_link(QStringLiteral("mailto:reader@example.org"), QStringLiteral("Письмо читателю")) +
            paragraph_link(QStringLiteral("page.html"), QStringLiteral("Страница рядом")) +
            paragraph_link(page_url(), QStringLiteral("Файл рядом")) + filler(QStringLiteral("строка"), 150) +
            QStringLiteral("<p><a name=\"ниже\"></a>Раздел ниже</p>\n") +
            paragraph_link(core::article_link(target_headings, QStringLiteral("раздел")),
                           QStringLiteral("Открыть цель")) +
            filler(QStringLiteral("хвост"), 50);
        const QString target = QStringLiteral("<p>Начало цели</p>\n") + filler(QStringLiteral("цель"), 150) +
                               QStringLiteral("<p><a name=\"раздел\"></a>Раздел цели</p>\n") +
                               filler(QStringLiteral("после"), 50);
        fixture::write_collection(
            path(QStringLiteral("data.db")),
            {{QStringLiteral("t"),
              {fixture::Article{QStringLiteral("Книга"), QStringLiteral("Том первый"), QStringLiteral("Ссылки"), links},
               fixture::Article{target_headings[0], target_headings[1], target_headings[2], target}},
              {}}});
        return true;
    }

    QStringList opened() const
    {
        const QString text = QString::fromUtf8(fixture::file_bytes(path(QStringLiteral("opened.txt"))));
        return text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
};

} // namespace

// Links inside an article, clicked with the mouse in the real program on a
// virtual desktop: each kind leads where it points or says why it cannot,
// and none of them blanks the page.
class TestLinksEndToEnd : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void every_kind_of_link_leads_where_it_points();

private:
    // The article view once `done` holds for what it shows, or nothing.
    std::optional<DesktopText::Shown> view_once(const QStringList &pieces,
                                                const std::function<bool(const DesktopText::Shown &)> &done) const;
    // The names of the tabs the program shows.
    QStringList tab_names(qint64 pid) const;

    DesktopSession m_desktop;
};

void TestLinksEndToEnd::initTestCase()
{
    QString error;
    QVERIFY2(m_desktop.start(&error), qPrintable(error));
}

std::optional<DesktopText::Shown>
TestLinksEndToEnd::view_once(const QStringList &pieces,
                             const std::function<bool(const DesktopText::Shown &)> &done) const
{
    const DesktopText text(m_desktop);
    QElapsedTimer timer;
    timer.start();
    do {
        const std::optional<DesktopText::Shown> shown = text.text(view_role, view_name, pieces);
        if (shown && done(*shown)) {
            return shown;
        }
    } while (timer.elapsed() < 120000);
    return std::nullopt;
}

QStringList TestLinksEndToEnd::tab_names(qint64 pid) const
{
    QStringList names;
    for (const auto &[role, name] : m_desktop.shown_objects(pid)) {
        if (role == QLatin1String("page tab")) {
            names << name;
        }
    }
    return names;
}

void TestLinksEndToEnd::every_kind_of_link_leads_where_it_points()
{
    RunFolder run;
    QVERIFY(run.prepare());
    const DesktopText text(m_desktop);

    QProcess program;
    program.setWorkingDirectory(run.dir.path());
    QProcessEnvironment environment = m_desktop.program_environment(run.dir.path());
    // The stand-in opener comes first: whatever the machine has installed,
    // a click opens no real browser or mail program.
    environment.insert(QStringLiteral("PATH"),
                       run.path(QStringLiteral("bin")) + QLatin1Char(':') + environment.value(QStringLiteral("PATH")));
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::ForwardedOutputChannel);
    program.setStandardErrorFile(run.path(QStringLiteral("stderr.txt")));
    QStringList command = DesktopSession::offline(QStringLiteral(TARVELIN_EXECUTABLE),
                                                  {QStringLiteral("-platform"), QStringLiteral("xcb")});
    program.start(command.takeFirst(), command);
    QVERIFY(program.waitForStarted());
    QVERIFY(!m_desktop.wait_for_window(window_title).isEmpty());
    QVERIFY(m_desktop.open_in_tree(QStringLiteral("Книга"), QStringLiteral("Том первый"), QStringLiteral("Ссылки")));
    QVERIFY(view_once({}, [](const DesktopText::Shown &shown) {
        return shown.text.contains(QStringLiteral("Перейти к разделу ниже"));
    }));

    // Links that lead out of the collection: the status bar says so, and the
    // page stays as it was, where it was; the page beside the program is
    // not loaded.
    for (const auto &[piece, href] : {std::pair{QStringLiteral("Страница рядом"), QStringLiteral("page.html")},
                                      std::pair{QStringLiteral("Файл рядом"), run.page_url()}}) {
        const std::optional<QRect> place = text.reveal(view_role, view_name, piece);
        QVERIFY2(place, qPrintable(piece));
        const std::optional<DesktopText::Shown> before = text.text(view_role, view_name, {piece});
        QVERIFY(before);
        QProcess status;
        QVERIFY(text.watch_name(status, QStringLiteral("status bar"), core::link_outside_text + href));
        m_desktop.click_at(place->center());
        QVERIFY2(DesktopText::seen(status), qPrintable(href));
        const std::optional<DesktopText::Shown> after = text.text(view_role, view_name, {piece});
        QVERIFY(after);
        QCOMPARE(after->text, before->text);
        QCOMPARE(after->pieces.value(0).value_or(QRect()), before->pieces.value(0).value_or(QRect()));
        QCOMPARE(tab_names(program.processId()), QStringList{links_path});
    }

    // Web and mail links go to the desktop's opener, and the page stays.
    QStringList opened;
    for (const auto &[piece, href] :
         {std::pair{QStringLiteral("Сайт примера"), QStringLiteral("https://example.org/путь")},
          std::pair{QStringLiteral("Письмо читателю"), QStringLiteral("mailto:reader@example.org")}}) {
        const std::optional<QRect> place = text.reveal(view_role, view_name, piece);
        QVERIFY2(place, qPrintable(piece));
        const std::optional<DesktopText::Shown> before = text.text(view_role, view_name, {piece});
        QVERIFY(before);
        m_desktop.click_at(place->center());
        opened << QString::fromLatin1(QUrl(href).toEncoded());
        QElapsedTimer timer;
        timer.start();
        while (run.opened().size() < opened.size() && timer.elapsed() < 60000) {
            QThread::msleep(50);
        }
        QCOMPARE(run.opened(), opened);
        const std::optional<DesktopText::Shown> after = text.text(view_role, view_name, {piece});
        QVERIFY(after);
        QCOMPARE(after->text, before->text);
        QCOMPARE(tab_names(program.processId()), QStringList{links_path});
    }

    // A link to an anchor far below in the same page brings the anchor into
    // view.
    const std::optional<QRect> down = text.reveal(view_role, view_name, QStringLiteral("Перейти к разделу ниже"));
    QVERIFY(down);
    const std::optional<DesktopText::Shown> top = text.text(view_role, view_name, {QStringLiteral("Раздел ниже")});
    QVERIFY(top && !top->shows(0));
    m_desktop.click_at(down->center());
    const std::optional<DesktopText::Shown> below =
        view_once({QStringLiteral("Раздел ниже")}, [](const DesktopText::Shown &shown) { return shown.shows(0); });
    QVERIFY2(below, "the anchor far below never came into view");
    QCOMPARE(below->text, top->text);
    QCOMPARE(tab_names(program.processId()), QStringList{links_path});

    // A link to another article: the tab shows it under its headings, at
    // the anchor the link names, and the content tree follows.
    const std::optional<QRect> article = text.reveal(view_role, view_name, QStringLiteral("Открыть цель"));
    QVERIFY(article);
    m_desktop.click_at(article->center());
    QVERIFY(m_desktop.find(QStringLiteral("page tab"), target_path));
    const std::optional<DesktopText::Shown> target =
        view_once({QStringLiteral("Раздел цели")}, [](const DesktopText::Shown &shown) {
            return shown.text.contains(QStringLiteral("Начало цели")) && shown.shows(0);
        });
    QVERIFY2(target, "the linked article was not shown at its anchor");
    QVERIFY(!target->text.contains(QStringLiteral("Перейти к разделу ниже")));
    QCOMPARE(tab_names(program.processId()), QStringList{target_path});
    QElapsedTimer timer;
    timer.start();
    bool selected = false;
    while (!selected && timer.elapsed() < 60000) {
        for (const DesktopSession::Part &part : m_desktop.window_parts(QStringLiteral("frame"))) {
            selected = selected || (part.role == QLatin1String("table cell") && part.name == target_headings[2] &&
                                    part.states.contains(QLatin1String("selected")));
        }
    }
    QVERIFY2(selected, "the content tree does not select the linked article");

    // Nothing else was opened, and the view never lost its page.
    QCOMPARE(run.opened(), opened);
    QVERIFY(m_desktop.close_window(window_title));
    QVERIFY(program.waitForFinished(60000));
    const QByteArray errors = fixture::file_bytes(run.path(QStringLiteral("stderr.txt")));
    QVERIFY2(!errors.contains("QTextBrowser: No document for"), errors.constData());
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
}

QTEST_GUILESS_MAIN(TestLinksEndToEnd)
#include "test_links_e2e.moc"
