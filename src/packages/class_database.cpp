#include "class_database.h"

#include "core/fts_tokenizer.h"
#include "core/search.h"
#include "core/startup.h"

Database::Database(const QString &dbname)
    : dbname(dbname)
    , conn(std::make_unique<core::Connection>(dbname, core::Connection::Mode::ReadOnly))
{
    // A file that is not a database opens without complaint; reading the
    // catalogue is the first point where SQLite looks at its content.
    prepare(QStringLiteral("SELECT count(*) FROM main.sqlite_master")).fetch_all();
    cur.reset();
    core::register_folding_tokenizer(conn->handle());
}

Database::~Database()
{
    cur.reset();
}

QString Database::quoted_columns() const
{
    QStringList quoted;
    for (const QString &column : list_columns) {
        quoted << core::quote_identifier(column);
    }
    return quoted.join(QStringLiteral(", "));
}

core::Statement &Database::prepare(const QString &sql)
{
    cur.reset();
    cur = std::make_unique<core::Statement>(conn->handle(), sql);
    return *cur;
}

QStringList Database::getNameTables()
{
    // ORDER BY uses the BINARY collation: byte order of the UTF-8 names.
    core::Statement &statement = prepare(QStringLiteral(
        "SELECT name FROM main.sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' "
        "ORDER BY name"));
    QStringList names;
    while (statement.step()) {
        names << statement.value(0).to_string();
    }
    return names;
}

std::vector<core::Row> Database::getSelectData(const QString &sql_select, const QStringList &values)
{
    core::Statement &statement = prepare(sql_select);
    for (qsizetype i = 0; i < values.size(); ++i) {
        statement.bind(int(i + 1), values[i]);
    }
    return statement.fetch_all();
}

void Database::setCommit(const QString &sql)
{
    // A plain COMMIT after a statement in autocommit mode fails, so the
    // statement gets a transaction of its own.
    cur.reset();
    conn->execute(QStringLiteral("BEGIN"));
    try {
        prepare(sql);
        while (cur->step()) {
        }
        cur.reset();
        conn->execute(QStringLiteral("COMMIT"));
    } catch (const core::DatabaseError &) {
        cur.reset();
        try {
            conn->execute(QStringLiteral("ROLLBACK"));
        } catch (const core::DatabaseError &) {
        }
        throw;
    }
}

void Database::createSearchTable(const QStringList &table_and_columns)
{
    if (table_and_columns.size() < 2) {
        return;
    }
    table = table_and_columns.first();
    list_columns = table_and_columns.mid(1);
    columns_name = list_columns.join(QStringLiteral(", "));
    setCommit(QStringLiteral("CREATE VIRTUAL TABLE IF NOT EXISTS ") + core::temp_table(table) +
              QStringLiteral(" USING fts5(") + quoted_columns() + QStringLiteral(", tokenize = '") +
              QLatin1String(core::folding_tokenizer) + QStringLiteral("')"));
    // SQLite built with secure delete (Debian's is) overwrites every page it
    // frees with zeros; at the exit the drop would so rewrite the whole temp
    // file, seconds for a large collection, for a file that SQLite deletes
    // when the connection closes. The setting reaches the temp schema only
    // once that exists, that is after the CREATE.
    conn->execute(QStringLiteral("PRAGMA temp.secure_delete = OFF"));
}

void Database::deleteSearchTable()
{
    if (table.isEmpty()) {
        return;
    }
    setCommit(QStringLiteral("DROP TABLE IF EXISTS ") + core::temp_table(table));
}

void Database::enlarge_search_buffer()
{
    // A larger in-memory buffer lets FTS5 write each table's index in a few
    // large segments instead of many small ones that it must merge again:
    // a fifth less time for the fill, no query result changed. Fewer merges
    // (automerge, crisismerge) would save little more and leave more
    // segments for every later search to visit.
    setCommit(QStringLiteral("INSERT INTO ") + core::temp_table(table) + QLatin1Char('(') +
              core::quote_identifier(table) + QStringLiteral(", rank) VALUES ('hashsize', 16777216)"));
}

void Database::fill_search_table(const QString &source)
{
    // NOT INDEXED: an index that holds these columns would otherwise be read
    // in its own order, and the rowids would no longer follow the table.
    setCommit(QStringLiteral("INSERT INTO ") + core::temp_table(table) + QStringLiteral(" SELECT ") + columns_name +
              QStringLiteral(" FROM ") + core::main_table(source) + QStringLiteral(" NOT INDEXED"));
}

std::vector<core::Row> Database::table_rows(const QString &source)
{
    return getSelectData(QStringLiteral("SELECT * FROM ") + core::main_table(source));
}

void Database::fill_search_tables(const QStringList &tables, const std::function<void(int)> &table_done)
{
    createSearchTable({QStringLiteral("temptablefts"), QStringLiteral("name"), QStringLiteral("tom"),
                       QStringLiteral("title"), QStringLiteral("content")});
    enlarge_search_buffer();
    for (int k = 0; k < tables.size(); ++k) {
        fill_search_table(tables[k]);
        table_done(k);
    }
}

std::vector<core::Row> Database::search_hits(const QString &expression)
{
    const QString quoted = core::quote_identifier(table);
    return getSelectData(QStringLiteral("SELECT rowid, ") + core::quote_identifier(list_columns.value(0)) +
                             QStringLiteral(", ") + core::quote_identifier(list_columns.value(1)) +
                             QStringLiteral(", ") + core::quote_identifier(list_columns.value(2)) +
                             QStringLiteral(" FROM ") + core::temp_table(table) + QStringLiteral(" WHERE ") + quoted +
                             QLatin1Char('.') + core::quote_identifier(list_columns.value(3)) +
                             QStringLiteral(" MATCH ?"),
                         {expression});
}

std::optional<core::Row> Database::stored_article(qint64 rowid)
{
    QStringList quoted;
    for (const QString &column : list_columns) {
        quoted << core::quote_identifier(column);
    }
    core::Statement &statement =
        prepare(QStringLiteral("SELECT ") + quoted.join(QStringLiteral(", ")) + QStringLiteral(" FROM ") +
                core::temp_table(table) + QStringLiteral(" WHERE rowid = ?"));
    statement.bind(1, rowid);
    std::vector<core::Row> rows = statement.fetch_all();
    if (rows.empty()) {
        return std::nullopt;
    }
    return std::move(rows.front());
}

std::optional<core::Value> Database::highlighted_content(const QString &expression, qint64 rowid)
{
    // The whole-table search narrowed to one row (AND rowid = ?) still
    // reads, for a prefix phrase, the positions of every article holding a
    // word with that prefix: tens of milliseconds for one page when most
    // articles do. highlight() depends on the row's content and the
    // expression alone, so the row is copied into a table of the same kind
    // that holds it alone, and highlighted there.
    const QString page = table + QStringLiteral("_page");
    if (!m_page_table_made) {
        conn->execute(QStringLiteral("CREATE VIRTUAL TABLE IF NOT EXISTS ") + core::temp_table(page) +
                      QStringLiteral(" USING fts5(") + quoted_columns() + QStringLiteral(", tokenize = '") +
                      QLatin1String(core::folding_tokenizer) + QStringLiteral("')"));
        m_page_table_made = true;
    }
    const QString content = core::quote_identifier(list_columns.value(3));
    cur.reset();
    conn->execute(QStringLiteral("DELETE FROM ") + core::temp_table(page));
    core::Statement &copy = prepare(QStringLiteral("INSERT INTO ") + core::temp_table(page) + QLatin1Char('(') +
                                    content + QStringLiteral(") SELECT ") + content + QStringLiteral(" FROM ") +
                                    core::temp_table(table) + QStringLiteral(" WHERE rowid = ?"));
    copy.bind(1, rowid);
    copy.step();
    core::Statement &statement = prepare(core::search_statement(page, list_columns));
    statement.bind(1, expression);
    if (!statement.step()) {
        return std::nullopt;
    }
    return statement.value(3);
}

std::vector<core::Row> Database::table_headings(const QString &source)
{
    // The leading column has any name: it is the first of a read of all columns.
    const QString leading =
        prepare(QStringLiteral("SELECT * FROM ") + core::main_table(source) + QStringLiteral(" LIMIT 0"))
            .column_name(0);
    // NOT INDEXED, as in the fill: an index holding these columns would give
    // the rows in its own order.
    return getSelectData(QStringLiteral("SELECT ") + core::quote_identifier(leading) +
                         QStringLiteral(", \"name\", \"tom\", \"title\" FROM ") + core::main_table(source) +
                         QStringLiteral(" NOT INDEXED"));
}

void Database::closeDatabase()
{
    if (!conn->is_open()) {
        return;
    }
    // Whatever happens to the drop, the connection is closed; a temp table
    // vanishes with its connection in any case.
    struct Closer
    {
        Database *db;
        ~Closer()
        {
            db->cur.reset();
            db->conn->close();
        }
    } closer{this};
    deleteSearchTable();
}

std::optional<QString> Database::missingColumn(const QString &name)
{
    core::Statement &statement =
        prepare(QStringLiteral("SELECT * FROM ") + core::main_table(name) + QStringLiteral(" LIMIT 0"));
    // The names as a read of all columns gives them, the read the article
    // list is made of.
    QStringList columns;
    for (int c = 0; c < statement.column_count(); ++c) {
        columns << statement.column_name(c);
    }
    return core::table_column_problem(name, columns);
}

bool Database::isOpen() const
{
    return conn->is_open();
}
