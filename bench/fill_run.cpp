// The program's search-table fill alone, in a process of its own, for
// bench/run_bench.sh. The script compiles this one source against the tree
// it measures and against a baseline tree (see fill_run.cmake), so both fill
// through their own Database class exactly as their start-up does; the calls
// that differ between the trees are chosen at compile time by what the tree's
// Database offers.
//
//   tarvelin_fill_run DATABASE [--search QUERY]
//
// Prints "fill_ms X" (from the opening of the collection to the last table
// committed, with the checks of its tables the start-up makes) and
// "fill_peak_mb X" (the process's peak resident set after the fill); with
// --search, then "search_ms X" and "search_hits N": the search statement the
// window runs for QUERY on the tables just filled, through the same class and
// without the window.

#include "core/search.h"
#include "core/sqlite.h"
#include "packages/class_database.h"

#include <QFile>
#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdio>
#include <functional>
#include <stdexcept>

// Stand-ins for what a tree may lack. A qualified name finds the tree's own
// declaration first and these only where the tree has none.
namespace bench_fallback {
// A tree that fills on one thread leaves SQLite's configuration as it is.
inline void configure_sqlite() {}
// Only named in a branch that a tree without the statement never compiles.
QString search_statement(const QString &table, const QStringList &columns);
} // namespace bench_fallback

namespace core {
using namespace bench_fallback;
}

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double peak_mb()
{
    QFile file(QStringLiteral("/proc/self/status"));
    if (!file.open(QIODevice::ReadOnly)) {
        return 0;
    }
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (line.startsWith("VmHWM:")) {
            return line.mid(6).trimmed().split(' ').first().toDouble() * 1024 / 1e6;
        }
    }
    return 0;
}

// What the window's connect_database does with the collection's tables.
template <typename Db> void fill_as_at_start(Db &db, const QStringList &tables)
{
    for (const QString &table : tables) {
        if (db.missingColumn(table)) {
            throw std::runtime_error("a table of the collection lacks a column");
        }
    }
    if constexpr (requires { db.fill_search_tables(tables, std::function<void(int)>()); }) {
        db.fill_search_tables(tables, [](int) {});
    } else {
        db.createSearchTable({QStringLiteral("temptablefts"), QStringLiteral("name"), QStringLiteral("tom"),
                              QStringLiteral("title"), QStringLiteral("content")});
        db.enlarge_search_buffer();
        for (const QString &table : tables) {
            db.fill_search_table(table);
        }
    }
}

// The rows the window's search reads from the database for a match expression.
template <typename Db> size_t search_as_the_window_does(Db &db, const QString &expression)
{
    if constexpr (requires { db.search_hits(expression); }) {
        return db.search_hits(expression).size();
    } else {
        return db.getSelectData(core::search_statement(db.table, db.list_columns), {expression}).size();
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2 && !(argc == 4 && QByteArray(argv[2]) == "--search")) {
        std::fprintf(stderr, "usage: tarvelin_fill_run DATABASE [--search QUERY]\n");
        return 2;
    }
    try {
        // As the program's main does before anything touches SQLite.
        core::configure_sqlite();
        const auto start = Clock::now();
        Database db(QString::fromLocal8Bit(argv[1]));
        const QStringList tables = db.getNameTables();
        if (tables.isEmpty()) {
            throw std::runtime_error("the collection has no tables");
        }
        fill_as_at_start(db, tables);
        std::printf("fill_ms %.3f\nfill_peak_mb %.3f\n", ms_since(start), peak_mb());
        if (argc == 4) {
            const QString expression = core::QueryProcessor().match_expression(QString::fromLocal8Bit(argv[3]));
            const auto searched = Clock::now();
            const size_t hits = search_as_the_window_does(db, expression);
            std::printf("search_ms %.3f\nsearch_hits %zu\n", ms_since(searched), hits);
        }
        db.closeDatabase();
    } catch (const core::DatabaseError &error) {
        std::fprintf(stderr, "tarvelin_fill_run: %s\n", error.message().toLocal8Bit().constData());
        return 1;
    } catch (const std::exception &error) {
        std::fprintf(stderr, "tarvelin_fill_run: %s\n", error.what());
        return 1;
    }
    return 0;
}
