/*
 * Runs SQL straight through the SQLite C API and turns the failures it checks for into
 * std::runtime_error. BareConnection owns the handle; Query borrows it for one prepared statement,
 * so a Query must end before its connection does. The fill and the measuring take their list of
 * tables from table_names and put each name through quoted before joining it into SQL. The search
 * table lives in the temp schema, which a read-only connection can still write and which vanishes
 * with it.
 */
#include "bare_sqlite.h"

#include <sqlite3.h>
#include <stdexcept>

namespace bench {

namespace {

[[noreturn]] void fail(sqlite3 *db, const std::string &what)
{
    // A null handle means SQLite could not allocate the connection, so there is nothing to ask for
    // a message.
    throw std::runtime_error(what + ": " + (db ? sqlite3_errmsg(db) : "out of memory"));
}

class Query
{
public:
    Query(sqlite3 *db, const std::string &sql)
        : m_db(db)
    {
        // When this throws the destructor does not run, but SQLite has then set m_stmt to null, so
        // nothing is left to finalize.
        if (sqlite3_prepare_v2(db, sql.c_str(), int(sql.size()), &m_stmt, nullptr) != SQLITE_OK) {
            fail(db, sql);
        }
    }
    ~Query() { sqlite3_finalize(m_stmt); }
    Query(const Query &) = delete;
    Query &operator=(const Query &) = delete;

    sqlite3_stmt *get() const { return m_stmt; }
    bool step()
    {
        const int rc = sqlite3_step(m_stmt);
        if (rc == SQLITE_ROW) {
            return true;
        }
        if (rc != SQLITE_DONE) {
            fail(m_db, "step");
        }
        return false;
    }
    std::string text(int column) const
    {
        const auto *data = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, column));
        // The text is fetched before its length, so that the byte count belongs to the UTF-8 form;
        // NULL becomes an empty string.
        return data ? std::string(data, size_t(sqlite3_column_bytes(m_stmt, column))) : std::string();
    }

private:
    sqlite3 *m_db = nullptr;
    sqlite3_stmt *m_stmt = nullptr;
};

} // namespace

BareConnection::BareConnection(const std::string &path)
{
    if (sqlite3_open_v2(path.c_str(), &m_db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        const std::string message = m_db ? sqlite3_errmsg(m_db) : "out of memory";
        sqlite3_close_v2(m_db);
        throw std::runtime_error(path + ": " + message);
    }
}

BareConnection::~BareConnection()
{
    sqlite3_close_v2(m_db);
}

void BareConnection::execute(const std::string &sql)
{
    char *error = nullptr;
    if (sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        // Copied before sqlite3_free releases the buffer it may come from.
        const std::string message = error ? error : sqlite3_errmsg(m_db);
        sqlite3_free(error);
        throw std::runtime_error(sql + ": " + message);
    }
}

std::vector<std::string> BareConnection::table_names()
{
    // The underscore is a LIKE wildcard, so it is escaped: sqlite_sequence is left out while a
    // table named sqlites stays.
    Query query(m_db, "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' "
                      "ORDER BY name");
    std::vector<std::string> names;
    while (query.step()) {
        names.push_back(query.text(0));
    }
    return names;
}

std::string quoted(const std::string &name)
{
    std::string text = "\"";
    for (char c : name) {
        text += c;
        if (c == '"') {
            text += c;
        }
    }
    return text + '"';
}

void fill_search_table(BareConnection &db)
{
    fill_search_table(db, nullptr);
}

void fill_search_table(BareConnection &db, const char *tokenizer)
{
    const std::vector<std::string> tables = db.table_names();
    db.execute(std::string("CREATE VIRTUAL TABLE temp.temptablefts USING fts5(name, tom, title, content") +
               (tokenizer ? std::string(", tokenize = '") + tokenizer + "'" : std::string()) + ")");
    for (const std::string &table : tables) {
        db.execute("BEGIN; INSERT INTO temptablefts SELECT name, tom, title, content FROM " + quoted(table) +
                   "; COMMIT");
    }
}

CollectionSize measure_collection(BareConnection &db)
{
    CollectionSize size;
    for (const std::string &table : db.table_names()) {
        ++size.tables;
        // The casts to BLOB make length count bytes instead of characters, and total gives 0.0
        // where sum would give NULL for an empty table.
        Query query(db.handle(), "SELECT count(*), total(length(CAST(content AS BLOB))), "
                                 "total(length(CAST(name AS BLOB)) + length(CAST(tom AS BLOB)) + "
                                 "length(CAST(title AS BLOB)) + length(CAST(content AS BLOB))) FROM " +
                                     quoted(table));
        query.step();
        size.rows += sqlite3_column_int64(query.get(), 0);
        size.content_bytes += std::int64_t(sqlite3_column_double(query.get(), 1));
        size.indexed_bytes += std::int64_t(sqlite3_column_double(query.get(), 2));
    }
    return size;
}

std::int64_t row_count(BareConnection &db, const std::string &table)
{
    Query query(db.handle(), "SELECT count(*) FROM " + quoted(table));
    query.step();
    return sqlite3_column_int64(query.get(), 0);
}

std::string text_at(BareConnection &db, const std::string &table, const std::string &column, std::int64_t offset)
{
    Query query(db.handle(),
                "SELECT " + quoted(column) + " FROM " + quoted(table) + " ORDER BY rowid LIMIT 1 OFFSET ?");
    sqlite3_bind_int64(query.get(), 1, offset);
    // An offset past the last row gives an empty string, the same as a NULL value.
    return query.step() ? query.text(0) : std::string();
}

} // namespace bench
