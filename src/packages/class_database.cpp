// The read-only connection to the collection and its temporary full-text tables.

#include "class_database.h"

#include "core/fts_tokenizer.h"
#include "core/search.h"
#include "core/startup.h"
#include "core/threads.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <iterator>
#include <mutex>
#include <thread>

namespace {

const QStringList default_search_table{QStringLiteral("temptablefts"), QStringLiteral("name"), QStringLiteral("tom"),
                                       QStringLiteral("title"), QStringLiteral("content")};

// FTS5's in-memory buffer for the fill: with several search tables each has
// its share, so that together they hold no more. A larger buffer lets FTS5
// write each table's index in a few large segments instead of many small
// ones that it must merge again; 2 MB per table with 8 tables fills as fast
// as 16 MB per table.
constexpr qint64 search_buffer_bytes = 16 * 1024 * 1024;

// The stem cache of the table that holds one row for its highlight.
constexpr int row_table_stem_cache_slots = 1024;

// The SQL function that numbers the rows of a shard's copy.
constexpr char next_rowid_function[] = "tarvelin_next_rowid";

// Runs one statement inside a transaction of its own: a plain COMMIT after
// a statement in autocommit mode fails.
void commit_statement(core::Connection &connection, const QString &sql,
                      const std::function<void(core::Statement &)> &bind = nullptr)
{
    connection.execute(QStringLiteral("BEGIN"));
    try {
        {
            core::Statement statement(connection.handle(), sql);
            if (bind) {
                bind(statement);
            }
            while (statement.step()) {
            }
        }
        connection.execute(QStringLiteral("COMMIT"));
    } catch (...) {
        try {
            connection.execute(QStringLiteral("ROLLBACK"));
        } catch (const core::DatabaseError &) {
        }
        throw;
    }
}

// The condition that keeps the rows of `part`, its bounds bound as ?1 and ?2.
QString part_condition(const core::ShardPart &part, const QString &rowid)
{
    QStringList terms;
    if (part.from) {
        terms << rowid + QStringLiteral(" >= ?1");
    }
    if (part.to) {
        terms << rowid + QStringLiteral(" < ?2");
    }
    return terms.isEmpty() ? QString() : QStringLiteral(" WHERE ") + terms.join(QStringLiteral(" AND "));
}

// Gives each page cache of `connection` its share of the size it has by
// default, for one of `shares` connections that do the work of one.
void share_page_caches(core::Connection &connection, int shares)
{
    for (const QString &schema : {QStringLiteral("main"), QStringLiteral("temp")}) {
        core::Statement size(connection.handle(), QStringLiteral("PRAGMA ") + schema + QStringLiteral(".cache_size"));
        // Pages when positive, KiB when negative.
        const qint64 own = size.step() ? size.value(0).to_integer() : 0;
        if (own == 0) {
            continue;
        }
        const qint64 share = own / shares != 0 ? own / shares : (own < 0 ? -1 : 1);
        connection.execute(QStringLiteral("PRAGMA ") + schema + QStringLiteral(".cache_size = ") +
                           QString::number(share));
    }
}

void bind_part(core::Statement &statement, const core::ShardPart &part)
{
    if (part.from) {
        statement.bind(1, *part.from);
    }
    if (part.to) {
        statement.bind(2, *part.to);
    }
}

} // namespace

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
    cur.reset();
    commit_statement(*conn, sql);
}

void Database::name_search_table(const QStringList &table_and_columns)
{
    table = table_and_columns.first();
    list_columns = table_and_columns.mid(1);
    columns_name = list_columns.join(QStringLiteral(", "));
}

QString Database::search_table_statement() const
{
    QStringList quoted;
    for (const QString &column : list_columns) {
        quoted << core::quote_identifier(column);
    }
    return QStringLiteral("CREATE VIRTUAL TABLE IF NOT EXISTS ") + core::temp_table(table) +
           QStringLiteral(" USING fts5(") + quoted.join(QStringLiteral(", ")) + QStringLiteral(", tokenize = '") +
           QLatin1String(core::folding_tokenizer) + QStringLiteral("')");
}

QString Database::search_buffer_statement(qint64 bytes) const
{
    return QStringLiteral("INSERT INTO ") + core::temp_table(table) + QLatin1Char('(') + core::quote_identifier(table) +
           QStringLiteral(", rank) VALUES ('hashsize', ") + QString::number(bytes) + QLatin1Char(')');
}

void Database::createSearchTable(const QStringList &table_and_columns)
{
    if (table_and_columns.size() < 2) {
        return;
    }
    name_search_table(table_and_columns);
    setCommit(search_table_statement());
    // SQLite built with secure delete (Debian's is) overwrites every page it
    // frees with zeros, in the fill's merges as in a drop, for a file that
    // SQLite deletes when the connection closes. The setting reaches the
    // temp schema only once that exists, that is after the CREATE.
    conn->execute(QStringLiteral("PRAGMA temp.secure_delete = OFF"));
}

void Database::deleteSearchTable()
{
    if (table.isEmpty()) {
        return;
    }
    const QString drop = QStringLiteral("DROP TABLE IF EXISTS ") + core::temp_table(table);
    for (const std::unique_ptr<Shard> &shard : m_shards) {
        commit_statement(*shard->connection, drop);
    }
    setCommit(drop);
}

void Database::enlarge_search_buffer()
{
    // Fewer merges (automerge, crisismerge) would save little more and
    // leave more segments for every later search to visit.
    setCommit(search_buffer_statement(search_buffer_bytes));
}

void Database::fill_search_table(const QString &source)
{
    // NOT INDEXED: an index that holds the four columns would otherwise give
    // the rows in its own order, not in the collection's.
    setCommit(QStringLiteral("INSERT INTO ") + core::temp_table(table) + QStringLiteral(" SELECT ") + columns_name +
              QStringLiteral(" FROM ") + core::main_table(source) + QStringLiteral(" NOT INDEXED"));
}

std::vector<core::Row> Database::table_rows(const QString &source)
{
    return getSelectData(QStringLiteral("SELECT * FROM ") + core::main_table(source));
}

void Database::closeDatabase()
{
    if (!conn->is_open()) {
        return;
    }
    cur.reset();
    m_shards.clear();
    m_row_table.reset();
    conn->close();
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

void Database::fill_search_tables(const QStringList &tables, const std::function<void(int)> &table_done)
{
    if (table.isEmpty()) {
        name_search_table(default_search_table);
    }
    m_shards.clear();
    const int threads = core::fill_thread_count();
    if (threads > 1) {
        std::vector<core::TableEstimate> estimates;
        for (const QString &source : tables) {
            estimates.push_back(core::estimate_table(*conn, source, list_columns));
        }
        const core::ShardPlan plan = core::plan_shards(estimates, threads);
        if (plan.size() > 1) {
            fill_shards(tables, estimates, plan, table_done);
            return;
        }
    }
    createSearchTable(QStringList{table} + list_columns);
    enlarge_search_buffer();
    for (int k = 0; k < tables.size(); ++k) {
        fill_search_table(tables[k]);
        table_done(k);
    }
}

void Database::fill_shards(const QStringList &tables, const std::vector<core::TableEstimate> &estimates,
                           const core::ShardPlan &plan, const std::function<void(int)> &table_done)
{
    const size_t count = plan.size();
    std::vector<std::unique_ptr<Shard>> shards;
    for (const std::vector<core::ShardPart> &parts : plan) {
        shards.push_back(std::make_unique<Shard>());
        shards.back()->parts = parts;
    }

    // What the threads and the calling thread share, under `mutex`.
    struct Run
    {
        std::mutex mutex;
        std::condition_variable changed;
        // Per shard: its rows are counted, or its thread has ended.
        std::vector<bool> counted;
        std::vector<bool> ended;
        // Every shard's first rowid is set.
        bool numbered = false;
        std::vector<bool> stop;
        std::vector<core::Connection *> open;
        std::vector<std::exception_ptr> failures;
        bool failed = false;
        // Per table: its parts not yet committed.
        std::vector<int> parts_left;
    } run;
    run.counted.assign(count, false);
    run.ended.assign(count, false);
    run.stop.assign(count, false);
    run.open.assign(count, nullptr);
    run.failures.assign(count, nullptr);
    run.parts_left.assign(size_t(tables.size()), 0);
    for (const std::vector<core::ShardPart> &parts : plan) {
        for (const core::ShardPart &part : parts) {
            ++run.parts_left[size_t(part.table)];
        }
    }

    const QString create = search_table_statement();
    const QString buffer = search_buffer_statement(search_buffer_bytes / qint64(count));
    const QString into = QStringLiteral("INSERT INTO ") + core::temp_table(table) + QStringLiteral("(rowid, ") +
                         columns_name + QStringLiteral(") SELECT ") + QLatin1String(next_rowid_function) +
                         QStringLiteral("(), ") + columns_name + QStringLiteral(" FROM ");

    const auto work = [&](size_t s) {
        Shard &shard = *shards[s];
        const auto stopped = [&] {
            std::lock_guard lock(run.mutex);
            return bool(run.stop[s]);
        };
        try {
            auto connection = std::make_unique<core::Connection>(dbname, core::Connection::Mode::ReadOnly);
            core::register_folding_tokenizer(connection->handle(), core::default_stem_cache_slots / int(count));
            connection->add_counter_function(next_rowid_function, &shard.next_rowid);
            commit_statement(*connection, create);
            connection->execute(QStringLiteral("PRAGMA temp.secure_delete = OFF"));
            share_page_caches(*connection, int(count));
            commit_statement(*connection, buffer);
            {
                std::lock_guard lock(run.mutex);
                shard.connection = std::move(connection);
                run.open[s] = shard.connection.get();
            }
            for (const core::ShardPart &part : shard.parts) {
                if (stopped()) {
                    break;
                }
                const QString source = core::main_table(tables[part.table]);
                core::Statement rows(shard.connection->handle(),
                                     QStringLiteral("SELECT count(*) FROM ") + source +
                                         part_condition(part, estimates[size_t(part.table)].rowid_name));
                bind_part(rows, part);
                rows.step();
                shard.part_rows.push_back(rows.value(0).to_integer());
            }
            {
                std::unique_lock lock(run.mutex);
                run.counted[s] = true;
                run.changed.notify_all();
                run.changed.wait(lock, [&] { return run.numbered || run.stop[s]; });
            }
            qint64 next = shard.first_rowid;
            for (size_t i = 0; i < shard.parts.size() && !stopped(); ++i) {
                const core::ShardPart &part = shard.parts[i];
                shard.next_rowid = next;
                commit_statement(*shard.connection,
                                 into + core::main_table(tables[part.table]) + QStringLiteral(" NOT INDEXED") +
                                     part_condition(part, estimates[size_t(part.table)].rowid_name),
                                 [&](core::Statement &statement) { bind_part(statement, part); });
                next += shard.part_rows[i];
                // The rowids of the next shard follow from this count.
                if (shard.next_rowid != next) {
                    throw core::DatabaseError(QStringLiteral("the collection changed while it was read"));
                }
                std::lock_guard lock(run.mutex);
                --run.parts_left[size_t(part.table)];
                run.changed.notify_all();
            }
        } catch (...) {
            std::lock_guard lock(run.mutex);
            run.failures[s] = std::current_exception();
            run.failed = true;
            // The first failure in collection order is the one reported:
            // the shards before this one go on, the later ones give up.
            for (size_t t = s + 1; t < count; ++t) {
                run.stop[t] = true;
                if (run.open[t]) {
                    run.open[t]->interrupt();
                }
            }
        }
        std::lock_guard lock(run.mutex);
        run.ended[s] = true;
        run.changed.notify_all();
    };

    {
        std::vector<std::jthread> workers;
        // Declared after the threads, so that it runs before they are
        // joined: leaving early (a callback that throws, no thread to be
        // had) stops every shard.
        struct StopAll
        {
            Run &run;
            bool active = true;
            ~StopAll()
            {
                if (!active) {
                    return;
                }
                std::lock_guard lock(run.mutex);
                for (size_t t = 0; t < run.stop.size(); ++t) {
                    run.stop[t] = true;
                    if (run.open[t]) {
                        run.open[t]->interrupt();
                    }
                }
                run.changed.notify_all();
            }
        } stop_all{run};
        workers.reserve(count);
        for (size_t s = 0; s < count; ++s) {
            workers.emplace_back(work, s);
        }

        std::unique_lock lock(run.mutex);
        run.changed.wait(lock, [&] {
            for (size_t s = 0; s < count; ++s) {
                if (!run.counted[s] && !run.ended[s]) {
                    return false;
                }
            }
            return true;
        });
        if (!run.failed) {
            qint64 first = 1;
            for (const std::unique_ptr<Shard> &shard : shards) {
                shard->first_rowid = first;
                for (const qint64 rows : shard->part_rows) {
                    shard->rows += rows;
                }
                first += shard->rows;
            }
            run.numbered = true;
            run.changed.notify_all();
            for (int k = 0; k < tables.size(); ++k) {
                run.changed.wait(lock, [&] { return run.failed || run.parts_left[size_t(k)] == 0; });
                if (run.failed) {
                    break;
                }
                lock.unlock();
                table_done(k);
                lock.lock();
            }
        }
        // A failure before the rowids were set leaves shards waiting for
        // them: those are stopped. After that, each shard ends by itself.
        stop_all.active = !run.numbered;
        lock.unlock();
    }

    for (const std::exception_ptr &failure : run.failures) {
        if (failure) {
            std::rethrow_exception(failure);
        }
    }
    m_shards = std::move(shards);
}

core::Connection *Database::connection_of(qint64 rowid)
{
    if (m_shards.empty()) {
        return conn.get();
    }
    const auto after =
        std::upper_bound(m_shards.cbegin(), m_shards.cend(), rowid,
                         [](qint64 id, const std::unique_ptr<Shard> &shard) { return id < shard->first_rowid; });
    if (after == m_shards.cbegin()) {
        return nullptr;
    }
    const Shard &shard = **(after - 1);
    return rowid < shard.first_rowid + shard.rows ? shard.connection.get() : nullptr;
}

std::vector<core::Row> Database::rows_of_every_shard(const QString &sql, const QString &expression)
{
    if (m_shards.empty()) {
        return getSelectData(sql, {expression});
    }
    std::vector<std::vector<core::Row>> found(m_shards.size());
    std::vector<std::exception_ptr> failures(m_shards.size());
    const auto search = [&](size_t s) {
        try {
            core::Statement statement(m_shards[s]->connection->handle(), sql);
            statement.bind(1, expression);
            found[s] = statement.fetch_all();
        } catch (...) {
            failures[s] = std::current_exception();
        }
    };
    {
        std::vector<std::jthread> others;
        others.reserve(m_shards.size() - 1);
        for (size_t s = 1; s < m_shards.size(); ++s) {
            others.emplace_back(search, s);
        }
        search(0);
    }
    for (const std::exception_ptr &failure : failures) {
        if (failure) {
            std::rethrow_exception(failure);
        }
    }
    size_t total = 0;
    for (const std::vector<core::Row> &rows : found) {
        total += rows.size();
    }
    std::vector<core::Row> rows;
    rows.reserve(total);
    for (std::vector<core::Row> &shard_rows : found) {
        std::move(shard_rows.begin(), shard_rows.end(), std::back_inserter(rows));
    }
    return rows;
}

std::vector<core::Row> Database::search_hits(const QString &expression)
{
    return rows_of_every_shard(
        QStringLiteral("SELECT rowid, ") + core::quote_identifier(list_columns.value(0)) + QStringLiteral(", ") +
            core::quote_identifier(list_columns.value(1)) + QStringLiteral(", ") +
            core::quote_identifier(list_columns.value(2)) + QStringLiteral(" FROM ") + core::temp_table(table) +
            QStringLiteral(" WHERE ") + core::quote_identifier(table) + QLatin1Char('.') +
            core::quote_identifier(list_columns.value(list_columns.size() - 1)) + QStringLiteral(" MATCH ?"),
        expression);
}

std::optional<core::Row> Database::single_row(core::Connection *shard, const QString &sql, const QString *expression,
                                              qint64 rowid)
{
    std::optional<core::Statement> own;
    core::Statement *statement = nullptr;
    if (shard == conn.get()) {
        statement = &prepare(sql);
    } else {
        statement = &own.emplace(shard->handle(), sql);
    }
    int position = 1;
    if (expression) {
        statement->bind(position++, *expression);
    }
    statement->bind(position, rowid);
    if (!statement->step()) {
        return std::nullopt;
    }
    core::Row row;
    for (int c = 0; c < statement->column_count(); ++c) {
        row.push_back(statement->value(c));
    }
    return row;
}

std::optional<core::Row> Database::stored_article(qint64 rowid)
{
    core::Connection *shard = connection_of(rowid);
    if (!shard) {
        return std::nullopt;
    }
    QStringList quoted;
    for (const QString &column : list_columns) {
        quoted << core::quote_identifier(column);
    }
    return single_row(shard,
                      QStringLiteral("SELECT ") + quoted.join(QStringLiteral(", ")) + QStringLiteral(" FROM ") +
                          core::temp_table(table) + QStringLiteral(" WHERE rowid = ?1"),
                      nullptr, rowid);
}

std::optional<core::Value> Database::highlighted_content(const QString &expression, qint64 rowid)
{
    const std::optional<core::Row> article = stored_article(rowid);
    if (!article) {
        return std::nullopt;
    }
    // FTS5 finds the rows of a prefix phrase by merging the lists of every
    // word with that prefix over the whole table, even for one rowid: tens
    // of milliseconds for a common prefix in a large collection. The
    // highlight of a row depends on that row alone, so it is made in a
    // search table that holds just this row, inside a transaction that is
    // then rolled back.
    if (!m_row_table) {
        auto row_table = std::make_unique<core::Connection>(core::Connection::InMemory{});
        core::register_folding_tokenizer(row_table->handle(), row_table_stem_cache_slots);
        row_table->execute(QStringLiteral("PRAGMA temp_store = MEMORY"));
        commit_statement(*row_table, search_table_statement());
        m_row_table = std::move(row_table);
    }
    QStringList columns;
    QStringList values;
    for (const QString &column : list_columns) {
        columns << core::quote_identifier(column);
        values << QLatin1Char('?') + QString::number(values.size() + 2);
    }
    m_row_table->execute(QStringLiteral("BEGIN"));
    struct RollBack
    {
        core::Connection &connection;
        ~RollBack()
        {
            try {
                connection.execute(QStringLiteral("ROLLBACK"));
            } catch (const core::DatabaseError &) {
            }
        }
    } roll_back{*m_row_table};
    {
        core::Statement insert(m_row_table->handle(),
                               QStringLiteral("INSERT INTO ") + core::temp_table(table) + QStringLiteral("(rowid, ") +
                                   columns.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (?1, ") +
                                   values.join(QStringLiteral(", ")) + QLatin1Char(')'));
        insert.bind(1, rowid);
        for (size_t c = 0; c < article->size(); ++c) {
            insert.bind(int(c + 2), (*article)[c]);
        }
        insert.step();
    }
    // The highlight of the whole-table search statement, for one row.
    const QString quoted = core::quote_identifier(table);
    const std::optional<core::Row> row = single_row(
        m_row_table.get(),
        QStringLiteral("SELECT highlight(") + quoted + QStringLiteral(", ") + QString::number(list_columns.size() - 1) +
            QStringLiteral(", '") + core::highlight_open + QStringLiteral("', '") + core::highlight_close +
            QStringLiteral("') FROM ") + core::temp_table(table) + QStringLiteral(" WHERE ") + quoted +
            QLatin1Char('.') + core::quote_identifier(list_columns.value(list_columns.size() - 1)) +
            QStringLiteral(" MATCH ?1 AND rowid = ?2"),
        &expression, rowid);
    if (!row) {
        return std::nullopt;
    }
    return row->front();
}

std::vector<core::Row> Database::table_headings(const QString &source)
{
    const QString from = core::main_table(source);
    QStringList columns;
    {
        core::Statement &statement = prepare(QStringLiteral("SELECT * FROM ") + from + QStringLiteral(" LIMIT 0"));
        for (int c = 0; c < std::min(4, statement.column_count()); ++c) {
            columns << core::quote_identifier(statement.column_name(c));
        }
    }
    // The search table's order (NOT INDEXED, as in its fill).
    return getSelectData(QStringLiteral("SELECT ") + columns.join(QStringLiteral(", ")) + QStringLiteral(" FROM ") +
                         from + QStringLiteral(" NOT INDEXED"));
}

int Database::shard_count() const
{
    return m_shards.empty() ? 1 : int(m_shards.size());
}
