/*
 * Parses the built help page once, in initTestCase, and keeps its text, headings, ids, links and
 * outside references in members that the later tests only read. Those tests check the encoding,
 * that nothing loads from elsewhere, that in-page links have targets, and that the expected
 * headings and on-screen phrases are present. The search examples go one step further: the
 * sentence must stand on the page and core::QueryProcessor must behave as it says. A parse error
 * is stored during the set-up and reported by its own test, so the others then see only what was
 * read before the error.
 */
#include "core/search.h"

#include <QFile>
#include <QSet>
#include <QStringDecoder>
#include <QTest>
#include <QXmlStreamReader>

// The help page is opened from the run folder in whatever browser the desktop
// offers, so it has to stand on its own: one UTF-8 file, no outside resources.
class TestHelpPage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void is_utf8_and_well_formed();
    void is_self_contained();
    void links_reach_their_sections();
    void has_section_data();
    void has_section();
    void names_command_data();
    void names_command();
    void query_claims_hold_data();
    void query_claims_hold();

private:
    QByteArray m_bytes;
    // Empty when the parser reached the end of the page without an error.
    QString m_xml_error;
    QString m_language;
    QString m_text; // all character data, white space collapsed
    QStringList m_headings;
    QSet<QString> m_ids;
    QStringList m_links;   // every href
    QStringList m_outside; // elements and attributes that would load something from elsewhere
};

void TestHelpPage::initTestCase()
{
    // TARVELIN_HELP_PAGE has to expand to a string literal, since QStringLiteral builds its data
    // at compile time.
    QFile file(QStringLiteral(TARVELIN_HELP_PAGE));
    // A failure here makes Qt Test skip all the other tests, which would have no data to look at.
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
    m_bytes = file.readAll();

    QXmlStreamReader xml(m_bytes);
    QString heading;
    // Zero outside a heading, otherwise the number of open elements counted from the heading
    // itself. For <h2>A <b>c</b></h2> it goes 1, 2, 1, 0, and at 0 the heading "A c" is stored;
    // without the count, the end of <b> would close the heading early.
    int heading_depth = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            const QString name = xml.name().toString();
            const QXmlStreamAttributes attributes = xml.attributes();
            if (name == QLatin1String("html")) {
                m_language = attributes.value(QLatin1String("lang")).toString();
            }
            if (attributes.hasAttribute(QLatin1String("id"))) {
                m_ids.insert(attributes.value(QLatin1String("id")).toString());
            }
            if (attributes.hasAttribute(QLatin1String("href"))) {
                m_links << attributes.value(QLatin1String("href")).toString();
            }
            // Attribute names must match in full, so "data" does not catch names such as "data-x".
            // An img with a src is entered twice, as "img src" and as "img".
            for (const char *loader : {"src", "srcset", "data", "poster", "background"}) {
                if (attributes.hasAttribute(QLatin1String(loader))) {
                    m_outside << name + QLatin1Char(' ') + QLatin1String(loader);
                }
            }
            for (const char *element : {"link", "script", "img", "iframe", "object", "embed", "video", "audio"}) {
                if (name == QLatin1String(element)) {
                    m_outside << name;
                }
            }
            if (name == QLatin1String("h1") || name == QLatin1String("h2") || name == QLatin1String("h3")) {
                heading_depth = 1;
                heading.clear();
            } else if (heading_depth > 0) {
                ++heading_depth;
            }
        } else if (xml.isEndElement() && heading_depth > 0) {
            if (--heading_depth == 0) {
                m_headings << heading.simplified();
            }
        } else if (xml.isCharacters()) {
            // The added space keeps neighbouring elements apart: two cells "a" and "b" give "a b",
            // not "ab". It also falls inside a phrase broken by inline markup, so «<b>x</b>» is
            // searched as "« x »".
            m_text += xml.text() + QLatin1Char(' ');
            if (heading_depth > 0) {
                // No space is added here, so inline markup within a word does not split the
                // heading.
                heading += xml.text();
            }
        }
    }
    // An error also ends the loop above, because atEnd() then returns true.
    if (xml.hasError()) {
        m_xml_error = QStringLiteral("line %1: %2").arg(xml.lineNumber()).arg(xml.errorString());
    }
    m_text = m_text.simplified();
}

void TestHelpPage::is_utf8_and_well_formed()
{
    // Stateless makes a sequence cut short at the end of the file an error instead of a state kept
    // for a next call. hasError() means something only after decode() has run.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = decoder.decode(m_bytes);
    QVERIFY2(!decoder.hasError(), "not valid UTF-8");
    // Looked for in the raw bytes because the decoder drops a leading mark by default.
    QVERIFY(!m_bytes.startsWith("\xEF\xBB\xBF")); // a byte-order mark shows up as stray text in some browsers
    // The spelling must match exactly, including the closing slash that the XML parser needs.
    QVERIFY(decoded.contains(QLatin1String("<meta charset=\"utf-8\"/>")));
    QVERIFY2(m_xml_error.isEmpty(), qPrintable(m_xml_error));
    QCOMPARE(m_language, QStringLiteral("ru"));
}

void TestHelpPage::is_self_contained()
{
    QCOMPARE(m_outside, QStringList());
    for (const QString &link : m_links) {
        QVERIFY2(link.startsWith(QLatin1Char('#')), qPrintable(link));
    }
    const QString decoded = QString::fromUtf8(m_bytes);
    // Style sheets can load files too, and the element scan does not look into them. The search
    // covers the whole file, so even url(#name) or the word in running text is refused.
    QVERIFY(!decoded.contains(QLatin1String("url(")));
    QVERIFY(!decoded.contains(QLatin1String("@import")));
}

void TestHelpPage::links_reach_their_sections()
{
    // Keeps the loop below from passing on an empty or nearly empty list.
    QVERIFY(m_links.size() >= 10); // the contents list alone has more
    for (const QString &link : m_links) {
        // mid(1) drops the leading '#', whose presence is_self_contained checks.
        QVERIFY2(m_ids.contains(link.mid(1)), qPrintable(link));
    }
}

void TestHelpPage::has_section_data()
{
    QTest::addColumn<QString>("heading");
    for (const char *heading :
         {"Запуск программы", "Главное окно", "Панель Содержание", "Вкладки со статьями", "Панель Избранное",
          "Строка состояния", "Панель иконок", "Поиск по тексту статей", "История поиска", "Меню программы", "Файл",
          "База данных", "Настройка", "Справка", "Значок в трее", "Что программа запоминает"}) {
        QTest::newRow(heading) << QString::fromUtf8(heading);
    }
}

void TestHelpPage::has_section()
{
    QFETCH(QString, heading);
    // The whole heading must be equal, not just a part of it; on failure the headings found are
    // printed.
    QVERIFY2(m_headings.contains(heading), qPrintable(m_headings.join(QStringLiteral(" | "))));
}

void TestHelpPage::names_command_data()
{
    QTest::addColumn<QString>("text");
    // What the reader sees on the screen, word for word, so that the page can
    // be searched for it, and the files the settings live in.
    for (const char *text :
         {// the content tree and its menu
          "Перезагрузить полную базу данных", "Добавить выделенную статью в избранное",
          "Развернуть содержание по активной вкладке", "Развернуть содержание", "Свернуть содержание",
          // the tabs
          "Добавить новую вкладку", "Предыдущая статья из содержания", "Следующая статья из содержания",
          // the favourites
          "Название статьи", "Комментарий к статье", "« Открыть»", "« Удалить»",
          // the status bar
          "Загружено статей: N", "Найдено статей: N",
          // the icon toolbar
          "Очистить историю поиска", "Открыть случайную статью в новой вкладке", "Перегрузить базу данных",
          "Сохранить статью как файл HTML", "Предпросмотр печати", "О программе", "Выйти из программы :(",
          // the search toolbar
          "«Найти:»", "«Поиск»", "«История поиска:»", "Enter",
          // the menus
          "Выход", "Тема", "Светлая", "Темная", "Выбор шрифта", "Проверка обновления",
          // the tray
          "Свернуть в трей", "Развернуть из трея", "Выход из приложения",
          // what is remembered and where
          "settings/", "saved_files/", "tab_history.json", "search_history.json", "list_favourites.json", "font.json",
          "name_db.json", "data.db", ".broken"}) {
        QTest::newRow(text) << QString::fromUtf8(text);
    }
}

void TestHelpPage::names_command()
{
    QFETCH(QString, text);
    // Case matters, but a phrase may sit inside a longer one: "Выход" is also met by "Выход из
    // приложения". The row is named after the phrase, so a failure needs no message.
    QVERIFY(m_text.contains(text));
}

void TestHelpPage::query_claims_hold_data()
{
    QTest::addColumn<QString>("claim");
    QTest::addColumn<QString>("query");
    // Left empty when the query must produce no expression at all, as in the "digits" row.
    QTest::addColumn<QString>("same_as");
    // Each example of the search rules, quoted as the page gives it, and a
    // query the program must treat the same.
    QTest::newRow("forms") << QStringLiteral("Запрос «книги» найдёт и «книга»") << QStringLiteral("книги")
                           << QStringLiteral("книга");
    QTest::newRow("letter case") << QStringLiteral("«Москва», «москва» и «МОСКВА»") << QStringLiteral("МОСКВА")
                                 << QStringLiteral("москва");
    QTest::newRow("yo") << QStringLiteral("«ещё» найдёт «еще»") << QStringLiteral("ещё") << QStringLiteral("еще");
    QTest::newRow("comma") << QStringLiteral("«мир,свет» — то же, что «мир свет»") << QStringLiteral("мир,свет")
                           << QStringLiteral("мир свет");
    QTest::newRow("slash") << QStringLiteral("«GNU/Linux» найдёт статьи, где есть и «GNU», и «Linux»")
                           << QStringLiteral("GNU/Linux") << QStringLiteral("GNU Linux");
    QTest::newRow("digits") << QStringLiteral("запрос из одних цифр и знаков препинания ничего не ищет")
                            << QStringLiteral("2024, 15:30") << QString();
    QTest::newRow("stop words in a long query") << QStringLiteral("частые слова вроде «и», «в», «на» не учитываются")
                                                << QStringLiteral("книги и в мир") << QStringLiteral("книги мир");
}

void TestHelpPage::query_claims_hold()
{
    QFETCH(QString, claim);
    QFETCH(QString, query);
    QFETCH(QString, same_as);
    // Ties the wording to the behaviour: rewording the sentence on the page means changing the row
    // as well.
    QVERIFY2(m_text.contains(claim), qPrintable(claim));
    core::QueryProcessor processor;
    // Expressions are compared, not search results, so no articles are needed.
    const QString expression = processor.match_expression(query);
    if (same_as.isEmpty()) {
        QVERIFY(expression.isEmpty());
    } else {
        // Two empty expressions would compare equal and prove nothing.
        QVERIFY(!expression.isEmpty());
        QCOMPARE(expression, processor.match_expression(same_as));
    }
}

// Starts a QCoreApplication, so the test runs without a display.
QTEST_GUILESS_MAIN(TestHelpPage)
#include "test_help_page.moc"
