#include "appearance.h"

#include "settings_json.h"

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
    return {QStringLiteral("#ececec"), QStringLiteral("#ffffff"), QStringLiteral("#000000"), light_marker};
}

Theme dark_theme()
{
    return {QStringLiteral("#444444"), QStringLiteral("#000000"), QStringLiteral("#ffffff"), dark_marker};
}

bool marker_is_light(const QString &marker)
{
    return marker == light_marker;
}

QString article_view_style(const Theme &theme)
{
    return QStringLiteral("QTextBrowser {background-color: ") + theme.background + QStringLiteral("; color: ") +
           theme.text + QStringLiteral(";}");
}

QString theme_question(const QString &which)
{
    return QStringLiteral("\nДля изменения темы на ") + which + QStringLiteral("\nприложение будет перезагружено.\n");
}

} // namespace core
