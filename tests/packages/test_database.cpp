#include "core/search.h"
#include "core/sqlite.h"
#include "core/startup.h"
#include "packages/class_database.h"
#include "support/fixture.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

namespace {

fixture::Table table(const QString &name, std::vector<fixture::Article> articles = {})
{
    if (articles.empty()) {
        articles.push_back({QStringLiteral("Имя ") + name, QStringLiteral("Том"), QStringLiteral("Статья"),
                            QStringLiteral("<p>текст</p>")});
    }
    return {name, std::move(articles), {}};
}

const QStringList search_table{QStringLiteral("temptablefts"), QStringLiteral("name"), QStringLiteral("tom"),
                               QStringLiteral("title"), QStringLiteral("content")};

} // namespace

class TestDatabase : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void tables_in_byte_order_of_names();
    void leaves_out_sqlite_tables();
    void quoted_names_and_extra_columns();
    void values_keep_their_types();
    void search_table_life_cycle();
    void articles_by_rowid();
    void search_table_needs_two_elements();
    void words_inside_markup_are_not_indexed();
    void match_expression_is_bound();
    void opens_paths_with_uri_characters_data();
    void opens_paths_with_uri_characters();
    void refuses_files_that_are_no_database();
    void missing_columns_data();
    void missing_columns();
    void tables_named_like_search_shadow_tables_data();
    void tables_named_like_search_shadow_tables();
    void wal_collection_leaves_nothing_beside_it_data();
    void wal_collection_leaves_nothing_beside_it();
};

void TestDatabase::tables_in_byte_order_of_names()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("data.db"));
    fixture::write_collection(path, {table(QStringLiteral("t2")), table(QStringLiteral("Ярус")),
                                     table(QStringLiteral("alpha")), table(QStringLiteral("t10")),
                                     table(QStringLiteral("Zeta")), table(QStringLiteral("ярус"))});
    Database db(path);
    QCOMPARE(db.getNameTables(), (QStringList{QStringLiteral("Zeta"), QStringLiteral("alpha"), QStringLiteral("t10"),
                                              QStringLiteral("t2"), QStringLiteral("Ярус"), QStringLiteral("ярус")}));
}

void TestDatabase::leaves_out_sqlite_tables()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("data.db"));
    fixture::execute(path, QStringLiteral("CREATE TABLE a(id INTEGER PRIMARY KEY AUTOINCREMENT, name, tom, title, "
                                          "content); INSERT INTO a(name, tom, title, content) VALUES ('n','t','x','c');"
                                          "ANALYZE;"));
    Database db(path);
    QCOMPARE(db.getNameTables(), QStringList{QStringLiteral("a")});
}

void TestDatabase::quoted_names_and_extra_columns()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("data.db"));
    const QString odd = QStringLiteral("Том \"первый\" ; DROP");
    fixture::write_collection(
        path, {{odd,
                {{QStringLiteral("n"), QStringLiteral("t"), QStringLiteral("x"), QStringLiteral("<p>слово</p>")}},
                {QStringLiteral("sixth"), QStringLiteral("seventh")}}});
    Database db(path);
    QCOMPARE(db.getNameTables(), QStringList{odd});
    QCOMPARE(db.missingColumn(odd), std::nullopt);
    db.createSearchTable(search_table);
    db.setCommit(QStringLiteral("INSERT INTO temptablefts SELECT name, tom, title, content FROM ") +
                 core::quote_identifier(odd));
    const std::vector<core::Row> rows =
        db.getSelectData(QStringLiteral("SELECT * FROM ") + core::quote_identifier(odd));
    QCOMPARE(rows.size(), size_t(1));
    QCOMPARE(rows[0].size(), size_t(7));
    QCOMPARE(rows[0][6].to_string(), QStringLiteral("extra"));
    const std::vector<core::Row> copied = db.getSelectData(QStringLiteral("SELECT * FROM temptablefts"));
    QCOMPARE(copied.size(), size_t(1));
    QCOMPARE(copied[0].size(), size_t(4));
    QCOMPARE(copied[0][3].to_string(), QStringLiteral("<p>слово</p>"));
}

void TestDatabase::values_keep_their_types()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("data.db"));
    fixture::execute(path, QStringLiteral("CREATE TABLE t(k, name, tom, title, content);"
                                          "INSERT INTO t VALUES (7, NULL, 2.5, x'00ff', 'текст');"));
    Database db(path);
    const std::vector<core::Row> rows = db.getSelectData(QStringLiteral("SELECT * FROM t"));
    QCOMPARE(rows.size(), size_t(1));
    QCOMPARE(rows[0][0].type(), core::Value::Type::Integer);
    QCOMPARE(rows[0][0].to_integer(), 7);
    QVERIFY(rows[0][1].is_null());
    QCOMPARE(rows[0][2].type(), core::Value::Type::Real);
    QCOMPARE(rows[0][3].type(), core::Value::Type::Blob);
    QCOMPARE(rows[0][3].bytes(), QByteArray("\x00\xff", 2));
    QVERIFY(rows[0][4].is_text());
    QCOMPARE(rows[0][4].to_string(), QStringLiteral("текст"));
}

void TestDatabase::search_table_life_cycle()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("data.db"));
    fixture::write_collection(path, {table(QStringLiteral("t"))});
    const QByteArray before = fixture::file_bytes(path);
    {
        Database db(path);
        db.createSearchTable(search_table);
        QCOMPARE(db.table, QStringLiteral("temptablefts"));
        QCOMPARE(db.list_columns, search_table.mid(1));
        // The temp file goes with the connection: the drop need not zero its pages.
        QCOMPARE(db.getSelectData(QStringLiteral("PRAGMA temp.secure_delete"))[0][0].to_integer(), 0);
        // Created only when missing: a second call keeps the rows.
        db.setCommit(QStringLiteral("INSERT INTO temptablefts SELECT name, tom, title, content FROM t"));
        db.createSearchTable(search_table);
        QCOMPARE(db.getSelectData(QStringLiteral("SELECT count(*) FROM temptablefts"))[0][0].to_integer(), 1);

        db.deleteSearchTable();
        QCOMPARE(db.getSelectData(QStringLiteral("SELECT count(*) FROM temp.sqlite_master WHERE name = "
                                                 "'temptablefts'"))[0][0]
                     .to_integer(),
                 0);
        db.createSearchTable(search_table);
        db.closeDatabase();
        QVERIFY(!db.isOpen());
        db.closeDatabase(); // a second close is harmless
    }
    QCOMPARE(fixture::file_bytes(path), before);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("data.db")});
}

// An article's rowid is its place in the collection, table after table in
// name order and row after row in table order, whatever an index would give.
void TestDatabase::articles_by_rowid()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("data.db"));
    fixture::execute(path, QStringLiteral("CREATE TABLE b(k INTEGER PRIMARY KEY, name, tom, title, content);"
                                          "CREATE TABLE a(key TEXT, name, tom, title, content, extra);"
                                          "CREATE INDEX bi ON b(name, tom, title, content);"
                                          "CREATE INDEX ai ON a(name, tom, title, content, key);"
                                          "INSERT INTO b VALUES (1, 'Я', 2, 'последняя', '<p>слово и слово</p>'),"
                                          "(2, 'А', 1, 'первая', '<p>другое</p>');"
                                          "INSERT INTO a VALUES ('x', 'Ю', 'том', 'вторая', '<p>слово</p>', 0),"
                                          "('y', 'Б', 'том', NULL, '<p>нет</p>', 0);"));
    Database db(path);
    QList<int> done;
    db.fill_search_tables(db.getNameTables(), [&done](int k) { done << k; });
    QCOMPARE(done, QList<int>({0, 1}));

    auto text = [](const char *utf8) { return core::Value::text(QByteArray(utf8)); };
    const std::vector<core::Row> a = db.table_headings(QStringLiteral("a"));
    const std::vector<core::Row> b = db.table_headings(QStringLiteral("b"));
    QCOMPARE(a, (std::vector<core::Row>{{text("x"), text("Ю"), text("том"), text("вторая")},
                                        {text("y"), text("Б"), text("том"), core::Value()}}));
    QCOMPARE(b,
             (std::vector<core::Row>{{core::Value::integer(1), text("Я"), core::Value::integer(2), text("последняя")},
                                     {core::Value::integer(2), text("А"), core::Value::integer(1), text("первая")}}));
    std::vector<core::Row> headings = a;
    headings.insert(headings.end(), b.begin(), b.end());
    for (size_t i = 0; i < headings.size(); ++i) {
        const std::optional<core::Row> stored = db.stored_article(qint64(i) + 1);
        QVERIFY(stored);
        QCOMPARE(stored->size(), size_t(4));
        QCOMPARE(core::Row(stored->begin(), stored->begin() + 3),
                 core::Row(headings[i].begin() + 1, headings[i].end()));
    }
    QCOMPARE(db.stored_article(3)->at(3), text("<p>слово и слово</p>"));
    QVERIFY(!db.stored_article(0));
    QVERIFY(!db.stored_article(5));

    // The hits with their highlight, one row at a time, are those of the
    // search statement over the whole table.
    const QString expression = QStringLiteral("\"слово\"");
    const std::vector<core::Row> hits = db.search_hits(expression);
    QCOMPARE(hits, (std::vector<core::Row>{
                       {core::Value::integer(1), text("Ю"), text("том"), text("вторая")},
                       {core::Value::integer(3), text("Я"), core::Value::integer(2), text("последняя")}}));
    for (const QString &query : {expression, QStringLiteral("\"слов\"*"), QStringLiteral("\"слово\" AND \"и\""),
                                 QStringLiteral("\"друг\"*")}) {
        const std::vector<core::Row> whole =
            db.getSelectData(core::search_statement(db.table, db.list_columns), {query});
        const std::vector<core::Row> found = db.search_hits(query);
        QCOMPARE(found.size(), whole.size());
        QVERIFY(!found.empty());
        for (size_t i = 0; i < found.size(); ++i) {
            QCOMPARE(core::Row(found[i].begin() + 1, found[i].end()),
                     core::Row(whole[i].begin(), whole[i].begin() + 3));
            QCOMPARE(db.highlighted_content(query, found[i][0].to_integer()), std::optional(whole[i][3]));
        }
    }
    QCOMPARE(db.highlighted_content(expression, 3)->to_string(),
             QStringLiteral("<p>") + core::highlight_open + QStringLiteral("слово") + core::highlight_close +
                 QStringLiteral(" и ") + core::highlight_open + QStringLiteral("слово") + core::highlight_close +
                 QStringLiteral("</p>"));
    QVERIFY(!db.highlighted_content(expression, 2));
    QVERIFY(!db.highlighted_content(expression, 9));
    QVERIFY_THROWS_EXCEPTION(core::DatabaseError, db.search_hits(QStringLiteral("\"слово")));
}

void TestDatabase::search_table_needs_two_elements()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("data.db"));
    fixture::write_collection(path, {table(QStringLiteral("t"))});
    Database db(path);
    db.createSearchTable({QStringLiteral("temptablefts")});
    QVERIFY(db.table.isEmpty());
    QVERIFY(db.list_columns.isEmpty());
    db.deleteSearchTable();
    QCOMPARE(db.getSelectData(QStringLiteral("SELECT count(*) FROM temp.sqlite_master"))[0][0].to_integer(), 0);
}

void TestDatabase::words_inside_markup_are_not_indexed()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("data.db"));
    fixture::write_collection(
        path, {table(QStringLiteral("t"), {{QStringLiteral("n"), QStringLiteral("t"), QStringLiteral("x"),
                                            QStringLiteral("<span class=\"marginalia\">"
                                                           "слово</span>")}})});
    Database db(path);
    db.createSearchTable(search_table);
    db.setCommit(QStringLiteral("INSERT INTO temptablefts SELECT name, tom, title, content FROM t"));
    // Tag and attribute words make no tokens; the word of the text does.
    for (const auto &[word, count] : {std::pair{QStringLiteral("span"), 0}, std::pair{QStringLiteral("marginalia"), 0},
                                      std::pair{QStringLiteral("слово"), 1}}) {
        const auto rows =
            db.getSelectData(QStringLiteral("SELECT count(*) FROM temptablefts WHERE content MATCH ?"), {word});
        QCOMPARE(rows[0][0].to_integer(), count);
    }
}

void TestDatabase::match_expression_is_bound()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("data.db"));
    fixture::write_collection(path, {table(QStringLiteral("t"))});
    Database db(path);
    // A value with quotes and SQL in it is data, never part of the statement.
    const auto rows = db.getSelectData(QStringLiteral("SELECT ? || ?"),
                                       {QStringLiteral("'); DROP TABLE t; --"), QStringLiteral("ы")});
    QCOMPARE(rows[0][0].to_string(), QStringLiteral("'); DROP TABLE t; --ы"));
    QCOMPARE(db.getNameTables(), QStringList{QStringLiteral("t")});
}

void TestDatabase::opens_paths_with_uri_characters_data()
{
    QTest::addColumn<QString>("folder");
    QTest::newRow("question mark") << QStringLiteral("a?mode=rwc");
    QTest::newRow("hash") << QStringLiteral("b#c");
    QTest::newRow("percent") << QStringLiteral("100%20");
    QTest::newRow("blank and cyrillic") << QStringLiteral("мои книги");
}

void TestDatabase::opens_paths_with_uri_characters()
{
    QFETCH(QString, folder);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir(folder));
    const QString path = dir.filePath(folder + QStringLiteral("/data.db"));
    fixture::write_collection(path, {table(QStringLiteral("t"))});
    Database db(path);
    QCOMPARE(db.getNameTables(), QStringList{QStringLiteral("t")});
}

void TestDatabase::refuses_files_that_are_no_database()
{
    QTemporaryDir dir;
    const QString missing = dir.filePath(QStringLiteral("missing.db"));
    QVERIFY_THROWS_EXCEPTION(core::DatabaseError, Database{missing});
    QVERIFY(!QFileInfo::exists(missing)); // read-only: never created

    const QString zeroed = dir.filePath(QStringLiteral("zero.db"));
    QFile file(zeroed);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QByteArray("SQLite format 3") + QByteArray(4096, '\0'));
    file.close();
    QVERIFY_THROWS_EXCEPTION(core::DatabaseError, Database{zeroed});
}

void TestDatabase::missing_columns_data()
{
    QTest::addColumn<QString>("columns");
    QTest::addColumn<QString>("problem");
    const auto missing = [](const char *column) {
        return core::table_without_column(QStringLiteral("t"), QString::fromLatin1(column));
    };
    const auto misplaced = [](int position, const char *column) {
        return core::table_column_misplaced(QStringLiteral("t"), position, QString::fromLatin1(column));
    };
    QTest::newRow("complete") << QStringLiteral("k, name, tom, title, content") << QString();
    QTest::newRow("case of names ignored") << QStringLiteral("k, Name, TOM, title, content") << QString();
    QTest::newRow("no tom") << QStringLiteral("k, name, volume, title, content") << missing("tom");
    QTest::newRow("wrong order") << QStringLiteral("k, name, title, tom, content") << misplaced(2, "tom");
    QTest::newRow("too few columns") << QStringLiteral("k, name, tom, title") << missing("content");
    QTest::newRow("no leading column") << QStringLiteral("name, tom, title, content") << misplaced(1, "name");
}

void TestDatabase::missing_columns()
{
    QFETCH(QString, columns);
    QFETCH(QString, problem);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("data.db"));
    fixture::execute(path, QStringLiteral("CREATE TABLE t(") + columns + QLatin1Char(')'));
    Database db(path);
    QCOMPARE(db.missingColumn(QStringLiteral("t")).value_or(QString()), problem);
}

void TestDatabase::tables_named_like_search_shadow_tables_data()
{
    QTest::addColumn<QString>("name");
    // The search table's own name and those of the tables FTS5 keeps beside it.
    for (const char *name : {"temptablefts", "temptablefts_content", "temptablefts_config", "temptablefts_data",
                             "temptablefts_idx", "temptablefts_docsize"}) {
        QTest::newRow(name) << QString::fromLatin1(name);
    }
}

// A collection table may bear the name of a table of the search table's
// temp schema; every statement on the collection reads the main schema's.
void TestDatabase::tables_named_like_search_shadow_tables()
{
    QFETCH(QString, name);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("data.db"));
    fixture::write_collection(path, {table(name, {fixture::article("Книга", "Том", "Статья", "<p>слово</p>")})});
    Database db(path);
    db.createSearchTable(search_table);
    QCOMPARE(db.getNameTables(), QStringList{name});
    QCOMPARE(db.missingColumn(name), std::nullopt);
    db.fill_search_table(name);
    const std::vector<core::Row> rows = db.table_rows(name);
    QCOMPARE(rows.size(), size_t(1));
    QCOMPARE(rows[0][3].to_string(), QStringLiteral("Статья"));
    QCOMPARE(db.getSelectData(QStringLiteral("SELECT title FROM temp.temptablefts WHERE temptablefts MATCH ?"),
                              {QStringLiteral("слово")})
                 .size(),
             size_t(1));
    db.closeDatabase();
}

void TestDatabase::wal_collection_leaves_nothing_beside_it_data()
{
    QTest::addColumn<QString>("journal_mode");
    QTest::addColumn<bool>("wal");
    QTest::newRow("WAL mode") << QStringLiteral("WAL") << true;
    QTest::newRow("rollback journal") << QStringLiteral("DELETE") << false;
}

// A read of the collection creates no file beside it: SQLite would make a
// WAL-mode database's -wal and -shm files even for a read-only connection.
void TestDatabase::wal_collection_leaves_nothing_beside_it()
{
    QFETCH(QString, journal_mode);
    QFETCH(bool, wal);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("data.db"));
    fixture::write_collection(path, {table(QStringLiteral("t1")), table(QStringLiteral("t2"))});
    fixture::execute(path, QStringLiteral("PRAGMA journal_mode = ") + journal_mode);
    QCOMPARE(core::database_in_wal_mode(path), wal);
    const QByteArray before = fixture::file_bytes(path);

    {
        Database db(path);
        db.createSearchTable(search_table);
        for (const QString &name : db.getNameTables()) {
            db.fill_search_table(name);
            QCOMPARE(db.table_rows(name).size(), size_t(1));
        }
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("data.db")});
        db.closeDatabase();
    }
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("data.db")});
    QVERIFY(fixture::file_bytes(path) == before);
}

QTEST_GUILESS_MAIN(TestDatabase)
#include "test_database.moc"
