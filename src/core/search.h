#pragma once

// The search: the query cleaned and split into words, its statement and the numbered hits.

#include "articles.h"

#include <QString>
#include <QStringList>

#include <memory>

struct sb_stemmer;

namespace core {

inline const QString highlight_open = QStringLiteral("<span style=\"background-color:yellow; color:black\">");
inline const QString highlight_close = QStringLiteral("</span>");

// Replaces punctuation (the hyphen-minus aside), digits, guillemets, curved
// double quotes, en and em dashes, tabs, line feeds and every other control
// character by a blank, and lower-cases.
QString normalise_query(const QString &query);

// Splits at Unicode white space and strips each piece of leading and
// trailing characters that are neither letters nor digits; inner hyphens and
// apostrophes stay, pieces left empty are dropped.
QStringList tokenize_query(const QString &normalised);

bool is_stop_word(const QString &token);

// The query pipeline with its Snowball stemmer for Russian, made once.
class QueryProcessor
{
public:
    QueryProcessor();
    ~QueryProcessor();
    Q_DISABLE_COPY_MOVE(QueryProcessor)

    QString stem(const QString &token);
    // The FTS5 match expression for a query as typed, or an empty string when
    // nothing is left to search for.
    QString match_expression(const QString &query);

private:
    std::unique_ptr<sb_stemmer, void (*)(sb_stemmer *)> m_stemmer;
};

// The one search statement over the search table `table` of the temp schema
// with `columns` (name, tom, title, content): headings and the highlighted
// content of the rows whose content matches the bound expression.
QString search_statement(const QString &table, const QStringList &columns);

// Search rows {rowid, name, tom, title} as article rows numbered from 1.
// A hit whose row of `collection` (the full collection, rowid order) has the
// same headings shares their bytes.
ArticleList numbered_hits(std::vector<Row> rows, const ArticleList &collection);

QString found_articles_text(qsizetype count);

// Whether a page carries the highlight markers of a search hit.
bool holds_highlight(const QString &html);

} // namespace core
