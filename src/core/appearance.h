#pragma once

// The font file's shape: the reading font and the theme marker, with their defaults.

#include <QJsonValue>
#include <QString>

namespace core {

inline const QString light_marker = QStringLiteral("#000000");
inline const QString dark_marker = QStringLiteral("#ffffff");

// The reading font and the theme marker; the defaults are those of a run
// without a font file, and the only place that names the default font.
struct FontSettings
{
    QString family = QStringLiteral("Times New Roman");
    int point_size = 18;
    QString marker = light_marker;
};

// The reading font and theme marker of a font file's value: an element that
// is missing or of the wrong kind keeps its default; a marker that is not
// text is kept in its JSON text form (and so means the dark theme).
FontSettings font_settings_from_json(const QJsonValue &value);
QJsonValue font_settings_json(const QString &family, int point_size, const QString &marker);

struct Theme
{
    QString base;       // the palette's one colour
    QString background; // of the article views
    QString text;
    QString marker;
    // The palette's link colours, for the links in the article pages; empty
    // where the palette keeps the colours Qt derives from its one colour.
    QString link;
    QString link_visited;
    // The folder of the theme's own icon set (dark_icon_folder); empty for
    // none. Its icons are drawn to show on the theme's palette.
    QString icon_folder;
};

Theme light_theme();
Theme dark_theme();
// The theme a marker stands for: light only for exactly "#000000".
bool marker_is_light(const QString &marker);
Theme theme_for_marker(const QString &marker);
QString article_view_style(const Theme &theme);

// The file an icon, named by its file name such as "broom.png", is read from
// in `theme`: the file of that name in the theme's own icon folder when there
// is one, otherwise the one in icon_folder.
QString icon_file_for_theme(const QString &name, const Theme &theme);

QString theme_question(const QString &which);

} // namespace core
