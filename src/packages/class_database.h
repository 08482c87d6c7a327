#pragma once

#include "core/search_shards.h"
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
//
// With several cores the search table is several: the collection is split,
// in its order, into runs of about equal size ("shards"), and each is copied
// by a thread of its own, on a read-only connection of its own, into a
// table "temp"."temptablefts" of that connection. Every row keeps the rowid
// it would have in one table filled table after table, and a search runs on
// every shard at once and puts their hits one after the other, so that the
// hits and their order are those of one table.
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
    // Closes every connection; the search tables go with them.
    void closeDatabase();

    // Fills the search table(s) from `tables` (in that order); creates the
    // search table "temptablefts" with name, tom, title and content unless
    // createSearchTable has named one. `table_done(k)` is called on the
    // calling thread once per table, k = 0, 1, ..., in table order, as soon
    // as every part of table k is committed. Throws core::DatabaseError on
    // the first failure; nothing half-filled is then used.
    void fill_search_tables(const QStringList &tables, const std::function<void(int)> &table_done);
    // Hits of a match expression in rowid order, each {rowid, name, tom,
    // title} as the search table stored them. A row's rowid is its place in
    // the whole collection, from 1, counted over the tables in order.
    std::vector<core::Row> search_hits(const QString &expression);
    // The stored copy of one article, {name, tom, title, content}, or
    // nullopt when no row has that rowid.
    std::optional<core::Row> stored_article(qint64 rowid);
    // highlight() of the content of one row for a match expression, with
    // the program's highlight markers, as the whole-table search statement
    // gives it for that row; nullopt when that row does not match.
    std::optional<core::Value> highlighted_content(const QString &expression, qint64 rowid);
    // Column 0, name, tom and title of every row of the collection table
    // `source`, read from the file in the order of the search table.
    std::vector<core::Row> table_headings(const QString &source);
    // How many search tables the last fill made: 1 for a single table.
    int shard_count() const;

    // Why `table` cannot be part of the collection, as the start-up box
    // says it, or nullopt when its columns 1 to 4 are name, tom, title and
    // content.
    std::optional<QString> missingColumn(const QString &table);
    bool isOpen() const;

    QString table;
    QStringList list_columns;

private:
    friend class TestDatabase;
    // One search table of several: its connection and the run of the
    // collection it holds.
    struct Shard
    {
        // The rowid the copy gives its next row, through the counter function.
        qint64 next_rowid = 1;
        std::unique_ptr<core::Connection> connection;
        std::vector<core::ShardPart> parts;
        // The rows of each part, counted before the copy.
        std::vector<qint64> part_rows;
        // The rowid of its first row in the whole collection, and its rows.
        qint64 first_rowid = 1;
        qint64 rows = 0;
    };

    QString dbname;
    QString columns_name;
    std::unique_ptr<core::Connection> conn;
    // The statement that ran last; replaced by each new one.
    std::unique_ptr<core::Statement> cur;
    // Empty while the search table is the one of `conn`.
    std::vector<std::unique_ptr<Shard>> m_shards;
    // A search table in memory for the highlight of one row at a time.
    std::unique_ptr<core::Connection> m_row_table;

    core::Statement &prepare(const QString &sql);
    void name_search_table(const QStringList &table_and_columns);
    QString search_table_statement() const;
    QString search_buffer_statement(qint64 bytes) const;
    void fill_shards(const QStringList &tables, const std::vector<core::TableEstimate> &estimates,
                     const core::ShardPlan &plan, const std::function<void(int)> &table_done);
    std::optional<core::Row> single_row(core::Connection *shard, const QString &sql, const QString *expression,
                                        qint64 rowid);
    // Runs `sql` with `expression` bound on every search table at once and
    // puts their rows one after the other.
    std::vector<core::Row> rows_of_every_shard(const QString &sql, const QString &expression);
    // The connection whose search table holds `rowid`, or nullptr.
    core::Connection *connection_of(qint64 rowid);
};
