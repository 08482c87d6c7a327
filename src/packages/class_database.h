#pragma once

#include "core/sqlite.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The read-only connection to the collection and the temporary full-text
// table built from it. Every SQLite failure reaches the caller as a
// core::DatabaseError.
class Database
{
public:
    explicit Database(const QString &dbname);
    ~Database();
    Q_DISABLE_COPY_MOVE(Database)

    // The collection's tables in byte order of their names; SQLite's own
    // tables ("sqlite_…") are never part of the collection.
    QStringList getNameTables();
    // Runs one query and returns all its rows; `values` are bound to its
    // placeholders in order, never written into the text.
    std::vector<core::Row> getSelectData(const QString &sql_select, const QStringList &values = {});
    // Runs one statement inside its own transaction.
    void setCommit(const QString &sql);
    // {table name, column names...}; fewer than two elements do nothing.
    void createSearchTable(const QStringList &table);
    void deleteSearchTable();
    // Gives FTS5 a larger in-memory buffer for the fill that follows.
    void enlarge_search_buffer();
    // Copies the search columns of every row of the collection table
    // `source` into the search table, inside one transaction.
    void fill_search_table(const QString &source);
    // Every column of every row of the collection table `source`.
    std::vector<core::Row> table_rows(const QString &source);
    void closeDatabase();

    // An article's rowid is its place in the whole collection, from 1,
    // counted over the tables in the order getNameTables() gives them.

    // Creates the search table and fills it from `tables`, in that order;
    // `table_done(k)` runs once table k is committed.
    void fill_search_tables(const QStringList &tables, const std::function<void(int)> &table_done);
    // The rows whose content matches `expression`, in rowid order: {rowid,
    // name, tom, title} as the search table stored them.
    std::vector<core::Row> search_hits(const QString &expression);
    // {name, tom, title, content} of one row as the search table stored it,
    // nullopt when no row has that rowid.
    std::optional<core::Row> stored_article(qint64 rowid);
    // The content of one row with every match of `expression` between the
    // highlight markers, as the whole-table search statement gives it;
    // nullopt when that row does not match.
    std::optional<core::Value> highlighted_content(const QString &expression, qint64 rowid);
    // The leading column, name, tom and title of every row of the collection
    // table `source`, in the order the fill reads them.
    std::vector<core::Row> table_headings(const QString &source);

    // Why `table` cannot be part of the collection, as the start-up box
    // says it, or nullopt when its columns 1 to 4 are name, tom, title and
    // content.
    std::optional<QString> missingColumn(const QString &table);
    bool isOpen() const;

    QString table;
    QStringList list_columns;

private:
    QString dbname;
    QString columns_name;
    std::unique_ptr<core::Connection> conn;
    // The statement that ran last; replaced by each new one.
    std::unique_ptr<core::Statement> cur;
    // Whether the one-row table that highlighted_content uses exists.
    bool m_page_table_made = false;

    core::Statement &prepare(const QString &sql);
    // list_columns, each a quoted identifier, joined by ", ".
    QString quoted_columns() const;
};
