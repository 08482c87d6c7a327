// The reading font and the themes: the font file's value read into a font
// and a theme marker and written back, which marker means which theme, the
// article views' style sheet and the question before a theme change.
#include "core/appearance.h"
#include "core/settings_json.h"

#include <QTest>

// Qt Test runs the private slots, and a slot named X_data supplies the rows for the slot X, which
// then runs once per row. Renaming one of the pair without the other breaks that link.
class TestAppearance : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void font_settings_data();
    void font_settings();
    void font_settings_bytes();
    void marker_is_light_data();
    void marker_is_light();
    void themes();
};

// Each of the three fields falls back separately: a family that is a number still keeps size 12,
// and a bad size still keeps the family "A".
void TestAppearance::font_settings_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("family");
    QTest::addColumn<int>("size");
    QTest::addColumn<QString>("marker");
    QTest::newRow("complete") << QByteArray("[\"Arial\", 12, \"#ffffff\"]") << QStringLiteral("Arial") << 12
                              << QStringLiteral("#ffffff");
    // A size counts as whole by its value, not its spelling: 14.0 is taken as 14, while 12.5
    // further down gives the default 18.
    QTest::newRow("size as 14.0") << QByteArray("[\"Arial\", 14.0, \"#000000\"]") << QStringLiteral("Arial") << 14
                                  << QStringLiteral("#000000");
    QTest::newRow("other colour kept") << QByteArray("[\"A\", 18, \"#123456\"]") << QStringLiteral("A") << 18
                                       << QStringLiteral("#123456");
    // With no array to read, all three defaults show at once.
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
    // 1e12 is a whole number but exceeds the largest 32-bit int, 2147483647, so the default is
    // expected instead of a wrapped value.
    QTest::newRow("size beyond int") << QByteArray("[\"A\", 1e12, \"#000000\"]") << QStringLiteral("A") << 18
                                     << QStringLiteral("#000000");
    // Unlike the family, a marker of another type does not fall back: the number 0 becomes the
    // text "0", not "#000000".
    QTest::newRow("marker not text") << QByteArray("[\"A\", 12, 0]") << QStringLiteral("A") << 12
                                     << QStringLiteral("0");
}

void TestAppearance::font_settings()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, family);
    QFETCH(int, size);
    QFETCH(QString, marker);
    // The parse result is dereferenced at once, so each row needs JSON that parses; only its shape
    // and values may be unsuitable.
    const core::FontSettings settings = core::font_settings_from_json(*core::parse_settings_json(json));
    QCOMPARE(settings.family, family);
    QCOMPARE(settings.point_size, size);
    QCOMPARE(settings.marker, marker);
}

void TestAppearance::font_settings_bytes()
{
    // The comparison is byte for byte: one blank after each comma, the size without a fraction and
    // no line break at the end.
    QCOMPARE(core::write_settings_json(
                 core::font_settings_json(QStringLiteral("Times New Roman"), 18, QStringLiteral("#000000"))),
             QByteArray("[\"Times New Roman\", 18, \"#000000\"]"));
}

// The marker is not the background colour: "#000000" means light, although the dark theme's
// background is also #000000.
void TestAppearance::marker_is_light_data()
{
    QTest::addColumn<QString>("marker");
    QTest::addColumn<bool>("light");
    QTest::newRow("black is light") << QStringLiteral("#000000") << true;
    // The marker is matched as it stands; a trailing blank is not trimmed away.
    QTest::newRow("black with a blank is not") << QStringLiteral("#000000 ") << false;
    QTest::newRow("a marker that was no text is not") << QStringLiteral("0") << false;
}

void TestAppearance::marker_is_light()
{
    QFETCH(QString, marker);
    QFETCH(bool, light);
    QCOMPARE(core::marker_is_light(marker), light);
}

void TestAppearance::themes()
{
    QCOMPARE(core::article_view_style(core::dark_theme()),
             QStringLiteral("QTextBrowser {background-color: #000000; color: #ffffff;}"));
    // The word goes into the sentence unchanged, so the caller passes it already inflected, as
    // "темную" after "на".
    QCOMPARE(core::theme_question(QStringLiteral("темную")),
             QStringLiteral("\nДля изменения темы на темную\nприложение будет перезагружено.\n"));
}

// The guiless main creates no GUI application, so tests added here can compare strings and values
// but cannot build widgets. The .moc include below is needed because the Q_OBJECT class is
// declared in a .cpp file.
QTEST_GUILESS_MAIN(TestAppearance)
#include "test_appearance.moc"
