/*
 * Checks which files core agrees to open by name, and how it turns the URL of a resource into a
 * local path or into inline bytes. Functions ending in _data fill a table, and Qt Test runs the
 * slot of the same name once per row. A row for regular files describes a filesystem object, which
 * the slot builds in a fresh temporary directory before three core functions are asked about it
 * and must agree. The pipe test tries more readers on one watched pipe, while the two URL tests
 * create no files.
 */
#include "core/files.h"
#include "core/settings_json.h"
#include "core/startup.h"
#include "support/watched_fifo.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <optional>

namespace {

// What the tested path turns out to be. Sparse is a file grown by resizing instead of writing,
// Missing creates nothing, and Device takes its path from the row.
enum class Kind { File, Sparse, LinkToFile, Folder, LinkToFolder, Missing, DanglingLink, Device };

} // namespace

// Lets the enum travel through QTest columns. The macro specialises a Qt template, so it has to
// stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Kind)

class TestFiles : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void regular_files_data();
    void regular_files();
    void pipes_are_never_opened();
    void resource_file_data();
    void resource_file();
    void data_url_data();
    void data_url();
};

// The read column is the one answer expected from all three functions. The device column is filled
// only for Device rows.
void TestFiles::regular_files_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QString>("device");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<qint64>("limit");
    QTest::addColumn<bool>("read");

    // Both picture rows are derived from the constant, so they keep testing the boundary if it
    // changes; only their names spell out the size.
    const qint64 resource_limit = core::max_article_resource_size;
    QTest::newRow("small file") << Kind::File << QString() << qint64(3) << qint64(100) << true;
    QTest::newRow("empty file") << Kind::File << QString() << qint64(0) << qint64(100) << true;
    // The limit is inclusive: 100 bytes pass a limit of 100, and 101 bytes do not.
    QTest::newRow("file exactly at the limit") << Kind::File << QString() << qint64(100) << qint64(100) << true;
    QTest::newRow("file a byte past the limit") << Kind::File << QString() << qint64(101) << qint64(100) << false;
    QTest::newRow("32 MiB picture") << Kind::Sparse << QString() << resource_limit << resource_limit << true;
    QTest::newRow("picture of 32 MiB and a byte")
        << Kind::Sparse << QString() << resource_limit + 1 << resource_limit << false;
    QTest::newRow("symbolic link to a file") << Kind::LinkToFile << QString() << qint64(3) << qint64(100) << true;
    QTest::newRow("folder") << Kind::Folder << QString() << qint64(0) << qint64(100) << false;
    // Links are followed, so the type of the target decides: a link to a file is read, a link to a
    // folder is not.
    QTest::newRow("symbolic link to a folder") << Kind::LinkToFolder << QString() << qint64(0) << qint64(100) << false;
    QTest::newRow("missing file") << Kind::Missing << QString() << qint64(0) << qint64(100) << false;
    QTest::newRow("dangling symbolic link") << Kind::DanglingLink << QString() << qint64(0) << qint64(100) << false;
    // Read by a plain open, /dev/zero would fill the memory.
    QTest::newRow("/dev/zero") << Kind::Device << QStringLiteral("/dev/zero") << qint64(0) << core::any_file_size
                               << false;
    // An empty regular file passes with this same limit, so the refusal here has to come from the
    // type and not from the size.
    QTest::newRow("/dev/null") << Kind::Device << QStringLiteral("/dev/null") << qint64(0) << qint64(100) << false;
}

void TestFiles::regular_files()
{
    QFETCH(Kind, kind);
    QFETCH(QString, device);
    QFETCH(qint64, size);
    QFETCH(qint64, limit);
    QFETCH(bool, read);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("file"));
    const QString folder = dir.filePath(QStringLiteral("folder"));
    // The core functions are given this path. For the link kinds it is the link itself, and file
    // or folder above is its target.
    QString path = dir.filePath(QStringLiteral("name"));
    QByteArray bytes(size, 'x');
    switch (kind) {
    case Kind::File:
    case Kind::LinkToFile: {
        // A link's content goes to the target, and the link is made after the switch. The braces
        // end the life of this QFile first, so its buffer is flushed before anything reads the
        // file.
        QFile out(kind == Kind::File ? path : file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        QCOMPARE(out.write(bytes), size);
        break;
    }
    case Kind::Sparse:
        // A sparse file: its size costs no disk space.
        QVERIFY(QFile(path).open(QIODevice::WriteOnly));
        // Resizing needs an existing file, which the temporary QFile above has just created and
        // closed.
        QVERIFY(QFile::resize(path, size));
        // The unwritten part of a file reads back as zero bytes, so the expected content is no
        // longer a run of x.
        bytes = QByteArray(size, '\0');
        break;
    case Kind::Folder:
        QVERIFY(QDir().mkdir(path));
        break;
    case Kind::LinkToFolder:
        QVERIFY(QDir().mkdir(folder));
        QVERIFY(QFile::link(folder, path));
        break;
    case Kind::DanglingLink:
        QVERIFY(QFile::link(dir.filePath(QStringLiteral("nowhere")), path));
        break;
    case Kind::Device:
        path = device;
        break;
    case Kind::Missing:
        break;
    }
    if (kind == Kind::LinkToFile) {
        QVERIFY(QFile::link(file, path));
    }

    QCOMPARE(core::regular_file_within(path, limit), read);
    // After a refusal the QFile must still be closed, so that a caller can't read from it by
    // mistake.
    QFile opened;
    QCOMPARE(core::open_regular_file(opened, path, limit), read);
    QCOMPARE(opened.isOpen(), read);
    const std::optional<QByteArray> content = core::read_regular_file(path, limit);
    QCOMPARE(content.has_value(), read);
    if (read) {
        // The length is compared first, so a mismatch is reported with both numbers. The contents
        // are compared as a plain bool, which keeps up to 32 MiB out of a failure message.
        QCOMPARE(content->size(), bytes.size());
        QVERIFY(*content == bytes);
    }
}

// Every reader of a file by its name refuses a named pipe without opening
// it: opening one waits for a writer that never comes.
void TestFiles::pipes_are_never_opened()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString pipe = dir.filePath(QStringLiteral("pipe"));
    const QString link = dir.filePath(QStringLiteral("link"));
    const QString program = dir.filePath(QStringLiteral("program"));
    // An ordinary readable file to pair with the pipe: checksum_matches is tried with the pipe in
    // either position, and only the pipe can be the cause of the refusal.
    QFile out(program);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write("program");
    out.close();

    WatchedFifo fifo(pipe);
    QVERIFY(fifo.created());
    QVERIFY(QFile::link(pipe, link));
    // The link must be refused like the pipe itself, which means looking at what the link leads to
    // without opening it.
    for (const QString &path : {pipe, link}) {
        QVERIFY(!core::regular_file_within(path));
        QFile file;
        QVERIFY(!core::open_regular_file(file, path));
        QVERIFY(!core::read_regular_file(path, 100));
        QVERIFY(!core::database_file_acceptable(path));
        QVERIFY(!core::checksum_matches(program, path));
        QVERIFY(!core::checksum_matches(path, program));
        QCOMPARE(core::read_settings_file(path).status, core::SettingsRead::Status::Unreadable);
    }
    // The refusals above would look the same from a reader that opened the pipe and then gave up;
    // only the watcher tells the two apart.
    QVERIFY(!fifo.was_opened());
}

// An empty expected name means that the URL stands for no local file. QString compares null and
// empty as equal, so either result passes.
void TestFiles::resource_file_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("file");
    QTest::newRow("relative name") << QStringLiteral("images/map.png") << QStringLiteral("images/map.png");
    QTest::newRow("relative name with an escape")
        << QStringLiteral("images/big%20map.png") << QStringLiteral("images/big map.png");
    QTest::newRow("Cyrillic relative name") << QStringLiteral("карта.png") << QStringLiteral("карта.png");
    QTest::newRow("absolute path") << QStringLiteral("/usr/share/map.png") << QStringLiteral("/usr/share/map.png");
    QTest::newRow("file URL") << QStringLiteral("file:///usr/share/map.png") << QStringLiteral("/usr/share/map.png");
    // A host makes the URL point to another machine. Dropping it would wrongly yield the local
    // path /share/map.png.
    QTest::newRow("file URL with a host") << QStringLiteral("file://server/share/map.png") << QString();
    QTest::newRow("http") << QStringLiteral("http://example.org/map.png") << QString();
    QTest::newRow("https") << QStringLiteral("https://example.org/map.png") << QString();
    QTest::newRow("ftp") << QStringLiteral("ftp://example.org/map.png") << QString();
    QTest::newRow("article link") << QStringLiteral("tarvelin:article/A/B/C") << QString();
}

void TestFiles::resource_file()
{
    QFETCH(QString, url);
    QFETCH(QString, file);
    QCOMPARE(core::resource_file(QUrl(url)), file);
}

void TestFiles::data_url_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QByteArray>("payload");
    QTest::newRow("base64") << QStringLiteral("data:image/png;base64,QUJD") << true << QByteArray("ABC");
    QTest::newRow("upper-case base64 marker")
        << QStringLiteral("data:image/png;BASE64,QUJD") << true << QByteArray("ABC");
    // The first comma ends the header, and escapes are decoded after it: %20 becomes a blank and
    // %2C a comma that belongs to the payload.
    QTest::newRow("percent-encoded") << QStringLiteral("data:,A%20B%2C") << true << QByteArray("A B,");
    QTest::newRow("with a charset") << QStringLiteral("data:text/css;charset=utf-8,p{}") << true << QByteArray("p{}");
    // An empty payload is a success holding no bytes, distinct from the empty optional of a
    // malformed URL.
    QTest::newRow("empty payload") << QStringLiteral("data:,") << true << QByteArray();
    QTest::newRow("no comma") << QStringLiteral("data:image/png;base64") << false << QByteArray();
    QTest::newRow("another scheme") << QStringLiteral("file:///tmp/a,b") << false << QByteArray();
    // Without a colon there is no scheme, so this is a relative name despite its first letters.
    QTest::newRow("relative name") << QStringLiteral("data,png") << false << QByteArray();
}

void TestFiles::data_url()
{
    QFETCH(QString, url);
    QFETCH(bool, valid);
    QFETCH(QByteArray, payload);
    const std::optional<QByteArray> decoded = core::data_url_payload(QUrl(url));
    // QCOMPARE leaves the slot on a mismatch, so the dereference below is reached only with a
    // value present.
    QCOMPARE(decoded.has_value(), valid);
    if (valid) {
        QCOMPARE(*decoded, payload);
    }
}

QTEST_GUILESS_MAIN(TestFiles)
#include "test_files.moc"
