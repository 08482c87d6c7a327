// The start-up checks in a run folder of their own: the collection file's
// name and acceptance, and the executable's checksum.

#include "startup_checks.h"
#include "support/fixture.h"
#include "support/message_box_catcher.h"
#include "support/run_folder_test.h"

#include <QDir>
#include <QFile>
#include <QTest>

// The rows call the free start-up functions with the run folder as the current folder, so the
// relative names below resolve there. Rows that create no file yet expect success rely on the
// data.db built from the one-article collection passed here.
class TestStartupChecks : public fixture::RunFolderTest
{
    Q_OBJECT

public:
    TestStartupChecks()
        : fixture::RunFolderTest({{QStringLiteral("t"), {fixture::article("Книга", "Том 1", "Глава 1")}, {}}})
    {
    }

private Q_SLOTS:
    void check_database_data();
    void check_database();
    void integrity_check_without_checksum();
};

void TestStartupChecks::check_database_data()
{
    // How the test reads a row: a null name_file writes no name file, size 0 creates no file,
    // result 0 means accepted and 1 refused, an empty name skips the name comparison, and an empty
    // box_line demands that no box appears.
    QTest::addColumn<QByteArray>("name_file");
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("box_line");

    const QString missing = QStringLiteral("отсутствует файл базы данных");
    QTest::newRow("default name") << QByteArray() << QStringLiteral("data.db") << 0 << 0 << QStringLiteral("data.db")
                                  << QString();
    // The strings of the list are joined without a separator: "da" and "ta.db" give data.db.
    QTest::newRow("array joined") << QByteArray("[\"da\", \"ta.db\"]") << QStringLiteral("data.db") << 0 << 0
                                  << QStringLiteral("data.db") << QString();
    QTest::newRow("single string") << QByteArray("\"книга.db\"") << QStringLiteral("книга.db") << 4096 << 0
                                   << QStringLiteral("книга.db") << QString();
    QTest::newRow("byte-order mark before the name")
        << QByteArray("\xEF\xBB\xBF\"книга.db\"\r\n") << QStringLiteral("книга.db") << 4096 << 0
        << QStringLiteral("книга.db") << QString();
    // This row and the next pin the limit: 100 bytes are still refused, with the text for a
    // missing file, and 101 are accepted.
    QTest::newRow("exactly 100 bytes") << QByteArray("\"small.db\"") << QStringLiteral("small.db") << 100 << 1
                                       << QStringLiteral("small.db") << missing;
    QTest::newRow("101 bytes") << QByteArray("\"small.db\"") << QStringLiteral("small.db") << 101 << 0
                               << QStringLiteral("small.db") << QString();
    QTest::newRow("named file missing") << QByteArray("\"none.db\"") << QString() << 0 << 1 << QStringLiteral("none.db")
                                        << missing;
    QTest::newRow("name file not json") << QByteArray("[\"data.db\"") << QString() << 0 << 1 << QString()
                                        << QStringLiteral("не является списком строк JSON");
    QTest::newRow("name file of numbers")
        << QByteArray("[1, 2]") << QString() << 0 << 1 << QString() << QStringLiteral("не является списком строк JSON");
}

void TestStartupChecks::check_database()
{
    QFETCH(QByteArray, name_file);
    QFETCH(QString, file);
    QFETCH(int, size);
    QFETCH(int, result);
    QFETCH(QString, name);
    QFETCH(QString, box_line);

    // The test is for null, not for empty: the row "default name" passes a default QByteArray and
    // so leaves the name file unwritten.
    if (!name_file.isNull()) {
        QFile out(QStringLiteral("settings/name_db.json"));
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(name_file);
    }
    if (size > 0) {
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        // The text is 15 bytes long and zeros fill the rest: size 100 gets 85 of them, so a size
        // above 0 must be at least 15. The end of the block closes the file, which puts the bytes
        // on disk before the check reads them.
        out.write(QByteArray("SQLite format 3") + QByteArray(size - 15, '\0'));
    }
    MessageBoxCatcher catcher;
    QString database_name;
    // The leading :: is needed, since inside the class the plain name finds the test slot of the
    // same name.
    QCOMPARE(::check_database(database_name), result);
    if (!name.isEmpty()) {
        QCOMPARE(database_name, name);
    }
    if (box_line.isEmpty()) {
        QVERIFY(catcher.seen.isEmpty());
        return;
    }
    QCOMPARE(catcher.seen.size(), 1);
    const MessageBoxCatcher::Seen &box = catcher.seen.first();
    QCOMPARE(box.title, QStringLiteral("Тарвелин -- Ошибка"));
    QCOMPARE(box.icon, QMessageBox::Critical);
    QVERIFY(!box.has_parent);
    QCOMPARE(box.buttons, 1);
    // Just this line is pinned, together with its indent of 20 spaces; the wording around it may
    // change without breaking the test.
    QVERIFY2(box.text.split(QLatin1Char('\n')).contains(QString(20, QLatin1Char(' ')) + box_line),
             qPrintable(box.text));
}

void TestStartupChecks::integrity_check_without_checksum()
{
    // The test program has no checksum file beside it.
    MessageBoxCatcher catcher;
    QCOMPARE(check_integrity(), 1);
    QCOMPARE(catcher.seen.size(), 1);
    QVERIFY(catcher.seen.first().text.contains(QStringLiteral("файлы программы повреждены")));
}

QTEST_MAIN(TestStartupChecks)
#include "test_startup_checks.moc"
