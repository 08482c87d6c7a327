/*
 * Runs the built program on a private Xvfb display, changes its theme through the menu with
 * xdotool, and checks that the same process comes back as a new run. The display must be up before
 * the program starts. The settings file, the window, its pid and the command line are then looked
 * at in turn. A SIGTERM ends the second run, and the settings file it writes shows which theme it
 * had loaded.
 */
#include "support/fixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <csignal>

namespace {

// Runs a command to its end and gives what it printed.
QByteArray run(const QString &program, const QStringList &arguments, const QString &display, int timeout_ms = 30000)
{
    // A command that cannot start or runs out of time gives empty output; the exit code is not
    // looked at.
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display);
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    if (!process.waitForFinished(timeout_ms)) {
        process.kill();
        process.waitForFinished();
        return {};
    }
    return process.readAllStandardOutput().trimmed();
}

// The first visible window whose title is exactly `title`, once it exists.
QByteArray wait_for_window(const QString &title, const QString &display)
{
    // xdotool reads the title as a regular expression, and the anchors keep "Тарвелин" from
    // matching "Тарвелин -- Изменение темы". With --sync it waits for a match, up to the 30
    // seconds of run().
    const QByteArray found = run(QStringLiteral("xdotool"),
                                 {QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"),
                                  QStringLiteral("--name"), QLatin1Char('^') + title + QLatin1Char('$')},
                                 display);
    // Empty output still splits into one empty element, so first() has something to give.
    return found.split('\n').first();
}

// Compares the whole content, so a file only half written counts as not there yet and is read
// again 50 ms later.
bool wait_for_file_content(const QString &path, const QByteArray &content, int timeout_ms = 30000)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeout_ms) {
        if (fixture::file_bytes(path) == content) {
            return true;
        }
        QThread::msleep(50);
    }
    return false;
}

} // namespace

// The theme change restarts the real program on a virtual X server.
class TestRestart : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void theme_change_restarts_into_the_new_theme();

private:
    QProcess m_xvfb;
    QString m_display;
};

void TestRestart::initTestCase()
{
    // Xvfb picks a free display and names it on the given descriptor.
    m_xvfb.start(QStringLiteral("Xvfb"),
                 {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                  QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    QVERIFY2(m_xvfb.waitForStarted(10000), "Xvfb is needed for this test");
    QElapsedTimer timer;
    timer.start();
    // waitForReadyRead can return on part of a line, so the loop asks for a whole one; after 20
    // seconds a missing number fails the check below.
    while (!m_xvfb.canReadLine() && timer.elapsed() < 20000) {
        m_xvfb.waitForReadyRead(500);
    }
    const QByteArray number = m_xvfb.readLine().trimmed();
    QVERIFY(!number.isEmpty());
    m_display = QLatin1Char(':') + QString::fromLatin1(number);
}

void TestRestart::cleanupTestCase()
{
    m_xvfb.terminate();
    m_xvfb.waitForFinished(5000);
}

void TestRestart::theme_change_restarts_into_the_new_theme()
{
    QTemporaryDir run_folder;
    QDir folder(run_folder.path());
    QVERIFY(folder.mkdir(QStringLiteral("settings")));
    QFile site(folder.filePath(QStringLiteral("settings/site.json")));
    QVERIFY(site.open(QIODevice::WriteOnly));
    site.write("{\"site\": \"\"}");
    site.close();
    fixture::write_collection(
        folder.filePath(QStringLiteral("data.db")),
        {{QStringLiteral("t"),
          {{QStringLiteral("Книга"), QStringLiteral("Том"), QStringLiteral("Глава"), QStringLiteral("<p>текст</p>")}},
          {}}});

    QProcess program;
    program.setWorkingDirectory(run_folder.path());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), m_display);
    // Without the variable only the argument chooses the platform, so an inherited value cannot
    // hide an argument lost in the restart.
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    environment.insert(QStringLiteral("TARVELIN_SPLASH_PAUSES"), QStringLiteral("0"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), folder.filePath(QStringLiteral(".config")));
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    // Qt takes "-platform xcb" out of its own argv; the restart must hand it on.
    program.start(QStringLiteral(TARVELIN_EXECUTABLE), {QStringLiteral("-platform"), QStringLiteral("xcb")});
    QVERIFY(program.waitForStarted());

    const QByteArray first = wait_for_window(QStringLiteral("Тарвелин"), m_display);
    QVERIFY(!first.isEmpty());
    // Настройка → Тема → Темная, by the keyboard once the first menu is open.
    run(QStringLiteral("xdotool"),
        {QStringLiteral("mousemove"), QStringLiteral("--window"), QString::fromLatin1(first), QStringLiteral("20"),
         QStringLiteral("8"), QStringLiteral("click"), QStringLiteral("1")},
        m_display);
    // The menu has to be open before the first key, and each key handled before the next. No
    // window id is given, so the keys go to the focused window.
    QThread::msleep(300);
    for (const char *key : {"Right", "Right", "Right", "Down", "Return"}) {
        run(QStringLiteral("xdotool"), {QStringLiteral("key"), QLatin1String(key)}, m_display);
        QThread::msleep(150);
    }
    QVERIFY(!wait_for_window(QStringLiteral("Тарвелин -- Изменение темы"), m_display).isEmpty());
    run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")}, m_display);

    // The exit order wrote the new marker, and the same process runs again.
    const QString font = folder.filePath(QStringLiteral("settings/font.json"));
    QVERIFY(wait_for_file_content(font, "[\"Times New Roman\", 18, \"#ffffff\"]"));
    // The first run's window goes, then the new run's window comes.
    QElapsedTimer timer;
    timer.start();
    // Both runs use the same title, so a search made too early would find the old window. Here the
    // empty answer ends the loop, hence no --sync; after 30 seconds it goes on to the checks
    // anyway.
    while (timer.elapsed() < 30000 && !run(QStringLiteral("xdotool"),
                                           {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                            QStringLiteral("--name"), QStringLiteral("^Тарвелин$")},
                                           m_display)
                                           .isEmpty()) {
        QThread::msleep(20);
    }
    const QByteArray second = wait_for_window(QStringLiteral("Тарвелин"), m_display);
    QVERIFY(!second.isEmpty());
    QCOMPARE(program.state(), QProcess::Running);
    // The new window carries the pid started here, so the program was replaced in place and no
    // child took over.
    QCOMPARE(run(QStringLiteral("xdotool"), {QStringLiteral("getwindowpid"), QString::fromLatin1(second)}, m_display),
             QByteArray::number(program.processId()));
    QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(program.processId()));
    QVERIFY(cmdline.open(QIODevice::ReadOnly));
    // 9 + 1 + 3 + 1 = 14 bytes: a zero byte ends each argument in /proc, and without the length
    // QByteArray would stop at the first one.
    QVERIFY(cmdline.readAll().endsWith(QByteArray("-platform\0xcb\0", 14)));

    // The second run read the dark marker: its own exit keeps it.
    QFile::remove(font);
    QThread::msleep(500); // the signal handler is in place once the window shows
    ::kill(pid_t(program.processId()), SIGTERM);
    QVERIFY(program.waitForFinished(30000));
    // SIGTERM left to its default action would show as CrashExit.
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    QCOMPARE(fixture::file_bytes(font), QByteArray("[\"Times New Roman\", 18, \"#ffffff\"]"));
}

QTEST_GUILESS_MAIN(TestRestart)
#include "test_restart.moc"
