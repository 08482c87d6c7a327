#include "core/output.h"
#include "core/paths.h"
#include "core/site.h"
#include "core/startup.h"
#include "core/translation.h"
#include "support/desktop_session.h"
#include "support/fixture.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <csignal>

namespace {

const QString window_title = QStringLiteral("Тарвелин");

// Every file below `folder` with its bytes, by path relative to it.
QMap<QString, QByteArray> files_below(const QString &folder)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files.insert(QDir(folder).relativeFilePath(path), fixture::file_bytes(path));
    }
    return files;
}

QStringList names(const QMap<QString, QByteArray> &files)
{
    return files.keys();
}

// Site files: none at all, one that turns the update check off, and one
// that names a site the run, which has no network, cannot reach.
const QByteArray no_site_file;
const QByteArray check_off = R"({"site": ""})";
const QByteArray unreachable_site = R"({"site": "https://127.0.0.1:1"})";

// A run folder holding the program's folders and a small collection, and
// `site_file` as settings/site.json unless it is null.
struct RunFolder
{
    QTemporaryDir dir;

    explicit RunFolder(const QByteArray &site_file = check_off)
    {
        QDir folder(dir.path());
        for (const char *name : {"settings", "saved_files"}) {
            folder.mkdir(QLatin1String(name));
        }
        if (!site_file.isNull()) {
            fixture::write_file(path(QStringLiteral("settings/site.json")), site_file);
        }
        fixture::write_collection(
            path(QStringLiteral("data.db")),
            {{QStringLiteral("t"),
              {fixture::article("Книга", "Том первый", "Глава первая", "<p>Первый текст о море.</p>"),
               fixture::article("Книга", "Том первый", "Глава вторая", "<p>Второй текст о горах.</p>"),
               fixture::article("Книга", "Том второй", "Глава третья", "<p>Третий текст о море и горах.</p>")},
              {}}});
    }
    QString path(const QString &name) const { return dir.filePath(name); }
};

} // namespace

// The real program on a virtual desktop, driven as a reader drives it:
// clicks and typing on what the accessibility bridge shows, and a close
// request from the "window manager".
class TestEndToEnd : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void reading_session_is_kept_between_runs();
    void startup_refusals_show_their_box_data();
    void startup_refusals_show_their_box();
    void favourites_survive_a_kill();
    void termination_answers_what_is_open_data();
    void termination_answers_what_is_open();
    void long_heading_is_exported();
    void qt_texts_data();
    void qt_texts();

private:
    void start(QProcess &program, const QString &run_folder, const QString &executable = QString());
    bool close_and_wait(QProcess &program);
    bool pass_the_built_in_site_check();
    // Opens the article under Книга / `tom` / `title` in the tree.
    bool cell_shows(const QString &name, int timeout_ms = 60000) const;
    QString choose_font(const QString &size, QString *error) const;

    DesktopSession m_desktop;
};

void TestEndToEnd::initTestCase()
{
    QString error;
    QVERIFY2(m_desktop.start(&error), qPrintable(error));
    // Qt's own texts as the program shows them, from the same translation.
    QVERIFY2(!core::install_qt_translation(*QCoreApplication::instance()).isEmpty(),
             "Qt's Russian translation is missing: install qt6-translations-l10n");
}

void TestEndToEnd::start(QProcess &program, const QString &run_folder, const QString &executable)
{
    program.setWorkingDirectory(run_folder);
    program.setProcessEnvironment(m_desktop.program_environment(run_folder));
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    QStringList command =
        DesktopSession::offline(executable.isEmpty() ? QStringLiteral(TARVELIN_EXECUTABLE) : executable,
                                {QStringLiteral("-platform"), QStringLiteral("xcb")});
    program.start(command.takeFirst(), command);
}

bool TestEndToEnd::pass_the_built_in_site_check()
{
    // No site file: the update check takes the built-in site. None is built
    // in unless the build names one: then no box holds the window back.
    if (core::built_in_site_settings().site.isEmpty()) {
        return true;
    }
    // A site of the build's own cannot be reached without a network: the
    // check says so before the window shows.
    if (m_desktop.wait_for_window(core::error_box_title).isEmpty() ||
        !m_desktop.find(QStringLiteral("label"), core::connection_error_text())) {
        return false;
    }
    return m_desktop.key_in_window(core::error_box_title, QStringLiteral("Return")) &&
           m_desktop.wait_until_gone(core::error_box_title);
}

bool TestEndToEnd::close_and_wait(QProcess &program)
{
    return m_desktop.close_window(window_title) && program.waitForFinished(60000) &&
           program.exitStatus() == QProcess::NormalExit && program.exitCode() == 0;
}

bool TestEndToEnd::cell_shows(const QString &name, int timeout_ms) const
{
    return m_desktop.find(QStringLiteral("table cell"), name, timeout_ms).has_value();
}

namespace {

using Parts = QList<DesktopSession::Part>;

// The first of the parts with this role that lie highest in the window,
// counted from the left (`from_left`) or from the right.
int top_part(const Parts &parts, const QString &role, bool from_left)
{
    int found = -1;
    for (int i = 0; i < parts.size(); ++i) {
        if (parts[i].role != role || !parts[i].showing) {
            continue;
        }
        if (found < 0 || parts[i].rect.top() < parts[found].rect.top() ||
            (parts[i].rect.top() == parts[found].rect.top() &&
             (from_left ? parts[i].rect.left() < parts[found].rect.left()
                        : parts[i].rect.left() > parts[found].rect.left()))) {
            found = i;
        }
    }
    return found;
}

// The rows of the list at index `list`.
QList<int> rows_of(const Parts &parts, int list)
{
    QList<int> rows;
    for (int i = 0; i < parts.size(); ++i) {
        if (parts[i].parent == list && parts[i].role == QLatin1String("list item")) {
            rows << i;
        }
    }
    return rows;
}

// The font dialog as the bridge shows it, its parts found by role and place
// so that the texts may be in any language: the family field is the
// top-left text field, the size field the top-right one, the family list
// the top-left list; OK is the default button.
struct FontDialog
{
    Parts parts;
    int family_field = -1;
    int size_field = -1;
    int family_list = -1;
    int ok = -1;

    explicit FontDialog(const DesktopSession &desktop)
        : parts(desktop.window_parts(QStringLiteral("dialog")))
    {
        family_field = top_part(parts, QStringLiteral("text"), true);
        size_field = top_part(parts, QStringLiteral("text"), false);
        family_list = top_part(parts, QStringLiteral("list"), true);
        for (int i = 0; i < parts.size(); ++i) {
            if (parts[i].role == QLatin1String("push button") && parts[i].states.contains(QLatin1String("default"))) {
                ok = i;
            }
        }
    }
    bool complete() const { return family_field >= 0 && size_field >= 0 && family_list >= 0 && ok >= 0; }
    // The family list's row that bears this name, or -1.
    int family_row(const QString &family) const
    {
        for (int row : rows_of(parts, family_list)) {
            if (parts[row].name == family) {
                return row;
            }
        }
        return -1;
    }
    // True once the dialog shows `family` and `size` as its choice.
    bool shows(const QString &family, const QString &size) const
    {
        const int row = family_row(family);
        return complete() && row >= 0 && parts[row].states.contains(QLatin1String("selected")) &&
               parts[family_field].text == family && parts[size_field].text == size;
    }
};

} // namespace

// Chooses a family and the size `size` in the open font dialog as a reader
// does and presses OK once the dialog shows exactly that choice. The family
// is one whose name begins another family's name ("DejaVu Sans" beside
// "DejaVu Sans Condensed"), the case a choice by prefix gets wrong, and not
// the one chosen already. Gives the family, or empty with the reason.
QString TestEndToEnd::choose_font(const QString &size, QString *error) const
{
    FontDialog dialog(m_desktop);
    if (!dialog.complete()) {
        *error = QStringLiteral("no font dialog with two text fields, a list and a default button");
        return {};
    }
    QStringList families;
    for (int row : rows_of(dialog.parts, dialog.family_list)) {
        families << dialog.parts[row].name;
    }
    // A name the settings file holds as it stands: printable ASCII without
    // quotes, and no maker in brackets as the list adds to twin families.
    const auto plain = [](const QString &name) {
        for (const QChar c : name) {
            if (c.unicode() < 0x20 || c.unicode() > 0x7e || c == QLatin1Char('"') || c == QLatin1Char('\\') ||
                c == QLatin1Char('[')) {
                return false;
            }
        }
        return !name.isEmpty();
    };
    const auto begins_another = [&families](const QString &name) {
        return std::any_of(families.cbegin(), families.cend(),
                           [&name](const QString &other) { return other.startsWith(name + QLatin1Char(' ')); });
    };
    QString family;
    for (const bool prefix_only : {true, false}) {
        for (const QString &candidate : families) {
            if (family.isEmpty() && plain(candidate) && candidate != dialog.parts[dialog.family_field].text &&
                (!prefix_only || begins_another(candidate))) {
                family = candidate;
            }
        }
    }
    if (family.isEmpty()) {
        *error = QStringLiteral("no family to choose among: ") + families.join(QStringLiteral(", "));
        return {};
    }

    // The family: the wheel scrolls the list until the row shows whole, a
    // click chooses it. What the bridge tells may lag behind the input, so
    // each step looks again and does what the dialog then still needs.
    QElapsedTimer timer;
    timer.start();
    const auto family_chosen = [&dialog, &family] {
        const int row = dialog.family_row(family);
        return row >= 0 && dialog.parts[row].states.contains(QLatin1String("selected")) &&
               dialog.parts[dialog.family_field].text == family;
    };
    while (!family_chosen()) {
        const int row = dialog.family_row(family);
        if (timer.elapsed() > 120000 || row < 0 || !dialog.complete()) {
            *error = QStringLiteral("the font dialog does not show the family ") + family;
            return {};
        }
        const QRect list = dialog.parts[dialog.family_list].rect;
        const QRect place = dialog.parts[row].rect;
        if (list.contains(place)) {
            m_desktop.click_at(place.center());
        } else {
            m_desktop.click_at(list.center(), place.top() < list.top() ? 4 : 5);
        }
        dialog = FontDialog(m_desktop);
    }
    // The size, typed over what the size field holds.
    m_desktop.click_at(dialog.parts[dialog.size_field].rect.center());
    m_desktop.key(QStringLiteral("ctrl+a"));
    if (!m_desktop.type(size)) {
        *error = QStringLiteral("the size could not be typed");
        return {};
    }
    // OK once the dialog shows exactly the choice.
    while (!dialog.shows(family, size)) {
        if (timer.elapsed() > 120000 || !dialog.complete() || !family_chosen()) {
            *error = QStringLiteral("the font dialog does not show %1 %2").arg(family, size);
            return {};
        }
        dialog = FontDialog(m_desktop);
    }
    m_desktop.click_at(dialog.parts[dialog.ok].rect.center());
    if (!m_desktop.wait_until_no_window(QStringLiteral("dialog"))) {
        *error = QStringLiteral("the font dialog did not close");
        return {};
    }
    return family;
}

void TestEndToEnd::reading_session_is_kept_between_runs()
{
    // A first start: not one settings file.
    RunFolder run(no_site_file);
    const QByteArray database = fixture::file_bytes(run.path(QStringLiteral("data.db")));
    const QString path_two = QStringLiteral("Книга\nТом первый\nГлава вторая");
    const QString comment = QStringLiteral("Перечитать летом");

    QProcess first;
    start(first, run.dir.path());
    QVERIFY(pass_the_built_in_site_check());
    QVERIFY(!m_desktop.wait_for_window(window_title).isEmpty());

    // Two tabs: the first article in the first tab, the second in a new one.
    QVERIFY(
        m_desktop.open_in_tree(QStringLiteral("Книга"), QStringLiteral("Том первый"), QStringLiteral("Глава первая")));
    QVERIFY(m_desktop.click(QStringLiteral("push button"), QStringLiteral("Добавить новую вкладку")));
    QVERIFY(
        m_desktop.open_in_tree(QStringLiteral("Книга"), QStringLiteral("Том первый"), QStringLiteral("Глава вторая")));
    QVERIFY(m_desktop.find(QStringLiteral("page tab"), QStringLiteral("Книга/Том первый/Глава первая")));

    // The selected article to HTML.
    QVERIFY(m_desktop.click(QStringLiteral("push button"), QStringLiteral("Сохранить статью как файл HTML")));

    // A favourite from the tree's context menu, then a comment in its row.
    QVERIFY(m_desktop.click(QStringLiteral("table cell"), QStringLiteral("Глава вторая"), 3));
    m_desktop.key(QStringLiteral("Down Down Return")); // "Добавить выделенную статью в избранное"
    QVERIFY(cell_shows(path_two));
    QVERIFY(m_desktop.click(QStringLiteral("table cell"), path_two));
    m_desktop.key(QStringLiteral("Right F2"));
    QVERIFY(m_desktop.type(comment));
    m_desktop.key(QStringLiteral("Return"));
    QVERIFY(cell_shows(comment));

    // Two searches; each shows its count and leaves its query in the history.
    for (const auto &[query, found] : {std::pair{QStringLiteral("морем"), QStringLiteral("Найдено статей:   2")},
                                       std::pair{QStringLiteral("горы"), QStringLiteral("Найдено статей:   2")}}) {
        QVERIFY(m_desktop.click(QStringLiteral("text"), QStringLiteral("Поисковый запрос")));
        m_desktop.key(QStringLiteral("ctrl+a BackSpace"));
        QVERIFY(m_desktop.type(query));
        QVERIFY(m_desktop.click(QStringLiteral("push button"), QStringLiteral("Поиск")));
        QVERIFY2(m_desktop.find(QStringLiteral("progress bar"), found), qPrintable(query));
    }
    // The tree now holds the hits of the last search only.
    for (const QString &branch : {QStringLiteral("Книга"), QStringLiteral("Том первый")}) {
        QVERIFY(m_desktop.click(QStringLiteral("table cell"), branch));
        m_desktop.key(QStringLiteral("Right"));
    }
    QVERIFY(cell_shows(QStringLiteral("Глава вторая")));
    QVERIFY(cell_shows(QStringLiteral("Том второй")));
    QVERIFY(!cell_shows(QStringLiteral("Глава первая"), 1000));

    // Another font through the font dialog: a family clicked in the family
    // list, a size typed into the size field.
    QVERIFY(m_desktop.click(QStringLiteral("menu item"), QStringLiteral("Настройка")));
    m_desktop.key(QStringLiteral("Down Down Return")); // "Выбор шрифта"
    QString error;
    const QString family = choose_font(QStringLiteral("24"), &error);
    QVERIFY2(!family.isEmpty(), qPrintable(error));

    QVERIFY(close_and_wait(first));

    const QMap<QString, QByteArray> written = files_below(run.dir.path() + QStringLiteral("/settings"));
    QCOMPARE(names(written), (QStringList{QStringLiteral("font.json"), QStringLiteral("list_favourites.json"),
                                          QStringLiteral("search_history.json"), QStringLiteral("tab_history.json")}));
    QCOMPARE(written[QStringLiteral("font.json")], QByteArray("[\"" + family.toLatin1() + "\", 24, \"#000000\"]"));
    QCOMPARE(written[QStringLiteral("list_favourites.json")],
             QByteArray("[[\"\\u041a\\u043d\\u0438\\u0433\\u0430\\n\\u0422\\u043e\\u043c "
                        "\\u043f\\u0435\\u0440\\u0432\\u044b\\u0439\\n\\u0413\\u043b\\u0430\\u0432\\u0430 "
                        "\\u0432\\u0442\\u043e\\u0440\\u0430\\u044f\", \"\\u041f\\u0435\\u0440\\u0435\\u0447\\u0438"
                        "\\u0442\\u0430\\u0442\\u044c \\u043b\\u0435\\u0442\\u043e\\u043c\"]]"));
    QCOMPARE(written[QStringLiteral("search_history.json")],
             QByteArray("[\"\\u043c\\u043e\\u0440\\u0435\\u043c\", \"\\u0433\\u043e\\u0440\\u044b\"]"));
    QCOMPARE(written[QStringLiteral("tab_history.json")],
             QByteArray("[\"\\u041a\\u043d\\u0438\\u0433\\u0430/\\u0422\\u043e\\u043c "
                        "\\u043f\\u0435\\u0440\\u0432\\u044b\\u0439/\\u0413\\u043b\\u0430\\u0432\\u0430 "
                        "\\u043f\\u0435\\u0440\\u0432\\u0430\\u044f\", \"\\u041a\\u043d\\u0438\\u0433\\u0430/"
                        "\\u0422\\u043e\\u043c \\u043f\\u0435\\u0440\\u0432\\u044b\\u0439/\\u0413\\u043b\\u0430"
                        "\\u0432\\u0430 \\u0432\\u0442\\u043e\\u0440\\u0430\\u044f\", 1]"));

    const QMap<QString, QByteArray> saved = files_below(run.dir.path() + QStringLiteral("/saved_files"));
    QCOMPARE(names(saved), QStringList{QStringLiteral("Книга_Том первый_Глава вторая.html")});
    QCOMPARE(saved.first(), core::export_text(QStringLiteral("Книга"), QStringLiteral("Том первый"),
                                              QStringLiteral("Глава вторая"), "<p>Второй текст о горах.</p>", "\n"));
    QCOMPARE(fixture::file_bytes(run.path(QStringLiteral("data.db"))), database);

    // The next run shows both tabs, the second one active, and the favourite
    // with its comment; closing it at once writes back the same files.
    QProcess second;
    start(second, run.dir.path());
    QVERIFY(pass_the_built_in_site_check());
    QVERIFY(!m_desktop.wait_for_window(window_title).isEmpty());
    QVERIFY(m_desktop.find(QStringLiteral("page tab list"), QStringLiteral("Книга/Том первый/Глава вторая")));
    QVERIFY(m_desktop.find(QStringLiteral("page tab"), QStringLiteral("Книга/Том первый/Глава первая")));
    QVERIFY(m_desktop.click(QStringLiteral("table cell"), path_two));
    m_desktop.key(QStringLiteral("Right")); // the comment column lies to the right
    QVERIFY(cell_shows(comment));
    QVERIFY(close_and_wait(second));
    QCOMPARE(files_below(run.dir.path() + QStringLiteral("/settings")), written);
    QCOMPARE(fixture::file_bytes(run.path(QStringLiteral("data.db"))), database);
}

void TestEndToEnd::startup_refusals_show_their_box_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("text");

    QTest::newRow("no database file") << "no database" << core::missing_database_text();
    QTest::newRow("database that is no SQLite file") << "not sqlite" << core::missing_database_text();
    QTest::newRow("name file holding a number")
        << "name number" << core::startup_failure_text(core::database_name_file, core::name_file_not_string_list());
    QTest::newRow("collection without tables")
        << "no tables" << core::startup_failure_text(core::default_database_name, core::database_without_tables());
    QTest::newRow("table without its content column")
        << "no content column"
        << core::startup_failure_text(core::default_database_name,
                                      core::table_without_column(QStringLiteral("t"), QStringLiteral("content")));
    QTest::newRow("executable that does not match its checksum") << "damaged program" << core::damaged_program_text();
}

void TestEndToEnd::startup_refusals_show_their_box()
{
    QFETCH(QString, fault);
    QFETCH(QString, text);

    RunFolder run;
    const QString database = run.path(QStringLiteral("data.db"));
    QString executable;
    if (fault == QLatin1String("no database")) {
        QVERIFY(QFile::remove(database));
    } else if (fault == QLatin1String("not sqlite")) {
        QVERIFY(fixture::write_file(database, QByteArray(200, 'x')));
    } else if (fault == QLatin1String("name number")) {
        QVERIFY(fixture::write_file(run.path(QStringLiteral("settings/name_db.json")), "42"));
    } else if (fault == QLatin1String("no tables")) {
        QVERIFY(QFile::remove(database));
        fixture::execute(database, QStringLiteral("PRAGMA user_version = 1"));
    } else if (fault == QLatin1String("no content column")) {
        fixture::execute(database, QStringLiteral("ALTER TABLE t DROP COLUMN content"));
    } else if (fault == QLatin1String("damaged program")) {
        // A copy of the program whose checksum file names other bytes.
        executable = run.path(QStringLiteral("Tarvelin"));
        QVERIFY(QFile::copy(QStringLiteral(TARVELIN_EXECUTABLE), executable));
        QVERIFY(QFile::setPermissions(executable, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        const QByteArray other = QCryptographicHash::hash("other", QCryptographicHash::Sha256).toHex();
        QVERIFY(fixture::write_file(run.path(QStringLiteral("Tarvelin.sha256")), other + "  Tarvelin\n"));
    }
    const QMap<QString, QByteArray> before = files_below(run.dir.path());

    QProcess program;
    start(program, run.dir.path(), executable);
    QVERIFY(!m_desktop.wait_for_window(core::error_box_title).isEmpty());
    QVERIFY(m_desktop.find(QStringLiteral("label"), text));
    QVERIFY(m_desktop.key_in_window(core::error_box_title, QStringLiteral("Return")));
    QVERIFY(program.waitForFinished(60000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    // It refused before building anything: not one file written or changed.
    QCOMPARE(files_below(run.dir.path()), before);
}

void TestEndToEnd::favourites_survive_a_kill()
{
    RunFolder run;
    const QString path_two = QStringLiteral("Книга\nТом первый\nГлава вторая");
    const QString comment = QStringLiteral("Перечитать летом");

    QProcess first;
    start(first, run.dir.path());
    QVERIFY(!m_desktop.wait_for_window(window_title).isEmpty());
    QVERIFY(
        m_desktop.open_in_tree(QStringLiteral("Книга"), QStringLiteral("Том первый"), QStringLiteral("Глава вторая")));
    QVERIFY(m_desktop.click(QStringLiteral("table cell"), QStringLiteral("Глава вторая"), 3));
    m_desktop.key(QStringLiteral("Down Down Return")); // "Добавить выделенную статью в избранное"
    QVERIFY(cell_shows(path_two));
    QVERIFY(m_desktop.click(QStringLiteral("table cell"), path_two));
    m_desktop.key(QStringLiteral("Right F2"));
    m_desktop.type(comment);
    m_desktop.key(QStringLiteral("Return"));
    QVERIFY(cell_shows(comment));

    // No exit order at all: what the reader did is on disk already.
    QCOMPARE(::kill(pid_t(first.processId()), SIGKILL), 0);
    QVERIFY(first.waitForFinished(30000));
    QCOMPARE(first.exitStatus(), QProcess::CrashExit);
    QCOMPARE(fixture::file_bytes(run.path(QStringLiteral("settings/list_favourites.json"))),
             QByteArray("[[\"\\u041a\\u043d\\u0438\\u0433\\u0430\\n\\u0422\\u043e\\u043c "
                        "\\u043f\\u0435\\u0440\\u0432\\u044b\\u0439\\n\\u0413\\u043b\\u0430\\u0432\\u0430 "
                        "\\u0432\\u0442\\u043e\\u0440\\u0430\\u044f\", \"\\u041f\\u0435\\u0440\\u0435\\u0447\\u0438"
                        "\\u0442\\u0430\\u0442\\u044c \\u043b\\u0435\\u0442\\u043e\\u043c\"]]"));

    QProcess second;
    start(second, run.dir.path());
    QVERIFY(!m_desktop.wait_for_window(window_title).isEmpty());
    QVERIFY(m_desktop.click(QStringLiteral("table cell"), path_two));
    m_desktop.key(QStringLiteral("Right")); // the comment column lies to the right
    QVERIFY(cell_shows(comment));
    QVERIFY(close_and_wait(second));
}

void TestEndToEnd::termination_answers_what_is_open_data()
{
    QTest::addColumn<QString>("what");
    QTest::addColumn<QString>("title");

    // Qt's own dialog, found by what it holds: its title is Qt's text.
    QTest::newRow("font dialog") << "font dialog" << QString();
    QTest::newRow("theme box, whose OK would restart") << "theme box"
                                                       << "Тарвелин -- Изменение темы";
    QTest::newRow("about box") << "about box"
                               << "Тарвелин -- О программе";
    QTest::newRow("print preview") << "print preview"
                                   << "Тарвелин -- Предпросмотр печати";
    QTest::newRow("connection error box before the window") << "connection error" << core::error_box_title;
    QTest::newRow("refusal of a bad name file") << "refusal" << core::error_box_title;
}

// A SIGTERM while a box or dialog is open closes it as its cancel button
// does (a box with OK alone as OK does) and then ends the program through
// the exit order, or, for a refusal at the start, with nothing written.
void TestEndToEnd::termination_answers_what_is_open()
{
    QFETCH(QString, what);
    QFETCH(QString, title);

    // A site the run cannot reach: the update check fails and says so before the window.
    RunFolder run(what == QLatin1String("connection error") ? unreachable_site : check_off);
    if (what == QLatin1String("refusal")) {
        QVERIFY(fixture::write_file(run.path(QStringLiteral("settings/name_db.json")), "42"));
    }
    const QMap<QString, QByteArray> before = files_below(run.dir.path());

    QProcess program;
    start(program, run.dir.path());
    const bool from_window = what != QLatin1String("connection error") && what != QLatin1String("refusal");
    if (from_window) {
        QVERIFY(!m_desktop.wait_for_window(window_title).isEmpty());
    }
    if (what == QLatin1String("font dialog")) {
        QVERIFY(m_desktop.click(QStringLiteral("menu item"), QStringLiteral("Настройка")));
        m_desktop.key(QStringLiteral("Down Down Return")); // "Выбор шрифта"
    } else if (what == QLatin1String("theme box")) {
        // Настройка → Тема → Темная.
        QVERIFY(m_desktop.click(QStringLiteral("menu item"), QStringLiteral("Файл")));
        m_desktop.key(QStringLiteral("Right Right Right Down Return"));
    } else if (what == QLatin1String("about box")) {
        QVERIFY(m_desktop.click(QStringLiteral("push button"), QStringLiteral("О программе")));
    } else if (what == QLatin1String("print preview")) {
        QVERIFY(m_desktop.click(QStringLiteral("push button"), QStringLiteral("Предпросмотр печати")));
    }
    if (title.isEmpty()) {
        QTRY_VERIFY_WITH_TIMEOUT(FontDialog(m_desktop).complete(), 60000);
    } else {
        QVERIFY(!m_desktop.wait_for_window(title).isEmpty());
    }

    program.terminate();
    QVERIFY2(program.waitForFinished(60000), "the program did not end");
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    if (what == QLatin1String("refusal")) {
        QCOMPARE(files_below(run.dir.path()), before);
        return;
    }
    // The exit order ran, and the dialog changed nothing: no new font, no
    // new theme, no restart.
    const QMap<QString, QByteArray> written = files_below(run.dir.path() + QStringLiteral("/settings"));
    QCOMPARE(written.value(QStringLiteral("font.json")), QByteArray(R"(["Times New Roman", 18, "#000000"])"));
    for (const char *name : {"tab_history.json", "search_history.json", "list_favourites.json"}) {
        QVERIFY2(written.contains(QLatin1String(name)), name);
    }
}

// An article whose headings make a file name past what file systems allow
// is exported all the same, under a shortened name.
void TestEndToEnd::long_heading_is_exported()
{
    RunFolder run;
    const QString name = QStringLiteral("Книга");
    const QString tom = QStringLiteral("Том первый");
    const QString title = QStringLiteral("Глава о том, как долго тянется название. ").repeated(4).trimmed();
    const QString content = QStringLiteral("<p>Текст длинной главы.</p>");
    const QString database = run.path(QStringLiteral("data.db"));
    QVERIFY(QFile::remove(database));
    fixture::write_collection(database, {{QStringLiteral("t"), {{name, tom, title, content}}, {}}});
    const QString label = name + QLatin1Char('/') + tom + QLatin1Char('/') + title;
    QVERIFY(
        fixture::write_file(run.path(QStringLiteral("settings/tab_history.json")), "[\"" + label.toUtf8() + "\", 0]"));
    const QByteArray full =
        (name + QLatin1Char('_') + tom + QLatin1Char('_') + title + QStringLiteral(".html")).toUtf8();
    QVERIFY(full.size() > 255);

    QProcess program;
    start(program, run.dir.path());
    QVERIFY(!m_desktop.wait_for_window(window_title).isEmpty());
    QVERIFY(m_desktop.click(QStringLiteral("page tab"), label));
    QVERIFY(m_desktop.click(QStringLiteral("push button"), QStringLiteral("Сохранить статью как файл HTML")));
    QMap<QString, QByteArray> saved;
    QTRY_VERIFY_WITH_TIMEOUT(!(saved = files_below(run.path(QStringLiteral("saved_files")))).isEmpty(), 20000);
    QVERIFY(close_and_wait(program));

    QCOMPARE(saved.size(), 1);
    const QString file = saved.firstKey();
    QVERIFY2(file.toUtf8().size() <= 248, qPrintable(file));
    // The start of the full name, then the start of the SHA-256 of all of it.
    const QString ending =
        QLatin1Char('~') +
        QString::fromLatin1(QCryptographicHash::hash(full, QCryptographicHash::Sha256).toHex().left(8)) +
        QStringLiteral(".html");
    QVERIFY2(file.endsWith(ending), qPrintable(file));
    QVERIFY(QString::fromUtf8(full).startsWith(file.chopped(ending.size())));
    QVERIFY(file.toUtf8().size() > 240);
    QCOMPARE(saved.first(), core::export_text(name, tom, title, content.toUtf8(), "\n"));
}

using QtTexts = QList<std::pair<QByteArray, QByteArray>>;

void TestEndToEnd::qt_texts_data()
{
    // What shows the texts: the font dialog, the print preview, or the main
    // window itself, whose tab bar names its scroll buttons when it is made.
    QTest::addColumn<QString>("where");
    // Whether the program finds Qt's translation.
    QTest::addColumn<bool>("translation");
    // Texts of Qt's own shown there: context and English source.
    QTest::addColumn<QtTexts>("texts");

    const QtTexts font_dialog{{"QFontDialog", "Select Font"}, {"QFontDialog", "&Size"}, {"QPlatformTheme", "Cancel"}};
    QTest::newRow("font dialog") << "font dialog" << true << font_dialog;
    QTest::newRow("print preview") << "print preview" << true
                                   << QtTexts{{"QPrintPreviewDialog", "Print"},
                                              {"QPrintPreviewDialog", "Zoom out"},
                                              {"QPrintPreviewDialog", "Page setup"}};
    QTest::newRow("tab bar's scroll buttons")
        << "main window" << true << QtTexts{{"QTabBar", "Scroll Left"}, {"QTabBar", "Scroll Right"}};
    QTest::newRow("font dialog without Qt's translation") << "font dialog" << false << font_dialog;
}

// Qt's own texts are Russian in every window, those made when the window
// is built included; where the program finds no translation they stay
// English and it runs as before.
void TestEndToEnd::qt_texts()
{
    QFETCH(QString, where);
    QFETCH(bool, translation);
    QFETCH(QtTexts, texts);

    RunFolder run;
    QString executable;
    if (!translation) {
        // A copy of the program, with its checksum, whose qt.conf names
        // Qt's own folders but a translations folder that does not exist.
        const QFileInfo built(QStringLiteral(TARVELIN_EXECUTABLE));
        executable = run.path(built.fileName());
        QVERIFY(QFile::copy(built.filePath(), executable));
        QVERIFY(QFile::copy(built.dir().filePath(built.fileName() + QStringLiteral(".sha256")),
                            run.path(built.fileName() + QStringLiteral(".sha256"))));
        const QString qt_conf =
            QStringLiteral("[Paths]\nPrefix=%1\nPlugins=%2\nTranslations=%3\n")
                .arg(QLibraryInfo::path(QLibraryInfo::PrefixPath), QLibraryInfo::path(QLibraryInfo::PluginsPath),
                     run.path(QStringLiteral("no translations")));
        QVERIFY(fixture::write_file(run.path(QStringLiteral("qt.conf")), qt_conf.toUtf8()));
    }
    // The bridge names a control by its text without the mnemonic's mark.
    QStringList expected;
    QStringList english;
    for (const auto &[context, source] : texts) {
        english << QString::fromLatin1(source).remove(QLatin1Char('&'));
        QString russian = QCoreApplication::translate(context.constData(), source.constData());
        russian.remove(QLatin1Char('&'));
        QVERIFY2(russian != english.last(), source.constData());
        expected << (translation ? russian : english.last());
    }

    QProcess program;
    start(program, run.dir.path(), executable);
    QVERIFY(!m_desktop.wait_for_window(window_title).isEmpty());
    QString role = QStringLiteral("dialog");
    if (where == QLatin1String("font dialog")) {
        QVERIFY(m_desktop.click(QStringLiteral("menu item"), QStringLiteral("Настройка")));
        m_desktop.key(QStringLiteral("Down Down Return")); // "Выбор шрифта"
    } else if (where == QLatin1String("print preview")) {
        QVERIFY(m_desktop.click(QStringLiteral("push button"), QStringLiteral("Предпросмотр печати")));
    } else {
        role = QStringLiteral("frame");
    }
    // What the bridge tells may lag behind the window: look again until it
    // names every text, for a minute at most.
    QStringList shown;
    const auto shows_all = [&] {
        shown.clear();
        for (const DesktopSession::Part &part : m_desktop.window_parts(role)) {
            shown << part.name;
        }
        return std::all_of(expected.cbegin(), expected.cend(),
                           [&shown](const QString &text) { return shown.contains(text); });
    };
    QElapsedTimer timer;
    timer.start();
    bool all_shown = shows_all();
    while (!all_shown && timer.elapsed() < 60000) {
        QThread::msleep(100);
        all_shown = shows_all();
    }
    QVERIFY2(all_shown, qPrintable(shown.join(QStringLiteral(" | "))));
    if (translation) {
        for (const QString &text : english) {
            QVERIFY2(!shown.contains(text), qPrintable(text));
        }
    }

    // A dialog closes by its cancel button, found by its text, or by Escape,
    // and changes nothing.
    if (where == QLatin1String("font dialog")) {
        const QString cancel = QStringLiteral("Cancel");
        QVERIFY(m_desktop.click(QStringLiteral("push button"),
                                translation ? QCoreApplication::translate("QPlatformTheme", "Cancel") : cancel));
    } else if (where == QLatin1String("print preview")) {
        QVERIFY(m_desktop.key_in_window(QStringLiteral("Тарвелин -- Предпросмотр печати"), QStringLiteral("Escape")));
    }
    QVERIFY(m_desktop.wait_until_no_window(QStringLiteral("dialog")));
    QVERIFY(close_and_wait(program));
    QCOMPARE(fixture::file_bytes(run.path(QStringLiteral("settings/font.json"))),
             QByteArray(R"(["Times New Roman", 18, "#000000"])"));
}

QTEST_GUILESS_MAIN(TestEndToEnd)
#include "test_e2e.moc"
