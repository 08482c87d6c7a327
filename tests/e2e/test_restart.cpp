#include "support/desktop_session.h"
#include "support/fixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

namespace {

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
    void theme_change_restarts_into_the_new_theme();

private:
    DesktopSession m_desktop;
};

void TestRestart::initTestCase()
{
    QString error;
    QVERIFY2(m_desktop.start(&error), qPrintable(error));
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

    QVERIFY(!m_desktop.wait_for_window(QStringLiteral("Тарвелин")).isEmpty());
    // Настройка → Тема → Темная, by the keyboard once the first menu is open.
    QVERIFY(m_desktop.click(QStringLiteral("menu item"), QStringLiteral("Файл")));
    m_desktop.key(QStringLiteral("Right Right Right Down Return"));
    QVERIFY(!m_desktop.wait_for_window(QStringLiteral("Тарвелин -- Изменение темы")).isEmpty());
    m_desktop.key(QStringLiteral("Return"));

    // The exit order wrote the new marker, and the same process runs again.
    const QString font = folder.filePath(QStringLiteral("settings/font.json"));
    QVERIFY(wait_for_file_content(font, "[\"Times New Roman\", 18, \"#ffffff\"]"));
    // The first run's window goes, then the new run's window comes.
    // (The new run may get the same window id: the X server reuses them.)
    m_desktop.wait_until_gone(QStringLiteral("Тарвелин"));
    const QByteArray second = m_desktop.wait_for_window(QStringLiteral("Тарвелин"));
    QVERIFY(!second.isEmpty());
    QCOMPARE(program.state(), QProcess::Running);
    QCOMPARE(m_desktop.xdotool({QStringLiteral("getwindowpid"), QString::fromLatin1(second)}),
             QByteArray::number(program.processId()));
    QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(program.processId()));
    QVERIFY(cmdline.open(QIODevice::ReadOnly));
    QVERIFY(cmdline.readAll().endsWith(QByteArray("-platform\0xcb\0", 14)));

    // The second run read the dark marker: its own exit keeps it.
    QFile::remove(font);
    QVERIFY(m_desktop.close_window(QStringLiteral("Тарвелин")));
    QVERIFY(program.waitForFinished(30000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    QCOMPARE(fixture::file_bytes(font), QByteArray("[\"Times New Roman\", 18, \"#ffffff\"]"));
}

QTEST_GUILESS_MAIN(TestRestart)
#include "test_restart.moc"
