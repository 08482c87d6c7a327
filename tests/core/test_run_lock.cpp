/*
 * Checks the lock that keeps a second copy of the program from running in one folder, and the
 * clean-up of temporary files left by interrupted saves. Each lock test builds its own temporary
 * run folder, puts a lock file or an obstacle in its settings folder, takes the lock and compares
 * the outcome and the folder's contents. The outcome is held, refused because another copy may
 * run, or unavailable because no lock can be made there. One test runs in a child process stripped
 * of privileges, since root would pass over the folder's permissions.
 */
#include "core/paths.h"
#include "core/run_lock.h"
#include "support/fixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

Q_DECLARE_METATYPE(core::RunLock)

namespace {

// Runs `work` in a child process that meets file permissions as any user
// does, even when the test runs as root: the capabilities that pass over
// them are gone from it. Its result, or -1 when the child could not run it.
int as_a_user(const std::function<int()> &work)
{
    // Dropped capabilities cannot be regained, so this happens in a child and the test process
    // keeps its own. The child leaves through `_exit`, which skips destructors and exit handlers;
    // otherwise it would also tear down objects it shares by copy with the parent, such as the
    // temporary folder.
    const pid_t child = ::fork();
    if (child == 0) {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        // Version 3 of the interface spreads the capabilities over two 32-bit words. The number
        // divided by 32 picks the word and the remainder the bit: CAP_DAC_OVERRIDE is 1, so it is
        // bit 1 of `data[0]`.
        __user_cap_data_struct data[2]{};
        if (::syscall(SYS_capget, &header, data) != 0) {
            ::_exit(100);
        }
        for (const int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER}) {
            const quint32 bit = 1u << (capability % 32);
            data[capability / 32].effective &= ~bit;
            data[capability / 32].permitted &= ~bit;
            data[capability / 32].inheritable &= ~bit;
        }
        if (::syscall(SYS_capset, &header, data) != 0) {
            ::_exit(100);
        }
        ::_exit(work());
    }
    int status = 0;
    // Exit code 100 is reserved for a failed capability call, so `work` must not return it, nor
    // anything outside 0 to 255, since an exit status keeps only eight bits. A child ended by a
    // signal also gives -1.
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) == 100) {
        return -1;
    }
    return WEXITSTATUS(status);
}

// Replaces an existing file and reports success only when all bytes were accepted.
bool write_file(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A file that is missing or cannot be opened reads as empty, so callers that must tell these apart
// check for existence too.
QByteArray file_bytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestRunLock : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void take_data();
    void take();
    void unwritable_folder_data();
    void unwritable_folder();
    void box_text();
    void leftover_names_data();
    void leftover_names();
    void leftovers_removed();
};

enum class Setup {
    Nothing,       // no lock file
    File,          // the lock file holds `content`
    HeldHere,      // a running copy (this process) holds the lock
    NoFolder,      // the settings folder is missing
    FolderInPlace, // a folder where the lock file goes
    PipeInPlace,   // a named pipe there
    LinkInPlace,   // a link to nowhere there
};

Q_DECLARE_METATYPE(Setup)

void TestRunLock::take_data()
{
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<core::RunLock>("result");
    using core::RunLock;
    // The process id of the test itself, which is certain to be running while the rows are used.
    const qint64 own = QCoreApplication::applicationPid();
    QTest::newRow("no lock yet") << Setup::Nothing << QByteArray() << RunLock::Held;
    // The content is left empty because it is not known yet; `take` reads it from the file once
    // the lock is held.
    QTest::newRow("held by a running copy") << Setup::HeldHere << QByteArray() << RunLock::Refused;
    QTest::newRow("left by a process that ended")
        << Setup::File << fixture::lock_file_bytes(fixture::ended_process_id(), "Tarvelin") << RunLock::Held;
    // The process is alive but the recorded program name is not this executable's, so the id must
    // have been reused and the lock counts as left over.
    QTest::newRow("its process id now another program's")
        << Setup::File << fixture::lock_file_bytes(own, "Tarvelin") << RunLock::Held;
    QTest::newRow("cut short before its content") << Setup::File << QByteArray() << RunLock::Held;
    QTest::newRow("content unreadable") << Setup::File << QByteArray("\x01\x02 not a lock") << RunLock::Held;
    // A folder on a network share: the other machine's copy may well run.
    QTest::newRow("of a copy on another machine")
        << Setup::File
        << fixture::lock_file_bytes(fixture::ended_process_id(), "Tarvelin", "elsewhere", "0123456789abcdef")
        << RunLock::Refused;
    QTest::newRow("settings folder missing") << Setup::NoFolder << QByteArray() << RunLock::Unavailable;
    QTest::newRow("a folder in its place") << Setup::FolderInPlace << QByteArray() << RunLock::Unavailable;
    QTest::newRow("a pipe in its place") << Setup::PipeInPlace << QByteArray() << RunLock::Unavailable;
    QTest::newRow("a link to nowhere in its place") << Setup::LinkInPlace << QByteArray() << RunLock::Unavailable;
}

// Sets up the folder for the row, lists it, takes the lock and lists it again. Only a held lock
// may change the folder; refusal and unavailability must leave it as it was.
void TestRunLock::take()
{
    QFETCH(Setup, setup);
    QFETCH(QByteArray, content);
    QFETCH(core::RunLock, result);

    QTemporaryDir run;
    QVERIFY(run.isValid());
    const QString settings = run.filePath(QStringLiteral("settings"));
    const QString path = run.filePath(core::run_lock_file);
    if (setup != Setup::NoFolder) {
        QVERIFY(QDir().mkdir(settings));
    }
    // Declared outside the switch so that, once locked for `HeldHere`, it stays held until the
    // test ends. In the other cases it is never locked and leaves the path alone.
    QLockFile other(path);
    switch (setup) {
    case Setup::File:
        QVERIFY(write_file(path, content));
        break;
    case Setup::HeldHere:
        QVERIFY(other.tryLock(0));
        content = file_bytes(path);
        break;
    case Setup::FolderInPlace:
        QVERIFY(QDir().mkdir(path));
        // Something inside the folder, to show later that taking the lock did not empty it.
        QVERIFY(write_file(path + QStringLiteral("/notes.txt"), "notes"));
        break;
    case Setup::PipeInPlace:
        // Opening a pipe in the usual blocking way waits until its other end is opened, so code
        // that simply opened the path could hang here instead of failing.
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        break;
    case Setup::LinkInPlace:
        QVERIFY(QFile::link(run.filePath(QStringLiteral("nowhere")), path));
        break;
    default:
        break;
    }
    // Hidden is needed to list ".lock", and System to list pipes and links to nowhere. For a
    // missing folder both lists are empty; a folder created on the way would show up as "." and
    // "..".
    const QStringList before = QDir(settings).entryList(QDir::AllEntries | QDir::Hidden | QDir::System);

    QLockFile lock(path);
    QCOMPARE(core::take_run_lock(lock), result);
    QCOMPARE(lock.isLocked(), result == core::RunLock::Held);
    const QStringList after = QDir(settings).entryList(QDir::AllEntries | QDir::Hidden | QDir::System);
    switch (result) {
    case core::RunLock::Held:
        // This run's own lock, which the next start of a copy meets.
        QVERIFY(file_bytes(path).startsWith(QByteArray(QByteArray::number(QCoreApplication::applicationPid()) + '\n')));
        // The exact list also shows that replacing an old lock leaves no helper file behind.
        QCOMPARE(after, QStringList({QStringLiteral("."), QStringLiteral(".."), QStringLiteral(".lock")}));
        {
            // The inner scope destroys the refused lock object before the first one is released,
            // so the check below sees the work of `lock.unlock()` alone.
            QLockFile second(path);
            QCOMPARE(core::take_run_lock(second), core::RunLock::Refused);
        }
        lock.unlock();
        QVERIFY(!QFileInfo::exists(path));
        break;
    case core::RunLock::Refused:
        // The other copy's lock stays exactly as it was.
        QCOMPARE(file_bytes(path), content);
        QCOMPARE(after, before);
        break;
    case core::RunLock::Unavailable:
        QCOMPARE(after, before);
        if (setup == Setup::FolderInPlace) {
            QCOMPARE(file_bytes(path + QStringLiteral("/notes.txt")), QByteArray("notes"));
        }
        break;
    }
}

void TestRunLock::unwritable_folder_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("lock_present");
    QTest::newRow("no lock in it") << QByteArray() << false;
    QTest::newRow("a lock of a process that ended in it")
        << fixture::lock_file_bytes(fixture::ended_process_id(), "Tarvelin") << true;
    // The id and program name are those of this test, so the lock looks live. Even so the expected
    // outcome is unavailable, not refused, because the folder cannot be written.
    QTest::newRow("a lock of a running copy in it")
        << fixture::lock_file_bytes(QCoreApplication::applicationPid(),
                                    QFileInfo(QCoreApplication::applicationFilePath()).fileName().toUtf8())
        << true;
}

// A run folder on read-only media: no lock can be made, none removed, and
// the program runs without one.
void TestRunLock::unwritable_folder()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, lock_present);
    QTemporaryDir run;
    const QString settings = run.filePath(QStringLiteral("settings"));
    const QString path = run.filePath(core::run_lock_file);
    QVERIFY(QDir().mkdir(settings));
    if (lock_present) {
        QVERIFY(write_file(path, content));
    }
    // The owner may list and enter the folder but not add or remove entries, which is what making
    // or clearing a lock needs.
    QVERIFY(QFile::setPermissions(settings, QFile::ReadOwner | QFile::ExeOwner));
    // Write permission has to return before the temporary folder is deleted. The guard is declared
    // after `run`, so it is destroyed first, also when a check fails and returns early.
    const auto restore =
        qScopeGuard([&] { QFile::setPermissions(settings, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner); });
    // The lock object is created inside the child, and the outcome travels back as the exit code.
    const int result = as_a_user([&path] {
        QLockFile lock(path);
        return int(core::take_run_lock(lock));
    });
    QCOMPARE(result, int(core::RunLock::Unavailable));
    QCOMPARE(QFileInfo::exists(path), lock_present);
    // With no lock present both sides are empty, so this row relies on the existence check above.
    QCOMPARE(file_bytes(path), content);
}

void TestRunLock::box_text()
{
    // The headings are indented by 12 spaces and the lines under them by 20, as part of the text
    // itself.
    const QString h(12, QLatin1Char(' '));
    const QString l(20, QLatin1Char(' '));
    QCOMPARE(core::already_running_text(), QStringLiteral("\n") + h + QStringLiteral("Возникла ошибка:\n") + l +
                                               QStringLiteral("программа уже запущена из этой папки\n\n") + h +
                                               QStringLiteral("Решение проблемы:\n") + l +
                                               QStringLiteral("закрыть запущенную программу\n"));
}

// A leftover is the name of a file the program saves, a dot and exactly six ASCII letters or
// digits, the form QSaveFile gives its temporary files. The base name must match in full and in
// case.
void TestRunLock::leftover_names_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("leftover");
    QTest::newRow("search history save") << QStringLiteral("search_history.json.uEaWoB") << true;
    QTest::newRow("letters and digits") << QStringLiteral("search_history.json.AbC123") << true;
    QTest::newRow("digits only") << QStringLiteral("search_history.json.000000") << true;
    QTest::newRow("tab history save") << QStringLiteral("tab_history.json.qWeRtY") << true;
    QTest::newRow("favourites save") << QStringLiteral("list_favourites.json.a1B2c3") << true;
    QTest::newRow("font save") << QStringLiteral("font.json.ZZZZZZ") << true;
    QTest::newRow("the file itself") << QStringLiteral("search_history.json") << false;
    // "broken" is itself six letters and would fit the pattern, so kept copies need an exception,
    // and the next row shows that it ignores case. "broken-2" already fails on its length and
    // dash.
    QTest::newRow("kept copy") << QStringLiteral("search_history.json.broken") << false;
    QTest::newRow("kept copy, other case") << QStringLiteral("list_favourites.json.Broken") << false;
    QTest::newRow("second kept copy") << QStringLiteral("search_history.json.broken-2") << false;
    QTest::newRow("five characters") << QStringLiteral("search_history.json.AbC12") << false;
    QTest::newRow("seven characters") << QStringLiteral("search_history.json.AbC1234") << false;
    QTest::newRow("a dash among them") << QStringLiteral("search_history.json.AbC-12") << false;
    QTest::newRow("Cyrillic letters") << QStringLiteral("search_history.json.АбВгде") << false;
    QTest::newRow("no dot") << QStringLiteral("search_history.jsonAbC123") << false;
    QTest::newRow("a kept copy's save") << QStringLiteral("search_history.json.broken.AbC123") << false;
    QTest::newRow("name in other case") << QStringLiteral("Search_History.json.AbC123") << false;
    QTest::newRow("longer name ending alike") << QStringLiteral("my_search_history.json.AbC123") << false;
    QTest::newRow("the reader's own file") << QStringLiteral("notes.txt.AbC123") << false;
    // Read by the program, never written by it: nothing of a save.
    QTest::newRow("database name file") << QStringLiteral("name_db.json.AbC123") << false;
    QTest::newRow("site file") << QStringLiteral("site.json.AbC123") << false;
    QTest::newRow("the lock") << QStringLiteral(".lock") << false;
    QTest::newRow("lock's removal lock") << QStringLiteral(".lock.rmlock") << false;
}

void TestRunLock::leftover_names()
{
    QFETCH(QString, name);
    QFETCH(bool, leftover);
    QCOMPARE(core::is_leftover_save(name), leftover);
}

// Runs the clean-up on a real folder, where the name alone does not decide: an entry must also be
// a regular file.
void TestRunLock::leftovers_removed()
{
    QTemporaryDir run;
    const QDir settings(run.path());
    const QStringList kept{QStringLiteral("search_history.json"), QStringLiteral("search_history.json.broken"),
                           QStringLiteral("search_history.json.broken-2"), QStringLiteral("search_history.json.AbC12"),
                           QStringLiteral("notes.txt.AbC123")};
    for (const QString &name : kept) {
        // Each kept file holds its own name, so the check after the clean-up detects changed or
        // swapped contents as well as missing files.
        QVERIFY(write_file(settings.filePath(name), name.toUtf8()));
    }
    QVERIFY(write_file(settings.filePath(QStringLiteral("search_history.json.AbC123")), "[\"\\u043c"));
    // An empty file, as left when a save stops before its first byte, is removed like the
    // half-written one above.
    QVERIFY(write_file(settings.filePath(QStringLiteral("font.json.uEaWoB")), ""));
    // Named like a save but no file a save leaves: a folder of the reader's,
    // and a link whose target lies elsewhere.
    QVERIFY(settings.mkdir(QStringLiteral("tab_history.json.Folder")));
    QVERIFY(write_file(settings.filePath(QStringLiteral("tab_history.json.Folder/inside")), "inside"));
    QTemporaryDir elsewhere;
    const QString target = elsewhere.filePath(QStringLiteral("target"));
    QVERIFY(write_file(target, "target"));
    QVERIFY(QFile::link(target, settings.filePath(QStringLiteral("list_favourites.json.Linked"))));

    // The removed names come back without their folder and in alphabetical order, not in the order
    // the files were made.
    QCOMPARE(core::remove_leftover_saves(settings.path()),
             QStringList({QStringLiteral("font.json.uEaWoB"), QStringLiteral("search_history.json.AbC123")}));
    for (const QString &name : kept) {
        QCOMPARE(file_bytes(settings.filePath(name)), name.toUtf8());
    }
    QVERIFY(!QFileInfo::exists(settings.filePath(QStringLiteral("search_history.json.AbC123"))));
    QVERIFY(!QFileInfo::exists(settings.filePath(QStringLiteral("font.json.uEaWoB"))));
    QCOMPARE(file_bytes(settings.filePath(QStringLiteral("tab_history.json.Folder/inside"))), QByteArray("inside"));
    // Asks about the link itself; an existence check would follow it and report on the target.
    QVERIFY(QFileInfo(settings.filePath(QStringLiteral("list_favourites.json.Linked"))).isSymLink());
    QCOMPARE(file_bytes(target), QByteArray("target"));
    // A folder that is not there has nothing to remove.
    QCOMPARE(core::remove_leftover_saves(run.filePath(QStringLiteral("missing"))), QStringList());
}

// A core application without a display is enough, but one must exist: the tables ask it for the
// path of the running executable.
QTEST_GUILESS_MAIN(TestRunLock)
#include "test_run_lock.moc"
