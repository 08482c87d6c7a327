#include "core/appearance.h"
#include "core/output.h"
#include "core/settings_json.h"

#include <QTest>

class TestOutput : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void export_file_name_data();
    void export_file_name();
    void export_text_data();
    void export_text();
    void export_text_breaks_lines_in_headings();
    void about_text();
    void font_settings_data();
    void font_settings();
    void themes();
};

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
    QTest::newRow("traversal stays inside") << QStringLiteral("../../x") << QStringLiteral("..") << QStringLiteral("..")
                                            << QStringLiteral("saved_files/.._.._x__...html");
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

void TestOutput::export_text_data()
{
    QTest::addColumn<QByteArray>("line_break");
    QTest::newRow("LF") << QByteArray("\n");
    QTest::newRow("CRLF") << QByteArray("\r\n");
}

void TestOutput::export_text()
{
    QFETCH(QByteArray, line_break);
    const QByteArray text =
        core::export_text(QStringLiteral("Книга"), QStringLiteral("Том, 1."), QStringLiteral("Глава [1]"),
                          "<p style=\"color:#000000\">раз\nдва</p>\r\nтри", line_break);
    const QByteArray n = line_break;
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
    QCOMPARE(text.count('\n'), text.count("\r\n"));
}

void TestOutput::about_text()
{
    QCOMPARE(
        core::about_text(QStringLiteral("Автор"), QStringLiteral("a@b.example"), QStringLiteral("https://b.example")),
        QStringLiteral("\nВерсия программы: 2025.08.31\n\nАвтор программы Автор\n\nЭл. почта: a@b.example\n"
                       "Сайт:   https://b.example/\n\nПросьба о замеченных ошибках в программе\n"
                       "и опечатках в текстах сообщать автору\n"));
}

void TestOutput::font_settings_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("family");
    QTest::addColumn<int>("size");
    QTest::addColumn<QString>("marker");
    QTest::newRow("complete") << QByteArray("[\"Arial\", 12, \"#ffffff\"]") << QStringLiteral("Arial") << 12
                              << QStringLiteral("#ffffff");
    QTest::newRow("size as 14.0") << QByteArray("[\"Arial\", 14.0, \"#000000\"]") << QStringLiteral("Arial") << 14
                                  << QStringLiteral("#000000");
    QTest::newRow("other colour kept") << QByteArray("[\"A\", 18, \"#123456\"]") << QStringLiteral("A") << 18
                                       << QStringLiteral("#123456");
    QTest::newRow("object gives defaults")
        << QByteArray("{\"a\": 1}") << QStringLiteral("Times New Roman") << 18 << QStringLiteral("#000000");
    QTest::newRow("short array") << QByteArray("[\"Arial\"]") << QStringLiteral("Arial") << 18
                                 << QStringLiteral("#000000");
    QTest::newRow("family not text") << QByteArray("[5, 12, \"#000000\"]") << QStringLiteral("Times New Roman") << 12
                                     << QStringLiteral("#000000");
    QTest::newRow("size zero") << QByteArray("[\"A\", 0, \"#000000\"]") << QStringLiteral("A") << 18
                               << QStringLiteral("#000000");
    QTest::newRow("size fraction") << QByteArray("[\"A\", 12.5, \"#000000\"]") << QStringLiteral("A") << 18
                                   << QStringLiteral("#000000");
    QTest::newRow("size text") << QByteArray("[\"A\", \"12\", \"#000000\"]") << QStringLiteral("A") << 18
                               << QStringLiteral("#000000");
    QTest::newRow("size beyond int") << QByteArray("[\"A\", 1e12, \"#000000\"]") << QStringLiteral("A") << 18
                                     << QStringLiteral("#000000");
    QTest::newRow("marker not text") << QByteArray("[\"A\", 12, 0]") << QStringLiteral("A") << 12
                                     << QStringLiteral("0");
}

void TestOutput::font_settings()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, family);
    QFETCH(int, size);
    QFETCH(QString, marker);
    const core::FontSettings settings = core::font_settings_from_json(*core::parse_settings_json(json));
    QCOMPARE(settings.family, family);
    QCOMPARE(settings.point_size, size);
    QCOMPARE(settings.marker, marker);
}

void TestOutput::themes()
{
    QVERIFY(core::marker_is_light(QStringLiteral("#000000")));
    QVERIFY(!core::marker_is_light(QStringLiteral("#000000 ")));
    QVERIFY(!core::marker_is_light(QStringLiteral("0")));
    QCOMPARE(core::article_view_style(core::dark_theme()),
             QStringLiteral("QTextBrowser {background-color: #000000; color: #ffffff;}"));
    QCOMPARE(core::write_settings_json(
                 core::font_settings_json(QStringLiteral("Times New Roman"), 18, QStringLiteral("#000000"))),
             QByteArray("[\"Times New Roman\", 18, \"#000000\"]"));
    QCOMPARE(core::theme_question(QStringLiteral("темную")),
             QStringLiteral("\nДля изменения темы на темную\nприложение будет перезагружено.\n"));
}

QTEST_GUILESS_MAIN(TestOutput)
#include "test_output.moc"
