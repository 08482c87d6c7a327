// The favourites file's rows: which elements of its array are favourites and
// whether the rows stand for the whole file, the array written back, and the
// rich-text tooltip of a favourites row.
#include "core/favourites.h"
#include "core/settings_json.h"

#include <QTest>

namespace {

// The number of paths sets the number of rows, so comments must be at least as long as paths.
QList<core::Favourite> favourites(const QStringList &paths, const QStringList &comments)
{
    QList<core::Favourite> rows;
    for (qsizetype i = 0; i < paths.size(); ++i) {
        rows.append({paths[i], comments[i]});
    }
    return rows;
}

} // namespace

class TestFavourites : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void parse_favourites_data();
    void parse_favourites();
    void favourites_json_data();
    void favourites_json();
    void favourite_tooltip_data();
    void favourite_tooltip();
};

// An element gives a row when it is an array whose first two elements are strings. The read is
// complete only if every element is exactly such a pair.
void TestFavourites::parse_favourites_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QStringList>("paths");
    QTest::addColumn<QStringList>("comments");
    // False when writing the rows back would lose part of the file.
    QTest::addColumn<bool>("complete");
    const QString a = QStringLiteral("a\nb\nc");
    const QString d = QStringLiteral("d\ne\nf");
    QTest::newRow("empty array") << QByteArray("[]") << QStringList() << QStringList() << true;
    // The doubled backslash leaves \n for the JSON parser, which turns it into a real line break,
    // so the path read equals a.
    QTest::newRow("pairs in file order") << QByteArray("[[\"a\\nb\\nc\", \"x\"], [\"d\\ne\\nf\", \"\"]]")
                                         << QStringList{a, d} << QStringList{QStringLiteral("x"), QString()} << true;
    // Only the types are checked: an empty path, or one without line breaks, still makes a row.
    QTest::newRow("any two strings are a pair")
        << QByteArray("[[\"\", \"\"], [\"no lines\", \"x\"]]") << QStringList{QString(), QStringLiteral("no lines")}
        << QStringList{QString(), QStringLiteral("x")} << true;
    // The rows are as empty as for "[]", and only the flag tells a file without favourites from
    // one whose content was not understood.
    QTest::newRow("a lone string is left out") << QByteArray("[\"lone\"]") << QStringList() << QStringList() << false;
    QTest::newRow("an empty element is left out") << QByteArray("[[]]") << QStringList() << QStringList() << false;
    QTest::newRow("one string is left out")
        << QByteArray("[[\"only one\"]]") << QStringList() << QStringList() << false;
    QTest::newRow("numbers are left out") << QByteArray("[[1, 2]]") << QStringList() << QStringList() << false;
    QTest::newRow("headings not text") << QByteArray("[[1, \"x\"]]") << QStringList() << QStringList() << false;
    // A null comment is not replaced by an empty one; the whole pair is dropped, its path
    // included.
    QTest::newRow("comment not text") << QByteArray("[[\"a\", null]]") << QStringList() << QStringList() << false;
    QTest::newRow("an object is left out") << QByteArray("[{\"a\": \"b\"}]") << QStringList() << QStringList() << false;
    // No row is missing here, but writing the pair back would lose "extra", so the read is not
    // complete.
    QTest::newRow("extra elements: the first two kept") << QByteArray("[[\"a\\nb\\nc\", \"x\", \"extra\"]]")
                                                        << QStringList{a} << QStringList{QStringLiteral("x")} << false;
    // A bad element does not end the reading: of five elements the first and the last become rows,
    // in file order, and the three between them are skipped.
    QTest::newRow("bad elements between pairs")
        << QByteArray("[[\"a\\nb\\nc\", \"x\"], \"lone\", [\"only one\"], [1, 2], [\"d\\ne\\nf\", \"y\"]]")
        << QStringList{a, d} << QStringList{QStringLiteral("x"), QStringLiteral("y")} << false;
}

void TestFavourites::parse_favourites()
{
    QFETCH(QByteArray, json);
    QFETCH(QStringList, paths);
    QFETCH(QStringList, comments);
    QFETCH(bool, complete);
    // parse_favourites takes the array itself, so each row's JSON must parse and have an array at
    // the top.
    const core::FavouritesRead read = core::parse_favourites(core::parse_settings_json(json)->toArray());
    QStringList read_paths;
    QStringList read_comments;
    for (const core::Favourite &row : read.rows) {
        read_paths << row.path;
        read_comments << row.comment;
    }
    QCOMPARE(read_paths, paths);
    // Qt treats a null QString and an empty one as equal, so the expected QString() matches a
    // comment read from "".
    QCOMPARE(read_comments, comments);
    QCOMPARE(read.complete, complete);
}

void TestFavourites::favourites_json_data()
{
    QTest::addColumn<QStringList>("paths");
    QTest::addColumn<QStringList>("comments");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("no rows") << QStringList() << QStringList() << QByteArray("[]");
    // The same path twice stays two rows; duplicates are neither merged nor dropped.
    QTest::newRow("rows in order, a pair each")
        << QStringList{QStringLiteral("a\nb\nc"), QStringLiteral("a\nb\nc")}
        << QStringList{QString(), QStringLiteral("x")} << QByteArray("[[\"a\\nb\\nc\", \"\"], [\"a\\nb\\nc\", \"x\"]]");
    QTest::newRow("Cyrillic and quotes escaped")
        << QStringList{QStringLiteral("Ёж")} << QStringList{QStringLiteral("\"ё\"")}
        << QByteArray("[[\"\\u0401\\u0436\", \"\\\"\\u0451\\\"\"]]");
}

void TestFavourites::favourites_json()
{
    QFETCH(QStringList, paths);
    QFETCH(QStringList, comments);
    QFETCH(QByteArray, bytes);
    const QList<core::Favourite> rows = favourites(paths, comments);
    QCOMPARE(core::write_settings_json(core::favourites_json(rows)), bytes);

    // What is written reads back as the same rows, with nothing lost.
    const core::FavouritesRead read = core::parse_favourites(core::favourites_json(rows));
    QVERIFY(read.complete);
    // A failed QCOMPARE leaves the function, so the loop below runs only when both lists have the
    // same length and its index fits both.
    QCOMPARE(read.rows.size(), rows.size());
    for (qsizetype i = 0; i < rows.size(); ++i) {
        QCOMPARE(read.rows[i].path, rows[i].path);
        QCOMPARE(read.rows[i].comment, rows[i].comment);
    }
}

void TestFavourites::favourite_tooltip_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("comment");
    // How the headings and the comment stand in the tooltip.
    QTest::addColumn<QString>("headings_text");
    QTest::addColumn<QString>("comment_text");
    // Without a comment the tooltip keeps its comment label, with nothing after the last <br>.
    QTest::newRow("a heading on each line, no comment") << QStringLiteral("Книга\nТом 1\nГлава 1") << QString()
                                                        << QStringLiteral("Книга<br>Том 1<br>Глава 1") << QString();
    QTest::newRow("comment lines broken as the headings are")
        << QStringLiteral("a") << QStringLiteral("строка 1\nстрока 2 \"ё\"") << QStringLiteral("a")
        << QStringLiteral("строка 1<br>строка 2 \"ё\"");
    // Tags are passed on unescaped, so a comment can carry its own formatting, here italics.
    QTest::newRow("markup in the comment stays markup")
        << QStringLiteral("Словарь\nА\nЁж") << QStringLiteral("<i>колючий</i> ёж")
        << QStringLiteral("Словарь<br>А<br>Ёж") << QStringLiteral("<i>колючий</i> ёж");
}

void TestFavourites::favourite_tooltip()
{
    QFETCH(QString, path);
    QFETCH(QString, comment);
    QFETCH(QString, headings_text);
    QFETCH(QString, comment_text);
    // Each part on a line of its own, indented by 20 blanks.
    const QString gap = QStringLiteral("\n                    ");
    // Rich text collapses the line breaks and blanks of gap, so the lines seen in the tooltip come
    // from the <br> tags. The <br> standing alone separates the headings from the comment's label.
    QCOMPARE(core::favourite_tooltip(path, comment),
             gap + QStringLiteral("<b>Заголовок статьи:</b>") + gap + QStringLiteral("<br>") + headings_text + gap +
                 QStringLiteral("<br>") + gap + QStringLiteral("<b>Комментарий:</b>") + gap + QStringLiteral("<br>") +
                 comment_text + gap);
}

// The tooltip is compared as a string and never drawn, so no GUI application is needed.
QTEST_GUILESS_MAIN(TestFavourites)
#include "test_favourites.moc"
