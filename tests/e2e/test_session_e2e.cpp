#include "support/desktop_session.h"
#include "support/fixture.h"

#include <QDataStream>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRect>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

namespace {

const QString window_title = QStringLiteral("Тарвелин");
const QString article_label = QStringLiteral("Книга/Том первый/Глава вторая");
const QString favourite_path = QStringLiteral("Книга\nТом первый\nГлава вторая");

// A text as the settings files hold it: a JSON string, every character
// beyond ASCII and the line break escaped.
QByteArray json_text(const QString &text)
{
    QByteArray bytes = "\"";
    for (const QChar c : text) {
        if (c == QLatin1Char('\n')) {
            bytes += "\\n";
        } else if (c.unicode() < 0x80) {
            bytes += char(c.unicode());
        } else {
            bytes += "\\u" + QByteArray::number(c.unicode(), 16).rightJustified(4, '0');
        }
    }
    return bytes + '"';
}

// The next line the process prints, once it prints one.
QByteArray next_line(QProcess &process, int timeout_ms = 60000)
{
    QElapsedTimer timer;
    timer.start();
    while (!process.canReadLine() && process.state() != QProcess::NotRunning && timer.elapsed() < timeout_ms) {
        process.waitForReadyRead(200);
    }
    return process.readLine().trimmed();
}

// Where the window lay by the geometry the program stored: the frame's
// top-left corner, read from the head of QWidget::saveGeometry()'s bytes.
std::optional<QPoint> stored_position(const QString &store)
{
    if (!QFile::exists(store)) {
        return std::nullopt;
    }
    QByteArray geometry = QSettings(store, QSettings::IniFormat).value(QStringLiteral("geometry")).toByteArray();
    QDataStream stream(&geometry, QIODevice::ReadOnly);
    quint32 magic = 0;
    quint16 major = 0;
    quint16 minor = 0;
    QRect frame;
    stream >> magic >> major >> minor >> frame;
    if (stream.status() != QDataStream::Ok || magic != 0x1D9D0CB) {
        return std::nullopt;
    }
    return frame.topLeft();
}

// The tests' session manager, which ends when its input closes: also when
// a check fails half-way, so that it leaves no socket behind.
struct SessionManager
{
    QProcess process;

    SessionManager()
    {
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(QStringLiteral(TARVELIN_SESSION_MANAGER));
    }
    ~SessionManager()
    {
        process.closeWriteChannel();
        process.waitForFinished(30000);
    }
    Q_DISABLE_COPY_MOVE(SessionManager)

    // Sends a command and gives the manager's answer.
    QByteArray ask(const QByteArray &command)
    {
        process.write(command + '\n');
        return next_line(process);
    }
};

} // namespace

// The real program on a virtual desktop meets a session end from a session
// manager: it writes what its exit would write, and when the end is
// cancelled it runs on as before.
class TestSessionEnd : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void session_end_saves_and_goes_on();

private:
    // The window's top-left corner on the screen, as the X server has it.
    std::optional<QPoint> window_position(const QByteArray &window) const;
    // Runs a search for `query` by the query field and Return, and waits for
    // its count.
    bool search(const QString &query);

    DesktopSession m_desktop;
};

void TestSessionEnd::initTestCase()
{
    QString error;
    QVERIFY2(m_desktop.start(&error), qPrintable(error));
}

std::optional<QPoint> TestSessionEnd::window_position(const QByteArray &window) const
{
    // Lines "X=…" and "Y=…" among others.
    std::optional<int> x;
    std::optional<int> y;
    const QByteArray shell = m_desktop.xdotool(
        {QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), QString::fromLatin1(window)});
    for (const QByteArray &line : shell.split('\n')) {
        if (line.startsWith("X=")) {
            x = line.mid(2).toInt();
        } else if (line.startsWith("Y=")) {
            y = line.mid(2).toInt();
        }
    }
    if (!x || !y) {
        return std::nullopt;
    }
    return QPoint(*x, *y);
}

bool TestSessionEnd::search(const QString &query)
{
    if (!m_desktop.click(QStringLiteral("text"), QStringLiteral("Поисковый запрос"))) {
        return false;
    }
    m_desktop.key(QStringLiteral("ctrl+a BackSpace"));
    if (!m_desktop.type(query)) {
        return false;
    }
    m_desktop.key(QStringLiteral("Return"));
    return m_desktop.find(QStringLiteral("progress bar"), QStringLiteral("Найдено статей:   2")).has_value();
}

void TestSessionEnd::session_end_saves_and_goes_on()
{
    QTemporaryDir run;
    QDir folder(run.path());
    QVERIFY(folder.mkdir(QStringLiteral("settings")));
    QVERIFY(fixture::write_file(run.filePath(QStringLiteral("settings/site.json")), "{\"site\": \"\"}"));
    fixture::write_collection(
        run.filePath(QStringLiteral("data.db")),
        {{QStringLiteral("t"),
          {fixture::article("Книга", "Том первый", "Глава первая", "<p>Первый текст о море.</p>"),
           fixture::article("Книга", "Том первый", "Глава вторая", "<p>Второй текст о горах.</p>"),
           fixture::article("Книга", "Том второй", "Глава третья", "<p>Третий текст о море и горах.</p>")},
          {}}});
    const auto settings = [&run](const char *name) {
        return run.filePath(QLatin1String("settings/") + QLatin1String(name));
    };
    const QString geometry_store = run.filePath(QStringLiteral(".config/Trvn/Tarvelin.conf"));

    SessionManager manager;
    QVERIFY(manager.process.waitForStarted());
    const QByteArray address = next_line(manager.process);
    QVERIFY2(address.startsWith("SESSION_MANAGER="), address.constData());

    QProcess program;
    QProcessEnvironment environment = m_desktop.program_environment(run.path());
    environment.insert(QStringLiteral("SESSION_MANAGER"), QString::fromLatin1(address.mid(16)));
    // No authentication data of the machine's user: the manager asks none.
    environment.insert(QStringLiteral("ICEAUTHORITY"), run.filePath(QStringLiteral("no-ice-authority")));
    program.setWorkingDirectory(run.path());
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    QStringList command = DesktopSession::offline(QStringLiteral(TARVELIN_EXECUTABLE),
                                                  {QStringLiteral("-platform"), QStringLiteral("xcb")});
    program.start(command.takeFirst(), command);
    QVERIFY(program.waitForStarted());
    QCOMPARE(next_line(manager.process), QByteArray("registered"));
    const QByteArray window = m_desktop.wait_for_window(window_title);
    QVERIFY(!window.isEmpty());

    // What a reader does: an article opened in the tree, a favourite, a
    // search, the window moved.
    for (const QString &branch : {QStringLiteral("Книга"), QStringLiteral("Том первый")}) {
        QVERIFY(m_desktop.click(QStringLiteral("table cell"), branch));
        m_desktop.key(QStringLiteral("Right"));
    }
    QVERIFY(m_desktop.click(QStringLiteral("table cell"), QStringLiteral("Глава вторая")));
    QVERIFY(m_desktop.find(QStringLiteral("page tab"), article_label));
    QVERIFY(m_desktop.click(QStringLiteral("table cell"), QStringLiteral("Глава вторая"), 3));
    m_desktop.key(QStringLiteral("Down Down Return")); // "Добавить выделенную статью в избранное"
    QVERIFY(m_desktop.find(QStringLiteral("table cell"), favourite_path));
    // The favourite is on disk already, written when it was added; taken
    // away, so that only the session end can write it back.
    const QByteArray favourites = "[[" + json_text(favourite_path) + ", \"\"]]";
    QCOMPARE(fixture::file_bytes(settings("list_favourites.json")), favourites);
    QVERIFY(QFile::remove(settings("list_favourites.json")));

    // Moved by the X server as a window manager would move it; the program
    // knows once the bridge shows its parts at the new place.
    const std::optional<QRect> field = m_desktop.find(QStringLiteral("text"), QStringLiteral("Поисковый запрос"));
    QVERIFY(field);
    const std::optional<QPoint> was = window_position(window);
    QVERIFY(was);
    const QPoint moved_to = *was + QPoint(37, 29);
    m_desktop.xdotool({QStringLiteral("windowmove"), QString::fromLatin1(window), QString::number(moved_to.x()),
                       QString::number(moved_to.y())});
    QTRY_COMPARE_WITH_TIMEOUT(m_desktop.find(QStringLiteral("text"), QStringLiteral("Поисковый запрос")),
                              std::optional<QRect>(field->translated(moved_to - *was)), 60000);
    QVERIFY(search(QStringLiteral("морем")));

    // Nothing but the favourite was written during the session.
    for (const char *name : {"tab_history.json", "search_history.json", "list_favourites.json", "font.json"}) {
        QVERIFY2(!QFile::exists(settings(name)), name);
    }
    QVERIFY(!QFile::exists(geometry_store));

    // The session ends: the program answers once it has written every file.
    QCOMPARE(manager.ask("save"), QByteArray("saved"));
    const QByteArray tabs = "[" + json_text(article_label) + ", 0]";
    QCOMPARE(fixture::file_bytes(settings("tab_history.json")), tabs);
    QCOMPARE(fixture::file_bytes(settings("search_history.json")), "[" + json_text(QStringLiteral("морем")) + "]");
    QCOMPARE(fixture::file_bytes(settings("list_favourites.json")), favourites);
    const QByteArray font = R"(["Times New Roman", 18, "#000000"])";
    QCOMPARE(fixture::file_bytes(settings("font.json")), font);
    QCOMPARE(stored_position(geometry_store), std::optional<QPoint>(moved_to));

    // The end is cancelled: the program runs on, and its window still takes
    // clicks and keys and searches the collection.
    QCOMPARE(manager.ask("cancel"), QByteArray("cancelled"));
    QCOMPARE(program.state(), QProcess::Running);
    QCOMPARE(m_desktop.wait_for_window(window_title), window);
    QVERIFY(search(QStringLiteral("горы")));

    // The real exit later runs its exit order and writes again.
    QVERIFY(m_desktop.close_window(window_title));
    QVERIFY(program.waitForFinished(60000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    QCOMPARE(fixture::file_bytes(settings("search_history.json")),
             "[" + json_text(QStringLiteral("морем")) + ", " + json_text(QStringLiteral("горы")) + "]");
    QCOMPARE(fixture::file_bytes(settings("tab_history.json")), tabs);
    QCOMPARE(fixture::file_bytes(settings("list_favourites.json")), favourites);
    QCOMPARE(fixture::file_bytes(settings("font.json")), font);
    QCOMPARE(stored_position(geometry_store), std::optional<QPoint>(moved_to));

    manager.process.closeWriteChannel();
    QVERIFY(manager.process.waitForFinished(30000));
    QCOMPARE(manager.process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(manager.process.exitCode(), 0);
}

QTEST_GUILESS_MAIN(TestSessionEnd)
#include "test_session_e2e.moc"
