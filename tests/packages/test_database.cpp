/*
 * Checks the database class against real SQLite files that the tests write into temporary
 * directories: which tables it lists, how it checks their columns, how it fills the search table
 * and how it searches and reads articles back. The helpers at the top build the collections. One
 * mixed collection of 410 articles is filled once per thread count before the tests run, and later
 * tests compare those databases with each other, the one-thread database serving as the reference.
 * Tests that break a database or make a fill fail open one of their own, so the shared ones must
 * stay unchanged. The numbers of hits and rows expected further down follow from the rows written
 * in the helpers.
 */
#include "core/search.h"
#include "core/sqlite.h"
#include "core/startup.h"
#include "packages/class_database.h"
#include "support/fixture.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <map>

namespace {

// A table without articles would leave a test nothing to count, so an empty list is replaced by
// one default article. `table("t")` thus holds exactly one row, named "Имя t", and tests rely on
// that count.
fixture::Table table(const QString &name, std::vector<fixture::Article> articles = {})
{
    if (articles.empty()) {
        articles.push_back({QStringLiteral("Имя ") + name, QStringLiteral("Том"), QStringLiteral("Статья"),
                            QStringLiteral("<p>текст</p>")});
    }
    return {name, std::move(articles), {}};
}

// The argument of createSearchTable: the first element names the search table, the remaining four
// are its columns. The INSERT statements in the tests list their columns in this same order.
const QStringList search_table{QStringLiteral("temptablefts"), QStringLiteral("name"), QStringLiteral("tom"),
                               QStringLiteral("title"), QStringLiteral("content")};

// Sets TARVELIN_FILL_THREADS while it lives.
class FillThreads
{
public:
    // The setting belongs to the whole process, so the object has to stay alive until the fill it
    // is meant for has ended.
    explicit FillThreads(int threads) { qputenv("TARVELIN_FILL_THREADS", QByteArray::number(threads)); }
    // Removes the variable rather than restoring an earlier value, so two of these must not be
    // nested: the end of the inner one would also end the setting of the outer one.
    ~FillThreads() { qunsetenv("TARVELIN_FILL_THREADS"); }
    // A copy would unset the variable at its own end, while the first object still counts on it.
    Q_DISABLE_COPY_MOVE(FillThreads)
};

// Tables of different sizes, in this order: a small one, one large enough
// to be split inside itself, one of values that are no text, one without
// rowid, one whose index holds the four searched columns (and so would give
// its rows in the index's order), and one whose words no other table has.
void write_mixed_collection(const QString &path)
{
    // Three forms of one word, taken in turn by row number. A search for "книги" has to reach all
    // three, which is what makes it the common word of the hit counts.
    const QStringList books{QStringLiteral("книги"), QStringLiteral("книгами"), QStringLiteral("книга")};
    std::vector<fixture::Article> large;
    for (int i = 0; i < 300; ++i) {
        // Row i takes form i % 3 and i % 13 filler phrases, so neighbouring rows differ in length.
        // Row 137, for example, gets "книга" and 7 fillers.
        QString content = QStringLiteral("<p>Статья %1: ").arg(i) + books[i % 3];
        for (int filler = 0; filler < i % 13; ++filler) {
            content += QStringLiteral(" слово <b>текст</b> строка");
        }
        // True for 0, 7, ... 294, which makes 43 of the 300 rows; they are the largest part of the
        // 63 hits expected for "мир".
        if (i % 7 == 0) {
            content += QStringLiteral(" мир");
        }
        // One row deep inside the large table holds the rare word. When the table is split, the
        // hit must still come back with the right rowid.
        if (i == 137) {
            content += QStringLiteral(" жираф");
        }
        // The closing tag is added last, so the words appended above stay inside the paragraph.
        large.push_back({QStringLiteral("Большая"), QStringLiteral("Том %1").arg(i / 50),
                         QStringLiteral("Статья %1").arg(i), content + QStringLiteral("</p>")});
    }
    std::vector<fixture::Article> north;
    for (int i = 0; i < 40; ++i) {
        // Each of the 40 rows holds "ледник", the odd ones "ледниками" as well, and no other table
        // has either word. Row 5 also gets the rare word, the last of its three places in the
        // collection.
        north.push_back(
            {QStringLiteral("Север"), QStringLiteral("Том"), QStringLiteral("Глава %1").arg(i),
             QStringLiteral("<p>ледник %1 книга%2</p>")
                 .arg(i % 2 ? QStringLiteral("ледниками") : QString(), i == 5 ? QStringLiteral(" жираф") : QString())});
    }
    // The initial letters a to f fix the order in which the tables are listed, whatever the order
    // of creation: f_north is written here, before the c, d and e tables, but its articles come
    // last, at rowids 371 to 410.
    fixture::write_collection(path, {{QStringLiteral("a_small"),
                                      {fixture::article("Малая", "Том", "Первая", "<p>мир книги</p>"),
                                       fixture::article("Малая", "Том", "Вторая", "<p>текст</p>"),
                                       fixture::article("Малая", "Том", "Третья", "<p>книга и мир</p>")},
                                      {}},
                                     {QStringLiteral("b_large"), large, {}},
                                     {QStringLiteral("f_north"), north, {}}});
    // The index holds the four searched columns but not `extra`, so SQLite could answer a query
    // for those four from the index alone, in the order of names.
    QString indexed = QStringLiteral("CREATE TABLE e_indexed(id INTEGER PRIMARY KEY, name, tom, title, content, "
                                     "extra); CREATE INDEX e_cover ON e_indexed(name, tom, title, content);");
    for (int i = 0; i < 60; ++i) {
        // The names run from "Имя 99" down to "Имя 40" while the ids go up, so index order is
        // exactly the reverse of table order and a mix-up cannot go unnoticed. Every fourth row,
        // 15 of the 60, holds "мир".
        indexed += QStringLiteral("INSERT INTO e_indexed VALUES (%1, 'Имя %2', 'Том', 'Статья', '<p>книги %3</p>', "
                                  "'x');")
                       .arg(i + 1)
                       .arg(99 - i)
                       .arg(i % 4 ? QStringLiteral("слово") : QStringLiteral("мир"));
    }
    // Of the c_mixed rows, the first has an integer, a NULL and a blob as headings, and the second
    // has its content as a blob, which still has to be found by "жираф". The NULL and the integer
    // content give no hit for "книги". The rows of d_without_rowid are inserted as я, б, а but
    // stored by primary key, so their places in the collection are а, б, я.
    fixture::execute(path, QStringLiteral("CREATE TABLE c_mixed(k, name, tom, title, content);"
                                          "INSERT INTO c_mixed VALUES (1, 42, NULL, x'd0b0', '<p>книга мир</p>'),"
                                          "('ключ', 'Смесь', 2.5, 'Статья', CAST('<p>книги жираф</p>' AS BLOB)),"
                                          "(3, 'Смесь', 'Том', 'Пусто', NULL), (4.5, 'Смесь', 'Том', 'Число', 12345);"
                                          "CREATE TABLE d_without_rowid(k TEXT PRIMARY KEY, name, tom, title, content)"
                                          " WITHOUT ROWID;"
                                          "INSERT INTO d_without_rowid VALUES ('я', 'Ключи', 'Том', 'Я', '<p>мир</p>'),"
                                          "('б', 'Ключи', 'Том', 'Б', '<p>книги</p>'),"
                                          "('а', 'Ключи', 'Том', 'А', '<p>книгами и мир</p>');") +
                               indexed);
}

// Values `from` to `to` (excluded) of `row`.
core::Row slice(const core::Row &row, size_t from, size_t to)
{
    core::Row part;
    // Stops at the end of a short row. The part is then shorter than expected, and the comparison
    // that uses it fails instead of reading past the end.
    for (size_t i = from; i < to && i < row.size(); ++i) {
        part.push_back(row[i]);
    }
    return part;
}

// The rows of every table in collection order, as the article list reads them.
std::vector<core::Row> collection_rows(Database &db)
{
    std::vector<core::Row> rows;
    // A row's index in the result plus one is the rowid the search table must give that article,
    // so the order of tables and rows must be left as it is read.
    for (const QString &name : db.getNameTables()) {
        std::vector<core::Row> table = db.table_rows(name);
        rows.insert(rows.end(), table.begin(), table.end());
    }
    return rows;
}

} // namespace

// Qt Test calls initTestCase first and then the other slots in the order declared here. A slot
// whose name ends in _data is not a test; it supplies the rows for the slot of the same name
// without that ending.
class TestDatabase : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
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
    void shards_give_the_hits_of_one_table_data();
    void shards_give_the_hits_of_one_table();
    void rowids_are_places_in_the_collection_data();
    void rowids_are_places_in_the_collection();
    void tables_reported_in_order_on_the_calling_thread();
    void one_failing_shard_fails_the_search();
    void failed_fill_leaves_no_search_table_data();
    void failed_fill_leaves_no_search_table();

private:
    // Declared before the databases, so it is destroyed after them: the directory is removed only
    // once the objects that read the mixed file are gone.
    QTemporaryDir m_dir;
    QString m_mixed;
    // The mixed collection filled with 1, 2, 3 and 8 threads.
    std::map<int, std::unique_ptr<Database>> m_filled;
    // For each thread count, the table indices handed to the progress callback, in order of
    // arrival.
    std::map<int, QList<int>> m_reported;
};

// Builds the state that several tests share. configure_sqlite comes before the first database is
// opened here and should stay first.
void TestDatabase::initTestCase()
{
    core::configure_sqlite();
    m_mixed = m_dir.filePath(QStringLiteral("mixed.db"));
    write_mixed_collection(m_mixed);
    // One thread gives the reference, two and three give fewer search tables than the six
    // collection tables, and eight gives more, which is possible only when a table is divided.
    for (const int threads : {1, 2, 3, 8}) {
        // Lives for one turn of the loop, so the setting covers the fill below and is gone before
        // the next count is set.
        const FillThreads set(threads);
        auto db = std::make_unique<Database>(m_mixed);
        // The lambda keeps this reference during the fill. Adding entries to a std::map does not
        // move those already there, so it stays valid.
        QList<int> &reported = m_reported[threads];
        db->fill_search_tables(db->getNameTables(), [&](int k) {
            // Only the calling thread may touch the window.
            QVERIFY(QThread::currentThread() == thread());
            // A failed QVERIFY returns only from the lambda, not from initTestCase; the index is
            // then missing from the list, and the test of reported tables fails as well.
            reported << k;
        });
        m_filled[threads] = std::move(db);
    }
    QCOMPARE(m_filled[1]->shard_count(), 1);
    QCOMPARE(m_filled[2]->shard_count(), 2);
    QCOMPARE(m_filled[3]->shard_count(), 3);
    // More search tables than collection tables: a table was split.
    QVERIFY(m_filled[8]->shard_count() > int(m_filled[8]->getNameTables().size()));
}

// Names are compared byte by byte in UTF-8: capitals before small letters, "t10" before "t2"
// because "1" is less than "2", and Latin before Cyrillic. "Ярус" and "ярус" can exist side by
// side because SQLite ignores case only for ASCII letters; the capital Я begins with byte D0, the
// small one with D1.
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
    // AUTOINCREMENT makes SQLite add sqlite_sequence, and ANALYZE adds sqlite_stat1. Both stand in
    // the schema beside `a` and must not be taken for tables of articles.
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
    // Double quotes, blanks, a semicolon and an SQL keyword in one name: a statement that joined
    // it in without quoting would not parse or would mean something else.
    const QString odd = QStringLiteral("Том \"первый\" ; DROP");
    fixture::write_collection(
        path, {{odd,
                {{QStringLiteral("n"), QStringLiteral("t"), QStringLiteral("x"), QStringLiteral("<p>слово</p>")}},
                {QStringLiteral("sixth"), QStringLiteral("seventh")}}});
    Database db(path);
    QCOMPARE(db.getNameTables(), QStringList{odd});
    QCOMPARE(db.missingColumn(odd), std::nullopt);
    db.createSearchTable(search_table);
    // The four columns are named because the search table has just four, while `SELECT *` on this
    // table would give seven. The table name can't be a bound parameter in SQL, hence
    // quote_identifier.
    db.setCommit(QStringLiteral("INSERT INTO temptablefts SELECT name, tom, title, content FROM ") +
                 core::quote_identifier(odd));
    const std::vector<core::Row> rows =
        db.getSelectData(QStringLiteral("SELECT * FROM ") + core::quote_identifier(odd));
    QCOMPARE(rows.size(), size_t(1));
    // The leading column, the four that a collection needs and the two extra ones. Columns after
    // the fifth are allowed and stay readable, but they don't reach the search table.
    QCOMPARE(rows[0].size(), size_t(7));
    QCOMPARE(rows[0][6].to_string(), QStringLiteral("extra"));
    const std::vector<core::Row> copied = db.getSelectData(QStringLiteral("SELECT * FROM temptablefts"));
    QCOMPARE(copied.size(), size_t(1));
    QCOMPARE(copied[0].size(), size_t(4));
    // The search table stores the content with its markup; only the tokenizer passes over the
    // tags.
    QCOMPARE(copied[0][3].to_string(), QStringLiteral("<p>слово</p>"));
}

void TestDatabase::values_keep_their_types()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("data.db"));
    // The columns have no declared type, so SQLite converts nothing on insertion and each value
    // keeps the type in which it is written here.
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
    // The length is given because the first byte is zero; without it the expected array would be
    // empty.
    QCOMPARE(rows[0][3].bytes(), QByteArray("\x00\xff", 2));
    QVERIFY(rows[0][4].is_text());
    QCOMPARE(rows[0][4].to_string(), QStringLiteral("текст"));
}

void TestDatabase::search_table_life_cycle()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("data.db"));
    fixture::write_collection(path, {table(QStringLiteral("t"))});
    // Taken before the database is opened and compared after it is destroyed, so a write to the
    // collection at any point in between, closing included, would show.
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
        // The search table lives in the temp schema of the connection, so its absence is checked
        // there and not in the schema of the collection file.
        QCOMPARE(db.getSelectData(QStringLiteral("SELECT count(*) FROM temp.sqlite_master WHERE name = "
                                                 "'temptablefts'"))[0][0]
                     .to_integer(),
                 0);
        // Created once more and not dropped, so that the close below happens with a search table
        // still present.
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
    // Both indexes begin with the name and hold the four searched columns. Read through them, "А"
    // would come before "Я" and "Б" before "Ю", the opposite of table order, and the rowids would
    // be exchanged.
    fixture::execute(path, QStringLiteral("CREATE TABLE b(k INTEGER PRIMARY KEY, name, tom, title, content);"
                                          "CREATE TABLE a(key TEXT, name, tom, title, content, extra);"
                                          "CREATE INDEX bi ON b(name, tom, title, content);"
                                          "CREATE INDEX ai ON a(name, tom, title, content, key);"
                                          "INSERT INTO b VALUES (1, 'Я', 2, 'последняя', '<p>слово и слово</p>'),"
                                          "(2, 'А', 1, 'первая', '<p>другое</p>');"
                                          "INSERT INTO a VALUES ('x', 'Ю', 'том', 'вторая', '<p>слово</p>', 0),"
                                          "('y', 'Б', 'том', NULL, '<p>нет</p>', 0);"));
    // One search table, so that the whole-table search statement of the
    // main connection is the reference for the rows read one at a time.
    const FillThreads single(1);
    Database db(path);
    QList<int> done;
    db.fill_search_tables(db.getNameTables(), [&done](int k) { done << k; });
    // Each table is reported by its index in the list, once.
    QCOMPARE(done, QList<int>({0, 1}));

    auto text = [](const char *utf8) { return core::Value::text(QByteArray(utf8)); };
    const std::vector<core::Row> a = db.table_headings(QStringLiteral("a"));
    const std::vector<core::Row> b = db.table_headings(QStringLiteral("b"));
    // Heading rows carry the first column of the table in front of name, tom and title, whatever
    // that column is called or holds. A NULL title stays NULL and does not turn into empty text.
    QCOMPARE(a, (std::vector<core::Row>{{text("x"), text("Ю"), text("том"), text("вторая")},
                                        {text("y"), text("Б"), text("том"), core::Value()}}));
    QCOMPARE(b,
             (std::vector<core::Row>{{core::Value::integer(1), text("Я"), core::Value::integer(2), text("последняя")},
                                     {core::Value::integer(2), text("А"), core::Value::integer(1), text("первая")}}));
    // Joined in the order of table names, so element i belongs to rowid i + 1: the rows of `a` are
    // 1 and 2, those of `b` are 3 and 4.
    std::vector<core::Row> headings = a;
    headings.insert(headings.end(), b.begin(), b.end());
    for (size_t i = 0; i < headings.size(); ++i) {
        const std::optional<core::Row> stored = db.stored_article(qint64(i) + 1);
        QVERIFY(stored);
        QCOMPARE(stored->size(), size_t(4));
        // The stored copy has no leading column but has the content at its end, so its first three
        // values are compared with the last three of the heading row.
        QCOMPARE(core::Row(stored->begin(), stored->begin() + 3),
                 core::Row(headings[i].begin() + 1, headings[i].end()));
    }
    QCOMPARE(db.stored_article(3)->at(3), text("<p>слово и слово</p>"));
    // Rowids start at 1 and there are four articles, so 0 and 5 lie just outside on either side.
    // Both give an empty result, not an error.
    QVERIFY(!db.stored_article(0));
    QVERIFY(!db.stored_article(5));

    // The hits with their highlight, one row at a time, are those of the
    // search statement over the whole table.
    const QString expression = QStringLiteral("\"слово\"");
    const std::vector<core::Row> hits = db.search_hits(expression);
    // A hit is the rowid followed by the three headings, without the content, which is fetched
    // later for one row by highlighted_content.
    QCOMPARE(hits, (std::vector<core::Row>{
                       {core::Value::integer(1), text("Ю"), text("том"), text("вторая")},
                       {core::Value::integer(3), text("Я"), core::Value::integer(2), text("последняя")}}));
    // An exact word, a prefix, two words joined by AND, and a prefix that matches only the last
    // article. The rows are compared by position, so the order of the hits is checked too.
    for (const QString &query : {expression, QStringLiteral("\"слов\"*"), QStringLiteral("\"слово\" AND \"и\""),
                                 QStringLiteral("\"друг\"*")}) {
        const std::vector<core::Row> whole =
            db.getSelectData(core::search_statement(db.table, db.list_columns), {query});
        const std::vector<core::Row> found = db.search_hits(query);
        QCOMPARE(found.size(), whole.size());
        QVERIFY(!found.empty());
        for (size_t i = 0; i < found.size(); ++i) {
            // A hit has the rowid in front, a row of the whole-table statement has the highlighted
            // content at its end; values 1 to 3 of the one are values 0 to 2 of the other.
            QCOMPARE(core::Row(found[i].begin() + 1, found[i].end()),
                     core::Row(whole[i].begin(), whole[i].begin() + 3));
            QCOMPARE(db.highlighted_content(query, found[i][0].to_integer()), std::optional(whole[i][3]));
        }
    }
    // Both occurrences in the row are marked, each with a pair of its own, and the markup around
    // them is kept.
    QCOMPARE(db.highlighted_content(expression, 3)->to_string(),
             QStringLiteral("<p>") + core::highlight_open + QStringLiteral("слово") + core::highlight_close +
                 QStringLiteral(" и ") + core::highlight_open + QStringLiteral("слово") + core::highlight_close +
                 QStringLiteral("</p>"));
    // Row 2 exists but lacks the word, and row 9 does not exist; the result is empty in both
    // cases.
    QVERIFY(!db.highlighted_content(expression, 2));
    QVERIFY(!db.highlighted_content(expression, 9));
    // The quote is never closed, which FTS5 rejects as a syntax error. It must come out as an
    // exception and not look like a search without hits.
    QVERIFY_THROWS_EXCEPTION(core::DatabaseError, db.search_hits(QStringLiteral("\"слово")));
}

// A name without columns makes no search table. The call is ignored without an error: both fields
// stay empty, the drop that follows has nothing to do, and the temp schema holds no table at the
// end.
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
        // The word is bound as the whole match expression. The single hit for "слово" also proves
        // that the row was indexed, without which the zero counts for the tag words would mean
        // little.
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
    // In an SQLite URI "?" starts the parameters, "#" starts a fragment and "%20" stands for a
    // blank. If the path went into a URI unescaped, the first row would ask for a file "a" with
    // mode=rwc and the third for a folder "100 ".
    QTest::newRow("question mark") << QStringLiteral("a?mode=rwc");
    QTest::newRow("hash") << QStringLiteral("b#c");
    QTest::newRow("percent") << QStringLiteral("100%20");
    QTest::newRow("blank and cyrillic") << QStringLiteral("мои книги");
}

// The folder name alone carries the special characters. Listing the one table written there proves
// that the file opened is the one at this path.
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
    // The 15 characters and the first zero byte form SQLite's 16-byte file signature, while the
    // rest of the header is zero and describes no valid database. Such a file must be refused by
    // the constructor already, not by the first query afterwards.
    file.write(QByteArray("SQLite format 3") + QByteArray(4096, '\0'));
    file.close();
    QVERIFY_THROWS_EXCEPTION(core::DatabaseError, Database{zeroed});
}

void TestDatabase::missing_columns_data()
{
    QTest::addColumn<QString>("columns");
    QTest::addColumn<QString>("problem");
    // The expected messages come from the same functions that word them for the program, so a
    // change of wording does not break the test; only the kind of problem, the column and the
    // position are fixed here.
    const auto missing = [](const char *column) {
        return core::table_without_column(QStringLiteral("t"), QString::fromLatin1(column));
    };
    // The position is where the column should stand, counted from 0: the leading column is 0,
    // `name` is 1 and `tom` is 2.
    const auto misplaced = [](int position, const char *column) {
        return core::table_column_misplaced(QStringLiteral("t"), position, QString::fromLatin1(column));
    };
    QTest::newRow("complete") << QStringLiteral("k, name, tom, title, content") << QString();
    QTest::newRow("case of names ignored") << QStringLiteral("k, Name, TOM, title, content") << QString();
    QTest::newRow("no tom") << QStringLiteral("k, name, volume, title, content") << missing("tom");
    // Both `title` and `tom` are out of place, and the first of them in the required order, `tom`,
    // is the one reported.
    QTest::newRow("wrong order") << QStringLiteral("k, name, title, tom, content") << misplaced(2, "tom");
    QTest::newRow("too few columns") << QStringLiteral("k, name, tom, title") << missing("content");
    // `name` stands at 0, where the leading column belongs, so it is reported as misplaced from
    // position 1.
    QTest::newRow("no leading column") << QStringLiteral("name, tom, title, content") << misplaced(1, "name");
}

void TestDatabase::missing_columns()
{
    QFETCH(QString, columns);
    QFETCH(QString, problem);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("data.db"));
    // The table is left without rows: the check depends on the columns declared, not on the data.
    fixture::execute(path, QStringLiteral("CREATE TABLE t(") + columns + QLatin1Char(')'));
    Database db(path);
    // No problem is an empty optional; it is turned into an empty string to match the rows above
    // that expect none.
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
    // SQLite looks up an unqualified name in the temp schema before main. Once the search table
    // exists, a statement that left out the schema would read the search table or one of its
    // helper tables instead of this one.
    fixture::write_collection(path, {table(name, {fixture::article("Книга", "Том", "Статья", "<p>слово</p>")})});
    Database db(path);
    db.createSearchTable(search_table);
    QCOMPARE(db.getNameTables(), QStringList{name});
    QCOMPARE(db.missingColumn(name), std::nullopt);
    db.fill_search_table(name);
    const std::vector<core::Row> rows = db.table_rows(name);
    QCOMPARE(rows.size(), size_t(1));
    QCOMPARE(rows[0][3].to_string(), QStringLiteral("Статья"));
    // The table is named with its schema for the same reason. The single hit shows that the
    // article was copied out of the collection table and into the search table.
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
    // WAL mode is recorded in the database file and lasts after this connection closes, so the
    // check below can tell it from the file.
    fixture::execute(path, QStringLiteral("PRAGMA journal_mode = ") + journal_mode);
    QCOMPARE(core::database_in_wal_mode(path), wal);
    // Taken after the journal mode is set, since that change itself rewrites part of the file.
    const QByteArray before = fixture::file_bytes(path);

    {
        Database db(path);
        db.createSearchTable(search_table);
        for (const QString &name : db.getNameTables()) {
            db.fill_search_table(name);
            QCOMPARE(db.table_rows(name).size(), size_t(1));
        }
        // Looked at while the database is still open, because side files could be removed on
        // closing and leave no trace for the second look below. Hidden and system files are listed
        // as well.
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("data.db")});
        db.closeDatabase();
    }
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("data.db")});
    QVERIFY(fixture::file_bytes(path) == before);
}

void TestDatabase::shards_give_the_hits_of_one_table_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<int>("hits");
    // One row each in b_large, c_mixed and f_north, the one in c_mixed being a blob.
    QTest::newRow("rare word, three tables") << QStringLiteral("жираф") << 3;
    // The 410 articles less four: "текст" in a_small, the NULL and the number in c_mixed, and the
    // row of d_without_rowid that holds only "мир".
    QTest::newRow("common word, as a prefix") << QStringLiteral("книги") << 406;
    QTest::newRow("rare and common word") << QStringLiteral("книги жираф") << 3;
    QTest::newRow("word of one table, as a prefix") << QStringLiteral("ледниками") << 40;
    // By table: 2 in a_small, 43 in b_large, 1 in c_mixed, 2 in d_without_rowid and 15 in
    // e_indexed, together 63.
    QTest::newRow("exact word") << QStringLiteral("мир") << 63;
    QTest::newRow("no hit") << QStringLiteral("зебра") << 0;
}

// Whatever the number of threads, the same hits in the same order, each
// with the same stored copy and the same highlight as one table gives.
void TestDatabase::shards_give_the_hits_of_one_table()
{
    QFETCH(QString, query);
    QFETCH(int, hits);
    const QString expression = core::QueryProcessor().match_expression(query);
    Database &single = *m_filled[1];
    const std::vector<core::Row> expected = single.search_hits(expression);
    // The count is checked on the one-table database first; without it, databases that all missed
    // the same rows would still agree with one another.
    QCOMPARE(int(expected.size()), hits);
    // The whole-table statement that one search ran before gives the same
    // highlight, row for row.
    const std::vector<core::Row> whole =
        single.getSelectData(core::search_statement(single.table, single.list_columns), {expression});
    QCOMPARE(whole.size(), expected.size());
    for (const auto &[threads, db] : m_filled) {
        const std::vector<core::Row> found = db->search_hits(expression);
        // Rowids are part of the rows compared, so a hit with the right headings but numbered
        // within its own shard would fail here.
        QVERIFY2(found == expected, qPrintable(QStringLiteral("%1 threads").arg(threads)));
        for (size_t i = 0; i < found.size(); ++i) {
            const qint64 rowid = found[i][0].to_integer();
            // Leaves out the rowid of the hit and the highlighted content of the whole-table row,
            // so that just the headings are compared.
            QVERIFY(slice(found[i], 1, 4) == slice(whole[i], 0, 3));
            const std::optional<core::Value> highlighted = db->highlighted_content(expression, rowid);
            QVERIFY(highlighted);
            QVERIFY(*highlighted == whole[i][3]);
            QVERIFY(highlighted->to_string().contains(core::highlight_open));
            const std::optional<core::Row> stored = db->stored_article(rowid);
            QVERIFY(stored);
            QVERIFY(*stored == *single.stored_article(rowid));
        }
    }
}

void TestDatabase::rowids_are_places_in_the_collection_data()
{
    QTest::addColumn<int>("threads");
    QTest::newRow("one thread") << 1;
    QTest::newRow("two threads") << 2;
    QTest::newRow("three threads") << 3;
    QTest::newRow("eight threads") << 8;
}

// A search table's rowid names the article's place in the collection as the
// article list reads it, and its stored copy is that article's columns.
void TestDatabase::rowids_are_places_in_the_collection()
{
    QFETCH(int, threads);
    Database &db = *m_filled[threads];
    const std::vector<core::Row> rows = collection_rows(db);
    // 3 + 300 + 4 + 3 + 60 + 40, the tables from a_small to f_north.
    QCOMPARE(rows.size(), size_t(410));
    for (size_t i = 0; i < rows.size(); ++i) {
        const std::optional<core::Row> stored = db.stored_article(qint64(i + 1));
        QVERIFY(stored);
        // Values 1 to 4 are name, tom, title and content. The leading column is left out, and so
        // would be anything after the content, such as the `extra` column of e_indexed.
        QVERIFY2(*stored == slice(rows[i], 1, 5), qPrintable(QString::number(i + 1)));
    }
    QCOMPARE(db.stored_article(0), std::nullopt);
    QCOMPARE(db.stored_article(qint64(rows.size() + 1)), std::nullopt);
    QCOMPARE(db.highlighted_content(QStringLiteral("\"мир\""), 2), std::nullopt); // a row without the word

    std::vector<core::Row> headings;
    for (const QString &name : db.getNameTables()) {
        std::vector<core::Row> table = db.table_headings(name);
        headings.insert(headings.end(), table.begin(), table.end());
    }
    QCOMPARE(headings.size(), rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        // Headings are the first four values of the full row, leading column included. The two
        // lists must agree row for row, because the place in either one serves as the rowid.
        QVERIFY(headings[i] == slice(rows[i], 0, 4));
    }
}

void TestDatabase::tables_reported_in_order_on_the_calling_thread()
{
    // The six tables of the mixed collection, each reported once and in order, even where a table
    // was divided or a later one may have been done first.
    const QList<int> all{0, 1, 2, 3, 4, 5};
    for (const auto &[threads, reported] : m_reported) {
        QCOMPARE(reported, all);
    }
}

void TestDatabase::one_failing_shard_fails_the_search()
{
    const FillThreads set(3);
    // A database of its own, since the test drops a table and m_filled is shared with other tests.
    Database db(m_mixed);
    db.fill_search_tables(db.getNameTables(), [](int) {});
    QCOMPARE(db.shard_count(), 3);
    const QString expression = core::QueryProcessor().match_expression(QStringLiteral("книги"));
    // The search works before the damage, so the failure below comes from the dropped table alone.
    QCOMPARE(db.search_hits(expression).size(), size_t(406));
    // A temp table belongs to the connection that made it, so dropping it through the last shard's
    // connection leaves the other shards whole.
    db.m_shards.back()->connection->execute(QStringLiteral("DROP TABLE temp.temptablefts"));
    try {
        db.search_hits(expression);
        // Reached only if no exception came. Returning just the hits of the remaining shards would
        // hide that the result is incomplete.
        QFAIL("the search did not fail");
    } catch (const core::DatabaseError &error) {
        QCOMPARE(error.message(), QStringLiteral("no such table: temp.temptablefts"));
    }
    // The other shards still answer for their own rows.
    QVERIFY(db.stored_article(1));
    QVERIFY(db.highlighted_content(expression, 1));
    // The last article of the collection belongs to the last shard, the one without its table;
    // article 1 above belongs to another.
    QVERIFY_THROWS_EXCEPTION(core::DatabaseError, db.stored_article(410));
    db.closeDatabase();
}

void TestDatabase::failed_fill_leaves_no_search_table_data()
{
    QTest::addColumn<int>("threads");
    QTest::newRow("one thread") << 1;
    QTest::newRow("eight threads") << 8;
}

// The failure of a fill is that of the first table that fails, whatever the
// number of threads, and leaves nothing to search.
void TestDatabase::failed_fill_leaves_no_search_table()
{
    QFETCH(int, threads);
    const FillThreads set(threads);
    QStringList tables = Database(m_mixed).getNameTables();
    // Puts the first missing table at index 3, after a_small, b_large and c_mixed. The second
    // insertion counts with the first already in place, giving index 5, after d_without_rowid.
    // With several threads either may fail first, yet the error must name the one at index 3.
    tables.insert(3, QStringLiteral("missing"));
    tables.insert(5, QStringLiteral("missing too"));
    const QString expression = core::QueryProcessor().match_expression(QStringLiteral("книги"));
    {
        Database db(m_mixed);
        QList<int> reported;
        try {
            db.fill_search_tables(tables, [&](int k) { reported << k; });
            QFAIL("the fill did not fail");
        } catch (const core::DatabaseError &error) {
            QCOMPARE(error.message(), QStringLiteral("no such table: main.missing"));
        }
        // Tables after the failing one are never reported.
        QVERIFY(reported.size() <= 3);
        // A failed fill falls back to a single shard, whatever number of threads it started with.
        QCOMPARE(db.shard_count(), 1);
        if (threads > 1) {
            QVERIFY_THROWS_EXCEPTION(core::DatabaseError, db.search_hits(expression));
        }
    }
    {
        // A report that fails ends the fill as well, every thread stopped.
        Database db(m_mixed);
        // The exception thrown by the callback must reach the caller with its type kept. It comes
        // at the second table, when one has been reported and others are still to come.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, db.fill_search_tables(db.getNameTables(), [](int k) {
            if (k == 1) {
                throw std::runtime_error("report failed");
            }
        }));
        QCOMPARE(db.shard_count(), 1);
    }
}

// The tests need an event-loop application object at most and no window, so they run without a
// display.
QTEST_GUILESS_MAIN(TestDatabase)
#include "test_database.moc"
