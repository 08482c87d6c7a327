/*
 * Checks reading and writing of the JSON settings files, from exact bytes up to behaviour on a
 * full disk. The first slots work in memory: what the writer produces, what the parser accepts,
 * and that the two agree. The later ones use temporary folders to check the status a read reports,
 * the size limit, saves that fail, and the setting aside of broken files. The size limit comes
 * from an environment variable, so the slots that change it remove it again when they end.
 */
#include "core/settings_json.h"
#include "support/fixture.h"
#include "support/small_filesystem.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

class TestSettingsJson : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void writes_exact_bytes_data();
    void writes_exact_bytes();
    void reads_any_json_value_data();
    void reads_any_json_value();
    void round_trips();
    void byte_order_mark_data();
    void byte_order_mark();
    void whole_numbers_data();
    void whole_numbers();
    void reads_files();
    void settings_limit_data();
    void settings_limit();
    void write_failure_keeps_old_file();
    void broken_files_are_kept_aside();
    void full_disk_keeps_old_file_data();
    void full_disk_keeps_old_file();
    void reads_back_what_it_wrote();
};

void TestSettingsJson::writes_exact_bytes_data()
{
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("empty array") << QJsonValue(QJsonArray()) << QByteArray("[]");
    // A blank follows each comma, in nested arrays too, and the next row asks for one after a
    // key's colon.
    QTest::newRow("separators") << QJsonValue(QJsonArray{QStringLiteral("a"), 18, QJsonArray{1, 2}})
                                << QByteArray("[\"a\", 18, [1, 2]]");
    QTest::newRow("object key separator")
        << QJsonValue(QJsonObject{{QStringLiteral("k"), 1}, {QStringLiteral("l"), true}})
        << QByteArray("{\"k\": 1, \"l\": true}");
    QTest::newRow("cyrillic lowercase hex") << QJsonValue(QStringLiteral("Новая вкладка"))
                                            << QByteArray("\"\\u041d\\u043e\\u0432\\u0430\\u044f \\u0432\\u043a"
                                                          "\\u043b\\u0430\\u0434\\u043a\\u0430\"");
    // Only the quote and the backslash are escaped; the forward slash stays as it is, though JSON
    // would allow an escape.
    QTest::newRow("quote and backslash") << QJsonValue(QStringLiteral("a\"b\\c/d")) << QByteArray("\"a\\\"b\\\\c/d\"");
    QTest::newRow("short escapes") << QJsonValue(QStringLiteral("\n\r\t\b\f")) << QByteArray("\"\\n\\r\\t\\b\\f\"");
    QTest::newRow("other control characters")
        << QJsonValue(QString(QChar(0x01)) + QChar(0x1f) + QChar(0x00)) << QByteArray("\"\\u0001\\u001f\\u0000\"");
    // 0x7f is still ASCII and above the control range below 0x20, so it needs no escape.
    QTest::newRow("delete written as it is") << QJsonValue(QString(QChar(0x7f))) << QByteArray("\"\x7f\"");
    // U+1F600 does not fit in four hex digits, so it is written as its two UTF-16 halves, d83d and
    // de00.
    QTest::newRow("beyond BMP as surrogate pair")
        << QJsonValue(QString::fromUcs4(U"\U0001F600")) << QByteArray("\"\\ud83d\\ude00\"");
    QTest::newRow("non-breaking space") << QJsonValue(QString(QChar(0xa0))) << QByteArray("\"\\u00a0\"");
    // The number is judged by its value: 18.0 is written without a decimal point.
    QTest::newRow("whole double as digits") << QJsonValue(18.0) << QByteArray("18");
    QTest::newRow("negative whole") << QJsonValue(-3) << QByteArray("-3");
    // 1e20 is beyond the range of qint64, about 9.2e18, so going through an integer would lose it;
    // all 21 digits are expected.
    QTest::newRow("large whole double") << QJsonValue(1e20) << QByteArray("100000000000000000000");
    QTest::newRow("fraction") << QJsonValue(0.5) << QByteArray("0.5");
    QTest::newRow("null and bools") << QJsonValue(QJsonArray{QJsonValue(QJsonValue::Null), QJsonValue(false),
                                                             QJsonValue(true)})
                                    << QByteArray("[null, false, true]");
    // The inner array is wrapped in a QJsonValue: clang reads QJsonArray{anArray}
    // as a copy of anArray, gcc as a one-element array.
    QTest::newRow("favourite pair") << QJsonValue(QJsonArray{
                                           QJsonValue(QJsonArray{QStringLiteral("A\nB\nC"), QStringLiteral("ок")})})
                                    << QByteArray("[[\"A\\nB\\nC\", \"\\u043e\\u043a\"]]");
}

void TestSettingsJson::writes_exact_bytes()
{
    QFETCH(QJsonValue, value);
    QFETCH(QByteArray, bytes);
    QCOMPARE(core::write_settings_json(value), bytes);
}

void TestSettingsJson::reads_any_json_value_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QJsonValue>("value");

    // A settings file may hold a bare string, number or null, so the parser must take more than
    // arrays and objects at the top level.
    QTest::newRow("top-level string") << QByteArray("\"data.db\"") << true << QJsonValue(QStringLiteral("data.db"));
    QTest::newRow("top-level number") << QByteArray(" 18 ") << true << QJsonValue(18);
    QTest::newRow("top-level null") << QByteArray("null") << true << QJsonValue(QJsonValue::Null);
    QTest::newRow("array") << QByteArray("[\"a\",1]") << true << QJsonValue(QJsonArray{QStringLiteral("a"), 1});
    QTest::newRow("object") << QByteArray("{\"a\": 1}") << true << QJsonValue(QJsonObject{{QStringLiteral("a"), 1}});
    QTest::newRow("escaped cyrillic") << QByteArray("\"\\u0422\"") << true << QJsonValue(QStringLiteral("Т"));
    QTest::newRow("raw utf-8") << QByteArray("\"Т\"") << true << QJsonValue(QStringLiteral("Т"));
    // In brackets this text would be a valid array, [1,2], yet it is two values and not one, so it
    // has to be refused.
    QTest::newRow("two values") << QByteArray("1,2") << false << QJsonValue();
    // Brackets put around this text would balance, giving [1],[2], but it still holds more than
    // one value.
    QTest::newRow("bracket injection") << QByteArray("1],[2") << false << QJsonValue();
    QTest::newRow("empty") << QByteArray("") << false << QJsonValue();
    QTest::newRow("blank") << QByteArray("  \n") << false << QJsonValue();
    QTest::newRow("truncated") << QByteArray("[\"a\", ") << false << QJsonValue();
    QTest::newRow("not json") << QByteArray("hello") << false << QJsonValue();
    QTest::newRow("trailing garbage") << QByteArray("[1] x") << false << QJsonValue();
    QTest::newRow("byte-order mark passed over")
        << QByteArray("\xEF\xBB\xBF[\"a\"]") << true << QJsonValue(QJsonArray{QStringLiteral("a")});
    // One whole mark at the very start may be skipped, and what follows must still be a value.
    // These rows refuse a mark alone, a second one, one after a blank and one cut short.
    QTest::newRow("byte-order mark alone") << QByteArray("\xEF\xBB\xBF") << false << QJsonValue();
    QTest::newRow("second byte-order mark") << QByteArray("\xEF\xBB\xBF\xEF\xBB\xBF[]") << false << QJsonValue();
    QTest::newRow("byte-order mark after a space") << QByteArray(" \xEF\xBB\xBF[]") << false << QJsonValue();
    QTest::newRow("part of a byte-order mark") << QByteArray("\xEF\xBB[]") << false << QJsonValue();
    // Inside a string U+FEFF is ordinary text and must survive, even as the first character.
    QTest::newRow("U+FEFF inside a text") << QByteArray("[\"\xEF\xBB\xBFps\", \"a\xEF\xBB\xBF\"]") << true
                                          << QJsonValue(QJsonArray{QJsonValue(QChar(0xFEFF) + QStringLiteral("ps")),
                                                                   QJsonValue(QStringLiteral("a") + QChar(0xFEFF))});
    // The literal is split before the 2 because a hex escape takes every hex digit that follows:
    // \xBF2 would be read as one escape.
    QTest::newRow("U+FEFF between values") << QByteArray("[1,\xEF\xBB\xBF"
                                                         "2]")
                                           << false << QJsonValue();
}

void TestSettingsJson::reads_any_json_value()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, valid);
    QFETCH(QJsonValue, value);
    const std::optional<QJsonValue> parsed = core::parse_settings_json(text);
    // Checked first, because taking the value out of an empty optional is undefined; for invalid
    // texts there is nothing more to compare.
    QCOMPARE(parsed.has_value(), valid);
    if (valid) {
        QCOMPARE(*parsed, value);
    }
}

void TestSettingsJson::round_trips()
{
    const QJsonValue value(
        QJsonArray{QJsonValue(QStringLiteral("Книга/Том \"1\"\\")), QJsonValue(QString::fromUcs4(U"\U0001F600\u00e9")),
                   QJsonValue(QString(QChar(0x7f)) + QChar(0x02)), QJsonValue(7), QJsonValue(QJsonArray())});
    const QByteArray bytes = core::write_settings_json(value);
    for (const char byte : bytes) {
        // The cast matters where char is signed: a byte above 0x7f would be negative there and
        // pass the comparison.
        QVERIFY2(uchar(byte) < 0x80, "settings files are pure ASCII");
    }
    // Comparing optionals makes a failed parse show up as a mismatch instead of dereferencing an
    // empty result.
    QCOMPARE(core::parse_settings_json(bytes), std::optional<QJsonValue>(value));
}

void TestSettingsJson::byte_order_mark_data()
{
    QTest::addColumn<QByteArray>("text");
    // Each settings file and the update reply, as an editor on Windows saves
    // them: UTF-8 after a byte-order mark, often with CR LF line breaks.
    QTest::newRow("name_db.json, a string") << QByteArray("\"книга.db\"");
    QTest::newRow("name_db.json, a list") << QByteArray("[\"data\", \".db\"]\r\n");
    QTest::newRow("tab_history.json") << QByteArray("[\r\n    \"Книга/Том 1/Глава 3\",\r\n    0\r\n]\r\n");
    QTest::newRow("search_history.json") << QByteArray("[\"мир\", \"свет\"]");
    QTest::newRow("list_favourites.json") << QByteArray("[[\"Книга\\nТом 1\\nГлава 3\", \"Перечитать\"]]\r\n");
    QTest::newRow("font.json") << QByteArray("[\"DejaVu Sans\", 14, \"#ffffff\"]");
    QTest::newRow("site.json") << QByteArray("{\"site\": \"\", \"email\": \"я@почта.example\", \"timeout_ms\": 3000}");
    QTest::newRow("update reply") << QByteArray("\"2025.09.15\"");
}

void TestSettingsJson::byte_order_mark()
{
    QFETCH(QByteArray, text);
    const std::optional<QJsonValue> plain = core::parse_settings_json(text);
    // The same text without the mark is the reference for all that follows, so it must parse
    // before it is dereferenced.
    QVERIFY(plain);
    QCOMPARE(core::parse_settings_json("\xEF\xBB\xBF" + text), plain);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("s.json"));
    // The same check once more through a file: the mark must not change the status or the value
    // read.
    QVERIFY(fixture::write_file(path, "\xEF\xBB\xBF" + text));
    const core::SettingsRead read = core::read_settings_file(path);
    QCOMPARE(read.status, core::SettingsRead::Status::Ok);
    QCOMPARE(read.value, *plain);
    // Written back without the mark.
    QVERIFY(core::write_settings_file(path, read.value));
    const QByteArray written = fixture::file_bytes(path);
    QVERIFY2(!written.startsWith("\xEF\xBB\xBF"), written.constData());
    QCOMPARE(core::parse_settings_json(written), plain);
}

void TestSettingsJson::whole_numbers_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("whole");
    QTest::newRow("18") << QByteArray("18") << true;
    QTest::newRow("18.0") << QByteArray("18.0") << true;
    // The value counts, not the spelling: 1e1 is 10 and therefore whole, while the string "18" is
    // no number at all.
    QTest::newRow("1e1") << QByteArray("1e1") << true;
    QTest::newRow("-2") << QByteArray("-2") << true;
    QTest::newRow("18.5") << QByteArray("18.5") << false;
    QTest::newRow("string 18") << QByteArray("\"18\"") << false;
    QTest::newRow("true") << QByteArray("true") << false;
}

void TestSettingsJson::whole_numbers()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, whole);
    QCOMPARE(core::is_whole_number(*core::parse_settings_json(text)), whole);
}

void TestSettingsJson::reads_files()
{
    using Status = core::SettingsRead::Status;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("s.json"));
    QCOMPARE(core::read_settings_file(path).status, Status::Missing);

    QVERIFY(core::write_settings_file(path, QJsonArray{QStringLiteral("Т"), 18}));
    // The literal is 14 bytes long, since the single letter takes six as an escape. The size also
    // shows that no line break is added at the end.
    QCOMPARE(QFile(path).size(), qint64(strlen("[\"\\u0422\", 18]")));
    core::SettingsRead read = core::read_settings_file(path);
    QCOMPARE(read.status, Status::Ok);
    QCOMPARE(read.value, QJsonValue(QJsonArray{QStringLiteral("Т"), 18}));

    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // An array that breaks off can be opened but not parsed, which gives Invalid, a status apart
    // from Missing and Unreadable.
    file.write("[1, ");
    file.close();
    QCOMPARE(core::read_settings_file(path).status, Status::Invalid);

    // Just over the limit: unreadable, even though it is valid JSON. The
    // limit is lowered to 16 MiB, so that no test writes a gigabyte.
    qputenv("TARVELIN_SETTINGS_LIMIT", QByteArray::number(16 * 1024 * 1024));
    // A failed check returns from the slot at once; the guard removes the variable even then, so
    // the lowered limit does not reach later slots.
    const auto default_limit = qScopeGuard([] { qunsetenv("TARVELIN_SETTINGS_LIMIT"); });
    const qint64 limit = core::settings_file_limit();
    QCOMPARE(limit, 16 * 1024 * 1024);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Two quotes around limit - 1 letters make limit + 1 bytes, one too many.
    QByteArray big = "\"" + QByteArray(limit - 1, 'a') + "\"";
    file.write(big);
    file.close();
    QCOMPARE(core::read_settings_file(path).status, Status::Unreadable);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Removes the closing quote and one letter. With the quote added again the file has exactly
    // 16777216 bytes, which is still accepted: the limit itself is allowed.
    big.chop(2);
    file.write(big + "\"");
    file.close();
    QCOMPARE(core::read_settings_file(path).status, Status::Ok);

    // The path exists but cannot be read as a file, so it must not be reported as Missing.
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder.json")));
    QCOMPARE(core::read_settings_file(dir.filePath(QStringLiteral("folder.json"))).status, Status::Unreadable);
}

void TestSettingsJson::settings_limit_data()
{
    QTest::addColumn<QByteArray>("variable");
    QTest::addColumn<qint64>("limit");
    const qint64 gigabyte = qint64(1) << 30;
    QTest::newRow("not set") << QByteArray() << gigabyte;
    QTest::newRow("lowered") << QByteArray("1000") << qint64(1000);
    // Size suffixes are not understood: the whole text must be a number, otherwise the default of
    // 2^30 bytes applies.
    QTest::newRow("no number") << QByteArray("16M") << gigabyte;
    QTest::newRow("negative") << QByteArray("-1") << gigabyte;
    // The variable can only lower the limit; four times the default still gives the default.
    QTest::newRow("never raised") << QByteArray::number(gigabyte * 4) << gigabyte;
}

void TestSettingsJson::settings_limit()
{
    QFETCH(QByteArray, variable);
    QFETCH(qint64, limit);
    // A null array stands for an unset variable, so it is removed rather than set to an empty
    // value.
    if (variable.isNull()) {
        qunsetenv("TARVELIN_SETTINGS_LIMIT");
    } else {
        qputenv("TARVELIN_SETTINGS_LIMIT", variable);
    }
    const auto default_limit = qScopeGuard([] { qunsetenv("TARVELIN_SETTINGS_LIMIT"); });
    QCOMPARE(core::settings_file_limit(), limit);

    // A sparse file one byte past the limit is refused by its size, unread.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("s.json"));
    QVERIFY(fixture::write_file(path, "[]"));
    // The added bytes are zeros. Had the file been read and parsed, the text after [] would make
    // it Invalid, so Unreadable shows that the size decided.
    QVERIFY(QFile::resize(path, limit + 1));
    QCOMPARE(core::read_settings_file(path).status, core::SettingsRead::Status::Unreadable);
}

void TestSettingsJson::write_failure_keeps_old_file()
{
    QTemporaryDir dir;
    // A folder where the file should be cannot be replaced.
    const QString folder = dir.filePath(QStringLiteral("f.json"));
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("f.json")));
    QVERIFY(!core::write_settings_file(folder, QJsonArray{}));
    // The failed save must leave the folder where it was, not remove it to make room.
    QVERIFY(QFileInfo(folder).isDir());

    // A missing folder on the way fails without creating anything.
    QVERIFY(!core::write_settings_file(dir.filePath(QStringLiteral("missing/x.json")), QJsonArray{}));
    QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("missing"))));
}

void TestSettingsJson::broken_files_are_kept_aside()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("h.json"));
    // QVERIFY returns only from the lambda: a failed open is recorded, but the test goes on. The
    // file is flushed and closed when the lambda ends, before the path is used again.
    auto write = [](const QString &name, const QByteArray &bytes) {
        QFile file(name);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    };
    write(path, "first");
    // The flag chooses between copying, with false, and moving, with true. The result is the name
    // under which the file was kept.
    QCOMPARE(core::preserve_broken_file(path, false), std::optional(path + QStringLiteral(".broken")));
    QVERIFY(QFile::exists(path)); // copied, not moved
    write(path, "second");
    // The name .broken is taken, so the next free number is used. An earlier kept file is never
    // overwritten, which the check for "first" below confirms.
    QCOMPARE(core::preserve_broken_file(path, true), std::optional(path + QStringLiteral(".broken-2")));
    QVERIFY(!QFile::exists(path));
    QFile first(path + QStringLiteral(".broken"));
    QVERIFY(first.open(QIODevice::ReadOnly));
    QCOMPARE(first.readAll(), QByteArray("first"));

    // A folder in the file's place moves aside as well.
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("h.json")));
    QCOMPARE(core::preserve_broken_file(path, true), std::optional(path + QStringLiteral(".broken-3")));
    QVERIFY(QFileInfo(path + QStringLiteral(".broken-3")).isDir());

    // Nothing to keep: the failure is reported.
    QCOMPARE(core::preserve_broken_file(dir.filePath(QStringLiteral("none.json")), true), std::nullopt);
}

void TestSettingsJson::full_disk_keeps_old_file_data()
{
    QTest::addColumn<int>("free_blocks");
    QTest::addColumn<int>("size"); // of the new file
    QTest::addColumn<bool>("written");
    // Small files stay in the write buffer until the commit; a large one is
    // written at once and runs out of room on the way.
    QTest::newRow("no room, a small file") << 0 << 100 << false;
    QTest::newRow("one block, a file of three in the buffer") << 1 << 10000 << false;
    QTest::newRow("one block, a file of ten written at once") << 1 << 40000 << false;
    // Three free blocks are exactly enough for 10000 bytes, since two would hold only 8192.
    QTest::newRow("three blocks, a file of three") << 3 << 10000 << true;
}

void TestSettingsJson::full_disk_keeps_old_file()
{
    QFETCH(int, free_blocks);
    QFETCH(int, size);
    QFETCH(bool, written);

    QTemporaryDir dir;
    SmallFileSystem disk;
    QString error;
    // Not every environment lets a test mount a file system, so a failed mount skips the row with
    // its reason instead of failing it.
    if (!disk.mount(dir.path(), 64 * 1024, &error)) {
        QSKIP(qPrintable(error));
    }
    // The row data counts in blocks of this size; with another one the free room would no longer
    // match the expected results.
    QCOMPARE(disk.block_size(), qint64(4096));
    const QString path = dir.filePath(QStringLiteral("s.json"));
    const QByteArray old = R"(["old"])";
    QVERIFY(fixture::write_file(path, old));
    QVERIFY(disk.fill(free_blocks));

    // The text is saved as one JSON string, whose two quotes make up the rest of size. Plain
    // letters need no escapes, so size is also the length of the file.
    const QString text(size - 2, QLatin1Char('n'));
    QCOMPARE(core::write_settings_file(path, text), written);
    // Either the new content is there whole or the old one is untouched; an empty or half-written
    // file fails in both cases.
    QCOMPARE(fixture::file_bytes(path), written ? '"' + text.toLatin1() + '"' : old);
    // Nothing of the failed save is left behind.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
             QStringList({QStringLiteral(".filler"), QStringLiteral("s.json")}));
}

void TestSettingsJson::reads_back_what_it_wrote()
{
    // Every Cyrillic letter is written as six bytes of escape: 4.4 million
    // characters, 8 MB in UTF-8, make a file of 22 MB, which must still be read.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("f.json"));
    QString comment;
    for (int i = 0; i < 400000; ++i) {
        // Nine letters at six bytes each and two blanks make 56 bytes per round, so 400000 rounds
        // give 22.4 million bytes in the file.
        comment += QStringLiteral("Цитата для ");
    }
    const QJsonArray favourites{QJsonArray{QStringLiteral("Книга\nТом\nГлава"), comment}};
    QVERIFY(core::write_settings_file(path, favourites));
    // Makes sure that the file really is large; a shorter encoding would otherwise let the test
    // pass without trying a big read.
    QVERIFY(QFileInfo(path).size() > 20 * 1000 * 1000);
    const core::SettingsRead read = core::read_settings_file(path);
    QCOMPARE(read.status, core::SettingsRead::Status::Ok);
    QVERIFY(read.value == favourites);
}

QTEST_GUILESS_MAIN(TestSettingsJson)
#include "test_settings_json.moc"
