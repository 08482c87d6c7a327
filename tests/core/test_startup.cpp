/*
 * Checks what the program decides before its window shows: whether a file passes as a database,
 * which database name the settings give, whether a table's columns stand where they must, and
 * whether the executable matches its checksum. The wording of the error boxes and one width
 * calculation are covered too. Most tests take their cases from a _data slot of the same name;
 * those on files write them into a temporary folder of their own, so no state passes from one test
 * to the next.
 */
#include "core/settings_json.h"
#include "core/startup.h"

#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestStartup : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void database_file_acceptance_data();
    void database_file_acceptance();
    void database_name_data();
    void database_name();
    void box_texts();
    void table_columns_data();
    void table_columns();
    void checksum();
    void status_align_width_data();
    void status_align_width();
};

void TestStartup::database_file_acceptance_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("accepted");
    const QByteArray header = "SQLite format 3";
    // The header text has 15 characters, so 85 zero bytes bring the file to 100, the size of
    // SQLite's file header alone. The file must be larger than that: the next row's 101 bytes
    // pass.
    QTest::newRow("100 bytes with header refused") << header + QByteArray(100 - header.size(), '\0') << false;
    QTest::newRow("101 bytes with header accepted") << header + QByteArray(101 - header.size(), '\0') << true;
    QTest::newRow("text file of some kilobytes") << QByteArray(4096, 'x') << false;
    // With 215 bytes this file is long enough, so the wrong last character alone must cause the
    // refusal. The row below does the same for the case of the letters.
    QTest::newRow("header one letter off") << QByteArray("SQLite format 4") + QByteArray(200, '\0') << false;
    QTest::newRow("lowercase header") << QByteArray("sqlite format 3") + QByteArray(200, '\0') << false;
}

void TestStartup::database_file_acceptance()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, accepted);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("data.db"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    // Closing flushes QFile's buffer. Without it the function, which opens the file by its path,
    // could see a shorter file or an empty one.
    file.close();
    QCOMPARE(core::database_file_acceptable(path), accepted);
}

void TestStartup::database_name_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("valid");
    QTest::newRow("two strings joined") << QByteArray("[\"data\", \".db\"]") << QStringLiteral("data.db") << true;
    QTest::newRow("single string") << QByteArray("\"книги/собрание.db\"") << QStringLiteral("книги/собрание.db")
                                   << true;
    // An empty array joins to an empty name and is still valid; the test tells this from a refusal
    // by has_value().
    QTest::newRow("empty array") << QByteArray("[]") << QString() << true;
    QTest::newRow("number") << QByteArray("5") << QString() << false;
    // One element of the wrong type refuses the whole array; the strings beside it are not used.
    QTest::newRow("array with a number") << QByteArray("[\"a\", 1]") << QString() << false;
    QTest::newRow("object") << QByteArray("{\"name\": \"a\"}") << QString() << false;
}

void TestStartup::database_name()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, name);
    QFETCH(bool, valid);
    // The parse result is dereferenced without a check, so each row must hold well-formed JSON,
    // even one whose name is to be refused.
    const std::optional<QString> result = core::database_name_from_json(*core::parse_settings_json(json));
    QCOMPARE(result.has_value(), valid);
    if (valid) {
        QCOMPARE(*result, name);
    }
}

void TestStartup::box_texts()
{
    // Headings are indented by 12 spaces and the lines under them by 20. The texts are compared
    // whole, so a change of spacing or line ends fails as surely as a change of words.
    const QString h(12, QLatin1Char(' '));
    const QString l(20, QLatin1Char(' '));
    QCOMPARE(core::missing_database_text(),
             QStringLiteral("\n") + h + QStringLiteral("Возникла ошибка:\n") + l +
                 QStringLiteral("отсутствует файл базы данных\n") + l +
                 QStringLiteral("в каталоге с программой или\n") + l +
                 QStringLiteral("он поврежден (не является базой\n") + l + QStringLiteral("данных SQLite3)\n\n") + h +
                 QStringLiteral("Решение проблемы:\n") + l + QStringLiteral("проверить наличие файла базы данных\n") +
                 l + QStringLiteral("(data.db по умолчанию) в каталоге с\n") + l +
                 QStringLiteral("программой при его отсутствии или\n") + l +
                 QStringLiteral("повреждении распаковать из архива и\n") + l +
                 QStringLiteral("поместить в каталог с программой\n"));
    // The third argument, the database's own message, adds a last line; the call below leaves it
    // out and must not produce an empty line in its place.
    QCOMPARE(core::startup_failure_text(QStringLiteral("data.db"),
                                        core::table_without_column(QStringLiteral("t"), QStringLiteral("tom")),
                                        QStringLiteral("no such column")),
             QStringLiteral("\n") + h + QStringLiteral("Возникла ошибка:\n") + l + QStringLiteral("data.db\n") + l +
                 QStringLiteral("в таблице «t» нет столбца «tom»\n") + l + QStringLiteral("no such column\n"));
    QCOMPARE(core::startup_failure_text(QStringLiteral("x.db"), core::database_without_tables()),
             QStringLiteral("\n") + h + QStringLiteral("Возникла ошибка:\n") + l + QStringLiteral("x.db\n") + l +
                 QStringLiteral("не содержит ни одной таблицы\n"));
    // Each file name gets a line of its own, in the order of the list.
    QCOMPARE(core::save_failure_text(
                 {QStringLiteral("settings/tab_history.json"), QStringLiteral("settings/list_favourites.json")}),
             QStringLiteral("\n") + h + QStringLiteral("Не удалось сохранить файлы настроек:\n") + l +
                 QStringLiteral("settings/tab_history.json\n") + l + QStringLiteral("settings/list_favourites.json\n"));
    QCOMPARE(core::damaged_program_text(), QStringLiteral("\n") + h + QStringLiteral("Возникла ошибка:\n") + l +
                                               QStringLiteral("файлы программы повреждены\n\n") + h +
                                               QStringLiteral("Решение проблемы:\n") + l +
                                               QStringLiteral("переустановить программу\n"));
}

void TestStartup::table_columns_data()
{
    QTest::addColumn<QStringList>("columns");
    QTest::addColumn<QString>("problem");
    // The expected problems are built with the program's own message functions, so the rows check
    // which problem is found, not how it is worded.
    const auto missing = [](const char *column) {
        return core::table_without_column(QStringLiteral("t"), QString::fromLatin1(column));
    };
    // Positions count from 0 with the leading column as 0: name belongs at 1, tom at 2, title at 3
    // and content at 4.
    const auto misplaced = [](int position, const char *column) {
        return core::table_column_misplaced(QStringLiteral("t"), position, QString::fromLatin1(column));
    };
    const auto columns = [](const char *list) { return QString::fromLatin1(list).split(QLatin1Char(' ')); };
    // An empty problem means the table is accepted, since table_columns() turns a missing result
    // into an empty string.
    QTest::newRow("complete") << columns("k name tom title content") << QString();
    QTest::newRow("further columns allowed") << columns("k name tom title content x y") << QString();
    QTest::newRow("case of names ignored") << columns("k NAME Tom title CONTENT") << QString();
    QTest::newRow("leading column may bear a required name") << columns("title name tom title content") << QString();
    QTest::newRow("one missing") << columns("k name volume title content") << missing("tom");
    QTest::newRow("two missing: the first named") << columns("k name volume heading content") << missing("tom");
    // The name column exists, but at 0, and position 1 holds tom. That makes it misplaced, not
    // missing; the later columns are shifted too, but the first problem alone is reported.
    QTest::newRow("no leading column: all shifted") << columns("name tom title content") << misplaced(1, "name");
    QTest::newRow("two swapped") << columns("k name title tom content") << misplaced(2, "tom");
    // The extra column x takes position 4 and pushes content to 5. Further columns are allowed
    // only after the required ones.
    QTest::newRow("content after an extra column") << columns("k name tom title x content") << misplaced(4, "content");
    // The content column stands at 0, so it counts as present but misplaced: the leading column
    // does not satisfy a requirement, yet its name is seen in the search.
    QTest::newRow("required name only in the leading column")
        << columns("content name tom title x") << misplaced(4, "content");
    QTest::newRow("case ignored where misplaced") << columns("k TOM name title content") << misplaced(1, "name");
    QTest::newRow("too few columns, last missing") << columns("k name tom title") << missing("content");
    // Position 3 holds content, so title is checked first and found nowhere. That content is then
    // out of place as well goes unreported.
    QTest::newRow("too few columns, a middle one missing") << columns("k name tom content") << missing("title");
    // Position 1 lacks name altogether, and position 3 holds content where title belongs. The
    // lower position decides, not the kind of problem; the next row shows the reverse order.
    QTest::newRow("missing before misplaced: first position wins")
        << columns("k x tom content title") << missing("name");
    QTest::newRow("misplaced before missing: first position wins")
        << columns("k tom name title") << misplaced(1, "name");
    // Written as an empty list because columns("") would give one column with an empty name:
    // splitting an empty string yields one empty part.
    QTest::newRow("no column at all") << QStringList{} << missing("name");
}

void TestStartup::table_columns()
{
    QFETCH(QStringList, columns);
    QFETCH(QString, problem);
    QCOMPARE(core::table_column_problem(QStringLiteral("t"), columns).value_or(QString()), problem);
    // Pins the wording of the misplaced message, which the rows cannot do. Quotation marks in the
    // table's name are kept and stand inside the message's own.
    QCOMPARE(core::table_column_misplaced(QStringLiteral("«т»"), 3, QStringLiteral("title")),
             QStringLiteral("в таблице ««т»» столбец 3 должен называться «title»"));
}

void TestStartup::checksum()
{
    QTemporaryDir dir;
    const QString program = dir.filePath(QStringLiteral("Tarvelin"));
    const QString sums = dir.filePath(QStringLiteral("Tarvelin.sha256"));
    QFile file(program);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("program bytes");
    file.close();
    // toHex() gives lower-case digits, the form the checksum file must have; the same digest in
    // capitals is refused below.
    const QByteArray digest = QCryptographicHash::hash("program bytes", QCryptographicHash::Sha256).toHex();

    // Truncate drops the previous text, so each check sees one checksum line. A QVERIFY that fails
    // in here leaves only the lambda, though the test is still marked as failed.
    auto write_sums = [&](const QByteArray &text) {
        QFile out(sums);
        QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(text);
    };
    QVERIFY(!core::checksum_matches(program, sums)); // no checksum file
    write_sums(digest + "  Tarvelin\n");
    QVERIFY(core::checksum_matches(program, sums));
    write_sums(digest.toUpper() + "  Tarvelin\n");
    QVERIFY(!core::checksum_matches(program, sums));
    // A line of the right form with a wrong digest, as against the text below that has no such
    // form.
    write_sums(QByteArray(64, '0') + "  Tarvelin\n");
    QVERIFY(!core::checksum_matches(program, sums));
    write_sums("garbage");
    QVERIFY(!core::checksum_matches(program, sums));

    // Puts the matching checksum back first, so that the single byte appended to the program is
    // the one reason for the last refusal.
    write_sums(digest + "  Tarvelin\n");
    QVERIFY(file.open(QIODevice::Append));
    file.write("!");
    file.close();
    QVERIFY(!core::checksum_matches(program, sums));
}

void TestStartup::status_align_width_data()
{
    QTest::addColumn<int>("window");
    QTest::addColumn<int>("spacer");
    // The rows fit half the window's width in whole pixels less 200: 1024 / 2 - 200 = 312, and
    // 1920 / 2 - 200 = 760. An odd pixel is dropped, so 1025 also gives 312.
    QTest::newRow("minimum width") << 1024 << 312;
    QTest::newRow("one more pixel") << 1025 << 312;
    QTest::newRow("wide") << 1920 << 760;
}

void TestStartup::status_align_width()
{
    QFETCH(int, window);
    QFETCH(int, spacer);
    QCOMPARE(core::status_align_width(window), spacer);
}

QTEST_GUILESS_MAIN(TestStartup)
#include "test_startup.moc"
