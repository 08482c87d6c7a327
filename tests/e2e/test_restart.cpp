#include "core/run_lock.h"
#include "core/startup.h"
#include "core/translation.h"
#include "support/desktop_session.h"
#include "support/fixture.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// The theme change restarts the real program on a virtual X server.
class TestRestart : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void theme_change_restarts_into_the_new_theme();

private:
    DesktopSession m_desktop;
};

void TestRestart::initTestCase()
{
    QString error;
    QVERIFY2(m_desktop.start(&error), qPrintable(error));
    // Qt's own button texts as the program shows them: from the same
    // translation, or English where neither finds one.
    core::install_qt_translation(*QCoreApplication::instance());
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
    program.setProcessEnvironment(m_desktop.program_environment(run_folder.path()));
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    // Qt takes "-platform xcb" out of its own argv; the restart must hand it on.
    program.start(QStringLiteral(TARVELIN_EXECUTABLE), {QStringLiteral("-platform"), QStringLiteral("xcb")});
    QVERIFY(program.waitForStarted());

    const QByteArray first = m_desktop.wait_for_window(QStringLiteral("Тарвелин"));
    QVERIFY(!first.isEmpty());
    // Настройка → Тема → Темная, by the keyboard once the first menu is open.
    QVERIFY(m_desktop.click(QStringLiteral("menu item"), QStringLiteral("Файл")));
    m_desktop.key(QStringLiteral("Right Right Right Down Return"));
    QVERIFY(!m_desktop.wait_for_window(QStringLiteral("Тарвелин -- Изменение темы")).isEmpty());
    // The first run's window goes for a moment only: watched from before the
    // key press on. (The new run's window may get the same id, since the X
    // server hands a new client the ids of one gone.)
    QProcess watcher;
    QVERIFY(m_desktop.watch(watcher, first));
    QVERIFY(m_desktop.key_in_window(QStringLiteral("Тарвелин -- Изменение темы"), QStringLiteral("Return")));
    QVERIFY2(watcher.waitForFinished(60000) && watcher.exitStatus() == QProcess::NormalExit && watcher.exitCode() == 0,
             "the first window never went");
    // The same process runs again once the exit order has run, which wrote
    // the new marker.
    const QByteArray second = m_desktop.wait_for_window(QStringLiteral("Тарвелин"));
    QVERIFY(!second.isEmpty());
    const QString font = folder.filePath(QStringLiteral("settings/font.json"));
    const QByteArray dark = "[\"Times New Roman\", 18, \"#ffffff\"]";
    QCOMPARE(fixture::file_bytes(font), dark);
    QCOMPARE(program.state(), QProcess::Running);
    QCOMPARE(m_desktop.xdotool({QStringLiteral("getwindowpid"), QString::fromLatin1(second)}),
             QByteArray::number(program.processId()));
    QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(program.processId()));
    QVERIFY(cmdline.open(QIODevice::ReadOnly));
    QVERIFY(cmdline.readAll().endsWith(QByteArray("-platform\0xcb\0", 14)));

    // The new run holds the run folder's lock again: another start there is
    // refused with its box and ends with status 0.
    QProcess another;
    another.setWorkingDirectory(run_folder.path());
    another.setProcessEnvironment(m_desktop.program_environment(run_folder.path()));
    another.setProcessChannelMode(QProcess::ForwardedChannels);
    another.start(QStringLiteral(TARVELIN_EXECUTABLE), {QStringLiteral("-platform"), QStringLiteral("xcb")});
    QVERIFY(another.waitForStarted());
    const QByteArray box = m_desktop.wait_for_window(core::error_box_title);
    QVERIFY(!box.isEmpty());
    QCOMPARE(m_desktop.xdotool({QStringLiteral("getwindowpid"), QString::fromLatin1(box)}),
             QByteArray::number(another.processId()));
    QVERIFY(m_desktop.find(QStringLiteral("label"), core::already_running_text()));
    QVERIFY(m_desktop.click(QStringLiteral("push button"), QCoreApplication::translate("QPlatformTheme", "OK")));
    QVERIFY(another.state() == QProcess::NotRunning || another.waitForFinished(30000));
    QCOMPARE(another.exitStatus(), QProcess::NormalExit);
    QCOMPARE(another.exitCode(), 0);
    QCOMPARE(program.state(), QProcess::Running);

    // The second run read the dark marker: its own exit keeps it.
    QFile::remove(font);
    QVERIFY(m_desktop.close_window(QStringLiteral("Тарвелин")));
    QVERIFY(program.waitForFinished(60000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    QCOMPARE(fixture::file_bytes(font), dark);
}

QTEST_GUILESS_MAIN(TestRestart)
#include "test_restart.moc"
