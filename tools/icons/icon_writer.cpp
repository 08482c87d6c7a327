/*
 * Turns the theme's SVG drawings into PNG button icons and one multi-size ICO file. run() checks
 * the arguments and hands each table entry to draw_entry(), which tries the entry's sources
 * through render_svg() until one draws at every size. The images are then encoded in memory by
 * png_bytes() or ico_file(), and write_file() puts the bytes on disk. Failure travels as a null
 * image, an empty byte array or an empty optional, so a bad icon costs only its own entry and the
 * run goes on.
 */
#include "icon_writer.h"

#include "icon_map.h"

#include <QBuffer>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QSaveFile>
#include <QSvgRenderer>
#include <QTextStream>

#include <optional>
#include <span>

namespace icons {

namespace {

const char usage_text[] = "usage: make_icons [--dark] THEME_DIR OUTPUT_DIR\n"
                          "  THEME_DIR is an SVG icon theme folder such as /usr/share/icons/breeze\n"
                          "  --dark    the set for the program's dark theme, from a dark theme folder\n"
                          "            such as /usr/share/icons/breeze-dark: the button icons only,\n"
                          "            with the theme's warning red lightened\n";

// The largest side an icon directory entry can describe.
constexpr int largest_ico_side = 256;

// Reads each pixel as a 32-bit QRgb, so the image must have a 32-bit format. Premultiplied pixels
// work too, since alpha sits in the same byte.
bool draws_something(const QImage &image)
{
    for (int y = 0; y < image.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(line[x]) != 0) {
                return true;
            }
        }
    }
    return false;
}

// An empty result means the encoding failed; write_file() and ico_file() both check for it.
QByteArray png_bytes(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // ARGB32 makes Qt write an RGBA PNG, the kind an icon file asks for.
    if (!image.convertToFormat(QImage::Format_ARGB32).save(&buffer, "PNG")) {
        return {};
    }
    return bytes;
}

// Every size of `entry` drawn from the first of its sources that draws at
// all of them. Says on `err` why the entry is left out when none does.
std::optional<QList<QImage>> draw_entry(const QDir &theme, const IconEntry &entry, std::span<const int> sizes,
                                        const QList<Recolour> &recolours, QTextStream &err)
{
    QStringList reasons;
    for (const QString &source : entry.sources) {
        QList<QImage> images;
        QString error;
        for (const int size : sizes) {
            // One failed size rejects the whole source, so the images of an icon never mix two
            // drawings. The break leaves the reason in `error`.
            QImage image = render_svg(theme.filePath(source), size, &error, recolours);
            if (image.isNull()) {
                break;
            }
            images.append(image);
        }
        // The counts match only if no size failed. With sizes 16, 32, 48 and 256, a failure at 48
        // leaves two images and the next source is tried.
        if (images.size() == qsizetype(sizes.size())) {
            return images;
        }
        reasons.append(source + QLatin1Char(' ') + error);
    }
    err << "make_icons: left out " << entry.output << ": " << reasons.join(QStringLiteral("; ")) << '\n';
    return std::nullopt;
}

bool write_file(const QString &path, const QByteArray &bytes, QTextStream &err)
{
    // QSaveFile replaces the target only on commit(), so a failed write leaves an earlier file as
    // it was. Empty bytes are refused before the file is opened.
    QSaveFile file(path);
    if (bytes.isEmpty() || !file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        err << "make_icons: cannot write " << path << '\n';
        return false;
    }
    return true;
}

} // namespace

QImage render_svg(const QString &path, int size, QString *error, const QList<Recolour> &recolours)
{
    const auto fail = [error](const QString &reason) {
        if (error) {
            *error = reason;
        }
        return QImage();
    };
    QFile file(path);
    if (!file.exists()) {
        return fail(QStringLiteral("not found"));
    }
    if (!file.open(QIODevice::ReadOnly)) {
        return fail(QStringLiteral("cannot be read"));
    }
    QByteArray svg = file.readAll();
    if (!recolours.isEmpty()) {
        // Colours are swapped in the SVG text before it is parsed, so only the exact spelling
        // matches, apart from letter case. Pairs apply in order, and a later one also sees what an
        // earlier one wrote.
        QString text = QString::fromUtf8(svg);
        for (const Recolour &recolour : recolours) {
            text.replace(recolour.from, recolour.to, Qt::CaseInsensitive);
        }
        svg = text.toUtf8();
    }
    QSvgRenderer renderer(svg);
    if (!renderer.isValid()) {
        return fail(QStringLiteral("is not valid SVG"));
    }
    renderer.setAspectRatioMode(Qt::KeepAspectRatio);

    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised memory, so it must be cleared before drawing.
    image.fill(Qt::transparent);
    {
        // The inner block ends the painter before the pixels are read below.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        renderer.render(&painter, QRectF(0, 0, size, size));
    }
    // A file the renderer accepts but cannot draw (an unsupported feature, an
    // empty drawing) would otherwise become an invisible button.
    if (!draws_something(image)) {
        return fail(QStringLiteral("draws nothing at %1 px").arg(size));
    }
    return image.convertToFormat(QImage::Format_ARGB32);
}

QByteArray ico_file(const QList<QImage> &images)
{
    // The directory stores the number of images in 16 bits.
    if (images.isEmpty() || images.size() > 0xFFFF) {
        return {};
    }
    QList<QByteArray> payloads;
    for (const QImage &image : images) {
        if (image.isNull() || image.width() != image.height() || image.width() > largest_ico_side) {
            return {};
        }
        // Payloads are encoded before the header is written because the directory needs their
        // sizes and offsets.
        payloads.append(png_bytes(image));
        if (payloads.last().isEmpty()) {
            return {};
        }
    }

    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream.setByteOrder(QDataStream::LittleEndian);
    // ICONDIR: reserved, resource type 1 (icon), number of entries.
    stream << quint16(0) << quint16(1) << quint16(images.size());
    constexpr quint32 header_size = 6;
    constexpr quint32 entry_size = 16;
    // The first payload follows the whole directory: four images give 6 + 16 * 4 = 70, and the
    // second payload starts at 70 plus the size of the first.
    quint32 offset = header_size + entry_size * quint32(images.size());
    for (qsizetype i = 0; i < images.size(); ++i) {
        // A byte holds each side, so 256 is written as 0.
        const auto side = quint8(images[i].width() == largest_ico_side ? 0 : images[i].width());
        // ICONDIRENTRY: width, height, palette size (none), reserved, colour
        // planes, bits per pixel, payload size, payload offset.
        stream << side << side << quint8(0) << quint8(0) << quint16(1) << quint16(32) << quint32(payloads[i].size())
               << offset;
        offset += quint32(payloads[i].size());
    }
    for (const QByteArray &payload : payloads) {
        // Raw writing matters: operator<< on a QByteArray would put a length before the data and
        // shift every offset. The order must match the entries above.
        stream.writeRawData(payload.constData(), int(payload.size()));
    }
    return bytes;
}

int run(const QStringList &command_line, QTextStream &out, QTextStream &err)
{
    QStringList arguments = command_line;
    // The option counts only in first place; after both folders it makes three arguments and
    // brings up the usage text.
    const bool dark = !arguments.isEmpty() && arguments.first() == QLatin1String("--dark");
    if (dark) {
        arguments.removeFirst();
    }
    if (arguments.size() != 2) {
        err << usage_text;
        return 2;
    }
    const QList<Recolour> recolours = dark ? dark_recolours() : QList<Recolour>();
    const QDir theme(arguments[0]);
    if (!theme.exists()) {
        err << "make_icons: no theme folder " << arguments[0] << '\n';
        return 1;
    }
    if (!QDir().mkpath(arguments[1])) {
        err << "make_icons: cannot create " << arguments[1] << '\n';
        return 1;
    }
    const QDir output(arguments[1]);

    int written = 0;
    const std::array<int, 1> button_sizes = {button_icon_size};
    for (const IconEntry &entry : button_icons()) {
        const std::optional<QList<QImage>> images = draw_entry(theme, entry, button_sizes, recolours, err);
        // `images` is tested first, so first() runs only on a drawn entry, which holds exactly one
        // image.
        if (images && write_file(output.filePath(entry.output), png_bytes(images->first()), err)) {
            ++written;
        }
    }
    if (!dark) {
        const IconEntry &logo = program_icon();
        if (const std::optional<QList<QImage>> images = draw_entry(theme, logo, program_icon_sizes, {}, err)) {
            if (write_file(output.filePath(logo.output), ico_file(*images), err)) {
                ++written;
            }
        }
    }

    out << "make_icons: wrote " << written << " of " << button_icons().size() + (dark ? 0 : 1) << " icons to "
        << QDir::toNativeSeparators(output.absolutePath()) << '\n';
    // A partly written set still exits with 0; the gaps show only in the messages and the count.
    return written > 0 ? 0 : 1;
}

} // namespace icons
