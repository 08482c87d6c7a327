#pragma once

// The search history file's shape: the queries as a JSON array of strings,
// oldest first.

#include <QJsonArray>
#include <QStringList>

namespace core {

struct SearchHistoryRead
{
    QStringList queries;
    // False when some element was not a string, so that writing the queries
    // back would lose part of the file.
    bool complete = true;
};

// The strings of `array`, in order; every other element is passed over.
SearchHistoryRead parse_search_history(const QJsonArray &array);
QJsonArray search_history_json(const QStringList &queries);

} // namespace core
