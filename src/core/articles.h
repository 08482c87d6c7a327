#pragma once

#include "sqlite.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace core {

// One article: 0 a number, 1 name, 2 tom, 3 title, 4 content (HTML), then any
// further columns of its table.
using ArticleRow = Row;
using ArticleList = std::vector<ArticleRow>;

enum ArticleField { FieldNumber = 0, FieldName = 1, FieldTom = 2, FieldTitle = 3, FieldContent = 4 };

// A heading as the reader sees it: text as it is, a number in its decimal
// form, anything else empty.
QByteArray heading_bytes(const Value &value);
QString heading_text(const Value &value);

// The three headings of a row joined by `separator` ("/" for tab labels, a
// line feed for favourites), without escaping.
QString article_path(const ArticleRow &row, QChar separator);

// The lookup behind every tree click, next/previous step, favourite and
// random article. The first row whose three headings equal the given ones
// wins; only when there is none does the containment scan run: the first row
// whose name, tom and title contain h1, h2 and h3. `index` is moved the way
// the scan moves it (see articles.cpp); the headings come back when a row was
// found, nullopt otherwise.
std::optional<QStringList> find_index(const ArticleList &articles, const QStringList &headings, int &index);

// The content tree as nested headings in order of first appearance.
class HeadingNode
{
public:
    QString key;
    std::vector<HeadingNode> children;

    // The child named `key`, appended when missing.
    HeadingNode &child(const QByteArray &utf8_key);
    // Frees the lookup that child() keeps, here and below, once the tree is
    // complete: it holds every heading a second time.
    void release_index();

private:
    QHash<QByteArray, size_t> m_index;
};

HeadingNode build_heading_tree(const ArticleList &articles);

// The status-bar progress step of a full load over `tables` tables.
int load_progress_step(int tables);
QString loaded_articles_text(qsizetype count);

} // namespace core
