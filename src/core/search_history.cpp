// Reading and writing the search history file: its strings, oldest first.

#include "search_history.h"

namespace core {

SearchHistoryRead parse_search_history(const QJsonArray &array)
{
    SearchHistoryRead read;
    for (const QJsonValue &entry : array) {
        if (entry.isString()) {
            read.queries << entry.toString();
        } else {
            read.complete = false;
        }
    }
    return read;
}

QJsonArray search_history_json(const QStringList &queries)
{
    return QJsonArray::fromStringList(queries);
}

} // namespace core
