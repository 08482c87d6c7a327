// The favourites file: its rows read and written.

#include "favourites.h"

namespace core {

// An element that is not an array, or does not start with two strings, is dropped; one with extra
// items keeps its first two. Both clear `complete`: ["a","b","c"] gives the row a, b with
// `complete` false. An empty array gives no rows and stays complete.
FavouritesRead parse_favourites(const QJsonArray &array)
{
    FavouritesRead read;
    for (const QJsonValue &element : array) {
        const QJsonArray pair = element.toArray();
        if (!element.isArray() || pair.size() < 2 || !pair[0].isString() || !pair[1].isString()) {
            read.complete = false;
            continue;
        }
        if (pair.size() != 2) {
            read.complete = false;
        }
        read.rows.append({pair[0].toString(), pair[1].toString()});
    }
    return read;
}

// Writes exactly two strings per row, so parse_favourites() reads the result back as complete.
QJsonArray favourites_json(const QList<Favourite> &rows)
{
    QJsonArray array;
    for (const Favourite &row : rows) {
        array.append(QJsonArray{row.path, row.comment});
    }
    return array;
}

QString favourite_tooltip(const QString &path, const QString &comment)
{
    // Rich text folds this white space, so the visible line breaks come from the <br> tags alone.
    const QString gap = QStringLiteral("\n") + QString(20, QLatin1Char(' '));
    QString headings = path;
    headings.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    QString text = comment;
    text.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    return gap + QStringLiteral("<b>Заголовок статьи:</b>") + gap + QStringLiteral("<br>") + headings + gap +
           QStringLiteral("<br>") + gap + QStringLiteral("<b>Комментарий:</b>") + gap + QStringLiteral("<br>") + text +
           gap;
}

} // namespace core
