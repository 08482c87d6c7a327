/*
 * Starts the built program as a separate process in a temporary run folder, ends it with a
 * termination request and checks how it exited and what it left on disk. The folder is filled
 * before the start, because the process finds its settings and database there. One test ends an
 * idle program, the other one that is still waiting for the network.
 */
#include "support/fixture.h"
#include "support/program_runner.h"

#include <QDir>
#include <QDirIterator>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Paths come back relative to the folder and sorted, so a caller can look for "settings/font.json"
// wherever the temporary folder lies. Hidden files are included.
QStringList files_below(const QString &folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        files << QDir(folder).relativeFilePath(it.next());
    }
    files.sort();
    return files;
}

} // namespace

// The real executable in a run folder of its own.
class TestProgram : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void starts_and_closes_cleanly();
    void termination_during_the_update_check();
};

void TestProgram::starts_and_closes_cleanly()
{
    QTemporaryDir run;
    for (const char *folder : {"settings", "saved_files", "icons", "images/logo_screen"}) {
        QVERIFY(QDir(run.path()).mkpath(QString::fromLatin1(folder)));
    }
    // No update check: no box may block the run.
    QFile site(run.filePath(QStringLiteral("settings/site.json")));
    QVERIFY(site.open(QIODevice::WriteOnly));
    site.write("{\"site\": \"\"}");
    // The QFile object lives on to the end of the test, so without this close the bytes could
    // still sit in its buffer when the program reads the file.
    site.close();
    const QString database = run.filePath(QStringLiteral("data.db"));
    fixture::write_collection(
        database,
        {{QStringLiteral("t1"),
          {{QStringLiteral("Книга"), QStringLiteral("Том"), QStringLiteral("Глава"), QStringLiteral("<p>текст</p>")}},
          {}}});
    // Taken after the fixture has written and before the program starts, so the later comparison
    // shows whether the run changed a single byte.
    const QByteArray before = fixture::file_bytes(database);

    ProgramRunner program(run.path());
    program.start();
    QVERIFY(program.wait_until_running());
    QVERIFY(program.terminate_and_wait());
    // The exit code means something only after a normal exit, so the status is checked first.
    QCOMPARE(program.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.process().exitCode(), 0);
    QCOMPARE(fixture::file_bytes(database), before);
    QVERIFY(files_below(run.path()).contains(QStringLiteral("data.db")));
    // SQLite keeps its rollback journal under this name during a write transaction; one left
    // behind would mean an unfinished write.
    QVERIFY(!files_below(run.path()).contains(QStringLiteral("data.db-journal")));
}

// A SIGTERM while the start-up's update check waits for a site that never
// answers ends the wait: the program closes through its exit order at once.
void TestProgram::termination_during_the_update_check()
{
    QTcpServer site;
    // No port is given, so the system picks a free one. The server must listen before the settings
    // are written, since they contain that port.
    QVERIFY(site.listen(QHostAddress::LocalHost));
    QTemporaryDir run;
    QVERIFY(QDir(run.path()).mkpath(QStringLiteral("settings")));
    // The TLS handshake meets silence: the wait lasts the whole hour.
    QVERIFY(fixture::write_file(run.filePath(QStringLiteral("settings/site.json")),
                                "{\"site\": \"https://127.0.0.1:" + QByteArray::number(site.serverPort()) +
                                    "\", \"timeout_ms\": 3600000}"));
    fixture::write_collection(
        run.filePath(QStringLiteral("data.db")),
        {{QStringLiteral("t1"),
          {{QStringLiteral("Книга"), QStringLiteral("Том"), QStringLiteral("Глава"), QStringLiteral("<p>текст</p>")}},
          {}}});

    ProgramRunner program(run.path());
    program.start();
    QVERIFY(program.wait_until_running());
    // The program must have connected before it is told to end, or the test would only repeat the
    // ordinary shutdown.
    QVERIFY(site.waitForNewConnection(30000));
    QVERIFY2(program.terminate_and_wait(), "the program did not end");
    QCOMPARE(program.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.process().exitCode(), 0);
    // The test itself wrote only site.json into the settings folder, so these four files show that
    // the program saved its state on the way out.
    const QStringList files = files_below(run.path());
    for (const char *name : {"settings/tab_history.json", "settings/search_history.json",
                             "settings/list_favourites.json", "settings/font.json"}) {
        QVERIFY2(files.contains(QLatin1String(name)), name);
    }
}

// The window belongs to the child process, so this one needs no GUI application object.
QTEST_GUILESS_MAIN(TestProgram)
#include "test_program.moc"
