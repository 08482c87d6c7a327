/*
 * Runs the search code in core on fixed inputs: the path from a typed query to a full-text MATCH
 * expression, the SQL that uses such an expression, and the numbering of the rows found. The query
 * cases are table-driven: each data slot lists inputs with the exact result, and the slot of the
 * same name runs once per row. The tokens slot stops after normalising and splitting, so it shows
 * whole words, while match_expression goes on through shortening, stop words and quoting. The last
 * two slots use no data rows and check the statement text and the hit list directly.
 */
#include "core/search.h"

#include <QTest>

class TestSearch : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void match_expression_data();
    void match_expression();
    void tokens_data();
    void tokens();
    void statement();
    void hits_are_numbered();
};

void TestSearch::match_expression_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("expression");

    // A word that gets shortened is written with a star outside the quotes, so it matches by
    // prefix: "книги" becomes "книг"*. A word left at full length, such as "мир", must match
    // exactly, and the lone digit leaves no term.
    QTest::newRow("stem and prefix") << QStringLiteral("Мир книги 2") << QStringLiteral("\"мир\" AND \"книг\"*");
    QTest::newRow("upper case") << QStringLiteral("МИР") << QStringLiteral("\"мир\"");
    QTest::newRow("comma separates") << QStringLiteral("мир,свет") << QStringLiteral("\"мир\" AND \"свет\"");
    QTest::newRow("slash separates") << QStringLiteral("GNU/Linux") << QStringLiteral("\"gnu\" AND \"linux\"");
    QTest::newRow("tab separates") << QStringLiteral("слой\tмаска") << QStringLiteral("\"сло\"* AND \"маск\"*");
    QTest::newRow("line feed separates") << QStringLiteral("мир\nсвет") << QStringLiteral("\"мир\" AND \"свет\"");
    QTest::newRow("carriage return and line feed")
        << QStringLiteral("мир\r\nсвет") << QStringLiteral("\"мир\" AND \"свет\"");
    // The length 8 counts three letters, the NUL and four letters. Without it fromUtf16 would stop
    // at the NUL and the row would test "мир" alone.
    QTest::newRow("NUL separates") << QString::fromUtf16(u"мир\u0000свет", 8) << QStringLiteral("\"мир\" AND \"свет\"");
    QTest::newRow("digits inside a word separate")
        << QStringLiteral("abc123def") << QStringLiteral("\"abc\" AND \"def\"");
    QTest::newRow("guillemets") << QStringLiteral("«книги»") << QStringLiteral("\"книг\"*");
    QTest::newRow("curved quotes") << QStringLiteral("“книги”") << QStringLiteral("\"книг\"*");
    QTest::newRow("ascii quotes") << QStringLiteral("\"книги\" 'мир'") << QStringLiteral("\"книг\"* AND \"мир\"");
    QTest::newRow("em dash separates") << QStringLiteral("слой—маска") << QStringLiteral("\"сло\"* AND \"маск\"*");
    QTest::newRow("en dash separates") << QStringLiteral("мир–свет") << QStringLiteral("\"мир\" AND \"свет\"");
    QTest::newRow("guillemets between words") << QStringLiteral("мир»свет") << QStringLiteral("\"мир\" AND \"свет\"");
    QTest::newRow("en dash between blanks") << QStringLiteral("мир – свет") << QStringLiteral("\"мир\" AND \"свет\"");
    QTest::newRow("lone hyphen is no token") << QStringLiteral("мир - свет") << QStringLiteral("\"мир\" AND \"свет\"");
    QTest::newRow("inner hyphen kept") << QStringLiteral("веб-страница") << QStringLiteral("\"веб-страниц\"*");
    // The hyphen does not split the word. Once the digits are gone it stands at the end of the
    // word, and the expected term has no trace of it.
    QTest::newRow("hyphen kept beside a removed digit") << QStringLiteral("Ту-154") << QStringLiteral("\"ту\"");
    QTest::newRow("no-break space splits") << QStringLiteral("мир\u00a0свет") << QStringLiteral("\"мир\" AND \"свет\"");
    // Stop words are dropped by token count: three tokens keep all their stop words, while the
    // next row, with four, loses every one and gives an empty expression.
    QTest::newRow("three stop words kept") << QStringLiteral("и в не") << QStringLiteral("\"и\" AND \"в\" AND \"не\"");
    QTest::newRow("four stop words give nothing") << QStringLiteral("и в не на") << QString();
    QTest::newRow("stop words dropped from four tokens")
        << QStringLiteral("книги и в мир") << QStringLiteral("\"книг\"* AND \"мир\"");
    QTest::newRow("typed asterisk deleted") << QStringLiteral("мир*") << QStringLiteral("\"мир\"");
    // Lower-cased and quoted, OR and NOT become plain search terms, so typed text cannot act as an
    // operator in the MATCH expression.
    QTest::newRow("operator words quoted")
        << QStringLiteral("мир OR NOT свет") << QStringLiteral("\"мир\" AND \"or\" AND \"not\" AND \"свет\"");
    QTest::newRow("digits only") << QStringLiteral("2024") << QString();
    QTest::newRow("punctuation only") << QStringLiteral("?!…") << QString();
    QTest::newRow("blanks only") << QStringLiteral("   ") << QString();
    QTest::newRow("ellipsis stripped at the end") << QStringLiteral("мир…") << QStringLiteral("\"мир\"");
    QTest::newRow("yo in a whole word") << QStringLiteral("всё") << QStringLiteral("\"все\"");
    // Here "ещё" is a single token and stays, shortened to "ещ"*. Among four tokens, in the last
    // row, it is dropped as a stop word.
    QTest::newRow("yo in a shortened word") << QStringLiteral("ещё") << QStringLiteral("\"ещ\"*");
    // Both spellings must give the same term, "черн"*, so a query finds the same articles with
    // either letter.
    QTest::newRow("yo stemmed as e") << QStringLiteral("чёрный") << QStringLiteral("\"черн\"*");
    QTest::newRow("e spelling") << QStringLiteral("черный") << QStringLiteral("\"черн\"*");
    QTest::newRow("yo stop word among four")
        << QStringLiteral("книги её ещё мир") << QStringLiteral("\"книг\"* AND \"мир\"");
}

void TestSearch::match_expression()
{
    QFETCH(QString, query);
    QFETCH(QString, expression);
    core::QueryProcessor processor;
    QCOMPARE(processor.match_expression(query), expression);
}

void TestSearch::tokens_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("tokens");
    QTest::newRow("apostrophe inside kept")
        << QStringLiteral("д’артаньян") << QStringList{QStringLiteral("д’артаньян")};
    QTest::newRow("leading and trailing marks stripped")
        << QStringLiteral("(мир) -свет- ‘слово’")
        << QStringList{QStringLiteral("мир"), QStringLiteral("свет"), QStringLiteral("слово")};
    // This quote mark does not separate words as the guillemets do; it is removed only because it
    // stands at the edge of a token.
    QTest::newRow("low quote stays, then stripped") << QStringLiteral("„мир") << QStringList{QStringLiteral("мир")};
    QTest::newRow("many blanks") << QStringLiteral("  а   б ") << QStringList{QStringLiteral("а"), QStringLiteral("б")};
}

void TestSearch::tokens()
{
    QFETCH(QString, text);
    QFETCH(QStringList, tokens);
    QCOMPARE(core::tokenize_query(core::normalise_query(text)), tokens);
}

void TestSearch::statement()
{
    // The last column is the one searched: it is wrapped in highlight() by its zero-based
    // position, 3 of four, and named in the MATCH condition. The query text is not part of the
    // statement but is bound to the question mark.
    QCOMPARE(
        core::search_statement(QStringLiteral("temptablefts"), {QStringLiteral("name"), QStringLiteral("tom"),
                                                                QStringLiteral("title"), QStringLiteral("content")}),
        QStringLiteral(
            "SELECT \"name\", \"tom\", \"title\", highlight(\"temptablefts\", 3, '<span "
            "style=\"background-color:yellow; color:black\">', '</span>') FROM \"temp\".\"temptablefts\" WHERE "
            "\"temptablefts\".\"content\" MATCH ?"));
    // The length of the opening span tag quoted in the statement above; changing the tag means
    // changing both checks.
    QCOMPARE(core::highlight_open.size(), 51);
}

void TestSearch::hits_are_numbered()
{
    // Every call copies the characters into a new QByteArray, so two equal texts start with
    // different storage. The pointer comparisons below depend on that.
    auto text = [](const char *utf8) { return core::Value::text(QByteArray(utf8)); };
    // The numbers 10, 20 and 30 differ from both the rowids and the places in the hit list, so a
    // number taken from the wrong source would show.
    const core::ArticleList collection{{core::Value::integer(10), text("n"), text("t"), text("x"), 1},
                                       {core::Value::integer(20), text("n"), text("t"), text("y"), 2},
                                       {core::Value::integer(30), text("n"), text("t"), text("z"), 3}};
    // Rowids 2 and 3; the second hit's title differs from the collection's
    // (the file was read again since the search table was filled).
    const core::ArticleList hits = core::numbered_hits({{core::Value::integer(2), text("n"), text("t"), text("y")},
                                                        {core::Value::integer(3), text("n"), text("t"), text("other")}},
                                                       collection);
    QCOMPARE(hits.size(), size_t(2));
    // Hits are numbered from 1 by their place in the result; the collection's 20 and 30 for the
    // same rowids are not carried over.
    QCOMPARE(hits[0].number, core::Value::integer(1));
    QCOMPARE(hits[1].number, core::Value::integer(2));
    QCOMPARE(hits[0].rowid, 2);
    QCOMPARE(hits[1].rowid, 3);
    QCOMPARE(hits[0].title, text("y"));
    QCOMPARE(hits[1].title, text("other"));
    // Equal headings share the collection's bytes.
    QCOMPARE(hits[0].title.bytes().constData(), collection[1].title.bytes().constData());
    // A title that differs from the collection's keeps the hit's own text, so the collection's
    // older title never replaces what the search returned.
    QVERIFY(hits[1].title.bytes().constData() != collection[2].title.bytes().constData());
    QCOMPARE(core::found_articles_text(0), QStringLiteral("Найдено статей:   0"));
}

// Starts a QCoreApplication, so the tests need no display. The moc file has to be included because
// the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestSearch)
#include "test_search.moc"
