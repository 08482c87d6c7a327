#include "icon_map.h"
#include "icon_writer.h"
#include "support/contrast.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>

#include <functional>

namespace {

// A filled square in a 16-unit view box: drawn at any size, it covers the
// middle of the icon with an opaque colour.
const QByteArray tiny_svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 16 16\">"
                            "<rect x=\"2\" y=\"2\" width=\"12\" height=\"12\" fill=\"#c03\"/></svg>";

const char *const breeze_folder = "/usr/share/icons/breeze";
const char *const breeze_dark_folder = "/usr/share/icons/breeze-dark";

// The dark theme's palette colour, on which the toolbars draw their icons.
const QColor dark_palette(0x44, 0x44, 0x44);

struct RunResult
{
    int status = 0;
    QString out;
    QString err;
};

RunResult run_icons(const QStringList &arguments)
{
    RunResult result;
    QTextStream out(&result.out);
    QTextStream err(&result.err);
    result.status = icons::run(arguments, out, err);
    return result;
}

QList<icons::IconEntry> all_entries()
{
    QList<icons::IconEntry> entries = icons::button_icons();
    entries.append(icons::program_icon());
    return entries;
}

void write_file(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
    file.write(bytes);
}

// A theme holding `source(entry)` for every entry of the tables.
void write_theme(const QString &folder, const std::function<QString(const icons::IconEntry &)> &source)
{
    for (const icons::IconEntry &entry : all_entries()) {
        write_file(QDir(folder).filePath(source(entry)), tiny_svg);
    }
}

void verify_drawn(const QImage &image, int size, const QString &what)
{
    QVERIFY2(!image.isNull(), qPrintable(what));
    QCOMPARE(image.size(), QSize(size, size));
    const QColor middle = image.pixelColor(size / 2, size / 2);
    QVERIFY2(middle.alpha() == 255 && middle.red() > 150 && middle.green() < 60, qPrintable(what));
    QCOMPARE(image.pixelColor(0, 0).alpha(), 0); // outside the square stays transparent
}

struct IcoEntry
{
    int width = 0;
    int height = 0;
    int planes = 0;
    int bits = 0;
    QByteArray payload;
};

// Reads the icon directory by hand, the way a Windows icon reader does.
std::vector<IcoEntry> parse_ico(const QByteArray &bytes)
{
    QDataStream stream(bytes);
    stream.setByteOrder(QDataStream::LittleEndian);
    quint16 reserved = 0;
    quint16 type = 0;
    quint16 count = 0;
    stream >> reserved >> type >> count;
    if (reserved != 0 || type != 1) {
        return {};
    }
    std::vector<IcoEntry> entries;
    for (int i = 0; i < count; ++i) {
        quint8 width = 0;
        quint8 height = 0;
        quint8 colours = 0;
        quint8 zero = 0;
        quint16 planes = 0;
        quint16 bits = 0;
        quint32 size = 0;
        quint32 offset = 0;
        stream >> width >> height >> colours >> zero >> planes >> bits >> size >> offset;
        if (stream.status() != QDataStream::Ok || colours != 0 || zero != 0 ||
            qint64(offset) + qint64(size) > bytes.size()) {
            return {};
        }
        entries.push_back({width, height, planes, bits, bytes.mid(offset, size)});
    }
    return entries;
}

// The light and the dark set drawn from the installed Breeze themes, once
// for the whole test; empty when a theme is not installed.
struct InstalledSets
{
    QString light;
    QString dark;
    RunResult dark_run;
};

const InstalledSets &installed_sets()
{
    static QTemporaryDir dir;
    static const InstalledSets sets = [] {
        InstalledSets result;
        if (!QFileInfo::exists(QString::fromLatin1(breeze_folder)) ||
            !QFileInfo::exists(QString::fromLatin1(breeze_dark_folder))) {
            return result;
        }
        result.light = dir.filePath(QStringLiteral("icons"));
        result.dark = dir.filePath(QStringLiteral("icons/dark"));
        run_icons({QString::fromLatin1(breeze_folder), result.light});
        result.dark_run = run_icons({QStringLiteral("--dark"), QString::fromLatin1(breeze_dark_folder), result.dark});
        return result;
    }();
    return sets;
}

} // namespace

class TestMakeIcons : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void writes_every_icon_at_its_size();
    void program_icon_is_a_multi_size_windows_icon();
    void falls_back_to_a_later_source();
    void leaves_out_what_it_cannot_draw_data();
    void leaves_out_what_it_cannot_draw();
    void exit_status_data();
    void exit_status();
    void preferred_sources_exist_in_the_installed_theme();
    void dark_set_holds_the_button_icons_recoloured();
    void dark_set_from_the_installed_theme();
    void dark_icons_stand_out_on_the_dark_palette_data();
    void dark_icons_stand_out_on_the_dark_palette();
};

void TestMakeIcons::writes_every_icon_at_its_size()
{
    QTemporaryDir dir;
    const QString theme = dir.filePath(QStringLiteral("theme"));
    const QString output = dir.filePath(QStringLiteral("out/icons")); // made by the tool
    write_theme(theme, [](const icons::IconEntry &entry) { return entry.sources.first(); });

    const RunResult result = run_icons({theme, output});
    QCOMPARE(result.status, 0);
    QCOMPARE(result.err, QString());

    QStringList expected;
    for (const icons::IconEntry &entry : icons::button_icons()) {
        expected << entry.output;
        const QString path = QDir(output).filePath(entry.output);
        QVERIFY2(QFileInfo(path).size() > 0, qPrintable(path));
        verify_drawn(QImage(path, "PNG"), icons::button_icon_size, entry.output);
    }
    expected << icons::program_icon().output;
    expected.sort();
    QCOMPARE(QDir(output).entryList(QDir::Files, QDir::Name), expected);
}

void TestMakeIcons::program_icon_is_a_multi_size_windows_icon()
{
    QTemporaryDir dir;
    const QString theme = dir.filePath(QStringLiteral("theme"));
    write_theme(theme, [](const icons::IconEntry &entry) { return entry.sources.first(); });
    QCOMPARE(run_icons({theme, dir.path()}).status, 0);

    const QString path = dir.filePath(icons::program_icon().output);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const std::vector<IcoEntry> entries = parse_ico(file.readAll());
    QCOMPARE(entries.size(), icons::program_icon_sizes.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const int size = icons::program_icon_sizes[i];
        const IcoEntry &entry = entries[i];
        const QString what = QStringLiteral("entry %1 px").arg(size);
        // A byte holds the side: 256 is written as 0.
        QCOMPARE(entry.width, size == 256 ? 0 : size);
        QCOMPARE(entry.height, entry.width);
        QCOMPARE(entry.planes, 1);
        QCOMPARE(entry.bits, 32);
        QVERIFY2(entry.payload.startsWith("\x89PNG\r\n\x1a\n"), qPrintable(what));
        verify_drawn(QImage::fromData(entry.payload, "PNG"), size, what);
    }

    // Qt's own icon reader sees the same entries.
    QImageReader reader(path);
    QCOMPARE(reader.format(), QByteArray("ico"));
    QCOMPARE(reader.imageCount(), int(icons::program_icon_sizes.size()));
    for (int i = 0; i < reader.imageCount(); ++i) {
        QVERIFY(reader.jumpToImage(i));
        const QImage image = reader.read();
        QVERIFY2(!image.isNull(), qPrintable(reader.errorString()));
        QCOMPARE(image.width(), icons::program_icon_sizes[std::size_t(i)]);
    }
}

void TestMakeIcons::falls_back_to_a_later_source()
{
    // Only the last source of each entry is there: entries with a fallback
    // must use it, the others find their only source as before.
    QTemporaryDir dir;
    const QString theme = dir.filePath(QStringLiteral("theme"));
    write_theme(theme, [](const icons::IconEntry &entry) { return entry.sources.last(); });

    const RunResult result = run_icons({theme, dir.filePath(QStringLiteral("out"))});
    QCOMPARE(result.status, 0);
    QCOMPARE(result.err, QString());
    for (const icons::IconEntry &entry : all_entries()) {
        QVERIFY2(QFileInfo::exists(dir.filePath(QStringLiteral("out/") + entry.output)), qPrintable(entry.output));
    }
}

void TestMakeIcons::leaves_out_what_it_cannot_draw_data()
{
    QTest::addColumn<bool>("program_icon");
    QTest::addColumn<QByteArray>("content"); // null: the source files are missing

    const QByteArray half_svg = tiny_svg.left(tiny_svg.size() / 2);
    const QByteArray empty_svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"16\" height=\"16\"/>";
    QTest::newRow("button icon, source missing") << false << QByteArray();
    QTest::newRow("button icon, not XML") << false << QByteArray::fromHex("89504e470d0a1a0a00ff00ff");
    QTest::newRow("button icon, XML that is not SVG") << false << QByteArray("<html><body/></html>");
    QTest::newRow("button icon, SVG cut short") << false << half_svg;
    QTest::newRow("button icon, SVG that draws nothing") << false << empty_svg;
    QTest::newRow("program icon, source missing") << true << QByteArray();
    QTest::newRow("program icon, not XML") << true << QByteArray("not an image at all");
    QTest::newRow("program icon, SVG that draws nothing") << true << empty_svg;
}

void TestMakeIcons::leaves_out_what_it_cannot_draw()
{
    QFETCH(bool, program_icon);
    QFETCH(QByteArray, content);

    // Any button icon will do; one from the middle of the table.
    const icons::IconEntry broken = program_icon ? icons::program_icon() : icons::button_icons().at(3);
    QTemporaryDir dir;
    const QString theme = dir.filePath(QStringLiteral("theme"));
    const QString output = dir.filePath(QStringLiteral("out"));
    write_theme(theme, [](const icons::IconEntry &entry) { return entry.sources.first(); });
    for (const QString &source : broken.sources) {
        QFile::remove(QDir(theme).filePath(source));
        if (!content.isNull()) {
            write_file(QDir(theme).filePath(source), content);
        }
    }

    const RunResult result = run_icons({theme, output});
    QCOMPARE(result.status, 0);
    QVERIFY2(!QFileInfo::exists(QDir(output).filePath(broken.output)), qPrintable(broken.output));
    // One line names the entry left out; every other entry is still written.
    QCOMPARE(result.err.count(QLatin1Char('\n')), 1);
    QVERIFY2(result.err.contains(broken.output), qPrintable(result.err));
    QCOMPARE(QDir(output).entryList(QDir::Files).size(), all_entries().size() - 1);
}

void TestMakeIcons::exit_status_data()
{
    QTest::addColumn<QStringList>("arguments"); // "THEME" and "OUT" name folders in the test's temporary folder
    QTest::addColumn<bool>("theme_has_icons");
    QTest::addColumn<int>("status");

    QTest::newRow("no arguments") << QStringList() << true << 2;
    QTest::newRow("output folder missing from the arguments") << QStringList{QStringLiteral("THEME")} << true << 2;
    QTest::newRow("one argument too many")
        << QStringList{QStringLiteral("THEME"), QStringLiteral("OUT"), QStringLiteral("OUT")} << true << 2;
    QTest::newRow("theme folder does not exist")
        << QStringList{QStringLiteral("NOWHERE"), QStringLiteral("OUT")} << true << 1;
    QTest::newRow("theme folder without any of the icons")
        << QStringList{QStringLiteral("THEME"), QStringLiteral("OUT")} << false << 1;
    QTest::newRow("complete theme") << QStringList{QStringLiteral("THEME"), QStringLiteral("OUT")} << true << 0;
    QTest::newRow("dark set without its folders") << QStringList{QStringLiteral("--dark")} << true << 2;
    QTest::newRow("dark set, output folder missing from the arguments")
        << QStringList{QStringLiteral("--dark"), QStringLiteral("THEME")} << true << 2;
    QTest::newRow("dark switch after the folders")
        << QStringList{QStringLiteral("THEME"), QStringLiteral("OUT"), QStringLiteral("--dark")} << true << 2;
    QTest::newRow("dark set, theme folder without any of the icons")
        << QStringList{QStringLiteral("--dark"), QStringLiteral("THEME"), QStringLiteral("OUT")} << false << 1;
    // No program icon in the dark set, and none reported as left out.
    QTest::newRow("dark set, complete theme")
        << QStringList{QStringLiteral("--dark"), QStringLiteral("THEME"), QStringLiteral("OUT")} << true << 0;
}

void TestMakeIcons::exit_status()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, theme_has_icons);
    QFETCH(int, status);

    QTemporaryDir dir;
    const QString theme = dir.filePath(QStringLiteral("THEME"));
    QVERIFY(QDir().mkpath(theme));
    if (theme_has_icons) {
        write_theme(theme, [](const icons::IconEntry &entry) { return entry.sources.first(); });
    } else {
        write_file(QDir(theme).filePath(QStringLiteral("actions/16/unrelated.svg")), tiny_svg);
    }
    for (QString &argument : arguments) {
        if (!argument.startsWith(QLatin1String("--"))) {
            argument = dir.filePath(argument);
        }
    }

    const RunResult result = run_icons(arguments);
    QCOMPARE(result.status, status);
    QCOMPARE(result.err.isEmpty(), status == 0);
}

void TestMakeIcons::preferred_sources_exist_in_the_installed_theme()
{
    // The first source of every entry is a real file of the theme the set-up
    // script draws from: a misspelt path would quietly lose an icon or fall
    // back to a worse one.
    if (!QFileInfo::exists(QString::fromLatin1(breeze_folder))) {
        QSKIP("the Breeze icon theme is not installed");
    }
    for (const icons::IconEntry &entry : all_entries()) {
        const QString first = QDir(QString::fromLatin1(breeze_folder)).filePath(entry.sources.first());
        QVERIFY2(QFileInfo::exists(first), qPrintable(first));
    }
    QTemporaryDir dir;
    const RunResult result = run_icons({QString::fromLatin1(breeze_folder), dir.path()});
    QCOMPARE(result.status, 0);
    QCOMPARE(result.err, QString());
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), all_entries().size());
}

void TestMakeIcons::dark_set_holds_the_button_icons_recoloured()
{
    // The warning red, written in capitals as some SVG files do, next to a
    // colour the dark set keeps.
    QVERIFY(!icons::dark_recolours().isEmpty());
    const icons::Recolour red = icons::dark_recolours().first();
    QVERIFY(QColor(red.to) != QColor(red.from));
    const QByteArray svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 16 16\">"
                           "<rect x=\"0\" y=\"0\" width=\"8\" height=\"16\" fill=\"" +
                           red.from.toUpper().toLatin1() +
                           "\"/>"
                           "<rect x=\"8\" y=\"0\" width=\"8\" height=\"16\" fill=\"#eff0f1\"/></svg>";
    QTemporaryDir dir;
    const QString theme = dir.filePath(QStringLiteral("theme"));
    for (const icons::IconEntry &entry : all_entries()) {
        write_file(QDir(theme).filePath(entry.sources.first()), svg);
    }
    const QString output = dir.filePath(QStringLiteral("icons/dark"));

    const RunResult result = run_icons({QStringLiteral("--dark"), theme, output});
    QCOMPARE(result.status, 0);
    QCOMPARE(result.err, QString());
    QStringList expected;
    for (const icons::IconEntry &entry : icons::button_icons()) {
        expected << entry.output;
        const QImage image(QDir(output).filePath(entry.output), "PNG");
        QCOMPARE(image.size(), QSize(icons::button_icon_size, icons::button_icon_size));
        QCOMPARE(image.pixelColor(3, 8), QColor(red.to));
        QCOMPARE(image.pixelColor(12, 8), QColor(QStringLiteral("#eff0f1")));
    }
    expected.sort();
    // The program's own icon stays out of the dark set.
    QCOMPARE(QDir(output).entryList(QDir::Files, QDir::Name), expected);
}

void TestMakeIcons::dark_set_from_the_installed_theme()
{
    // Every first source exists in the dark theme too (a dark theme may
    // point some of its files at the light theme's, which counts).
    const InstalledSets &sets = installed_sets();
    if (sets.dark.isEmpty()) {
        QSKIP("the Breeze icon themes are not installed");
    }
    for (const icons::IconEntry &entry : icons::button_icons()) {
        const QString first = QDir(QString::fromLatin1(breeze_dark_folder)).filePath(entry.sources.first());
        QVERIFY2(QFileInfo::exists(first), qPrintable(first));
    }
    QCOMPARE(sets.dark_run.status, 0);
    QCOMPARE(sets.dark_run.err, QString());
    QCOMPARE(QDir(sets.dark).entryList(QDir::Files).size(), icons::button_icons().size());
}

void TestMakeIcons::dark_icons_stand_out_on_the_dark_palette_data()
{
    QTest::addColumn<QString>("name");
    for (const icons::IconEntry &entry : icons::button_icons()) {
        QTest::newRow(qPrintable(entry.output)) << entry.output;
    }
}

void TestMakeIcons::dark_icons_stand_out_on_the_dark_palette()
{
    QFETCH(QString, name);
    const InstalledSets &sets = installed_sets();
    if (sets.dark.isEmpty()) {
        QSKIP("the Breeze icon themes are not installed");
    }
    const QImage dark(QDir(sets.dark).filePath(name), "PNG");
    const QImage light(QDir(sets.light).filePath(name), "PNG");
    QVERIFY2(!dark.isNull() && !light.isNull(), qPrintable(name));
    const Coverage drawn = coverage(dark);

    // A glyph, not a speck, and as much of it as the light theme's icon
    // shows: a dark drawing that lost a part (a piece left in a colour that
    // turned transparent) would show less. Breeze's 16-px glyphs are line
    // drawings; the thinnest, the arrows, cover about 6 % of the icon.
    QVERIFY2(drawn.opaque_share >= 0.04, qPrintable(QString::number(drawn.opaque_share)));
    QVERIFY2(drawn.opaque_share >= 0.9 * coverage(light).opaque_share,
             qPrintable(QStringLiteral("%1 of %2").arg(drawn.opaque_share).arg(coverage(light).opaque_share)));

    // The drawing as a whole stands out from the dark palette as WCAG asks
    // of graphics (3:1). The light theme's single-colour glyphs do not: that
    // is why the dark set exists.
    const double ratio = contrast_ratio(drawn.luminance, relative_luminance(dark_palette));
    QVERIFY2(ratio >= 3.0, qPrintable(QStringLiteral("contrast %1:1").arg(ratio)));
}

QTEST_MAIN(TestMakeIcons)
#include "test_make_icons.moc"
