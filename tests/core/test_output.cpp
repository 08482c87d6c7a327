/*
 * Pins the exact output of the functions that name an exported page, build its bytes and fill the
 * about box. Qt Test pairs a slot with the slot of the same name ending in `_data`: the latter
 * fills a table, and the former runs once per row. QFETCH finds a column by its name and type, so
 * a renamed or retyped column has to change in both slots. Slots without a table state their cases
 * inline. No files are written; the tests compare only returned strings and bytes.
 */
#include "core/output.h"

#include <QCryptographicHash>
#include <QTest>

class TestOutput : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void export_file_name_data();
    void export_file_name();
    void long_export_file_name_data();
    void long_export_file_name();
    void long_export_file_names_stay_apart();
    void export_text_data();
    void export_text();
    void export_text_breaks_lines_in_headings();
    void about_text_data();
    void about_text();
};

// The three headings are joined with underscores and follow different rules. The volume drops
// commas, stops and quotes, the title drops asterisks, and other characters not allowed in file
// names become underscores, one for one.
void TestOutput::export_file_name_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("tom");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("file");
    QTest::newRow("plain") << QStringLiteral("Книга") << QStringLiteral("Том 1") << QStringLiteral("Глава 1")
                           << QStringLiteral("saved_files/Книга_Том 1_Глава 1.html");
    QTest::newRow("volume loses commas, stops, quotes")
        << QStringLiteral("К. Н,") << QStringLiteral("Том 1, ч. \"2\".") << QStringLiteral("Глава.")
        << QStringLiteral("saved_files/К. Н,_Том 1 ч 2_Глава..html");
    QTest::newRow("title loses asterisks") << QStringLiteral("Кн") << QStringLiteral("Т") << QStringLiteral("**Гл*ава")
                                           << QStringLiteral("saved_files/Кн_Т_Глава.html");
    // Slashes in the name turn into underscores, the volume ".." loses both stops and becomes
    // empty, and the title keeps its two. The parts ".._.._x", "" and ".." therefore join as
    // ".._.._x__..", which with ".html" is one file name and no path.
    QTest::newRow("traversal stays inside") << QStringLiteral("../../x") << QStringLiteral("..") << QStringLiteral("..")
                                            << QStringLiteral("saved_files/.._.._x__...html");
    // The tab inside the volume and the 0x01 character in the title are replaced as well. The
    // three underscores at the end are the separator before the title, one for 0x01 and one for
    // the slash.
    QTest::newRow("forbidden characters")
        << QStringLiteral("a\\b:c*d?e\"f<g>h|i") << QStringLiteral("t\tu") << QString(QChar(0x01)) + QStringLiteral("/")
        << QStringLiteral("saved_files/a_b_c_d_e_f_g_h_i_t_u___.html");
}

void TestOutput::export_file_name()
{
    QFETCH(QString, name);
    QFETCH(QString, tom);
    QFETCH(QString, title);
    QFETCH(QString, file);
    QCOMPARE(core::export_file_name(name, tom, title), file);
}

// The limit is 248 bytes of UTF-8, not characters, and does not count the folder. A longer name
// keeps at most 234 bytes of its start, because "~", eight hash digits and ".html" take the other
// 14. The scripts differ in bytes per character, so the rows hit that limit both exactly and in
// mid-character.
void TestOutput::long_export_file_name_data()
{
    // The name is the whole file name but for "__.html", seven bytes.
    QTest::addColumn<QString>("name");
    // UTF-16 units of the name that stay before the hash, -1 when the name
    // is short enough to stay whole.
    QTest::addColumn<int>("kept");
    const QString a = QStringLiteral("a");
    const QString zhe = QStringLiteral("Ж");
    const QString line = QStringLiteral("─");
    const QString face = QStringLiteral("😀");
    QTest::newRow("ASCII, 240 bytes") << a.repeated(233) << -1;
    QTest::newRow("ASCII, 248 bytes") << a.repeated(241) << -1;
    QTest::newRow("ASCII, 249 bytes") << a.repeated(242) << 234;
    QTest::newRow("ASCII, 260 bytes") << a.repeated(253) << 234;
    QTest::newRow("two-byte letters, 247 bytes") << zhe.repeated(120) << -1;
    QTest::newRow("two-byte letters, 249 bytes, cut between letters") << zhe.repeated(121) << 117;
    // One byte plus 116 letters of two bytes is 233 bytes; another letter would make 235 and pass
    // 234. The cut moves back to the letter's start, leaving 117 UTF-16 units and one byte unused.
    QTest::newRow("two-byte letters, 250 bytes, cut inside a letter") << a + zhe.repeated(121) << 117;
    QTest::newRow("three-byte characters, 250 bytes, cut between them") << line.repeated(81) << 78;
    QTest::newRow("three-byte characters, 251 bytes, cut inside one") << a + line.repeated(81) << 78;
    QTest::newRow("four-byte characters, 248 bytes") << a + face.repeated(60) << -1;
    // Two bytes plus 58 faces of four bytes give exactly 234. A face takes two UTF-16 units, so
    // `kept` is 2 + 116 = 118.
    QTest::newRow("four-byte characters, 249 bytes, cut between them") << a + a + face.repeated(60) << 118;
    QTest::newRow("four-byte characters, 252 bytes, cut inside one") << a + face.repeated(61) << 117;
}

void TestOutput::long_export_file_name()
{
    QFETCH(QString, name);
    QFETCH(int, kept);
    const QString full = name + QStringLiteral("__.html");
    // Guards the table itself: a row far from the limit would no longer test the edge.
    QVERIFY(full.toUtf8().size() >= 240 && full.toUtf8().size() <= 260);

    // Empty volume and title still leave their two separators, which is where the "__" in `full`
    // comes from.
    const QString file = core::export_file_name(name, QString(), QString());
    QVERIFY(file.startsWith(QStringLiteral("saved_files/")));
    const QString leaf = file.mid(12);
    QVERIFY2(leaf.toUtf8().size() <= 248, qPrintable(QString::number(leaf.toUtf8().size())));
    // Whole characters only: a cut surrogate pair would not survive UTF-8.
    QCOMPARE(QString::fromUtf8(leaf.toUtf8()), leaf);
    if (kept < 0) {
        QCOMPARE(leaf, full);
    } else {
        // The hash covers the UTF-8 bytes of the whole uncut name, extension included, and its
        // first eight hex digits are used. Hashing only the kept part would give equal names to
        // headings that differ later.
        const QString hash =
            QString::fromLatin1(QCryptographicHash::hash(full.toUtf8(), QCryptographicHash::Sha256).toHex().left(8));
        QCOMPARE(leaf, name.left(kept) + QLatin1Char('~') + hash + QStringLiteral(".html"));
    }
}

void TestOutput::long_export_file_names_stay_apart()
{
    // With the seven bytes of "__.html" this makes 257 bytes, so the name is cut. The literal
    // digits below pin the result without computing it the way the table test does.
    const QString start = QStringLiteral("a").repeated(250);
    // The hash is that of the whole name: sha256("a" * 250 + "__.html").
    QCOMPARE(core::export_file_name(start, QString(), QString()),
             QStringLiteral("saved_files/") + QStringLiteral("a").repeated(234) + QStringLiteral("~2614ea0e.html"));

    // Two headings that differ only past the cut.
    const QString first = core::export_file_name(QStringLiteral("Книга"), QStringLiteral("Том"),
                                                 QStringLiteral("Глава ").repeated(30) + QStringLiteral("первая"));
    const QString second = core::export_file_name(QStringLiteral("Книга"), QStringLiteral("Том"),
                                                  QStringLiteral("Глава ").repeated(30) + QStringLiteral("вторая"));
    QVERIFY(first != second);
    QVERIFY(first.toUtf8().size() <= 12 + 248 && second.toUtf8().size() <= 12 + 248);
    // The last 14 units are "~", the hash and ".html". Equal text before them shows that the hash
    // alone tells the two names apart.
    QCOMPARE(first.left(first.size() - 14), second.left(second.size() - 14));
}

// The caller passes the line break as bytes, so both platform styles can be tested on one machine.
void TestOutput::export_text_data()
{
    QTest::addColumn<QByteArray>("line_break");
    QTest::newRow("LF") << QByteArray("\n");
    QTest::newRow("CRLF") << QByteArray("\r\n");
}

// The content mixes a lone line feed with a ready "\r\n". The lone one becomes `line_break`, while
// the pair stays "\r\n" in both rows: it is neither shortened for LF nor doubled to "\r\r\n" for
// CRLF. The volume keeps the comma and stop that a file name would lose, "[1]" in the title
// becomes a link, and #000000 in the content is left alone.
void TestOutput::export_text()
{
    QFETCH(QByteArray, line_break);
    const QByteArray text =
        core::export_text(QStringLiteral("Книга"), QStringLiteral("Том, 1."), QStringLiteral("Глава [1]"),
                          "<p style=\"color:#000000\">раз\nдва</p>\r\nтри", line_break);
    const QByteArray n = line_break;
    // Nearly all the fixed lines end in a space before the break. The "<div>" just before the
    // content and the final "</html>" do not, so the spaces cannot be added by one common rule.
    const QByteArray expected =
        "<!DOCTYPE html> " + n + "<html> " + n + "<head> " + n + "<meta charset=\"UTF-8\"> " + n + "</head> " + n +
        "<style> " + n + "table {font-size:100%;} " + n + "a:link {text-decoration: none;} " + n +
        "a:hover {color: blue; background-color: transparent; text-decoration: underline;} " + n + "</style> " + n +
        "<body style=\"font-size:175%;\" link=\"red\" vlink=\"red\"> " + n + "<div> " + n + "<header> " + n +
        QStringLiteral("<h2 style=\"text-align:center;\">─═ Книга ═─</h2> ").toUtf8() + n +
        QStringLiteral("<h4 style=\"text-align:center;\">─ Том, 1. ─</h4> ").toUtf8() + n +
        QStringLiteral("<h4 style=\"text-align:center;\">Глава [<a href=\"#1\" name=\"_1\">1</a>]</h4> ").toUtf8() + n +
        "</header> " + n + "</div> " + n + "<hr> " + n + "<br> " + n + "<div>" + n +
        QStringLiteral("<p style=\"color:#000000\">раз").toUtf8() + n + QStringLiteral("два</p>").toUtf8() + "\r\n" +
        QStringLiteral("три").toUtf8() + n + "</div> " + n + "</body> " + n + "</html>" + n;
    QCOMPARE(text, expected);
    // The charset is declared by the meta tag; the bytes must begin with the doctype, not with a
    // byte order mark.
    QVERIFY(!text.startsWith("\xEF\xBB\xBF"));
}

void TestOutput::export_text_breaks_lines_in_headings()
{
    // The headings come from the collection; their line feeds, like those of
    // the content, become the platform's line break.
    const QByteArray text = core::export_text(QStringLiteral("Книга\nвторая"), QStringLiteral("Том\r\n2"),
                                              QStringLiteral("\nГлава"), "x", "\r\n");
    QVERIFY(text.contains(QStringLiteral("─═ Книга\r\nвторая ═─").toUtf8()));
    QVERIFY(text.contains(QStringLiteral("─ Том\r\n2 ─").toUtf8()));
    QVERIFY(text.contains(QStringLiteral("center;\">\r\nГлава</h4>").toUtf8()));
    // Each "\r\n" contains one line feed, so equal counts mean that no line feed in the whole
    // page, fixed lines included, lacks its carriage return.
    QCOMPARE(text.count('\n'), text.count("\r\n"));
}

// A missing value swaps its line for a fixed phrase and leaves the line count as it was. The site
// is expected with a slash at its end although the input has none.
void TestOutput::about_text_data()
{
    QTest::addColumn<QString>("author");
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("site");
    // Lines 4, 6 and 7 of the box; every other line is always the same.
    QTest::addColumn<QString>("author_line");
    QTest::addColumn<QString>("email_line");
    QTest::addColumn<QString>("site_line");

    const QString author = QStringLiteral("Автор");
    const QString email = QStringLiteral("a@b.example");
    const QString site = QStringLiteral("https://b.example");
    const QString author_line = QStringLiteral("Автор программы Автор");
    const QString email_line = QStringLiteral("Эл. почта: a@b.example");
    const QString site_line = QStringLiteral("Сайт:   https://b.example/");
    const QString no_author = QStringLiteral("Автор программы не указан");
    const QString no_email = QStringLiteral("Эл. почта: не задана");
    const QString no_site = QStringLiteral("Сайт:   не задан");
    QTest::newRow("all set") << author << email << site << author_line << email_line << site_line;
    QTest::newRow("no site") << author << email << QString() << author_line << email_line << no_site;
    QTest::newRow("no e-mail") << author << QString() << site << author_line << no_email << site_line;
    QTest::newRow("no author") << QString() << email << site << no_author << email_line << site_line;
    QTest::newRow("nothing set") << QString() << QString() << QString() << no_author << no_email << no_site;
}

void TestOutput::about_text()
{
    QFETCH(QString, author);
    QFETCH(QString, email);
    QFETCH(QString, site);
    QFETCH(QString, author_line);
    QFETCH(QString, email_line);
    QFETCH(QString, site_line);
    // The version is part of the expected text, so changing it in the program makes all five rows
    // fail until this literal follows.
    QCOMPARE(core::about_text(author, email, site), QStringLiteral("\nВерсия программы: 2025.08.31\n\n") + author_line +
                                                        QStringLiteral("\n\n") + email_line + QLatin1Char('\n') +
                                                        site_line +
                                                        QStringLiteral("\n\nПросьба о замеченных ошибках в программе\n"
                                                                       "и опечатках в текстах сообщать автору\n"));
}

// The class with Q_OBJECT is defined in this source file, so the generated moc code has to be
// included after it or the test does not link.
QTEST_GUILESS_MAIN(TestOutput)
#include "test_output.moc"
