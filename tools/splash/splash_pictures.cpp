#include "splash_pictures.h"

#include <QDir>
#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QTextStream>

#include <array>

namespace splash {

namespace {

const char usage_text[] = "usage: make_splash_pictures OUTPUT_DIR\n";

const QString program_name = QStringLiteral("Тарвелин");
const QString program_line = QStringLiteral("собрание русских текстов");

constexpr qreal width = picture_size.width();
// Everything but the band belongs to the picture itself.
constexpr qreal art_height = picture_size.height() - band_height;

struct Look
{
    QColor sky_top;
    QColor sky_bottom;
    QColor light; // glow, rays and the lamp's beam
    QColor cover;
    QColor page;
    QColor page_shade;
    QColor ink; // the lines of text on the pages
    QColor title;
    QColor subtitle;
};

QColor with_alpha(QColor colour, qreal alpha)
{
    colour.setAlphaF(float(alpha));
    return colour;
}

QFont title_font(int pixel_size)
{
    QFont font(QStringLiteral("DejaVu Serif"));
    font.setStyleHint(QFont::Serif, QFont::PreferAntialias);
    font.setPixelSize(pixel_size);
    font.setWeight(QFont::DemiBold);
    font.setLetterSpacing(QFont::PercentageSpacing, 104);
    return font;
}

QFont subtitle_font(int pixel_size)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setStyleHint(QFont::SansSerif, QFont::PreferAntialias);
    font.setPixelSize(pixel_size);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 2.5);
    return font;
}

void fill_sky(QPainter &painter, const Look &look)
{
    QLinearGradient gradient(0, 0, 0, art_height);
    gradient.setColorAt(0, look.sky_top);
    gradient.setColorAt(1, look.sky_bottom);
    painter.fillRect(QRectF(0, 0, width, art_height), gradient);
}

// A round glow that fades to nothing at `radius`.
void draw_glow(QPainter &painter, QPointF centre, qreal radius, const QColor &colour, qreal strength)
{
    QRadialGradient gradient(centre, radius);
    gradient.setColorAt(0, with_alpha(colour, strength));
    gradient.setColorAt(0.4, with_alpha(colour, strength * 0.4));
    gradient.setColorAt(1, with_alpha(colour, 0));
    painter.setPen(Qt::NoPen);
    painter.setBrush(gradient);
    painter.drawEllipse(centre, radius, radius);
}

// Narrow wedges of light fanning out from `origin` between two directions,
// in degrees counter-clockwise from three o'clock.
void draw_rays(QPainter &painter, QPointF origin, qreal length, qreal from, qreal to, int count, const QColor &colour,
               qreal strength)
{
    QRadialGradient gradient(origin, length);
    gradient.setColorAt(0, with_alpha(colour, strength));
    gradient.setColorAt(1, with_alpha(colour, 0));
    painter.setPen(Qt::NoPen);
    painter.setBrush(gradient);
    const qreal step = (to - from) / count;
    for (int i = 0; i < count; ++i) {
        const qreal direction = from + step * (i + 0.5);
        // Alternate broad and narrow rays so that the fan does not look combed.
        const qreal half = step * (i % 2 == 0 ? 0.24 : 0.12);
        QPainterPath wedge(origin);
        wedge.lineTo(origin + QLineF::fromPolar(length, direction - half).p2());
        wedge.lineTo(origin + QLineF::fromPolar(length, direction + half).p2());
        wedge.closeSubpath();
        painter.drawPath(wedge);
    }
}

// The upper edge of one page of an open book, from its outer corner to the
// gutter: it bulges upwards and dips into the fold. `side` is -1 for the left
// page and 1 for the right one.
QPainterPath page_edge(QPointF gutter, qreal half_width, qreal dip, int side)
{
    const QPointF outer(gutter.x() + side * half_width, gutter.y() - dip * 0.55);
    QPainterPath edge(outer);
    edge.cubicTo(QPointF(gutter.x() + side * half_width * 0.62, gutter.y() - dip * 1.5),
                 QPointF(gutter.x() + side * half_width * 0.18, gutter.y() - dip * 0.9), gutter);
    return edge;
}

// One page: the upper edge, the same curve `height` lower, joined at the
// outer side and along the fold.
QPainterPath page_shape(QPointF gutter, qreal half_width, qreal height, qreal dip, int side)
{
    const QPainterPath top = page_edge(gutter, half_width, dip, side);
    const QPainterPath bottom = top.translated(0, height);
    QPainterPath page = top;
    page.lineTo(bottom.currentPosition());
    page.connectPath(bottom.toReversed());
    page.closeSubpath();
    return page;
}

// An open book seen from the front. `gutter` is the top of the fold between
// the pages; `half_width` reaches from the fold to a cover's outer edge.
void draw_open_book(QPainter &painter, QPointF gutter, qreal half_width, const Look &look)
{
    const qreal height = half_width * 0.62;
    const qreal dip = half_width * 0.16;
    constexpr int sheets = 4; // the edges of the pages underneath
    constexpr qreal sheet_step = 2.2;

    painter.save();
    // A soft shadow on whatever the book lies on.
    draw_glow(painter, QPointF(gutter.x(), gutter.y() + height + 10), half_width * 1.15, QColor(0, 0, 0), 0.22);

    const QPen outline(look.cover.darker(140), 1.0);
    for (const int side : {-1, 1}) {
        // The cover peeks out around the page block.
        const QPainterPath cover =
            page_shape(gutter + QPointF(0, sheets * sheet_step + 3), half_width + 7, height + 3, dip, side);
        painter.setPen(outline);
        painter.setBrush(look.cover);
        painter.drawPath(cover);

        for (int sheet = sheets; sheet >= 1; --sheet) {
            painter.setPen(QPen(look.page_shade.darker(115), 0.8));
            painter.setBrush(look.page_shade);
            painter.drawPath(
                page_shape(gutter + QPointF(0, sheet * sheet_step), half_width + sheet * 0.6, height, dip, side));
        }

        const QPainterPath page = page_shape(gutter, half_width, height, dip, side);
        QLinearGradient paper(gutter.x() + side * half_width, 0, gutter.x(), 0);
        paper.setColorAt(0, look.page);
        paper.setColorAt(0.8, look.page);
        paper.setColorAt(1, look.page_shade);
        painter.setPen(QPen(look.page_shade.darker(125), 0.8));
        painter.setBrush(paper);
        painter.drawPath(page);

        // Lines of text follow the curve of the page. Read left to right, a
        // paragraph ends short on the right and the next one starts indented.
        painter.save();
        painter.setClipPath(page);
        painter.setPen(QPen(with_alpha(look.ink, 0.75), 1.6, Qt::SolidLine, Qt::RoundCap));
        painter.setBrush(Qt::NoBrush);
        const QPainterPath edge = page_edge(gutter, half_width, dip, side);
        const qreal page_left = side < 0 ? gutter.x() - half_width * 0.86 : gutter.x() + half_width * 0.12;
        const qreal page_right = side < 0 ? gutter.x() - half_width * 0.12 : gutter.x() + half_width * 0.86;
        constexpr int lines = 9;
        for (int line = 0; line < lines; ++line) {
            const qreal indent = (line % 4 == 0) ? half_width * 0.08 : 0.0;
            const qreal short_end = (line % 4 == 3) ? half_width * 0.4 : 0.0;
            painter.save();
            painter.setClipRect(QRectF(page_left + indent, 0, page_right - page_left - indent - short_end, art_height),
                                Qt::IntersectClip);
            painter.drawPath(edge.translated(0, height * (0.2 + 0.075 * line)));
            painter.restore();
        }
        painter.restore();
    }

    // The fold darkens the paper on both sides of it.
    QLinearGradient fold(gutter.x() - half_width * 0.14, 0, gutter.x() + half_width * 0.14, 0);
    fold.setColorAt(0, with_alpha(look.cover, 0));
    fold.setColorAt(0.5, with_alpha(look.cover.darker(160), 0.35));
    fold.setColorAt(1, with_alpha(look.cover, 0));
    QPainterPath pages = page_shape(gutter, half_width, height, dip, -1);
    pages.addPath(page_shape(gutter, half_width, height, dip, 1));
    painter.setClipPath(pages);
    painter.fillRect(QRectF(gutter.x() - half_width * 0.14, 0, half_width * 0.28, art_height), fold);
    painter.restore();
}

// A desk lamp standing at `foot` with its shade leaning towards `target`.
// Returns the middle of the shade's opening, where the light comes from.
QPointF draw_lamp(QPainter &painter, QPointF foot, QPointF target, const Look &look)
{
    const QColor metal(52, 58, 74);
    const QPointF elbow = foot + QPointF(26, -112);
    const QPointF head = elbow + QPointF(64, -30);

    painter.save();
    painter.setPen(QPen(metal, 7, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPolyline(std::array<QPointF, 3>{foot + QPointF(0, -8), elbow, head}.data(), 3);
    painter.setPen(Qt::NoPen);
    painter.setBrush(metal);
    painter.drawEllipse(elbow, 6, 6);
    painter.drawRoundedRect(QRectF(foot.x() - 38, foot.y() - 10, 76, 12), 6, 6);

    // The shade is drawn pointing right and then turned towards the target.
    const qreal angle = QLineF(head, target).angle();
    painter.translate(head);
    painter.rotate(-angle);
    QPainterPath shade;
    shade.moveTo(-6, -12);
    shade.lineTo(-6, 12);
    shade.lineTo(46, 30);
    shade.quadTo(52, 0, 46, -30);
    shade.closeSubpath();
    QLinearGradient shine(0, -30, 0, 30);
    shine.setColorAt(0, look.cover.lighter(130));
    shine.setColorAt(1, look.cover.darker(130));
    painter.setBrush(shine);
    painter.drawPath(shade);
    painter.setBrush(with_alpha(look.light, 0.95));
    painter.drawEllipse(QPointF(47, 0), 5, 27);
    const QPointF mouth = painter.transform().map(QPointF(49, 0));
    painter.restore();
    return mouth;
}

// The beam from a lamp's opening widening towards a pool of light. Nested
// faint wedges give it soft edges.
void draw_beam(QPainter &painter, QPointF mouth, QPointF pool, qreal pool_radius, const QColor &colour)
{
    const QLineF across = QLineF(mouth, pool).normalVector().unitVector();
    const QPointF unit = across.p2() - across.p1();
    painter.setPen(Qt::NoPen);
    for (const qreal share : {1.0, 0.8, 0.6}) {
        const QPointF spread = unit * (pool_radius * share);
        const QPointF narrow = unit * (22.0 * share);
        QPainterPath beam(mouth + narrow);
        beam.lineTo(pool + spread);
        beam.lineTo(pool - spread);
        beam.lineTo(mouth - narrow);
        beam.closeSubpath();
        QLinearGradient gradient(mouth, pool);
        gradient.setColorAt(0, with_alpha(colour, 0.2));
        gradient.setColorAt(1, with_alpha(colour, 0.03));
        painter.setBrush(gradient);
        painter.drawPath(beam);
    }
}

// Four-pointed glints scattered by a fixed sequence, so that every run
// draws them in the same places.
void draw_glints(QPainter &painter, QRectF area, int count, const QColor &colour)
{
    quint32 state = 20240611;
    const auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return qreal(state >> 8) / qreal(1u << 24);
    };
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < count; ++i) {
        const QPointF centre(area.left() + next() * area.width(), area.top() + next() * area.height());
        const qreal size = 2.0 + next() * 4.0;
        painter.setBrush(with_alpha(colour, 0.35 + next() * 0.5));
        QPainterPath glint(centre + QPointF(0, -size));
        glint.quadTo(centre, centre + QPointF(size, 0));
        glint.quadTo(centre, centre + QPointF(0, size));
        glint.quadTo(centre, centre + QPointF(-size, 0));
        glint.quadTo(centre, centre + QPointF(0, -size));
        painter.drawPath(glint);
    }
}

void draw_title(QPainter &painter, QRectF area, int pixel_size, const Look &look, Qt::Alignment alignment)
{
    painter.setFont(title_font(pixel_size));
    painter.setPen(with_alpha(QColor(0, 0, 0), 0.22));
    painter.drawText(area.translated(1.5, 2.5), int(alignment | Qt::AlignTop), program_name);
    painter.setPen(look.title);
    painter.drawText(area, int(alignment | Qt::AlignTop), program_name);

    painter.setFont(subtitle_font(15));
    painter.setPen(look.subtitle);
    painter.drawText(area.adjusted(0, pixel_size * 1.35, 0, 0), int(alignment | Qt::AlignTop), program_line);
}

// A desk or table top: the lower part of the picture, shaded to the front.
void draw_surface(QPainter &painter, qreal top, const QColor &near, const QColor &far)
{
    QLinearGradient gradient(0, top, 0, art_height);
    gradient.setColorAt(0, far);
    gradient.setColorAt(1, near);
    painter.fillRect(QRectF(0, top, width, art_height - top), gradient);
}

// Sunrise behind an open book: warm paper colours and a fan of rays.
void draw_dawn(QPainter &painter)
{
    const Look look{QColor(0xf2, 0xc4, 0x8a), QColor(0xfb, 0xec, 0xd8), QColor(0xff, 0xf6, 0xdc),
                    QColor(0x7a, 0x45, 0x26), QColor(0xff, 0xfb, 0xf2), QColor(0xec, 0xdd, 0xc3),
                    QColor(0xb4, 0xa0, 0x82), QColor(0x5a, 0x32, 0x16), QColor(0x86, 0x5c, 0x3a)};
    fill_sky(painter, look);
    const QPointF sun(width / 2, 196);
    draw_glow(painter, sun, 250, look.light, 0.95);
    draw_rays(painter, sun, 330, 8, 172, 15, look.light, 0.42);
    draw_glow(painter, sun, 80, QColor(0xff, 0xff, 0xf4), 0.9);
    draw_open_book(painter, QPointF(width / 2, 200), 140, look);
    draw_title(painter, QRectF(0, 26, width, 110), 58, look, Qt::AlignHCenter);
}

// Evening: a desk lamp throws its light onto a book on a dark desk.
void draw_evening(QPainter &painter)
{
    const Look look{QColor(0x0f, 0x18, 0x30), QColor(0x26, 0x38, 0x5e), QColor(0xff, 0xd7, 0x8e),
                    QColor(0x7c, 0x2f, 0x33), QColor(0xf8, 0xed, 0xd6), QColor(0xdc, 0xc8, 0xa6),
                    QColor(0x9c, 0x8a, 0x6c), QColor(0xff, 0xe4, 0xab), QColor(0xc6, 0xb7, 0x9c)};
    fill_sky(painter, look);
    draw_surface(painter, 250, QColor(0x3a, 0x25, 0x1b), QColor(0x55, 0x38, 0x28));
    const QPointF book(372, 214);
    const QPointF pool = book + QPointF(-46, 36);
    const QPointF mouth = draw_lamp(painter, QPointF(96, 282), pool, look);
    draw_beam(painter, mouth, pool, 100, look.light);
    draw_glow(painter, pool, 180, look.light, 0.35);
    draw_open_book(painter, book, 124, look);
    draw_glow(painter, mouth, 46, look.light, 0.8);
    draw_glints(painter, QRectF(250, 14, 340, 40), 14, QColor(0xff, 0xf1, 0xd2));
    draw_title(painter, QRectF(220, 40, 360, 110), 56, look, Qt::AlignRight);
}

// Morning light rising from the pages of a book, on a calm sea green.
void draw_morning(QPainter &painter)
{
    const Look look{QColor(0x1f, 0x4f, 0x56), QColor(0x8f, 0xc4, 0xb4), QColor(0xff, 0xf8, 0xe1),
                    QColor(0x2c, 0x5a, 0x4e), QColor(0xfd, 0xfb, 0xf3), QColor(0xdf, 0xe3, 0xd5),
                    QColor(0x8f, 0xa3, 0x98), QColor(0xfd, 0xfb, 0xf1), QColor(0xe1, 0xf1, 0xea)};
    fill_sky(painter, look);
    const QPointF gutter(width / 2, 206);
    draw_rays(painter, gutter, 300, 40, 140, 9, look.light, 0.5);
    draw_glow(painter, gutter + QPointF(0, -20), 200, look.light, 0.55);
    draw_glints(painter, QRectF(150, 40, 300, 170), 22, look.light);
    draw_open_book(painter, gutter, 136, look);
    draw_title(painter, QRectF(0, 22, width, 110), 58, look, Qt::AlignHCenter);
}

struct Picture
{
    void (*draw)(QPainter &);
    QColor band;
};

const std::array<Picture, picture_count> pictures = {{
    {draw_dawn, QColor(0xf1, 0xe2, 0xc9)},
    {draw_evening, QColor(0x0d, 0x14, 0x26)},
    {draw_morning, QColor(0x1a, 0x3d, 0x42)},
}};

} // namespace

QString picture_name(int index)
{
    return QStringLiteral("splash_%1.png").arg(index + 1);
}

QImage draw_picture(int index)
{
    Q_ASSERT(index >= 0 && index < picture_count);
    const Picture &picture = pictures[std::size_t(index)];
    QImage image(picture_size, QImage::Format_RGB32);
    image.fill(picture.band);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setClipRect(QRectF(0, 0, width, art_height));
    picture.draw(painter);
    return image;
}

int run(const QStringList &arguments, QTextStream &out, QTextStream &err)
{
    if (arguments.size() != 1) {
        err << usage_text;
        return 2;
    }
    if (!QDir().mkpath(arguments[0])) {
        err << "make_splash_pictures: cannot create " << arguments[0] << '\n';
        return 1;
    }
    const QDir output(arguments[0]);
    for (int index = 0; index < picture_count; ++index) {
        const QString path = output.filePath(picture_name(index));
        if (!draw_picture(index).save(path, "PNG")) {
            err << "make_splash_pictures: cannot write " << path << '\n';
            return 1;
        }
    }
    out << "make_splash_pictures: wrote " << picture_count << " pictures to "
        << QDir::toNativeSeparators(output.absolutePath()) << '\n';
    return 0;
}

} // namespace splash
