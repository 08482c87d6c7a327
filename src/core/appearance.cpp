// The font file: the reading font and the theme marker, read and written.

#include "appearance.h"

#include "paths.h"
#include "settings_json.h"

#include <QFileInfo>
#include <QJsonArray>

#include <limits>

namespace core {

FontSettings font_settings_from_json(const QJsonValue &value)
{
    FontSettings settings;
    const QJsonArray array = value.toArray();
    if (array.size() > 0 && array[0].isString()) {
        settings.family = array[0].toString();
    }
    if (array.size() > 1 && is_whole_number(array[1]) && array[1].toDouble() > 0 &&
        array[1].toDouble() <= std::numeric_limits<int>::max()) {
        settings.point_size = int(array[1].toDouble());
    }
    if (array.size() > 2) {
        settings.marker =
            array[2].isString() ? array[2].toString() : QString::fromLatin1(write_settings_json(array[2]));
    }
    return settings;
}

QJsonValue font_settings_json(const QString &family, int point_size, const QString &marker)
{
    return QJsonArray{family, point_size, marker};
}

Theme light_theme()
{
    return {QStringLiteral("#ececec"), QStringLiteral("#ffffff"), QStringLiteral("#000000"), light_marker, {}, {}, {}};
}

Theme dark_theme()
{
    // Light blue and violet: Qt's own blue and magenta, which the one-colour
    // palette would give, are dark on the views' black. Both keep a contrast
    // above 8:1 there, and above 3.8:1 on the palette's #444444.
    return {QStringLiteral("#444444"), QStringLiteral("#000000"), QStringLiteral("#ffffff"), dark_marker,
            QStringLiteral("#8ab4f8"), QStringLiteral("#c58af9"), dark_icon_folder};
}

bool marker_is_light(const QString &marker)
{
    return marker == light_marker;
}

Theme theme_for_marker(const QString &marker)
{
    return marker_is_light(marker) ? light_theme() : dark_theme();
}

QString article_view_style(const Theme &theme)
{
    return QStringLiteral("QTextBrowser {background-color: ") + theme.background + QStringLiteral("; color: ") +
           theme.text + QStringLiteral(";}");
}

QString icon_file_for_theme(const QString &name, const Theme &theme)
{
    if (!theme.icon_folder.isEmpty()) {
        const QString themed = theme.icon_folder + name;
        if (QFileInfo::exists(themed)) {
            return themed;
        }
    }
    return icon_folder + name;
}

QString theme_question(const QString &which)
{
    return QStringLiteral("\nДля изменения темы на ") + which + QStringLiteral("\nприложение будет перезагружено.\n");
}

} // namespace core
