#pragma once

// The favourites file's shape: rows of headings and comments.

#include <QJsonArray>
#include <QList>
#include <QString>

namespace core {

struct Favourite
{
    QString path; // the headings, one per line
    QString comment;
};

struct FavouritesRead
{
    QList<Favourite> rows;
    // False when some element was not a pair of strings, so that writing the
    // rows back would lose part of the file.
    bool complete = true;
};

// Every element that begins with two strings is a favourite.
FavouritesRead parse_favourites(const QJsonArray &array);
QJsonArray favourites_json(const QList<Favourite> &rows);

// The rich-text tooltip of a favourites row.
QString favourite_tooltip(const QString &path, const QString &comment);

} // namespace core
