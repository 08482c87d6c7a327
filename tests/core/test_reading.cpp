/*
 * Checks how a stored article becomes the page shown to the reader, how wide tabs are set, and how
 * open tabs are saved and found again. Page tests go through two helpers that build an article row
 * and return the page whole or split into lines, and they address lines by zero-based index. Tab
 * history is followed along its path: JSON is parsed into labels and an active index, and a label
 * is then looked up in an article list. The functions under test signal "no result" with an empty
 * optional or an outcome value, which the tables encode as numbers such as -1 and -7.
 */
#include "core/reading.h"
#include "core/settings_json.h"
#include "support/article_rows.h"

#include <QTest>

// QTest columns and QFETCH carry values through Qt's meta-type system, so the type has to be
// declared before a table can hold it.
Q_DECLARE_METATYPE(core::Value)

namespace {

QString page_of(const QString &title, const QByteArray &content, const QString &name = QStringLiteral("Книга"),
                const QString &tom = QStringLiteral("Том 1"))
{
    return core::article_page(fixture::article_row(name, tom, title), core::Value::text(content))
        .value_or(QStringLiteral("<none>"));
}

// With content of one line the page has 20 lines: index 8 is the name, 9 the volume, 10 the title
// and 16 the content. Content with line feeds moves only what follows it.
QStringList page_lines(const QString &title, const QByteArray &content)
{
    return page_of(title, content).split(QLatin1Char('\n'));
}

} // namespace

class TestReading : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void whole_page();
    void footnotes_in_title_data();
    void footnotes_in_title();
    void colour_in_content();
    void page_not_built_data();
    void page_not_built();
    void headings_not_text_data();
    void headings_not_text();
    void tab_width_data();
    void tab_width();
    void tab_history_values_data();
    void tab_history_values();
    void tab_history_bytes();
    void restore_lookup_data();
    void restore_lookup();
};

void TestReading::whole_page()
{
    // Markup in the title goes in unescaped. The volume holds both patterns that are rewritten
    // elsewhere, "[1]" and "#000000", and must come through unchanged: footnotes are linked in the
    // title and the colour is replaced in the content.
    const QString page = page_of(QStringLiteral("Глава <i>1</i>"), "<p>Первая\nвторая</p>", QStringLiteral("Книга"),
                                 QStringLiteral("Том [1] #000000"));
    QCOMPARE(page, QStringLiteral("<!DOCTYPE html>\n"
                                  "<html>\n"
                                  "<head>\n"
                                  "<meta charset=\"UTF-8\">\n"
                                  "</head>\n"
                                  "<body>\n"
                                  "<div>\n"
                                  "<header>\n"
                                  "<h2 style=\"text-align:center;\">\u2500\u2550 Книга \u2550\u2500</h2>\n"
                                  "<h4 style=\"text-align:center;\">\u2500 Том [1] #000000 \u2500</h4>\n"
                                  "<h4 style=\"text-align:center;\">Глава <i>1</i></h4>\n"
                                  "</header>\n"
                                  "</div>\n"
                                  "<hr>\n"
                                  "<br>\n"
                                  "<div>\n"
                                  "<p>Первая\nвторая</p>\n"
                                  "</div>\n"
                                  "</body>\n"
                                  "</html>"));
    // Empty content: an empty line between the two div tags.
    const QStringList lines = page_lines(QStringLiteral("x"), "");
    // Empty content still occupies index 16, so the line count is the same as for one line of
    // text. The page ends at "</html>" with no line feed, which would otherwise add a 21st, empty
    // entry.
    QCOMPARE(lines.size(), 20);
    QCOMPARE(lines.mid(15, 3), (QStringList{QStringLiteral("<div>"), QString(), QStringLiteral("</div>")}));
}

// Only the exact three characters "[1]" are replaced, at each place they occur. "[10]" does not
// contain them because a zero follows the one, and in "[[1]]" the outer brackets stay around the
// link.
void TestReading::footnotes_in_title_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("line");
    const QString link = QStringLiteral("[<a href=\"#1\" name=\"_1\">1</a>]");
    QTest::newRow("ends in [1]") << QStringLiteral("Глава[1]") << QStringLiteral("Глава") + link;
    QTest::newRow("two footnotes") << QStringLiteral("[1]а[1]") << link + QStringLiteral("а") + link;
    QTest::newRow("[10] untouched") << QStringLiteral("Глава [10]") << QStringLiteral("Глава [10]");
    QTest::newRow("[2] untouched") << QStringLiteral("Глава [2]") << QStringLiteral("Глава [2]");
    QTest::newRow("nested brackets") << QStringLiteral("[[1]]") << QStringLiteral("[") + link + QStringLiteral("]");
}

void TestReading::footnotes_in_title()
{
    QFETCH(QString, title);
    QFETCH(QString, line);
    QCOMPARE(page_lines(title, "c").at(10),
             QStringLiteral("<h4 style=\"text-align:center;\">") + line + QStringLiteral("</h4>"));
}

// The replacement is plain text substitution with no regard for where a colour ends. In "#0000000"
// the first seven characters match and the last zero stays, giving "#8888880". "#000" is too short
// to match, and the title keeps its "#000000".
void TestReading::colour_in_content()
{
    const QStringList lines =
        page_lines(QStringLiteral("Глава #000000"), "<p style=\"color:#000000\">#000000 <font color=#000000>"
                                                    "</font> #000 black #0000000</p>");
    QCOMPARE(lines.at(16), QStringLiteral("<p style=\"color:#888888\">#888888 <font color=#888888></font> #000 black "
                                          "#8888880</p>"));
    QCOMPARE(lines.at(10), QStringLiteral("<h4 style=\"text-align:center;\">Глава #000000</h4>"));
}

// One value per row is wrong, so each row proves a separate check. A number in the title or a blob
// in the content is refused rather than converted.
void TestReading::page_not_built_data()
{
    QTest::addColumn<core::Value>("title");
    QTest::addColumn<core::Value>("content");
    QTest::newRow("title not text") << core::Value() << core::Value::text("c");
    QTest::newRow("title a number") << core::Value::integer(5) << core::Value::text("c");
    QTest::newRow("content not text") << core::Value::text("c") << core::Value();
    QTest::newRow("content a blob") << core::Value::text("c") << core::Value::blob("c");
}

void TestReading::page_not_built()
{
    QFETCH(core::Value, title);
    QFETCH(core::Value, content);
    // The row starts out complete and only its title is replaced, so a refusal cannot come from
    // the name or volume.
    core::ArticleRow article = fixture::article_row(QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"));
    article.title = title;
    QVERIFY(!core::article_page(article, content));
}

// This is the opposite of the title's rule: a number in the name or volume is printed as its
// digits and the page is still built. The field travels as a plain int, which needs no meta-type
// declaration.
void TestReading::headings_not_text_data()
{
    // A name or volume that is not text is still inserted.
    QTest::addColumn<int>("field");
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("text");
    QTest::newRow("name a number") << int(core::FieldName) << 8
                                   << QStringLiteral("<h2 style=\"text-align:center;\">─═ 5 ═─</h2>");
    QTest::newRow("volume a number") << int(core::FieldTom) << 9
                                     << QStringLiteral("<h4 style=\"text-align:center;\">─ 5 ─</h4>");
}

void TestReading::headings_not_text()
{
    QFETCH(int, field);
    QFETCH(int, line);
    QFETCH(QString, text);
    core::ArticleRow article = fixture::article_row(QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"));
    (field == core::FieldName ? article.name : article.tom) = core::Value::integer(5);
    const std::optional<QString> page = core::article_page(article, core::Value::text("c"));
    // Stops the test before the optional is read below; without it a refused page would be
    // undefined behaviour.
    QVERIFY(page);
    QCOMPARE(page->split(QLatin1Char('\n')).at(line), text);
}

// Widths never fall below 150, and a widget of 300 pixels or less, or a bar without tabs, gets no
// width at all, written here as -1. The result is not a plain division: one tab gets 623, while
// two get 307 each, 614 together. The widget's width counts as well as the bar's: with a bar of
// 700 and four tabs, 800 gives 150 and 900 gives 169.
void TestReading::tab_width_data()
{
    QTest::addColumn<int>("widget");
    QTest::addColumn<int>("bar");
    QTest::addColumn<int>("tabs");
    QTest::addColumn<int>("width");
    // The tab bar's style sheet for that width; empty when nothing is set.
    QTest::addColumn<QString>("style");
    QTest::newRow("800 px, one tab") << 800 << 700 << 1 << 623 << QStringLiteral("QTabBar::tab {width: 623px;}");
    QTest::newRow("800 px, two tabs") << 800 << 700 << 2 << 307 << QStringLiteral("QTabBar::tab {width: 307px;}");
    QTest::newRow("800 px, three tabs") << 800 << 700 << 3 << 199 << QStringLiteral("QTabBar::tab {width: 199px;}");
    QTest::newRow("800 px, four tabs floor")
        << 800 << 700 << 4 << 150 << QStringLiteral("QTabBar::tab {width: 150px;}");
    QTest::newRow("900 px, four tabs drop fraction")
        << 900 << 700 << 4 << 169 << QStringLiteral("QTabBar::tab {width: 169px;}");
    QTest::newRow("before layout, one tab") << 640 << 100 << 1 << 425 << QStringLiteral("QTabBar::tab {width: 425px;}");
    QTest::newRow("before layout, two tabs")
        << 640 << 100 << 2 << 208 << QStringLiteral("QTabBar::tab {width: 208px;}");
    QTest::newRow("before layout, three tabs")
        << 640 << 100 << 3 << 150 << QStringLiteral("QTabBar::tab {width: 150px;}");
    // The smallest widget that gets a width, and it lands on the floor of 150. One pixel less, in
    // the next row, sets nothing.
    QTest::newRow("301 px") << 301 << 200 << 1 << 150 << QStringLiteral("QTabBar::tab {width: 150px;}");
    QTest::newRow("300 px sets nothing") << 300 << 200 << 1 << -1 << QString();
    QTest::newRow("no tab sets nothing") << 800 << 700 << 0 << -1 << QString();
}

void TestReading::tab_width()
{
    QFETCH(int, widget);
    QFETCH(int, bar);
    QFETCH(int, tabs);
    QFETCH(int, width);
    QFETCH(QString, style);
    const std::optional<int> common = core::common_tab_width(widget, bar, tabs);
    QCOMPARE(common.value_or(-1), width);
    // The style is asked for only when there is a width, so an empty string in the table stands
    // for leaving the tab bar's style sheet untouched.
    QCOMPARE(common ? core::tab_bar_style(*common) : QString(), style);
}

// The saved form is one array: the labels in order, then the active index as its last element.
// That last element must be a whole number and at least one label must precede it, or the history
// is refused.
void TestReading::tab_history_values_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("labels");
    QTest::addColumn<int>("active");
    QTest::newRow("two labels") << QByteArray("[\"a/b/c\", \"x\", 1]") << true << 2 << 1;
    // JSON does not tell 1.0 from 1, so it counts as whole. The index is not checked against the
    // labels here: 1 is accepted with a single label, whose own index is 0.
    QTest::newRow("index as 1.0") << QByteArray("[\"a\", 1.0]") << true << 1 << 1;
    QTest::newRow("negative index") << QByteArray("[\"a\", -1]") << true << 1 << -1;
    // A whole number too large for an int does not spoil the history; the labels are kept and
    // there is no active index.
    QTest::newRow("huge index") << QByteArray("[\"a\", 1e300]") << true << 1 << -1;
    QTest::newRow("label not text kept for the lookup") << QByteArray("[5, 0]") << true << 1 << 0;
    QTest::newRow("only the index") << QByteArray("[0]") << false << 0 << 0;
    QTest::newRow("empty array") << QByteArray("[]") << false << 0 << 0;
    QTest::newRow("not an array") << QByteArray("{\"a\": 0}") << false << 0 << 0;
    QTest::newRow("last not whole") << QByteArray("[\"a\", 0.5]") << false << 0 << 0;
    QTest::newRow("last a string") << QByteArray("[\"a\", \"0\"]") << false << 0 << 0;
}

void TestReading::tab_history_values()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, valid);
    QFETCH(int, labels);
    QFETCH(int, active);
    // The parse result is read without a check, so each row must hold well-formed JSON even when
    // its shape is wrong.
    const std::optional<core::TabHistory> history = core::parse_tab_history(*core::parse_settings_json(json));
    QCOMPARE(history.has_value(), valid);
    if (valid) {
        QCOMPARE(history->labels.size(), labels);
        // A missing index and a stored -1 look the same in this comparison.
        QCOMPARE(history->active.value_or(-1), active);
    }
}

void TestReading::tab_history_bytes()
{
    QCOMPARE(core::write_settings_json(core::tab_history_json({QStringLiteral("A/B/C"), core::new_tab_label}, 1)),
             QByteArray("[\"A/B/C\", \"\\u041d\\u043e\\u0432\\u0430\\u044f \\u0432\\u043a\\u043b\\u0430\\u0434\\u043a"
                        "\\u0430\", 1]"));
}

// The lookup compares the label with each row's full "name/volume/title" path first. If none is
// equal, it splits the label at slashes and takes the first row whose headings contain the first
// three parts. Several rows are placed so that the wrong order of these steps would return another
// index.
void TestReading::restore_lookup_data()
{
    QTest::addColumn<core::ArticleList>("articles");
    QTest::addColumn<QJsonValue>("label");
    QTest::addColumn<int>("outcome");
    // The index found; -7, the value before the lookup, when none is.
    QTest::addColumn<int>("index");
    const int found = int(core::RestoreOutcome::Found);
    const int none = int(core::RestoreOutcome::NoMatch);
    const int malformed = int(core::RestoreOutcome::Malformed);
    const core::ArticleList list{
        fixture::article_row(QStringLiteral("Книга"), QStringLiteral("Том 1"), QStringLiteral("Глава 12")),
        fixture::article_row(QStringLiteral("Книга"), QStringLiteral("Том 1"), QStringLiteral("Глава 1")),
        fixture::article_row(QStringLiteral("Книга"), QStringLiteral("Том 2"), QStringLiteral("Глава")),
        fixture::article_row(QStringLiteral("A/B"), QStringLiteral("Том"), QStringLiteral("Глава")),
        fixture::article_row(core::Value::text("Книга"), core::Value::integer(5), core::Value::text("Глава 5"), 5),
        fixture::article_row(core::Value::text("Книга"), core::Value::text("Том 3"), core::Value(), 6),
        fixture::article_row(core::Value::integer(7), core::Value::text("Том"), core::Value::text("Глава"), 7),
        fixture::article_row(QStringLiteral("Книга"), QStringLiteral("Том 4"), QStringLiteral("Глава")),
    };
    // Row 0 is "Глава 12", which contains "Глава 1". A search by containment alone would stop
    // there, but the equal path is at index 1.
    QTest::newRow("exact path beats earlier containing title")
        << list << QJsonValue(QStringLiteral("Книга/Том 1/Глава 1")) << found << 1;
    QTest::newRow("containment when no path equals")
        << list << QJsonValue(QStringLiteral("Книга/Том 1/лава 1")) << found << 0;
    // Split at slashes, this label would give the name "A", volume "B" and title "Том". Comparing
    // the whole path finds index 3 in spite of the slash in the name.
    QTest::newRow("heading holding a slash comes back whole")
        << list << QJsonValue(QStringLiteral("A/B/Том/Глава")) << found << 3;
    QTest::newRow("no match") << list << QJsonValue(QStringLiteral("Книга/Том 9/Глава 1")) << none << -7;
    QTest::newRow("one part matching no name is no match") << list << QJsonValue(QStringLiteral("Нет")) << none << -7;
    // "Кни" is contained in the name "Книга", so the lookup goes on to need a volume part that the
    // label lacks. In the row above no name matches, and the missing parts are not missed.
    QTest::newRow("one part matching a name is malformed")
        << list << QJsonValue(QStringLiteral("Кни")) << malformed << -7;
    QTest::newRow("label not text") << list << QJsonValue(3) << malformed << -7;
    QTest::newRow("more than three parts: first three used")
        << list << QJsonValue(QStringLiteral("Книга/Том 2/Глава/лишнее")) << found << 2;
    QTest::newRow("label of a number volume matches nothing")
        << list << QJsonValue(QStringLiteral("Книга/5/Глава 5")) << none << -7;
    QTest::newRow("label of a null title matches nothing")
        << list << QJsonValue(QStringLiteral("Книга/Том 3/")) << none << -7;
    QTest::newRow("label of a number name matches nothing")
        << list << QJsonValue(QStringLiteral("7/Том/Глава")) << none << -7;
    // No path equals this label, so containment has to pass rows 4 to 6, each with a heading that
    // is not text, and reach index 7. Such a row is skipped and does not end the search.
    QTest::newRow("rows past headings that are not text still match")
        << list << QJsonValue(QStringLiteral("Книга/Том 4/лава")) << found << 7;
    QTest::newRow("empty list is no match") << core::ArticleList() << QJsonValue(QStringLiteral("a/b/c")) << none << -7;
}

void TestReading::restore_lookup()
{
    QFETCH(core::ArticleList, articles);
    QFETCH(QJsonValue, label);
    QFETCH(int, outcome);
    QFETCH(int, index);
    // The start value is outside any list, so finding it unchanged afterwards shows that the
    // lookup writes the position only on success.
    int position = -7;
    QCOMPARE(int(core::restore_lookup(articles, label, position)), outcome);
    QCOMPARE(position, index);
}

QTEST_GUILESS_MAIN(TestReading)
#include "test_reading.moc"
