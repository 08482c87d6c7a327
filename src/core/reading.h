#pragma once

#include "articles.h"
#include "settings_json.h"

#include <QJsonArray>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <optional>

namespace core {

inline const QString new_tab_label = QStringLiteral("Новая вкладка");
inline const QString tab_history_file = QStringLiteral("settings/tab_history.json");

// The page of the article at `index`: 20 lines joined by line feeds, the
// headings and the content inserted as HTML. nullopt when `index` is no
// position in the list or the title or the content is not text.
std::optional<QString> article_page(const ArticleList &articles, int index);

// The common width of all tabs, or nullopt when the tab widget is too narrow
// to bother (300 pixels or less) or has no tab.
std::optional<int> common_tab_width(int tabwidget_width, int tabbar_width, int tabs);
QString tab_bar_style(int width);

// A tab history file: the saved labels (any JSON values; a label that is not
// text is malformed) and the saved active index.
struct TabHistory
{
    QJsonArray labels;
    // nullopt when the saved number names no possible tab.
    std::optional<int> active;
};

// nullopt for a value that cannot be a tab history: not an array, no label,
// or a last element that is not a whole number.
std::optional<TabHistory> parse_tab_history(const QJsonValue &value);
QJsonValue tab_history_json(const QStringList &labels, int active);

enum class RestoreOutcome { Found, NoMatch, Malformed };

// Finds the row a saved tab label names and sets `index` to it. A row whose
// article path equals the whole label wins; otherwise the label's parts
// (split at every "/") are looked for by containment in name, tom and title.
// Malformed: the label is not text, or the scan needs a part the label
// lacks. A heading that is not text matches no label.
RestoreOutcome restore_lookup(const ArticleList &articles, const QJsonValue &label, int &index);

} // namespace core
