/*
 * Checks how an href is sorted into kinds of target, how a link to an article is written from its
 * three headings, and how those headings find the article in a list. The first tests fix each
 * direction separately: reading from hand-written hrefs, writing against exact strings. The round
 * trip then feeds written links back to the reader, so both sides must agree on escaping. The
 * lookup is tested on a small list built in the slot.
 */
#include "core/links.h"
#include "support/article_rows.h"

#include <QTest>
#include <QUrl>

// The full name is needed here, as the short alias is defined only further down, inside the
// unnamed namespace.
Q_DECLARE_METATYPE(core::LinkTarget::Kind)

namespace {

using Kind = core::LinkTarget::Kind;

// Makes a value of text type, so that a row can hold text in one column and a real integer in
// another.
core::Value text(const char *utf8)
{
    return core::Value::text(QByteArray(utf8));
}

} // namespace

class TestLinks : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void link_target_data();
    void link_target();
    void article_link_form();
    void article_link_round_trip_data();
    void article_link_round_trip();
    void find_article_data();
    void find_article();
};

// Only Article rows expect headings. An Outside row also expects an empty anchor, even where the
// href has one, as in page.html#x.
void TestLinks::link_target_data()
{
    QTest::addColumn<QString>("href");
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QStringList>("headings");
    QTest::addColumn<QString>("anchor");

    const QStringList none;
    const QStringList abc{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")};
    QTest::newRow("footnote anchor") << "#1" << Kind::Anchor << none << "1";
    QTest::newRow("anchor with an encoded blank") << "#x%20y" << Kind::Anchor << none << "x y";
    // A lone number sign is still an Anchor, with an empty name, and not an Outside link.
    QTest::newRow("bare number sign names no anchor") << "#" << Kind::Anchor << none << "";
    QTest::newRow("http") << "http://example.org/a b" << Kind::External << none << "";
    QTest::newRow("https in capitals") << "HTTPS://example.org/" << Kind::External << none << "";
    QTest::newRow("mailto") << "mailto:reader@example.org" << Kind::External << none << "";
    QTest::newRow("article") << "tarvelin:article/A/B/C" << Kind::Article << abc << "";
    QTest::newRow("article with anchor") << "tarvelin:article/A/B/C#sec-2" << Kind::Article << abc << "sec-2";
    QTest::newRow("scheme in capitals") << "TARVELIN:article/A/B/C" << Kind::Article << abc << "";
    // The path has to be split at its slashes before the escapes are decoded. Here that gives
    // three headings, the second being a single slash; decoding first would add slashes and spoil
    // the count.
    QTest::newRow("encoded slash stays inside its heading")
        << "tarvelin:article/Debian%20GNU%2FLinux/%2F/x%2F%2Fy#a%2Fb" << Kind::Article
        << QStringList{QStringLiteral("Debian GNU/Linux"), QStringLiteral("/"), QStringLiteral("x//y")} << "a/b";
    QTest::newRow("encoded Cyrillic and percent")
        << "tarvelin:article/%D0%9A%D0%BD%D0%B8%D0%B3%D0%B0/100%25/%D0%81%D0%B6" << Kind::Article
        << QStringList{QStringLiteral("Книга"), QStringLiteral("100%"), QStringLiteral("Ёж")} << "";
    QTest::newRow("unencoded Cyrillic is read all the same")
        << "tarvelin:article/Книга/Том 1/Глава" << Kind::Article
        << QStringList{QStringLiteral("Книга"), QStringLiteral("Том 1"), QStringLiteral("Глава")} << "";
    // Empty parts are kept: A//C is three headings with an empty one in the middle, not two.
    QTest::newRow("empty volume") << "tarvelin:article/A//C" << Kind::Article
                                  << QStringList{QStringLiteral("A"), QString(), QStringLiteral("C")} << "";

    // Relative references are not resolved against anything; they are Outside like the unsupported
    // schemes.
    QTest::newRow("relative file") << "page.html" << Kind::Outside << none << "";
    QTest::newRow("relative file with anchor") << "page.html#x" << Kind::Outside << none << "";
    QTest::newRow("query only") << "?q" << Kind::Outside << none << "";
    QTest::newRow("network path") << "//host/page.html" << Kind::Outside << none << "";
    QTest::newRow("file") << "file:///etc/passwd" << Kind::Outside << none << "";
    QTest::newRow("ftp") << "ftp://example.org/x" << Kind::Outside << none << "";
    QTest::newRow("unknown scheme") << "foo:bar" << Kind::Outside << none << "";
    QTest::newRow("two headings") << "tarvelin:article/A/B" << Kind::Outside << none << "";
    QTest::newRow("four headings") << "tarvelin:article/A/B/C/D" << Kind::Outside << none << "";
    // The last slash adds a fourth, empty heading, so the count is wrong.
    QTest::newRow("trailing slash") << "tarvelin:article/A/B/C/" << Kind::Outside << none << "";
    // After two slashes, article is the host of the URL and no longer the first part of its path.
    QTest::newRow("authority") << "tarvelin://article/A/B/C" << Kind::Outside << none << "";
    QTest::newRow("query") << "tarvelin:article/A/B/C?x=1" << Kind::Outside << none << "";
    QTest::newRow("other kind") << "tarvelin:page/A/B/C" << Kind::Outside << none << "";
    QTest::newRow("no kind") << "tarvelin:A/B/C" << Kind::Outside << none << "";
    // The byte FF never occurs in UTF-8, and C3 in the next row lacks the byte that must follow
    // it. One bad part rejects the whole link, so no heading or anchor comes back with replacement
    // characters.
    QTest::newRow("heading not UTF-8") << "tarvelin:article/%FF/B/C" << Kind::Outside << none << "";
    QTest::newRow("anchor not UTF-8") << "tarvelin:article/A/B/C#%C3" << Kind::Outside << none << "";
}

void TestLinks::link_target()
{
    QFETCH(QString, href);
    QFETCH(Kind, kind);
    QFETCH(QStringList, headings);
    QFETCH(QString, anchor);
    // The article view hands over the href parsed the way QUrl(QString) does.
    const core::LinkTarget target = core::link_target(QUrl(href));
    QCOMPARE(target.kind, kind);
    QCOMPARE(target.headings, headings);
    QCOMPARE(target.anchor, anchor);
}

void TestLinks::article_link_form()
{
    // Letters, digits and the marks ~ - _ . stay as they are; other characters become percent
    // escapes of their UTF-8 bytes. The anchor #1 is written as #%231, where the first sign is the
    // separator and %23 is the anchor's own.
    QCOMPARE(core::article_link({QStringLiteral("a/b"), QStringLiteral("c d"), QStringLiteral("~x-y_z.")},
                                QStringLiteral("#1")),
             QStringLiteral("tarvelin:article/a%2Fb/c%20d/~x-y_z.#%231"));
    // Ё is the bytes D0 81 and so gives two escapes. Without an anchor argument no number sign is
    // added at the end.
    QCOMPARE(core::article_link({QStringLiteral("Ё"), QStringLiteral("&"), QStringLiteral("%")}),
             QStringLiteral("tarvelin:article/%D0%81/%26/%25"));
}

void TestLinks::article_link_round_trip_data()
{
    QTest::addColumn<QStringList>("headings");
    QTest::addColumn<QString>("anchor");
    QTest::newRow("slashes at both ends and twice")
        << QStringList{QStringLiteral("/Debian GNU/Linux"), QStringLiteral("…каталоге debian/"), QStringLiteral("a//b")}
        << QStringLiteral("раздел 2/3");
    // These characters would end the path, start a query or begin an escape if written bare, so a
    // single one left unescaped could change what is read back.
    QTest::newRow("URL delimiters") << QStringList{QStringLiteral("100% & #1"), QStringLiteral("a?b=c"),
                                                   QStringLiteral("x:y@z;[1]")}
                                    << QStringLiteral("?#%");
    // Three empty headings must come back as three, not as a shorter list.
    QTest::newRow("empty headings, no anchor") << QStringList{QString(), QString(), QString()} << QString();
}

void TestLinks::article_link_round_trip()
{
    QFETCH(QStringList, headings);
    QFETCH(QString, anchor);
    // The link passes through QUrl as it does in the article view, so its escapes must also
    // survive that parsing.
    const core::LinkTarget target = core::link_target(QUrl(core::article_link(headings, anchor)));
    QCOMPARE(target.kind, Kind::Article);
    QCOMPARE(target.headings, headings);
    QCOMPARE(target.anchor, anchor);
}

void TestLinks::find_article_data()
{
    QTest::addColumn<QStringList>("headings");
    QTest::addColumn<int>("index");
    // Глава 1 is also the beginning of Глава 12 in row 0, so a search for contained text would
    // wrongly answer 0.
    QTest::newRow("equal headings, not containment")
        << QStringList{QStringLiteral("Книга"), QStringLiteral("Том 1"), QStringLiteral("Глава 1")} << 1;
    // Rows 0 and 3 are equal, and the earlier one wins.
    QTest::newRow("first of two equal rows")
        << QStringList{QStringLiteral("Книга"), QStringLiteral("Том 1"), QStringLiteral("Глава 12")} << 0;
    // Row 2 holds the integer 2, which doesn't equal the text 2 although both would print alike.
    QTest::newRow("a number is not the text of its digits")
        << QStringList{QStringLiteral("Книга"), QStringLiteral("2"), QStringLiteral("x")} << -1;
    QTest::newRow("no such article") << QStringList{QStringLiteral("Книга"), QStringLiteral("Том 1"),
                                                    QStringLiteral("Глава")}
                                     << -1;
    // Both headings agree with rows 0, 1 and 3, yet a list of the wrong length finds nothing.
    QTest::newRow("fewer than three headings") << QStringList{QStringLiteral("Книга"), QStringLiteral("Том 1")} << -1;
}

void TestLinks::find_article()
{
    QFETCH(QStringList, headings);
    QFETCH(int, index);
    // The expected indexes are positions in this list, so reordering its rows means changing the
    // table above.
    const core::ArticleList articles{
        fixture::article_row(text("Книга"), text("Том 1"), text("Глава 12")),
        fixture::article_row(text("Книга"), text("Том 1"), text("Глава 1")),
        fixture::article_row(text("Книга"), core::Value::integer(2), text("x")),
        fixture::article_row(text("Книга"), text("Том 1"), text("Глава 12")),
    };
    // No match is an empty optional; -1 stands for it because no position in the list is negative.
    QCOMPARE(core::find_article(articles, headings).value_or(-1), index);
}

QTEST_GUILESS_MAIN(TestLinks)
#include "test_links.moc"
