#pragma once

// The floor every figure is measured against: the same work done straight
// through the SQLite C API with SQLite's default settings and nothing of the
// program in between.

#include <cstdint>
#include <string>
#include <vector>

struct sqlite3;

namespace bench {

// A read-only connection opened with default flags; errors throw
// std::runtime_error carrying SQLite's message.
class BareConnection
{
public:
    explicit BareConnection(const std::string &path);
    ~BareConnection();
    BareConnection(const BareConnection &) = delete;
    BareConnection &operator=(const BareConnection &) = delete;

    sqlite3 *handle() const { return m_db; }
    void execute(const std::string &sql);
    // The collection's tables in the order the program reads them.
    std::vector<std::string> table_names();

private:
    sqlite3 *m_db = nullptr;
};

// Double quotes around `name`, inner ones doubled.
std::string quoted(const std::string &name);

// CREATE VIRTUAL TABLE temp.temptablefts USING fts5(name, tom, title, content)
// with no options, then one INSERT … SELECT per table, each in its own
// transaction.
void fill_search_table(BareConnection &db);
// The same fill with the table's tokenizer named, registered on `db` already.
void fill_search_table(BareConnection &db, const char *tokenizer);

struct CollectionSize
{
    int tables = 0;
    std::int64_t rows = 0;
    std::int64_t content_bytes = 0;
    // name, tom, title and content together: what the search table indexes.
    std::int64_t indexed_bytes = 0;
};

CollectionSize measure_collection(BareConnection &db);
std::int64_t row_count(BareConnection &db, const std::string &table);

// The text value of one column of one row, chosen by position in rowid order.
std::string text_at(BareConnection &db, const std::string &table, const std::string &column, std::int64_t offset);

} // namespace bench
