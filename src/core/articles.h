#pragma once

// The article list: its rows, the heading tree built from it and the lookups in it.

#include "sqlite.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace core {

// One article of the article list: what the content tree, the lookups and
// the tab labels need. Its content stays in the search table and is read
// only when its page is built or it is exported.
struct ArticleRow
{
    // The value of its table's leading column, or a hit's running number
    // from 1; never shown.
    Value number;
    Value name;
    Value tom;
    Value title;
    // Its place in the whole collection, from 1: the search table's row
    // that holds its content.
    qint64 rowid = 0;

    // 0 name, 1 tom, 2 title.
    const Value &heading(int level) const;
};
using ArticleList = std::vector<ArticleRow>;

// Headings read from the collection, {leading column, name, tom, title}
// each, as article rows whose rowids follow from `first_rowid`. A heading
// equal to the one before it shares its bytes, so the top headings and
// volumes, which repeat from row to row, are held once.
void append_articles(ArticleList &articles, std::vector<Row> rows, qint64 first_rowid);

// What the status bar says when an article's headings, read from the file
// at the last reload, are not those of the copy of it made at the start.
inline const QString changed_database_text =
    QStringLiteral("Ошибка чтения базы данных: файл изменился после запуска программы");

// Whether `stored`, {name, tom, title, ...} as the search table holds an
// article, has the headings of `row`.
bool same_headings(const ArticleRow &row, const Row &stored);

// The columns of a collection table, by position: 0 the leading column,
// then name, tom, title and content.
enum ArticleField { FieldNumber = 0, FieldName = 1, FieldTom = 2, FieldTitle = 3, FieldContent = 4 };

// A heading as the reader sees it: text as it is, a number in its decimal
// form, anything else empty.
QByteArray heading_bytes(const Value &value);
QString heading_text(const Value &value);

// The three headings of a row joined by `separator` ("/" for tab labels, a
// line feed for favourites), without escaping.
QString article_path(const ArticleRow &row, QChar separator);

// Whether a heading that is not text ends a containment scan or only fails
// its own row.
enum class NonTextHeading { Stops, Skipped };

struct ContainmentScan
{
    // TooFewParts: the scan reached a row's heading that `parts` has no part
    // for; NotText: it reached a heading that is not text and was told to
    // stop there.
    enum Outcome { Found, NoMatch, TooFewParts, NotText };
    Outcome outcome = NoMatch;
    // The row the scan stopped on; the last row after a miss.
    size_t row = 0;
};

// The first row, in order, whose name, tom and title contain parts 0, 1 and
// 2 as UTF-8 bytes. Each row's headings are tested in that order and the
// test of a row ends at its first heading that does not contain its part.
ContainmentScan containment_scan(const ArticleList &articles, const QList<QByteArray> &parts, NonTextHeading non_text);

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
