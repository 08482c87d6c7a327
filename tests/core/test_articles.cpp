/*
 * Checks how the article list is searched by headings, folded into a heading tree, turned into
 * paths and filled table by table. The lookups and the tree start from the five rows of volume(),
 * so expected indexes are positions in that list and shift if its order changes. A lookup answers
 * twice, with an optional list of headings and with a position it updates through a reference, and
 * the tests check both because the position can move without a result. Rows are built in memory,
 * so no database is opened.
 */
#include "core/articles.h"
#include "support/article_rows.h"

#include <QTest>

namespace {

// The order matters: "Глава 12" stands before "Глава 1", so a search by containment alone would
// hit the wrong row first, and rows 2 and 3 share all their headings. The last argument is one
// above the row's index. Each call builds a new list, so a test may change its copy.
core::ArticleList volume()
{
    return {
        fixture::article_row(QStringLiteral("Книга"), QStringLiteral("Том 1"), QStringLiteral("Глава 12"), 1),
        fixture::article_row(QStringLiteral("Книга"), QStringLiteral("Том 1"), QStringLiteral("Глава 1"), 2),
        fixture::article_row(QStringLiteral("Книга"), QStringLiteral("Том 2"), QStringLiteral("Глава 1"), 3),
        fixture::article_row(QStringLiteral("Книга"), QStringLiteral("Том 2"), QStringLiteral("Глава 1"), 4),
        fixture::article_row(QStringLiteral("Словарь"), QStringLiteral("А"), QStringLiteral("Ёж"), 5),
    };
}

} // namespace

class TestArticles : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void lookup_data();
    void lookup();
    void lookup_on_empty_list_keeps_index();
    void lookup_stops_at_value_that_is_not_text();
    void heading_tree_keeps_first_appearance();
    void article_path();
    void appended_rows_take_their_places();
    void load_progress();
};

// The index is expected on a miss too, where it tells the row on which the scan ended.
void TestArticles::lookup_data()
{
    QTest::addColumn<QStringList>("headings");
    QTest::addColumn<bool>("found");
    QTest::addColumn<int>("index");

    // Row 0 contains all three texts, since "Глава 12" contains "Глава 1", yet the exact row 1
    // must win.
    QTest::newRow("exact match wins over earlier containing title")
        << QStringList{QStringLiteral("Книга"), QStringLiteral("Том 1"), QStringLiteral("Глава 1")} << true << 1;
    QTest::newRow("identical headings give the first")
        << QStringList{QStringLiteral("Книга"), QStringLiteral("Том 2"), QStringLiteral("Глава 1")} << true << 2;
    // No row equals these texts, so containment decides: "Кни" is in "Книга", "1" in "Том 1" and
    // "12" in "Глава 12", which is row 0.
    QTest::newRow("containment fallback")
        << QStringList{QStringLiteral("Кни"), QStringLiteral("1"), QStringLiteral("12")} << true << 0;
    // An empty text is contained in every text, so the first row already matches.
    QTest::newRow("empty headings find the first row") << QStringList{QString(), QString(), QString()} << true << 0;
    // A miss leaves the index at 4, a valid row, so a caller must judge by the optional and not by
    // the index.
    QTest::newRow("no match ends on the last row")
        << QStringList{QStringLiteral("Нет"), QStringLiteral("Том 1"), QStringLiteral("Глава 1")} << false << 4;
    QTest::newRow("case-sensitive") << QStringList{QStringLiteral("книга"), QStringLiteral("Том 1"),
                                                   QStringLiteral("Глава 1")}
                                    << false << 4;
    // Row 2 is the first to contain both texts and the scan stops there, but fewer than three
    // headings give no result.
    QTest::newRow("two headings stop on the first containing row")
        << QStringList{QStringLiteral("Книга"), QStringLiteral("Том 2")} << false << 2;
    QTest::newRow("two headings without match end on the last row")
        << QStringList{QStringLiteral("Нет"), QStringLiteral("Том 2")} << false << 4;
    QTest::newRow("no headings stop on the first row") << QStringList{} << false << 0;
    // The index alone would not show the difference: the row with "Ёж" is also number 4, so only
    // the false flag marks the miss.
    QTest::newRow("ё is not е") << QStringList{QStringLiteral("Словарь"), QStringLiteral("А"), QStringLiteral("Еж")}
                                << false << 4;
}

void TestArticles::lookup()
{
    QFETCH(QStringList, headings);
    QFETCH(bool, found);
    QFETCH(int, index);
    // No row of the table expects -7, so a lookup that leaves the position untouched fails the
    // last comparison.
    int position = -7;
    const std::optional<QStringList> result = core::find_index(volume(), headings, position);
    QCOMPARE(result.has_value(), found);
    // The result repeats the headings asked for, not those of the row found: the containment row
    // gets back "Кни", "1", "12".
    if (found) {
        QCOMPARE(*result, headings);
    }
    QCOMPARE(position, index);
}

// Three empty headings match any text row, so the miss here comes from the list being empty. With
// no row to stop on, the position keeps its 42 instead of moving to a last row.
void TestArticles::lookup_on_empty_list_keeps_index()
{
    int position = 42;
    QVERIFY(!core::find_index({}, {QString(), QString(), QString()}, position));
    QCOMPARE(position, 42);
}

void TestArticles::lookup_stops_at_value_that_is_not_text()
{
    core::ArticleList list = volume();
    // Row 2 would match by containment, so ending on row 1 shows that a NULL heading stops the
    // scan and is not skipped over.
    list[1].tom = core::Value();
    int position = 0;
    QVERIFY(
        !core::find_index(list, {QStringLiteral("Книга"), QStringLiteral("Том 2"), QStringLiteral("Глава")}, position));
    // Row 0 fails on its tom; row 1 has a NULL tom and the scan stops there.
    QCOMPARE(position, 1);
}

// Children keep the order in which they first appear and are not sorted: "Том 0", appended last,
// comes after "Том 2".
void TestArticles::heading_tree_keeps_first_appearance()
{
    core::ArticleList list = volume();
    // The same name from a second table joins the first top-level item.
    list.push_back(
        fixture::article_row(QStringLiteral("Книга"), QStringLiteral("Том 0"), QStringLiteral("Предисловие"), 1));
    const core::HeadingNode tree = core::build_heading_tree(list);
    QCOMPARE(tree.children.size(), size_t(2));
    const core::HeadingNode &book = tree.children[0];
    QCOMPARE(book.key, QStringLiteral("Книга"));
    QCOMPARE(book.children.size(), size_t(3));
    QCOMPARE(book.children[0].key, QStringLiteral("Том 1"));
    QCOMPARE(book.children[1].key, QStringLiteral("Том 2"));
    QCOMPARE(book.children[2].key, QStringLiteral("Том 0"));
    QCOMPARE(book.children[0].children.size(), size_t(2));
    QCOMPARE(book.children[0].children[0].key, QStringLiteral("Глава 12"));
    QCOMPARE(book.children[0].children[1].key, QStringLiteral("Глава 1"));
    // Two rows with the same headings give one leaf.
    QCOMPARE(book.children[1].children.size(), size_t(1));
    // The title is the deepest level, so its node has no children.
    QVERIFY(book.children[1].children[0].children.empty());
    QCOMPARE(tree.children[1].key, QStringLiteral("Словарь"));
}

void TestArticles::article_path()
{
    const core::ArticleRow r =
        fixture::article_row(QStringLiteral("A/B"), QStringLiteral("Том"), QStringLiteral("Глава"), 1);
    // A separator inside a heading is not escaped: "A/B" makes a path with four parts. Joined by
    // line breaks, the same row still splits into its three headings.
    QCOMPARE(core::article_path(r, QLatin1Char('/')), QStringLiteral("A/B/Том/Глава"));
    QCOMPARE(core::article_path(r, QLatin1Char('\n')), QStringLiteral("A/B\nТом\nГлава"));
}

void TestArticles::appended_rows_take_their_places()
{
    auto text = [](const char *utf8) { return core::Value::text(QByteArray(utf8)); };
    core::ArticleList list;
    // The last argument is the rowid of the first row appended. The list holds one row after this
    // call, so the next one passes 2 and the rowids run 1, 2, 3 across both tables.
    core::append_articles(list, {{core::Value::integer(7), text("Книга"), text("Том"), text("Первая")}}, 1);
    core::append_articles(list,
                          {{text("k"), text("Книга"), text("Том"), text("Вторая")},
                           {core::Value(), text("Книга"), core::Value::integer(2), text("Вторая")}},
                          2);
    QCOMPARE(list.size(), size_t(3));
    // The first cell is kept with its type, here an integer and in the next row a text.
    QCOMPARE(list[0].number, core::Value::integer(7));
    QCOMPARE(list[1].number, text("k"));
    QCOMPARE(list[2].tom, core::Value::integer(2));
    // In a path the integer 2 reads as "2", while same_headings below tells it from the text "2".
    QCOMPARE(core::article_path(list[2], QLatin1Char('/')), QStringLiteral("Книга/2/Вторая"));
    for (size_t i = 0; i < list.size(); ++i) {
        QCOMPARE(list[i].rowid, qint64(i) + 1);
    }
    // A heading equal to the one before it is held once, across tables too.
    QCOMPARE(list[1].name.bytes().constData(), list[0].name.bytes().constData());
    QCOMPARE(list[2].title.bytes().constData(), list[1].title.bytes().constData());
    QVERIFY(list[1].title.bytes().constData() != list[0].title.bytes().constData());

    // The stored copy of an article is compared by value and type.
    QVERIFY(core::same_headings(list[2], {text("Книга"), core::Value::integer(2), text("Вторая"), text("c")}));
    QVERIFY(!core::same_headings(list[2], {text("Книга"), text("2"), text("Вторая"), text("c")}));
    // One differing heading is enough: only the title, "Первая" against "Вторая", sets these
    // apart.
    QVERIFY(!core::same_headings(list[0], {text("Книга"), text("Том"), text("Вторая"), text("c")}));
}

void TestArticles::load_progress()
{
    // The step is 100 divided by the number of tables, rounded down. With 3 tables the bar shows
    // 0, 33 and 66 as each begins, and the final 100 is set separately after the load.
    QCOMPARE(core::load_progress_step(3), 33);
    QCOMPARE(core::load_progress_step(7), 14);
    QCOMPARE(core::load_progress_step(1), 100);
    QCOMPARE(core::loaded_articles_text(892), QStringLiteral("Загружено статей:   892"));
}

QTEST_GUILESS_MAIN(TestArticles)
#include "test_articles.moc"
