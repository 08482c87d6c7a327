#pragma once

// The article page, the tab widths and the tab history file's shape.

#include "articles.h"
#include "settings_json.h"

#include <QJsonArray>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <optional>

class QAbstractItemModel;
class QModelIndex;

namespace core {

inline const QString new_tab_label = QStringLiteral("Новая вкладка");

// The three heading lines that open an article, on its page and in its
// export alike: name and tom centred between rule marks, then the title with
// its "[1]" turned into the link to the first footnote; the caller joins
// them with its own line break.
QStringList article_heading_lines(const QString &name, const QString &tom, const QString &title);

// The page of the article `row` with `content` (a search hit's with its
// highlight markers): 20 lines joined by line feeds, the headings and the
// content inserted as HTML. nullopt when the title or the content is not
// text.
std::optional<QString> article_page(const ArticleRow &row, const Value &content);

// The common width of all tabs, or nullopt when the tab widget is too narrow
// to bother (300 pixels or less) or has no tab.
// The item of the content tree that a tab label names. First the article
// item whose name, volume and title joined by "/" give the whole label, the
// first such in tree order, so headings that hold "/" themselves are found.
// Only when there is none is the label split at every "/" and each part
// looked for among the children of the item found so far, a missing part
// sending the next one back to the top level. Invalid when nothing is named.
QModelIndex tree_item_for_label(const QAbstractItemModel &model, const QString &label);

// A heading or label as the text of a widget that reads "&" as a mnemonic
// marker (tab texts): every "&" doubled, so it shows as itself.
QString widget_text(const QString &label);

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
