/*
 * Tests a command-line builder that turns folders of HTML pages, or a seeded random generator,
 * into SQLite collections of articles. Each test works in its own temporary folder: it writes
 * input files there, runs the builder inside the test process, then reopens the finished database
 * read-only and checks its tables, headings and content. Failing runs are judged by exit status,
 * error text and the files left in the folder. The fixture builders return the output path, or an
 * empty string when the build failed, so callers check it before opening anything. Expected row
 * numbers and link targets follow from the fixture pages, so the two have to change together.
 */
#include "build_error.h"
#include "builder_cli.h"
#include "core/sqlite.h"
#include "synthetic.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>

namespace {

// Enough of windows-1251 for the fixtures: ASCII, the Russian alphabet and guillemets.
QByteArray to_windows_1251(const QString &text)
{
    // One byte is produced per UTF-16 unit, which is enough because every character accepted here
    // lies in the basic plane.
    QByteArray bytes;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x80) {
            bytes += char(u);
        } else if (u >= 0x0410 && u <= 0x044F) {
            // А to я are contiguous in both encodings, so one offset covers both cases of the
            // alphabet: Д is U+0414 and gives 0xC0 + 4 = 0xC4, я is U+044F and gives 0xC0 + 0x3F =
            // 0xFF. Ё and ё lie outside that run and need their own branches.
            bytes += char(0xC0 + (u - 0x0410));
        } else if (u == 0x0401) {
            bytes += char(0xA8);
        } else if (u == 0x0451) {
            bytes += char(0xB8);
        } else if (u == 0x00AB) {
            bytes += char(0xAB);
        } else if (u == 0x00BB) {
            bytes += char(0xBB);
        } else {
            // Aborts the whole test program, so a new fixture text with, say, a long dash stops
            // here instead of reaching the builder as wrong bytes. Add a branch above before using
            // such a character.
            qFatal("character outside the fixture's windows-1251 table");
        }
    }
    return bytes;
}

// Creates the parent folders first, so callers may name a file in a folder that does not exist
// yet, and replaces any earlier content. The file is closed when the function returns, so the
// bytes are on disk before the builder runs. It returns void because QVERIFY2 leaves by a plain
// return, which ends this helper but not the calling test.
void write_file(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
    file.write(bytes);
}

// What one run left behind. The tests expect status 0 for success, 1 for a build that failed and 2
// for arguments that were refused.
struct RunResult
{
    int status = 0;
    QString out;
    QString err;
};

// Calls the command line's entry function directly, so no separate program has to be found or
// started. The streams write into the strings of `result`, which is therefore declared before them
// and outlives them.
RunResult run_builder(const QStringList &arguments)
{
    RunResult result;
    QTextStream out(&result.out);
    QTextStream err(&result.err);
    result.status = builder::run(arguments, out, err);
    return result;
}

// Returns the names sorted, because the query sets no order and the tests compare the list as a
// whole.
QStringList table_names(const QString &path)
{
    core::Connection db(path, core::Connection::Mode::ReadOnly);
    core::Statement query(db.handle(), QStringLiteral("SELECT name FROM sqlite_schema WHERE type = 'table'"));
    QStringList names;
    for (const core::Row &row : query.fetch_all()) {
        names.append(row[0].to_string());
    }
    names.sort(); // byte order and QString order agree for these ASCII names
    return names;
}

// Every row of `table` in rowid order: name, tom, title, content.
std::vector<core::Row> rows_of(const QString &path, const QString &table)
{
    core::Connection db(path, core::Connection::Mode::ReadOnly);
    // The table name needs quoting: the builder's tables are called "01", "02" and so on, and an
    // identifier that starts with a digit is not valid SQL without quotes. Callers index the
    // columns by position, so 0 is name, 1 tom, 2 title and 3 content.
    core::Statement query(
        db.handle(),
        QStringLiteral("SELECT name, tom, title, content FROM %1 ORDER BY rowid").arg(core::quote_identifier(table)));
    return query.fetch_all();
}

// "name | tom | title" of each row.
QStringList titles_of(const std::vector<core::Row> &rows)
{
    QStringList titles;
    for (const core::Row &row : rows) {
        titles.append(row[0].to_string() + QLatin1String(" | ") + row[1].to_string() + QLatin1String(" | ") +
                      row[2].to_string());
    }
    return titles;
}

// What the reader relies on: tables only (nothing named sqlite_*), each with a
// leading INTEGER PRIMARY KEY and then name, tom, title, content, all text.
void verify_collection_format(const QString &path)
{
    core::Connection db(path, core::Connection::Mode::ReadOnly);
    // Selects objects of every type, not just tables, so that an index, a view or a trigger fails
    // the check. The name test also catches tables SQLite adds by itself, such as sqlite_sequence
    // for AUTOINCREMENT.
    core::Statement objects(db.handle(), QStringLiteral("SELECT type, name FROM sqlite_schema"));
    for (const core::Row &row : objects.fetch_all()) {
        QCOMPARE(row[0].to_string(), QStringLiteral("table"));
        QVERIFY2(!row[1].to_string().startsWith(QLatin1String("sqlite_")), qPrintable(row[1].to_string()));
    }
    for (const QString &table : table_names(path)) {
        const QString quoted = core::quote_identifier(table);
        core::Statement info(db.handle(), QStringLiteral("PRAGMA table_info(%1)").arg(quoted));
        const std::vector<core::Row> columns = info.fetch_all();
        QCOMPARE(columns.size(), size_t(5));
        QCOMPARE(columns[0][2].to_string(), QStringLiteral("INTEGER"));
        QCOMPARE(columns[0][5].to_integer(), qint64(1));
        const QStringList expected = {QStringLiteral("name"), QStringLiteral("tom"), QStringLiteral("title"),
                                      QStringLiteral("content")};
        // Starts at 1 because column 0 is the key, whose name is left open; `expected` has no
        // entry for it, hence the c - 1.
        for (int c = 1; c < 5; ++c) {
            QCOMPARE(columns[size_t(c)][1].to_string(), expected[c - 1]);
        }
        // SQLite lets a column hold values of other types than the declared one, so the stored
        // values themselves are examined. A NULL or a blob also counts as a violation, since
        // typeof gives 'null' or 'blob' for it. The count always comes back as one row, even for
        // an empty table, so step() must succeed.
        core::Statement not_text(db.handle(), QStringLiteral("SELECT count(*) FROM %1 WHERE typeof(name) != 'text' OR "
                                                             "typeof(tom) != 'text' OR typeof(title) != 'text' OR "
                                                             "typeof(content) != 'text'")
                                                  .arg(quoted));
        QVERIFY(not_text.step());
        QCOMPARE(not_text.value(0).to_integer(), qint64(0));
    }
}

// The count line says 24: twenty plain words, which small_word_set() repeats, and four entries at
// the end that the generated text must not use. Change the two functions together.
QByteArray small_word_list()
{
    // A count line, affix flags, and entries that are not pure Cyrillic words.
    return "24\n"
           "дом/AB\nлес\nрека/C\nгора\nполе/DE\nнебо\nзвезда\nветер/F\nснег\nдождь\n"
           "мост/G\nсад\nкнига\nокно\nхлеб\nсоль/H\nёжик\nЁлка/IJ\nморе\nпесок\n"
           "hello/AB\nкривое-слово/K\nцифра9\nМосква-река\n";
}

// The words generated text may contain, in lower case because synthetic_text_shape() lowers each
// word before looking it up; the list's "Ёлка" therefore appears here as "ёлка".
QSet<QString> small_word_set()
{
    QSet<QString> words;
    for (const char *word : {"дом",  "лес", "река",  "гора", "поле", "небо", "звезда", "ветер", "снег", "дождь",
                             "мост", "сад", "книга", "окно", "хлеб", "соль", "ёжик",   "ёлка",  "море", "песок"}) {
        words.insert(QString::fromUtf8(word));
    }
    return words;
}

// The percent-encoding of article links: UTF-8, every byte but A-Z a-z 0-9 - . _ ~ as %XX.
QString percent_encoded(const QString &text)
{
    QString encoded;
    for (const char byte : text.toUtf8()) {
        // Plain char may be signed, and a UTF-8 byte such as 0xD0 would then be negative and
        // format as the wrong number.
        const auto c = static_cast<unsigned char>(byte);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~') {
            encoded += QLatin1Char(char(c));
        } else {
            // The first % has no digit after it, so arg() leaves it in place and fills in only %1.
            // Width 2 with a zero keeps low bytes at two digits, and toUpper() gives the
            // upper-case hex the links use: a space becomes %20, and the two bytes of Р become
            // %D0%A0.
            encoded += QStringLiteral("%%1").arg(c, 2, 16, QLatin1Char('0')).toUpper();
        }
    }
    return encoded;
}

// The link to the article with these headings, and to `anchor` in it when given.
QString article_link(const QString &name, const QString &tom, const QString &title, const QString &anchor = {})
{
    // Each heading is encoded by itself and the separators are added raw, so a slash in a heading
    // becomes %2F and cannot be taken for a separator. In the same way # becomes %23, which leaves
    // the first raw # to start the anchor.
    QString link = QLatin1String("tarvelin:article/") + percent_encoded(name) + QLatin1Char('/') +
                   percent_encoded(tom) + QLatin1Char('/') + percent_encoded(title);
    if (!anchor.isEmpty()) {
        link += QLatin1Char('#') + percent_encoded(anchor);
    }
    return link;
}

} // namespace

// Qt Test calls the private slots by name: init() before every test function and again before
// every data row, and X_data() once to fill the table that X() then reads row by row with QFETCH.
class TestCollectionBuilder : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void html_tables_rows_and_reading_order();
    void html_section_content_data();
    void html_section_content();
    void html_links_between_pages_data();
    void html_links_between_pages();
    void failed_build_leaves_nothing_data();
    void failed_build_leaves_nothing();
    void bad_arguments_data();
    void bad_arguments();
    void synthetic_is_deterministic();
    void synthetic_counts_data();
    void synthetic_counts();
    void synthetic_text_shape();
    void synthetic_word_in_every_article();

private:
    // Builds the two-set HTML fixture collection and returns its path.
    QString build_html_fixture();
    // Builds a one-set collection of pages that link to each other in every
    // way a link can take and returns its path.
    QString build_linked_fixture();
    // Writes small_word_list() into the current temporary folder and returns the file's path.
    QString write_words();

    // Replaced by each init(), which deletes the previous folder with everything in it. Paths
    // built from it are valid only within one test function or data row.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestCollectionBuilder::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

// Writes a set with several pages and a set with a single page, then builds both in one run.
// Returns an empty string when the run fails. html_section_content_data() addresses the resulting
// rows by number, so a page or section added here shifts the expectations there.
QString TestCollectionBuilder::build_html_fixture()
{
    const QString book = m_dir->filePath(QStringLiteral("book"));
    // The index links second.html before first.html; its navigation bar links
    // orphan.html first of all, which must not count as a reading-order link.
    write_file(book + QStringLiteral("/index.html"),
               QStringLiteral("<html><head><title>\n   Сборник   статей\n</title><style>body{color:red}</style></head>"
                              "<body><div class=\"navheader\"><a href=\"orphan.html\">Навигация</a></div>"
                              "<p>Вступление <b>жирным</b></p><script>document.write('скрипт')</script>"
                              "<!-- комментарий --><ul><li><a href=\"second.html#part\">Вторая</a></li>"
                              "<li><a href=\"first.html\">Первая</a></li>"
                              "<li><a href=\"https://example.org/x.html\">Внешняя</a></li></ul></body></html>")
                   .toUtf8());
    // windows-1251 declared the old way, a heading nested in wrappers, a
    // repeated heading, an empty h3 that starts nothing.
    write_file(book + QStringLiteral("/second.html"),
               to_windows_1251(QStringLiteral(
                   "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1251\">"
                   "<title>Вторая глава</title></head><body><div class=\"chapter\"><h1>Вторая  глава</h1>"
                   "<div class=\"sect\"><h2 id=\"part\">Раздел\n один</h2><p>Текст <i>курсив</i> «кавычки»</p>"
                   "<style>p{}</style></div><div class=\"sect\"><h2>Раздел один</h2><p>Повтор</p></div><h3></h3>"
                   "<p><a href=\"third.html\">Дальше</a></p></div></body></html>")));
    // No <title>: the first h1 names the page. Text before the first heading,
    // empty sections, a section that is only an image.
    write_file(book + QStringLiteral("/first.html"),
               QStringLiteral("<html><body><p>Начало без заголовка</p><h1>Первая \n  страница</h1><h2>Пустой</h2>"
                              "<h2>Полный</h2><p>Есть <span class=\"x\">текст</span></p><h3>Картинка</h3>"
                              "<img src=\"a.png\"><h2>Итог</h2><p><a href=\"index.html\">Назад</a></p></body></html>")
                   .toUtf8());
    // windows-1251 declared the HTML5 way.
    write_file(book + QStringLiteral("/third.html"),
               to_windows_1251(QStringLiteral("<html><head><meta charset=\"windows-1251\"><title>Третья</title></head>"
                                              "<body><h2>Один</h2><p>Ёлка</p></body></html>")));
    // Pages no link reaches come last, sorted; this one is windows-1251 without any declaration.
    write_file(book + QStringLiteral("/a_orphan.htm"),
               to_windows_1251(
                   QStringLiteral("<html><head><title>Сирота А</title></head><body><p>Текст А</p></body></html>")));
    // The only link to this page sits in the index's navigation bar, so it is expected among the
    // unlinked pages, after a_orphan.htm. It has no html, head or body tags and declares no
    // charset, yet it is UTF-8, unlike the page before it.
    write_file(book + QStringLiteral("/orphan.html"),
               QStringLiteral("<title>Сирота Б</title><h2>Б</h2><p>Текст Б</p>").toUtf8());
    // Sits beside the pages without being one; the expected titles have no row for it.
    write_file(book + QStringLiteral("/notes.txt"), "not a page");

    // This set's only page is not called index.html, so it also covers a folder without an index.
    const QString single = m_dir->filePath(QStringLiteral("single"));
    write_file(single + QStringLiteral("/page.html"),
               QStringLiteral("<title>Страница</title><h2>Один</h2><p>Раз</p>").toUtf8());

    const QString output = m_dir->filePath(QStringLiteral("out/collection.db"));
    QDir().mkpath(QFileInfo(output).absolutePath());
    // The first set is passed as a bare folder and takes its name from the title of its start
    // page; the second has its name given before the "=". The order of the arguments decides which
    // becomes table "01" and which "02".
    const RunResult result =
        run_builder({QStringLiteral("html"), output, book, QStringLiteral("Второй набор=") + single});
    // The caller sees only an empty path, so the builder's own message is put into the test log
    // here.
    if (result.status != 0) {
        qWarning().noquote() << result.err;
    }
    return result.status == 0 ? output : QString();
}

void TestCollectionBuilder::html_tables_rows_and_reading_order()
{
    const QString output = build_html_fixture();
    QVERIFY(!output.isEmpty());
    verify_collection_format(output);
    QCOMPARE(table_names(output), QStringList({QStringLiteral("01"), QStringLiteral("02")}));

    // Index, then its links in order (second before first), then what second
    // links to, then the unlinked pages sorted.
    const QStringList expected_book = {
        QStringLiteral("Сборник статей | Сборник статей | Сборник статей"),
        QStringLiteral("Сборник статей | Вторая глава | Раздел один"),
        QStringLiteral("Сборник статей | Вторая глава | Раздел один"),
        QStringLiteral("Сборник статей | Первая страница | Первая страница"),
        QStringLiteral("Сборник статей | Первая страница | Полный"),
        QStringLiteral("Сборник статей | Первая страница | Картинка"),
        QStringLiteral("Сборник статей | Первая страница | Итог"),
        QStringLiteral("Сборник статей | Третья | Один"),
        QStringLiteral("Сборник статей | Сирота А | Сирота А"),
        QStringLiteral("Сборник статей | Сирота Б | Б"),
    };
    // third.html comes after first.html although second.html links to it, so the pages are walked
    // breadth first. A heading with nothing of its own below it gives no row: neither the h1 of
    // second.html nor "Пустой" appears. Text before the first heading is filed under the page's
    // own title, which is where "Первая страница | Первая страница" comes from. Line breaks and
    // repeated spaces in headings shrink to one space.
    QCOMPARE(titles_of(rows_of(output, QStringLiteral("01"))), expected_book);
    QCOMPARE(titles_of(rows_of(output, QStringLiteral("02"))),
             QStringList(QStringLiteral("Второй набор | Страница | Один")));
}

// `row` counts from zero in rowid order and matches the positions in the list that
// html_tables_rows_and_reading_order() expects, so row 3 is the leading part of first.html.
void TestCollectionBuilder::html_section_content_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("content");

    // The links between the fixture's pages name their targets' headings.
    const QString book = QStringLiteral("Сборник статей");
    // The link to second.html#part ends up without a fragment because that id sits on the heading
    // itself, where the article begins. The link to first.html has no fragment and goes to that
    // page's first article.
    QTest::newRow("markup kept; script, style, comment and navigation dropped")
        << QStringLiteral("01") << 0
        << QStringLiteral("<p>Вступление <b>жирным</b></p><ul><li><a href=\"") +
               article_link(book, QStringLiteral("Вторая глава"), QStringLiteral("Раздел один")) +
               QStringLiteral("\">Вторая</a></li><li><a href=\"") +
               article_link(book, QStringLiteral("Первая страница"), QStringLiteral("Первая страница")) +
               QStringLiteral("\">Первая</a></li><li><a href=\"https://example.org/x.html\">Внешняя</a></li></ul>");
    // The heading lies inside two divs that opened before it. The article gets both opening tags
    // and both closing tags, so its markup is balanced by itself even though the source closes the
    // outer div much later.
    QTest::newRow("windows-1251 page stored as UTF-8, wrappers of a nested heading kept")
        << QStringLiteral("01") << 1
        << QStringLiteral(
               "<div class=\"chapter\"><div class=\"sect\"><p>Текст <i>курсив</i> «кавычки»</p></div></div>");
    // The inner div closes in the middle of this section, and the rest still belongs to it, since
    // neither that closing tag nor the empty h3 begins a new article.
    QTest::newRow("repeated heading; an empty heading stays content")
        << QStringLiteral("01") << 2
        << QStringLiteral("<div class=\"chapter\"><div class=\"sect\"><p>Повтор</p></div><h3></h3><p><a href=\"") +
               article_link(book, QStringLiteral("Третья"), QStringLiteral("Один")) +
               QStringLiteral("\">Дальше</a></p></div>");
    QTest::newRow("text before the first heading")
        << QStringLiteral("01") << 3 << QStringLiteral("<p>Начало без заголовка</p>");
    QTest::newRow("section of text") << QStringLiteral("01") << 4
                                     << QStringLiteral("<p>Есть <span class=\"x\">текст</span></p>");
    QTest::newRow("section that is only an image")
        << QStringLiteral("01") << 5 << QStringLiteral("<img src=\"a.png\">");
    QTest::newRow("meta charset page") << QStringLiteral("01") << 7 << QStringLiteral("<p>Ёлка</p>");
    QTest::newRow("undeclared windows-1251 page") << QStringLiteral("01") << 8 << QStringLiteral("<p>Текст А</p>");
    QTest::newRow("titled set") << QStringLiteral("02") << 0 << QStringLiteral("<p>Раз</p>");
}

void TestCollectionBuilder::html_section_content()
{
    QFETCH(QString, table);
    QFETCH(int, row);
    QFETCH(QString, content);

    // The fixture is built again for every data row, because init() has replaced the folder by
    // then.
    const QString output = build_html_fixture();
    QVERIFY(!output.isEmpty());
    const std::vector<core::Row> rows = rows_of(output, table);
    // Stops a missing row from being read past the end of the vector.
    QVERIFY(size_t(row) < rows.size());
    QCOMPARE(rows[size_t(row)][3].to_string(), content);
}

// Writes three linked pages that yield articles, plus targets that must not be resolved, and
// builds them as one set. Returns an empty string on failure. Each link has a text of its own,
// which html_links_between_pages() uses to find it, so keep the texts unique when adding links.
QString TestCollectionBuilder::build_linked_fixture()
{
    const QString set = m_dir->filePath(QStringLiteral("linked"));
    // The start page: a part before the first heading, then two sections.
    write_file(set + QStringLiteral("/index.html"),
               QStringLiteral(
                   "<html><head><title>Первая / А&amp;Б</title></head><body>"
                   "<p>Вступление <a href=\"second.html\">вторая</a> <a href=\"second.html#глубоко\">вглубь</a> "
                   "<a href=\"./sub/../second.html#deeper\">к заголовку там</a> "
                   "<a href=\"second.html#no-such\">нет метки там</a> <a href=\"second.html#label\">к ярлыку</a></p>"
                   "<h2 id=\"one\">Раздел 1</h2>"
                   "<p><span id=\"here\">Тут</span> <a href=\"#here\">на месте</a> <a href=\"#one\">к себе</a> "
                   "<a href=\"#later\">в другой раздел</a> <a href=\"#nowhere\">без метки</a></p>"
                   "<p><a href=\"https://example.org/page.html#later\">внешняя</a> "
                   "<a href=\"mailto:reader@example.org\">почта</a> <a href=\"missing.html#later\">нет страницы</a> "
                   "<a href=\"empty.html\">пустая</a> <a href=\"../outside.html\">снаружи</a> "
                   "<a href=\"notes.txt\">не страница</a></p>"
                   "<h2>Раздел 2: 50% #2</h2>"
                   "<p><a name=\"later\"></a>Позже <a href=\"#one\">к разделу 1</a> "
                   "<a href=\"sub/third.html#t\">в подпапку</a></p></body></html>")
                   .toUtf8());
    // Gives three articles: "Вторая", "Глубже" and "Ярлык". The id on the first h2 marks the top
    // of an article, the one on the b element lies within its text, and the empty span stands
    // before the last heading with no text between them, so it counts as the start of "Ярлык".
    write_file(set + QStringLiteral("/second.html"),
               QStringLiteral("<title>Вторая</title><h1>Вторая</h1><p>Начало <a href=\"index.html#later\">назад "
                              "позже</a> <a href=\"index.html\">назад</a></p><h2 id=\"deeper\">Глубже</h2>"
                              "<p>Текст <b id=\"глубоко\">здесь</b></p><section id=\"wrap\"><span id=\"label\"></span>"
                              "<h2>Ярлык</h2><p>Текст</p></section>")
                   .toUtf8());
    // The link climbs out of sub/, so it resolves only if it is taken relative to the page's own
    // folder. Its fragment is the UTF-8 percent form of "глубоко", the id that second.html spells
    // in plain letters.
    write_file(set + QStringLiteral("/sub/third.html"),
               QStringLiteral("<title>Третья</title><h3>Т</h3><p id=\"t\">Текст <a "
                              "href=\"../second.html#%D0%B3%D0%BB%D1%83%D0%B1%D0%BE%D0%BA%D0%BE\">вверх</a></p>")
                   .toUtf8());
    // A page that yields no article, a file that is no page, a page outside the set.
    write_file(set + QStringLiteral("/empty.html"),
               "<html><head><title>Empty</title></head><body><script>x()</script></body></html>");
    write_file(set + QStringLiteral("/notes.txt"), "not a page");
    // This page really exists next to the set's folder, so its link stays unchanged because the
    // page is outside the set and not because the file is missing.
    write_file(m_dir->filePath(QStringLiteral("outside.html")),
               QStringLiteral("<title>Снаружи</title><p>Текст</p>").toUtf8());

    const QString output = m_dir->filePath(QStringLiteral("linked.db"));
    const RunResult result = run_builder({QStringLiteral("html"), output, QStringLiteral("Ссылки=") + set});
    if (result.status != 0) {
        qWarning().noquote() << result.err;
    }
    return result.status == 0 ? output : QString();
}

// Each row names a link by its visible text and gives the href expected in the stored article.
// Links that lead to an article become article links; the others must keep the href exactly as the
// page wrote it.
void TestCollectionBuilder::html_links_between_pages_data()
{
    QTest::addColumn<QString>("text"); // the text of the one link the row checks
    QTest::addColumn<QString>("href");

    const QString name = QStringLiteral("Ссылки");
    const QString first = QStringLiteral("Первая / А&Б");
    const QString second = QStringLiteral("Вторая");
    const QString later = QStringLiteral("Раздел 2: 50% #2");

    QTest::newRow("page without fragment: its first article")
        << QStringLiteral("вторая") << article_link(name, second, second);
    // The id is inside the article's text, so the link names the article and keeps the anchor as
    // well.
    QTest::newRow("page with fragment: the later article that holds the anchor")
        << QStringLiteral("вглубь") << article_link(name, second, QStringLiteral("Глубже"), QStringLiteral("глубоко"));
    QTest::newRow("percent-encoded fragment in a path that climbs out of a subfolder")
        << QStringLiteral("вверх") << article_link(name, second, QStringLiteral("Глубже"), QStringLiteral("глубоко"));
    QTest::newRow("anchor on a heading: the top of that article")
        << QStringLiteral("к заголовку там") << article_link(name, second, QStringLiteral("Глубже"));
    QTest::newRow("anchor just before a heading, in a wrapper: the top of the next article")
        << QStringLiteral("к ярлыку") << article_link(name, second, QStringLiteral("Ярлык"));
    // Compare the row for "#nowhere" below: an unknown fragment on another page still leads to
    // that page, with the fragment dropped, while on the same page there is nothing better to
    // point to and the href stays.
    QTest::newRow("fragment the page does not define: its first article")
        << QStringLiteral("нет метки там") << article_link(name, second, second);
    QTest::newRow("link back to the start page, the leading part")
        << QStringLiteral("назад") << article_link(name, first, first);
    // Spelled out by hand instead of through article_link(), so that an error shared by the helper
    // and the builder would still show. In "Раздел 2: 50% #2" the colon becomes %3A, the percent
    // sign %25 and the hash %23; only the last, raw # starts the anchor.
    QTest::newRow("link back into a section named by <a name>, every byte encoded")
        << QStringLiteral("назад позже")
        << QStringLiteral("tarvelin:article/%D0%A1%D1%81%D1%8B%D0%BB%D0%BA%D0%B8/"
                          "%D0%9F%D0%B5%D1%80%D0%B2%D0%B0%D1%8F%20%2F%20%D0%90%26%D0%91/"
                          "%D0%A0%D0%B0%D0%B7%D0%B4%D0%B5%D0%BB%202%3A%2050%25%20%232#later");
    QTest::newRow("page in a subfolder") << QStringLiteral("в подпапку")
                                         << article_link(name, QStringLiteral("Третья"), QStringLiteral("Т"),
                                                         QStringLiteral("t"));
    // Each section is an article of its own, so a bare fragment stops working once its target lies
    // in a different section, and it has to become a full link.
    QTest::newRow("fragment into another section of the same page")
        << QStringLiteral("в другой раздел") << article_link(name, first, later, QStringLiteral("later"));
    QTest::newRow("fragment at the heading of another section of the same page")
        << QStringLiteral("к разделу 1") << article_link(name, first, QStringLiteral("Раздел 1"));
    QTest::newRow("fragment in the same article stays") << QStringLiteral("на месте") << QStringLiteral("#here");
    QTest::newRow("fragment at the same article's heading stays") << QStringLiteral("к себе") << QStringLiteral("#one");
    QTest::newRow("fragment the page does not define stays")
        << QStringLiteral("без метки") << QStringLiteral("#nowhere");
    // The fragment is one that index.html does define, so the row fails if fragments are looked up
    // without regard to the rest of the address.
    QTest::newRow("external link stays") << QStringLiteral("внешняя")
                                         << QStringLiteral("https://example.org/page.html#later");
    QTest::newRow("mail link stays") << QStringLiteral("почта") << QStringLiteral("mailto:reader@example.org");
    QTest::newRow("missing page stays") << QStringLiteral("нет страницы") << QStringLiteral("missing.html#later");
    QTest::newRow("page without articles stays") << QStringLiteral("пустая") << QStringLiteral("empty.html");
    QTest::newRow("page outside the set stays") << QStringLiteral("снаружи") << QStringLiteral("../outside.html");
    QTest::newRow("file that is no page stays") << QStringLiteral("не страница") << QStringLiteral("notes.txt");
}

void TestCollectionBuilder::html_links_between_pages()
{
    QFETCH(QString, text);
    QFETCH(QString, href);

    const QString output = build_linked_fixture();
    QVERIFY(!output.isEmpty());
    const std::vector<core::Row> rows = rows_of(output, QStringLiteral("01"));
    // Checks the headings first, since every expected link is built from them; if this fails, the
    // link comparison would say little.
    QCOMPARE(titles_of(rows),
             QStringList({QStringLiteral("Ссылки | Первая / А&Б | Первая / А&Б"),
                          QStringLiteral("Ссылки | Первая / А&Б | Раздел 1"),
                          QStringLiteral("Ссылки | Первая / А&Б | Раздел 2: 50% #2"),
                          QStringLiteral("Ссылки | Вторая | Вторая"), QStringLiteral("Ссылки | Вторая | Глубже"),
                          QStringLiteral("Ссылки | Вторая | Ярлык"), QStringLiteral("Ссылки | Третья | Т")}));

    // The match is case-sensitive and runs up to the closing tag, which keeps "вторая" apart from
    // "Вторая" and "назад" from "назад позже". The text is escaped so that it is taken literally.
    const QRegularExpression link(QStringLiteral("<a href=\"([^\"]*)\">") + QRegularExpression::escape(text) +
                                  QStringLiteral("</a>"));
    QStringList found;
    for (const core::Row &row : rows) {
        for (const QRegularExpressionMatch &match : link.globalMatch(row[3].to_string())) {
            found.append(match.captured(1));
        }
    }
    // Matches are collected over all articles, so a link that was lost gives an empty list and one
    // stored twice gives two entries; both fail.
    QCOMPARE(found, QStringList(href));
}

void TestCollectionBuilder::failed_build_leaves_nothing_data()
{
    QTest::addColumn<QStringList>("arguments"); // OUT, GOOD, MISSING, EMPTY, BLANK, WORDS stand for paths
    QTest::addColumn<bool>("target_exists");

    const QString html = QStringLiteral("html");
    const QString synthetic = QStringLiteral("synthetic");
    // Ends with --words on purpose: each synthetic row appends the path that becomes its value.
    const QStringList synthetic_options = {
        QStringLiteral("--seed"),     QStringLiteral("1"), QStringLiteral("--tables"),        QStringLiteral("1"),
        QStringLiteral("--articles"), QStringLiteral("3"), QStringLiteral("--average-bytes"), QStringLiteral("200"),
        QStringLiteral("--words")};

    QTest::newRow("missing set folder, no earlier file")
        << QStringList({html, QStringLiteral("OUT"), QStringLiteral("GOOD"), QStringLiteral("MISSING")}) << false;
    QTest::newRow("folder without pages, earlier file kept")
        << QStringList({html, QStringLiteral("OUT"), QStringLiteral("GOOD"), QStringLiteral("EMPTY")}) << true;
    // The valid set comes first, so the failure strikes when output has already been produced and
    // has to be undone. The blank set does have a page with a heading, but only a script below it
    // and hence no article.
    QTest::newRow("second set without text, after a table was written")
        << QStringList({html, QStringLiteral("OUT"), QStringLiteral("GOOD"), QStringLiteral("BLANK")}) << false;
    QTest::newRow("second set without text, earlier file kept")
        << QStringList({html, QStringLiteral("OUT"), QStringLiteral("GOOD"), QStringLiteral("BLANK")}) << true;
    // Here MISSING stands for the word list, not for a set folder.
    QTest::newRow("unreadable word list") << (QStringList({synthetic, QStringLiteral("OUT")}) + synthetic_options +
                                              QStringList(QStringLiteral("MISSING")))
                                          << true;
    QTest::newRow("word list without Cyrillic words")
        << (QStringList({synthetic, QStringLiteral("OUT")}) + synthetic_options + QStringList(QStringLiteral("WORDS")))
        << false;
}

// Prepares every input the data rows may name, puts real paths in place of the placeholders, runs
// the builder and then checks that the output folder looks exactly as it did before.
void TestCollectionBuilder::failed_build_leaves_nothing()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, target_exists);

    write_file(m_dir->filePath(QStringLiteral("good/index.html")),
               QStringLiteral("<title>Хорошо</title><h2>Да</h2><p>Текст</p>").toUtf8());
    QDir().mkpath(m_dir->filePath(QStringLiteral("empty")));
    write_file(m_dir->filePath(QStringLiteral("empty/readme.txt")), "no pages here");
    write_file(m_dir->filePath(QStringLiteral("blank/index.html")),
               "<html><head><title>Blank</title></head><body><h2>Heading</h2>\n<script>x()</script></body></html>");
    write_file(m_dir->filePath(QStringLiteral("latin.dic")), "2\nhello/AB\nworld\n");
    const QString out_dir = m_dir->filePath(QStringLiteral("out"));
    QDir().mkpath(out_dir);
    const QString target = out_dir + QStringLiteral("/collection.db");
    // The earlier file is plain text and no database, so equal bytes afterwards show that it was
    // neither replaced nor written to.
    if (target_exists) {
        write_file(target, "earlier collection");
    }

    const QHash<QString, QString> paths = {
        {QStringLiteral("OUT"), target},
        {QStringLiteral("GOOD"), m_dir->filePath(QStringLiteral("good"))},
        {QStringLiteral("MISSING"), m_dir->filePath(QStringLiteral("missing"))},
        {QStringLiteral("EMPTY"), m_dir->filePath(QStringLiteral("empty"))},
        {QStringLiteral("BLANK"), m_dir->filePath(QStringLiteral("blank"))},
        {QStringLiteral("WORDS"), m_dir->filePath(QStringLiteral("latin.dic"))},
    };
    for (QString &argument : arguments) {
        // The second argument is the fallback: anything that is not a placeholder, such as "html"
        // or "--seed", stays as it is.
        argument = paths.value(argument, argument);
    }

    const RunResult result = run_builder(arguments);
    // Status 1 means the arguments were understood and the build failed; bad_arguments() expects 2
    // for the other kind of error.
    QCOMPARE(result.status, 1);
    QVERIFY2(result.err.startsWith(QLatin1String("collection_builder: ")), qPrintable(result.err));

    // The output has a folder to itself, and hidden files are listed too, so a temporary file or
    // journal left beside the target is noticed under any name.
    const QStringList left = QDir(out_dir).entryList(QDir::Files | QDir::Hidden);
    if (target_exists) {
        QCOMPARE(left, QStringList(QStringLiteral("collection.db")));
        QFile file(target);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("earlier collection"));
    } else {
        QCOMPARE(left, QStringList());
    }
}

// Every row must be refused before anything is built. OUT stands for the output path, which is
// known only once the test's folder exists.
void TestCollectionBuilder::bad_arguments_data()
{
    QTest::addColumn<QStringList>("arguments");

    const QString out = QStringLiteral("OUT");
    const QString synthetic = QStringLiteral("synthetic");
    auto options = [](std::initializer_list<const char *> items) {
        QStringList list;
        for (const char *item : items) {
            list.append(QString::fromUtf8(item));
        }
        return list;
    };

    QTest::newRow("nothing") << QStringList();
    QTest::newRow("mode without output") << QStringList(QStringLiteral("html"));
    QTest::newRow("unknown mode") << QStringList({QStringLiteral("pdf"), out});
    QTest::newRow("html without sets") << QStringList({QStringLiteral("html"), out});
    // The part before "=" is the set's title, and here it is empty.
    QTest::newRow("html set with an empty title")
        << QStringList({QStringLiteral("html"), out, QStringLiteral("=somewhere")});
    QTest::newRow("synthetic without --seed")
        << QStringList({synthetic, out}) + options({"--tables", "1", "--articles", "2", "--average-bytes", "100"});
    QTest::newRow("synthetic with a word for a number")
        << QStringList({synthetic, out}) +
               options({"--seed", "1", "--tables", "two", "--articles", "2", "--average-bytes", "100"});
    QTest::newRow("synthetic with zero tables")
        << QStringList({synthetic, out}) +
               options({"--seed", "1", "--tables", "0", "--articles", "2", "--average-bytes", "100"});
    // With 3 tables for 2 articles at least one table would have no rows.
    QTest::newRow("synthetic with fewer articles than tables")
        << QStringList({synthetic, out}) +
               options({"--seed", "1", "--tables", "3", "--articles", "2", "--average-bytes", "100"});
    QTest::newRow("synthetic with an unknown option")
        << QStringList({synthetic, out}) +
               options({"--seed", "1", "--tables", "1", "--articles", "2", "--average-bytes", "100", "--fast", "1"});
    // The list ends at --words, so there is nothing left to serve as its value.
    QTest::newRow("synthetic option without its value")
        << QStringList({synthetic, out}) +
               options({"--seed", "1", "--tables", "1", "--articles", "2", "--average-bytes", "100", "--words"});
}

void TestCollectionBuilder::bad_arguments()
{
    QFETCH(QStringList, arguments);
    const QString target = m_dir->filePath(QStringLiteral("collection.db"));
    // The anchors limit the replacement to an argument that is exactly OUT.
    arguments.replaceInStrings(QRegularExpression(QStringLiteral("^OUT$")), target);

    const RunResult result = run_builder(arguments);
    QCOMPARE(result.status, 2);
    QVERIFY2(result.err.startsWith(QLatin1String("collection_builder: ")), qPrintable(result.err));
    QVERIFY(result.err.contains(QLatin1String("usage:")));
    QVERIFY(result.out.isEmpty());
    // The target would lie directly in the temporary folder and these rows write no input files,
    // so the folder must hold no file at all.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden), QStringList());
}

QString TestCollectionBuilder::write_words()
{
    const QString path = m_dir->filePath(QStringLiteral("words.dic"));
    write_file(path, small_word_list());
    return path;
}

void TestCollectionBuilder::synthetic_is_deterministic()
{
    const QString words = write_words();
    // Calls the generator directly, without the command line, and returns the rows of all tables
    // in one list, ordered by table name and then rowid. Two equal lists therefore mean the same
    // text in the same order. Only the file name and the seed vary between calls.
    auto build = [&](const QString &name, quint64 seed) {
        builder::SyntheticOptions options;
        options.seed = seed;
        options.tables = 3;
        options.articles = 40;
        options.average_bytes = 700;
        options.words_file = words;
        const QString path = m_dir->filePath(name);
        builder::build_synthetic_collection(path, options);
        std::vector<core::Row> all;
        for (const QString &table : table_names(path)) {
            for (core::Row &row : rows_of(path, table)) {
                all.push_back(std::move(row));
            }
        }
        return all;
    };

    const std::vector<core::Row> first = build(QStringLiteral("a.db"), 42);
    const std::vector<core::Row> again = build(QStringLiteral("b.db"), 42);
    const std::vector<core::Row> other = build(QStringLiteral("c.db"), 43);
    QCOMPARE(first.size(), size_t(40));
    QVERIFY(first == again);
    // A different seed must change the text but not the number of articles.
    QCOMPARE(other.size(), first.size());
    QVERIFY(first != other);
}

void TestCollectionBuilder::synthetic_counts_data()
{
    QTest::addColumn<int>("tables");
    QTest::addColumn<int>("articles");
    QTest::addColumn<int>("average");

    // With a single article the comparison of averages in synthetic_counts() is skipped; the row
    // still checks the format, the names and the reported totals.
    QTest::newRow("one table, one article") << 1 << 1 << 400;
    QTest::newRow("articles not divisible by tables") << 3 << 71 << 1500;
    QTest::newRow("many short articles") << 4 << 400 << 120;
    // Two-digit names matter from the tenth table on: without the leading zero "10" would sort
    // before "2".
    QTest::newRow("eleven tables keep byte order") << 11 << 60 << 300;
}

void TestCollectionBuilder::synthetic_counts()
{
    QFETCH(int, tables);
    QFETCH(int, articles);
    QFETCH(int, average);

    const QString output = m_dir->filePath(QStringLiteral("synthetic.db"));
    const RunResult result = run_builder(
        {QStringLiteral("synthetic"), output, QStringLiteral("--seed"), QStringLiteral("5"), QStringLiteral("--tables"),
         QString::number(tables), QStringLiteral("--articles"), QString::number(articles),
         QStringLiteral("--average-bytes"), QString::number(average), QStringLiteral("--words"), write_words()});
    QCOMPARE(result.status, 0);
    verify_collection_format(output);

    QStringList expected_tables;
    for (int t = 1; t <= tables; ++t) {
        expected_tables.append(QStringLiteral("%1").arg(t, 2, 10, QLatin1Char('0')));
    }
    QCOMPARE(table_names(output), expected_tables);

    qint64 rows = 0;
    qint64 bytes = 0;
    for (const QString &table : expected_tables) {
        // The division drops the remainder, so 71 articles in 3 tables compare against 23; tables
        // of 23 or 24 rows pass, and one of 25 fails.
        const std::vector<core::Row> table_rows = rows_of(output, table);
        // Spread evenly: the sizes differ by at most one.
        QVERIFY(qAbs(qint64(table_rows.size()) - articles / tables) <= 1);
        QSet<QByteArray> names;
        QSet<QByteArray> toms;
        for (const core::Row &row : table_rows) {
            names.insert(row[0].bytes());
            toms.insert(row[1].bytes());
            QVERIFY(!row[2].bytes().isEmpty());
            QVERIFY(row[3].bytes().startsWith("<p>"));
            // Counts UTF-8 bytes, not characters, because the requested average and the builder's
            // report are in bytes; a Cyrillic letter counts as two.
            bytes += row[3].bytes().size();
        }
        // All rows of a table share one name. The next check reads the first element of the set,
        // which is allowed only because the size was compared here. toInt() drops the leading
        // zero, so table "01" must have a name starting with "Том 1. ".
        QCOMPARE(names.size(), 1);
        QVERIFY(names.begin()->startsWith(QStringLiteral("Том %1. ").arg(table.toInt()).toUtf8()));
        // A table with two or more rows has to be divided into at least two toms; a table with one
        // row can have only one.
        QVERIFY2(toms.size() >= (table_rows.size() >= 2 ? 2 : 1), qPrintable(table));
        rows += qint64(table_rows.size());
    }
    QCOMPARE(rows, qint64(articles));
    QVERIFY(result.out.contains(QStringLiteral("%1 tables, %2 rows, %3 content bytes")
                                    .arg(QString::number(tables), QString::number(articles), QString::number(bytes))));
    // A single article is as long as its own random share; over many the
    // average must come close to the request.
    if (articles >= 20) {
        // The tolerance is a tenth of the request: for 1500 the mean may lie between 1350 and
        // 1650, for 120 between 108 and 132.
        const double mean = double(bytes) / double(articles);
        QVERIFY2(qAbs(mean - average) <= 0.1 * average, qPrintable(QString::number(mean)));
    }
}

void TestCollectionBuilder::synthetic_word_in_every_article()
{
    builder::SyntheticOptions options;
    options.seed = 4;
    options.tables = 2;
    options.articles = 200;
    options.average_bytes = 600;
    options.words_file = write_words();
    // None of these forms is in small_word_list(), so finding one in an article means that it was
    // planted there through every_article_forms.
    const QStringList forms{QStringLiteral("пакет"), QStringLiteral("пакетов"), QStringLiteral("пакетами")};
    for (const QString &form : forms) {
        options.every_article_forms.push_back(form.toUtf8());
    }
    const QString output = m_dir->filePath(QStringLiteral("planted.db"));
    builder::build_synthetic_collection(output, options);

    // Each article's text (not its markup, not its headings) holds a form,
    // and the forms vary across the collection.
    const QRegularExpression tag(QStringLiteral("<[^>]*>"));
    const QRegularExpression letters(QStringLiteral("\\p{L}+"));
    QSet<QString> seen;
    qint64 articles = 0;
    for (const QString &table : {QStringLiteral("01"), QStringLiteral("02")}) {
        for (const core::Row &row : rows_of(output, table)) {
            ++articles;
            bool holds = false;
            // Tags become spaces instead of vanishing, so that words on either side of a tag do
            // not run together.
            const QString text = row[3].to_string().replace(tag, QStringLiteral(" "));
            for (const QRegularExpressionMatch &match : letters.globalMatch(text)) {
                // `letters` matches whole runs of letters, so "пакетов" counts as that form and
                // not as an occurrence of "пакет".
                if (forms.contains(match.captured())) {
                    holds = true;
                    seen.insert(match.captured());
                }
            }
            QVERIFY2(holds, qPrintable(row[3].to_string()));
        }
    }
    QCOMPARE(articles, 200);
    QCOMPARE(seen.size(), forms.size());

    // One acceptable form does not make up for the other: with the single Latin letter in the
    // list, the whole call must throw BuildError. Any other exception is not caught here and fails
    // the test.
    options.every_article_forms = {QByteArray("пакет"), QByteArray("p")};
    bool refused = false;
    try {
        builder::build_synthetic_collection(output, options);
    } catch (const builder::BuildError &) {
        refused = true;
    }
    QVERIFY(refused);
}

// Builds one table of 300 articles and checks two things: every word comes from the word list or a
// few fixed words, and the special kinds of titles and markup each occur somewhere.
void TestCollectionBuilder::synthetic_text_shape()
{
    builder::SyntheticOptions options;
    options.seed = 9;
    options.tables = 1;
    options.articles = 300;
    options.average_bytes = 1200;
    options.words_file = write_words();
    const QString output = m_dir->filePath(QStringLiteral("shape.db"));
    builder::build_synthetic_collection(output, options);

    const QSet<QString> words = small_word_set();
    // Words the generator adds itself in headings or text, besides those from the word list.
    const QSet<QString> fixed = {QStringLiteral("том"), QStringLiteral("часть"), QStringLiteral("глава")};
    const QRegularExpression tag(QStringLiteral("<[^>]*>"));
    const QRegularExpression letters(QStringLiteral("\\p{L}+"));
    QSet<QString> titles;
    bool duplicate = false;
    bool prefix = false;
    bool footnote = false;
    QByteArray all_content;
    for (const core::Row &row : rows_of(output, QStringLiteral("01"))) {
        QString text;
        for (int c = 0; c < 4; ++c) {
            // All four columns are checked. The space after each keeps the last word of one column
            // from joining the first word of the next.
            text += row[size_t(c)].to_string().replace(tag, QStringLiteral(" ")) + QLatin1Char(' ');
        }
        for (const QRegularExpressionMatch &match : letters.globalMatch(text)) {
            const QString word = match.captured().toLower();
            // This also shows that the unsuitable list entries were skipped whole: a piece of one,
            // such as "кривое", "цифра" or "москва", is in neither set and would fail here.
            QVERIFY2(words.contains(word) || fixed.contains(word), qPrintable(word));
        }
        const QString title = row[2].to_string();
        duplicate = duplicate || titles.contains(title);
        // as_const keeps the loop from detaching the implicitly shared set, which would copy it
        // for every article.
        for (const QString &earlier : std::as_const(titles)) {
            // The size check leaves out equal titles, which `duplicate` covers. Only earlier
            // titles are compared, so the longer title has to come after the shorter one to be
            // counted.
            prefix = prefix || (title.size() > earlier.size() && title.startsWith(earlier));
        }
        footnote = footnote || title.endsWith(QLatin1String("[1]"));
        titles.insert(title);
        all_content += row[3].bytes();
    }
    // The flags gather evidence over the whole table, so each kind of title needs to turn up only
    // once in 300 articles. The fixed seed gives the same outcome on each run.
    QVERIFY(duplicate);
    QVERIFY(prefix);
    QVERIFY(footnote);
    // Searched in the content of all articles joined together; a single article need not contain
    // every kind of markup.
    for (const char *markup : {"<p>", "<b>", "<i>", "<span style=\"color:#000000\">", "<h3>"}) {
        QVERIFY2(all_content.contains(markup), markup);
    }
}

// Runs the slots under QCoreApplication, so no display is needed. The .moc include below is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestCollectionBuilder)
#include "test_collection_builder.moc"
