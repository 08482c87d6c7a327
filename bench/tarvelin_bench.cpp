// Times the start-up steps of the window on one collection against the bare
// SQLite C API doing the same work, and prints our time, the floor's time
// from the same run and their ratio. Measures and prints; asserts nothing.
//
//   tarvelin_bench DATABASE [--repeats N] [--quick-repeats M] [--summary FILE]
//       N runs of each search-table fill (5), M of each quicker step (11);
//       FILE receives the medians, one "key value" a line, for run_bench.sh.
//   tarvelin_bench --content-bytes DATABASE
//       prints the bytes of the content column over all tables.

#include "bare_sqlite.h"
#include "core/articles.h"
#include "core/fts_tokenizer.h"
#include "core/sqlite.h"
#include "core/startup.h"
#include "packages/class_database.h"
#include "packages/class_treeview.h"
#include "previous_tokenizer.h"
#include "tarvelin.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardItemModel>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sqlite3.h>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The clock is steady_clock, which never steps back, so a change of the system time during a run
// cannot distort or turn negative what this returns.
double ms_since(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The count runs from the start of the process, so a single reading says little; run_rotating
// takes one before and one after a run and keeps the difference.
long minor_faults()
{
    rusage usage = {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// The measurements of one contender, in the order the repeats ran. Index i must mean the same
// repeat in two Samples that paired_ratio compares. Only run_rotating fills faults; code that
// pushes to ms alone leaves it empty.
struct Samples
{
    std::vector<double> ms;
    // Minor page faults of each run: memory the run had to get from the
    // kernel rather than from the allocator's free lists.
    std::vector<long> faults;

    // Zero stands for "no runs". An odd count gives the middle value, an even one the mean of the
    // two in the middle: five runs give sorted[2], four give the mean of sorted[1] and sorted[2].
    double median() const
    {
        if (ms.empty()) {
            return 0;
        }
        // Sorting a copy keeps ms in run order, which list() prints and paired_ratio relies on to
        // match repeats.
        std::vector<double> sorted = ms;
        std::sort(sorted.begin(), sorted.end());
        const size_t n = sorted.size();
        return n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
    }

    std::string fault_list() const
    {
        std::string text;
        for (long value : faults) {
            if (!text.empty()) {
                text += ' ';
            }
            text += std::to_string(value);
        }
        return text;
    }

    std::string list() const
    {
        std::string text;
        char buffer[32];
        for (double value : ms) {
            // The separator goes in front of every value but the first, so the list has no
            // trailing blank. snprintf cuts a number too long for the buffer instead of writing
            // past it.
            std::snprintf(buffer, sizeof buffer, "%s%.1f", text.empty() ? "" : " ", value);
            text += buffer;
        }
        return text;
    }
};

// Runs every contender once per repeat; the one that goes first rotates so
// that none of them always meets a cold or a warm machine. Each contender
// returns the milliseconds of its own timed part: set-up and clean-up stay
// outside the clock.
void run_rotating(int repeats, const std::vector<std::pair<Samples *, std::function<double()>>> &contenders)
{
    const size_t n = contenders.size();
    for (int r = 0; r < repeats; ++r) {
        for (size_t k = 0; k < n; ++k) {
            // With two contenders, repeat 0 runs them as 0, 1 and repeat 1 as 1, 0. With five
            // contenders and five repeats each goes first exactly once.
            const auto &[samples, run] = contenders[(size_t(r) + k) % n];
            // The fault count spans the whole call, including the set-up and clean-up that the
            // contender keeps out of its own milliseconds, so the two figures do not cover quite
            // the same work.
            const long faults = minor_faults();
            samples->ms.push_back(run());
            samples->faults.push_back(minor_faults() - faults);
        }
    }
}

// The median of ours[i] / floor[i]: each pair ran back to back, so a
// machine that speeds up or slows down between repeats cancels out.
double paired_ratio(const Samples &ours, const Samples &floor)
{
    Samples ratios;
    // The shorter list sets the length, so a repeat without a partner is left out.
    for (size_t i = 0; i < ours.ms.size() && i < floor.ms.size(); ++i) {
        ratios.ms.push_back(ours.ms[i] / floor.ms[i]);
    }
    // This can differ from the ratio of the medians. Ours 10, 20, 12 against a floor of 10, 10, 12
    // gives the ratios 1, 2, 1 and so a median of 1, while the medians 12 and 10 give 1.2.
    return ratios.median();
}

const char *verdict(bool met)
{
    return met ? "met" : "MISSED";
}

// Returns the first line that starts with prefix, or simply the first line when prefix is null. A
// file that cannot be opened and a file without such a line both give an empty string.
std::string read_first_line(const char *path, const char *prefix)
{
    std::ifstream file(path);
    std::string line;
    while (std::getline(file, line)) {
        // rfind with position 0 can match only at the start of the line, which makes it a "starts
        // with" test that does not search the rest.
        if (prefix == nullptr || line.rfind(prefix, 0) == 0) {
            return line;
        }
    }
    return {};
}

std::string cpu_model()
{
    const std::string line = read_first_line("/proc/cpuinfo", "model name");
    const size_t colon = line.find(':');
    // The value begins after the colon and one blank, hence the + 2. On a machine whose cpuinfo
    // has no such line there is no colon either, and the answer is "unknown".
    return colon == std::string::npos ? std::string("unknown") : line.substr(colon + 2);
}

std::string load_average()
{
    const std::string line = read_first_line("/proc/loadavg", nullptr);
    // Cuts at the third blank, keeping the three averages: "0.10 0.20 0.30 1/234 567" becomes
    // "0.10 0.20 0.30". For an empty line each find gives npos, npos + 1 wraps to 0, and the
    // result is empty.
    return line.substr(0, line.find(' ', line.find(' ', line.find(' ') + 1) + 1));
}

// Search expressions made from words that stand in the collection, so that
// each of them finds rows: a single word, an AND, a prefix, a phrase, a NEAR
// group, a column filter, an OR, and a word with "ё" when one turns up.
std::vector<std::string> sample_queries(bench::BareConnection &db)
{
    const std::vector<std::string> tables = db.table_names();
    const QRegularExpression tag(QStringLiteral("<[^>]*>"));
    const QRegularExpression word(QStringLiteral("\\p{Cyrillic}+"));
    // Drops the tags, then collects the runs of Cyrillic letters in text order. Lower-casing them
    // means the later look for "ё" need not also look for its capital.
    auto words_of = [&](const std::string &html) {
        QString text = QString::fromStdString(html);
        text.remove(tag);
        std::vector<std::string> words;
        for (auto it = word.globalMatch(text); it.hasNext();) {
            words.push_back(it.next().captured().toLower().toStdString());
        }
        return words;
    };
    // Takes the first long enough word at or after index from. When there is none, or from lies
    // past the end, the last word of the text is used whatever its length, and a text without
    // words gives a single letter.
    auto long_word = [](const std::vector<std::string> &words, size_t from) {
        // Cyrillic letters take two bytes each in UTF-8: six letters or more.
        for (size_t i = from; i < words.size(); ++i) {
            if (words[i].size() >= 12) {
                return words[i];
            }
        }
        return words.empty() ? std::string("а") : words.back();
    };
    const std::vector<std::string> a = words_of(bench::text_at(db, tables.front(), "content", 0));
    const std::vector<std::string> b = words_of(bench::text_at(db, tables.back(), "content", 3));
    const std::vector<std::string> title = words_of(bench::text_at(db, tables[tables.size() / 2], "title", 1));
    // In FTS5 a word in double quotes is a plain string, so it cannot be read as an operator or a
    // column name. The words hold letters only, so there is no inner quote to double.
    auto q = [](const std::string &w) { return '"' + w + '"'; };
    // An index past the end is pulled back to the last word, so a short text still yields a query.
    auto at = [](const std::vector<std::string> &words, size_t i) {
        return words.empty() ? std::string("а") : words[std::min(i, words.size() - 1)];
    };

    std::vector<std::string> queries;
    queries.push_back(q(long_word(a, 3)));
    // Two strings side by side are an implicit AND in FTS5, which is why no operator is written.
    queries.push_back(q(long_word(a, 10)) + ' ' + q(long_word(a, 20)));
    const std::string stem = long_word(b, 2);
    // substr counts bytes: six bytes are three two-byte letters, so the cut falls between letters.
    // The star has to stand outside the quotes, since inside them FTS5 would take it as part of
    // the text.
    queries.push_back(q(stem.substr(0, 6)) + " *");
    queries.push_back('"' + at(a, 30) + ' ' + at(a, 31) + '"');
    // Words 12 and 15 have two other Cyrillic words between them, which leaves room within the
    // distance of five tokens.
    queries.push_back("NEAR(" + q(at(b, 12)) + ' ' + q(at(b, 15)) + ", 5)");
    queries.push_back("title : " + q(long_word(title, 0)));
    queries.push_back(q(long_word(b, 25)) + " OR " + q(long_word(a, 40)));
    // The first text is tried before the second and the search stops at the first hit, so this
    // adds at most one query to the seven above.
    for (const auto *words : {&a, &b}) {
        const auto yo = std::find_if(words->begin(), words->end(),
                                     [](const std::string &w) { return w.find("ё") != std::string::npos; });
        if (yo != words->end()) {
            queries.push_back(q(*yo));
            break;
        }
    }
    return queries;
}

// The counterpart of bench::highlight_hits for the window's Database wrapper. Column 3, counted
// from zero, is content in the table search_table_fill creates. The rowid order lets
// highlight_check compare whole result lists with == and search the rowids by bisection.
std::vector<bench::Hit> highlight_hits(Database &db, const std::string &query)
{
    const std::vector<core::Row> rows =
        db.getSelectData(QStringLiteral("SELECT rowid, highlight(temptablefts, 3, '<b>', '</b>') FROM temptablefts "
                                        "WHERE temptablefts MATCH ? ORDER BY rowid"),
                         {QString::fromStdString(query)});
    std::vector<bench::Hit> hits;
    hits.reserve(rows.size());
    for (const core::Row &row : rows) {
        // The highlighted text is copied into a std::string, the form the floor's hits have, so
        // both sides compare byte for byte.
        hits.push_back({row[0].to_integer(), row[1].bytes().toStdString()});
    }
    return hits;
}

// The window's value and the floor's copy of the same column agree.
bool same_value(const core::Value &ours, const bench::BareValue &floor)
{
    // The type has to match as well as the value: an integer 5 on our side does not equal a real
    // 5.0 or a text "5" on the floor's.
    switch (ours.type()) {
    case core::Value::Type::Null:
        return std::holds_alternative<std::monostate>(floor);
    case core::Value::Type::Integer:
        return std::holds_alternative<std::int64_t>(floor) && std::get<std::int64_t>(floor) == ours.to_integer();
    case core::Value::Type::Real:
        return std::holds_alternative<double>(floor) && std::get<double>(floor) == ours.to_real();
    case core::Value::Type::Text:
    case core::Value::Type::Blob:
        // Text and blob share one case because the bare value keeps both as std::string. The
        // explicit length makes the comparison cover all bytes, including any after a zero byte.
        return std::holds_alternative<std::string>(floor) &&
               std::get<std::string>(floor) == std::string_view(ours.bytes().constData(), size_t(ours.bytes().size()));
    }
    return false;
}

// Runs the three figures on one window and one collection, in a fixed order. search_table_fill
// leaves two filled tables that highlight_check queries and then frees, and it sets m_fill_ms, by
// which content_tree divides. The constructor only stores its arguments; the work starts in run().
class Bench
{
public:
    Bench(const QString &database, int repeats, int quick_repeats)
        : m_database(database)
        , m_path(database.toStdString())
        , m_repeats(repeats)
        , m_quick_repeats(quick_repeats)
    {
    }

    // Returns 0 when all figures were printed and 1 when the window could not be built. Other
    // exceptions pass through to main.
    int run();
    // Each step adds its medians and totals under a fixed key. main writes them out only after
    // run() has returned 0.
    std::map<std::string, double> summary;

private:
    void print_header();
    void search_table_fill();
    void highlight_check();
    void full_load();
    void content_tree();

    double mb() const { return double(m_size.content_bytes) / 1e6; }

    // The same path in two forms: QString for the window and Database, std::string for the bare
    // connections.
    QString m_database;
    std::string m_path;
    int m_repeats = 0;
    int m_quick_repeats = 0;
    // Filled at the start of run(), before any step, because every "per MB" and "content MB/s"
    // figure goes through mb().
    bench::CollectionSize m_size;
    // Built once in run(); every step dereferences it without a check, so none may be called
    // before that.
    std::unique_ptr<PrimaryWindow> m_window;
    double m_window_ms = 0;
    // The median of our search-table fill in milliseconds, set by search_table_fill and used as
    // the denominator of figure 3.
    double m_fill_ms = 0;

    // The search tables left by the last timed fills, for the highlight check.
    std::unique_ptr<bench::BareConnection> m_floor_table;
    std::unique_ptr<Database> m_untuned_table;
};

int Bench::run()
{
    {
        // The inner block closes this connection before the window is built, so it is not open
        // while the constructor is timed.
        bench::BareConnection db(m_path);
        m_size = bench::measure_collection(db);
    }
    print_header();

    // The whole window once: it warms the file cache, and the steps below
    // then run again on a window that is fully built.
    const auto start = Clock::now();
    // Only a start-up failure of the window is handled here, as it carries a text of its own to
    // show.
    try {
        m_window = std::make_unique<PrimaryWindow>(m_database);
    } catch (const core::StartupFailure &failure) {
        std::fprintf(stderr, "the window could not be built: %s\n", failure.text().toStdString().c_str());
        return 1;
    }
    m_window_ms = ms_since(start);
    std::printf("   whole window constructor, once: %.1f ms\n\n", m_window_ms);
    summary["window_ms"] = m_window_ms;

    // The order matters: the highlight check needs the tables of the last fills, and the content
    // tree needs the fill's median.
    search_table_fill();
    highlight_check();
    full_load();
    content_tree();
    std::printf("   load average at the end: %s\n", load_average().c_str());
    return 0;
}

void Bench::print_header()
{
    std::printf("== %s\n", m_path.c_str());
    std::printf("   %d tables, %lld articles, content %.2f MB (%lld bytes), four indexed columns %.2f MB\n",
                m_size.tables, static_cast<long long>(m_size.rows), mb(), static_cast<long long>(m_size.content_bytes),
                double(m_size.indexed_bytes) / 1e6);
    std::printf("   SQLite %s, Qt %s, %s, load average %s\n", sqlite3_libversion(), qVersion(), cpu_model().c_str(),
                load_average().c_str());
    std::printf("   times are medians of %d runs for figure 1, of %d for figures 2 and 3 (all runs listed);\n"
                "   MB = 10^6 bytes of content\n",
                m_repeats, m_quick_repeats);
    summary["content_mb"] = mb();
    summary["rows"] = double(m_size.rows);
}

void Bench::search_table_fill()
{
    Samples ours, floor, untuned, tokenizer, previous;
    PrimaryWindow &window = *m_window;
    // The bare fill with a tokenizer of ours: the search table's, and the
    // one it had before it skipped markup and added stems.
    auto bare_fill = [&](const char *name, void (*register_tokenizer)(sqlite3 *)) {
        return [this, name, register_tokenizer] {
            const auto start = Clock::now();
            bench::BareConnection db(m_path);
            // FTS5 knows a tokenizer only on the connection it was registered on, so every fresh
            // connection needs this before the search table naming it is created.
            register_tokenizer(db.handle());
            bench::fill_search_table(db, name);
            // The time is taken before db goes out of scope, so closing the connection is not
            // counted.
            return ms_since(start);
        };
    };
    run_rotating(m_repeats, {{&ours,
                              [&] {
                                  // The database of the previous run is let go before the clock
                                  // starts, so tearing it down is not charged to the connect.
                                  window.database.reset();
                                  const auto start = Clock::now();
                                  window.connect_database();
                                  return ms_since(start);
                              }},
                             {&floor,
                              [&] {
                                  // Frees the table kept from the run before, outside the clock,
                                  // so two floor tables never exist at once.
                                  m_floor_table.reset();
                                  const auto start = Clock::now();
                                  auto db = std::make_unique<bench::BareConnection>(m_path);
                                  bench::fill_search_table(*db);
                                  const double ms = ms_since(start);
                                  // The connection moves to the member after the time is taken.
                                  // The last repeat's table thus survives for highlight_check.
                                  m_floor_table = std::move(db);
                                  return ms;
                              }},
                             // The window's own table and statements without the three
                             // FTS5 options: splits the gain of the options from the
                             // cost of anything else the window does differently.
                             {&untuned,
                              [&] {
                                  m_untuned_table.reset();
                                  const auto start = Clock::now();
                                  auto db = std::make_unique<Database>(m_database);
                                  const QStringList tables = db->getNameTables();
                                  for (const QString &table : tables) {
                                      // The check sits inside the timed part. A collection that
                                      // fails it ends the whole benchmark, since the exception is
                                      // caught only in main.
                                      if (db->missingColumn(table)) {
                                          throw std::runtime_error("a table lacks a column");
                                      }
                                  }
                                  db->createSearchTable({QStringLiteral("temptablefts"), QStringLiteral("name"),
                                                         QStringLiteral("tom"), QStringLiteral("title"),
                                                         QStringLiteral("content")});
                                  for (const QString &table : tables) {
                                      // One INSERT ... SELECT per table. An identifier cannot be
                                      // bound as a parameter in SQL, so the table name is quoted
                                      // into the statement.
                                      db->setCommit(QStringLiteral("INSERT INTO temptablefts SELECT ") +
                                                    db->list_columns.join(QStringLiteral(", ")) +
                                                    QStringLiteral(" FROM ") + core::quote_identifier(table));
                                  }
                                  const double ms = ms_since(start);
                                  m_untuned_table = std::move(db);
                                  return ms;
                              }},
                             {&tokenizer, bare_fill(core::folding_tokenizer, core::register_folding_tokenizer)},
                             {&previous, bare_fill(bench::previous_tokenizer, bench::register_previous_tokenizer)}});

    m_fill_ms = ours.median();
    // Below 1 means the window is faster than the floor. For example 600 ms against 800 ms is
    // 0.75, which still meets the target because the bound is inclusive.
    const double ratio = ours.median() / floor.median();
    std::printf("1. Search-table fill: connect_database vs the bare C API with default settings\n");
    std::printf("   %-44s %10s %12s %12s   %s\n", "", "median", "per MB", "content MB/s", "runs (ms)");
    // The median is in milliseconds, so the rate divides it by 1000: 50 MB in 2000 ms is 40 ms per
    // MB and 25 MB/s.
    auto line = [&](const char *what, const Samples &s) {
        std::printf("   %-44s %7.1f ms %9.2f ms %12.2f   %s\n", what, s.median(), s.median() / mb(),
                    mb() / (s.median() / 1000), s.list().c_str());
    };
    line("ours   PrimaryWindow::connect_database", ours);
    line("floor  C API, default FTS5 table", floor);
    std::printf("   ratio  ours / floor %32.3f        target <= 0.75: %s\n", ratio, verdict(ratio <= 0.75));
    std::printf("   info   median of the ratios of each repeat %12.3f\n", paired_ratio(ours, floor));
    line("info   window's table and SQL, no FTS5 options", untuned);
    // This ratio and the next multiply to the main one: 0.6 for the options and 1.1 for the rest
    // of the window's work would give 0.66 against the floor.
    std::printf("   info   ours / window's SQL without options %13.3f\n", ours.median() / untuned.median());
    std::printf("   info   window's SQL without options / floor %12.3f\n", untuned.median() / floor.median());
    line("tok    C API, the search table's tokenizer", tokenizer);
    line("tok    C API, the previous tokenizer (no markup", previous);
    // Continues the label of the row above, which does not fit in the 44 columns.
    std::printf("   %-44s\n", "       skipping, no stems)");
    const double tokenizer_ratio = tokenizer.median() / previous.median();
    std::printf("   ratio  tokenizer / previous tokenizer %18.3f        target <= 1.3: %s\n", tokenizer_ratio,
                verdict(tokenizer_ratio <= 1.3));
    std::printf("   info   median of the ratios of each repeat %12.3f\n", paired_ratio(tokenizer, previous));
    std::printf("   info   tokenizer / floor %29.3f\n", tokenizer.median() / floor.median());
    std::printf("   info   previous tokenizer / floor %20.3f\n\n", previous.median() / floor.median());
    summary["fill_tokenizer_ms"] = tokenizer.median();
    summary["fill_previous_tokenizer_ms"] = previous.median();
    summary["fill_ours_ms"] = ours.median();
    summary["fill_floor_ms"] = floor.median();
    summary["fill_untuned_ms"] = untuned.median();
}

void Bench::highlight_check()
{
    // The words are read through the floor's connection, which has the collection itself open as
    // well as its search table.
    const std::vector<std::string> queries = sample_queries(*m_floor_table);
    std::printf("   highlight(temptablefts, 3, '<b>', '</b>') of every match, in rowid order:\n");
    std::printf("   %-52s %8s %8s %8s  %-9s  %s\n", "MATCH", "ours", "floor", "no-opts", "vs floor",
                "vs window's SQL without options");
    bool all_floor = true;
    bool all_untuned = true;
    // The window's tokenizer may read "ё" as "е"; where it does, a query
    // holding either letter can find more rows than the default one, and
    // never fewer.
    bool differences_only_with_ye = true;
    size_t floor_rows_missing = 0;
    for (const std::string &query : queries) {
        const std::vector<bench::Hit> ours = highlight_hits(*m_window->database, query);
        const std::vector<bench::Hit> floor = bench::highlight_hits(*m_floor_table, query);
        const std::vector<bench::Hit> untuned = highlight_hits(*m_untuned_table, query);
        all_floor = all_floor && ours == floor;
        all_untuned = all_untuned && ours == untuned;
        if (ours != floor) {
            // Looked at only for queries whose results differ, and one such query without either
            // letter turns it false for good.
            differences_only_with_ye = differences_only_with_ye &&
                                       (query.find("е") != std::string::npos || query.find("ё") != std::string::npos);
            std::vector<std::int64_t> found;
            for (const bench::Hit &hit : ours) {
                found.push_back(hit.rowid);
            }
            for (const bench::Hit &hit : floor) {
                // binary_search needs sorted rowids, which the ORDER BY in highlight_hits
                // provides. The count adds up over the queries, so a row missing from two of them
                // counts twice.
                floor_rows_missing += std::binary_search(found.begin(), found.end(), hit.rowid) ? 0 : 1;
            }
        }
        // Pad by characters, not bytes: the queries are Cyrillic.
        const QString shown = QString::fromStdString(query);
        // A query of 20 characters gets 32 blanks. One longer than 52 gets none; without the max,
        // the negative difference would become a huge size_t.
        const std::string padding(size_t(std::max<qsizetype>(0, 52 - shown.size())), ' ');
        std::printf("   %s%s %8zu %8zu %8zu  %-9s  %s\n", query.c_str(), padding.c_str(), ours.size(), floor.size(),
                    untuned.size(), ours == floor ? "OK" : "DIFFERENT", ours == untuned ? "OK" : "DIFFERENT");
    }
    std::printf("   highlight output, ours vs floor: %s; ours vs window's SQL without options: %s\n",
                all_floor ? "OK" : "DIFFERENT", all_untuned ? "OK" : "DIFFERENT");
    if (!all_floor) {
        std::printf("   the queries that differ from the floor %s \"е\" or \"ё\"; rows the floor finds and ours "
                    "does not: %zu\n",
                    differences_only_with_ye ? "all hold" : "do not all hold", floor_rows_missing);
    }

    // The options change how the index is laid out (how many segments), so
    // the same queries through the same wrapper show what that costs a search.
    double ours_ms = 0;
    double untuned_ms = 0;
    for (const std::string &query : queries) {
        // New samples for every query: the medians are taken per query and then summed, so one
        // slow run of one search does not carry into the total.
        Samples ours, untuned;
        run_rotating(3, {{&ours,
                          [&] {
                              const auto start = Clock::now();
                              // The hits are thrown away, but fetching, highlighting and copying
                              // them all counts as part of the search.
                              highlight_hits(*m_window->database, query);
                              return ms_since(start);
                          }},
                         {&untuned, [&] {
                              const auto start = Clock::now();
                              highlight_hits(*m_untuned_table, query);
                              return ms_since(start);
                          }}});
        ours_ms += ours.median();
        untuned_ms += untuned.median();
    }
    std::printf(
        "   info   these searches, median of 3 each, summed: ours %.1f ms, window's SQL without options %.1f ms\n\n",
        ours_ms, untuned_ms);
    summary["search_ours_ms"] = ours_ms;
    summary["search_untuned_ms"] = untuned_ms;
    // Nothing after this step queries the two tables, so their memory is given back before the
    // load is measured.
    m_floor_table.reset();
    m_untuned_table.reset();
}

void Bench::full_load()
{
    Samples ours, floor;
    PrimaryWindow &window = *m_window;
    // Opened once and outside the clock: the floor's runs share this connection, and the figure
    // compares reading rows, not opening files.
    bench::BareConnection db(m_path);
    std::vector<bench::BareRow> floor_rows;
    // Each run frees what the run before it loaded, whoever that was, so
    // that both allocate from the same heap. Reusing the holes of one's own
    // previous result instead favours whichever result was allocated more
    // compactly, which says nothing about the load itself.
    auto release = [&] {
        // Swapping with an empty temporary destroys the old content and its storage at once,
        // whereas clear() on a vector would keep the capacity.
        core::ArticleList().swap(window.tuple_from_database);
        std::vector<bench::BareRow>().swap(floor_rows);
    };
    run_rotating(m_quick_repeats, {{&ours,
                                    [&] {
                                        release();
                                        const auto start = Clock::now();
                                        window.load_database_to_tuple();
                                        return ms_since(start);
                                    }},
                                   {&floor, [&] {
                                        release();
                                        const auto start = Clock::now();
                                        std::vector<bench::BareRow> rows = bench::load_all(db);
                                        const double ms = ms_since(start);
                                        // Kept after the time is taken, so that the next run's
                                        // release() frees it outside the clock.
                                        floor_rows = std::move(rows);
                                        return ms;
                                    }}});

    // After the runs only the last contender's result is still loaded, because each one releases
    // both. Load the two again to compare them; the window's list then stays filled for the steps
    // that follow.
    release();
    window.load_database_to_tuple();
    floor_rows = bench::load_all(db);
    const core::ArticleList &articles = window.tuple_from_database;
    bool same = articles.size() == floor_rows.size();
    // The article list holds the leading column and the headings of each row.
    for (size_t i = 0; same && i < articles.size(); ++i) {
        const core::ArticleRow &row = articles[i];
        // The length test comes first because the columns 0 to 3 are read right after it.
        same = floor_rows[i].size() >= 4 && same_value(row.number, floor_rows[i][0]) &&
               same_value(row.name, floor_rows[i][1]) && same_value(row.tom, floor_rows[i][2]) &&
               same_value(row.title, floor_rows[i][3]);
    }

    const double ratio = ours.median() / floor.median();
    std::printf("2. Full load: load_database_to_tuple vs SELECT * copied value by value through the C API\n");
    std::printf("   %-44s %10s %12s %12s   %s\n", "", "median", "per MB", "content MB/s", "runs (ms)");
    auto line = [&](const char *what, const Samples &s) {
        std::printf("   %-44s %7.1f ms %9.2f ms %12.2f   %s\n", what, s.median(), s.median() / mb(),
                    mb() / (s.median() / 1000), s.list().c_str());
    };
    line("ours   PrimaryWindow::load_database_to_tuple", ours);
    line("floor  C API into std::string / int64", floor);
    std::printf("   ratio  ours / floor %32.3f        target <= 1.5: %s\n", ratio, verdict(ratio <= 1.5));
    std::printf("   info   median of the ratios of each repeat %12.3f\n", paired_ratio(ours, floor));
    std::printf("   minor page faults per run: ours %s; floor %s\n", ours.fault_list().c_str(),
                floor.fault_list().c_str());
    std::printf("   rows: ours %zu, floor %zu; every value the same: %s\n\n", articles.size(), floor_rows.size(),
                same ? "OK" : "DIFFERENT");
    summary["load_ours_ms"] = ours.median();
    summary["load_floor_ms"] = floor.median();
}

void Bench::content_tree()
{
    Samples dict, fill, total, fill_view, total_view;
    PrimaryWindow &window = *m_window;
    qsizetype top_rows = 0;
    // The steps run in a fixed order instead of through run_rotating, since both model fills need
    // the heading tree built at the start of the same run.
    for (int r = 0; r < m_quick_repeats; ++r) {
        // Each run starts from an empty tree, emptied before the clock starts.
        window.dict_tree = core::HeadingNode();
        auto start = Clock::now();
        window.tuple_database_dict_tree();
        const double dict_ms = ms_since(start);

        auto model = std::make_unique<QStandardItemModel>();
        start = Clock::now();
        model->setColumnCount(1);
        window.treeview->modelTree(model->invisibleRootItem(), window.dict_tree);
        const double fill_ms = ms_since(start);
        // Read now because the model is destroyed on the next line, which itself lies outside both
        // timed parts.
        top_rows = model->rowCount();
        model.reset();

        // As the window builds it: the model is on a tree view while it fills.
        auto view = std::make_unique<Tree>();
        model = std::make_unique<QStandardItemModel>();
        start = Clock::now();
        model->setColumnCount(1);
        view->setModel(model.get());
        window.treeview->modelTree(model->invisibleRootItem(), window.dict_tree);
        const double view_ms = ms_since(start);
        // A Qt view does not own its model, so both are deleted here. The view goes first and so
        // does not have to react to its model disappearing.
        view.reset();
        model.reset();

        dict.ms.push_back(dict_ms);
        fill.ms.push_back(fill_ms);
        // The two parts are added per run and the median is taken of the sums. With 1, 2, 9 and 9,
        // 2, 1 the sums are 10, 4, 10 and their median is 10, while the two medians would add up
        // to only 4.
        total.ms.push_back(dict_ms + fill_ms);
        fill_view.ms.push_back(view_ms);
        total_view.ms.push_back(dict_ms + view_ms);
    }

    size_t toms = 0;
    size_t titles = 0;
    // Counts the second and third level of the tree left by the last run. The number of names, the
    // first level, comes from the model's rows instead.
    for (const core::HeadingNode &name : window.dict_tree.children) {
        toms += name.children.size();
        for (const core::HeadingNode &tom : name.children) {
            titles += tom.children.size();
        }
    }

    // 40 ms of tree work against a fill of 1000 ms is 0.04. Unlike the other targets this bound is
    // strict, so exactly 0.10 misses it.
    const double fraction = total.median() / m_fill_ms;
    std::printf("3. Content tree: tuple_database_dict_tree + modelTree into a fresh QStandardItemModel\n");
    std::printf("   tree: %lld names, %zu toms, %zu titles\n", static_cast<long long>(top_rows), toms, titles);
    std::printf("   %-44s %10s %12s   %s\n", "", "median", "per MB", "runs (ms)");
    auto line = [&](const char *what, const Samples &s) {
        std::printf("   %-44s %7.1f ms %9.2f ms   %s\n", what, s.median(), s.median() / mb(), s.list().c_str());
    };
    line("       tuple_database_dict_tree", dict);
    line("       modelTree, fresh model", fill);
    line("ours   both", total);
    std::printf("   %-44s %7.1f ms %9.2f ms   (median of figure 1)\n", "ref    search-table fill (ours)", m_fill_ms,
                m_fill_ms / mb());
    std::printf("   ratio  ours / fill %33.3f        target < 0.10: %s\n", fraction, verdict(fraction < 0.10));
    line("info   modelTree, model set on a Tree first", fill_view);
    std::printf("   info   both, with the model on a Tree, / fill %10.3f\n\n", total_view.median() / m_fill_ms);
    summary["tree_ours_ms"] = total.median();
    summary["tree_view_ms"] = total_view.median();
}

// Prints the bare number and nothing else, and needs neither the window nor a QApplication. It
// uses the same measurement as the header of a full run.
int content_bytes(const QString &database)
{
    bench::BareConnection db(database.toStdString());
    std::printf("%lld\n", static_cast<long long>(bench::measure_collection(db).content_bytes));
    return 0;
}

// Returns the exit status so that callers can write "return usage();". Status 2 means a bad
// command line or a missing database file, 1 a failure during the work.
int usage()
{
    std::fprintf(stderr, "usage: tarvelin_bench DATABASE [--repeats N] [--quick-repeats M] [--summary FILE]\n"
                         "       tarvelin_bench --content-bytes DATABASE\n");
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    try {
        if (args.size() == 2 && args[0] == "--content-bytes") {
            return content_bytes(QFileInfo(QString::fromStdString(args[1])).absoluteFilePath());
        }
        // The database has to come first. This also turns away --content-bytes with the wrong
        // number of arguments, which did not match above.
        if (args.empty() || args[0].rfind("--", 0) == 0) {
            return usage();
        }
        int repeats = 5;
        int quick_repeats = 11;
        std::string summary_file;
        for (size_t i = 1; i < args.size(); ++i) {
            // An option given last, without its value, fails the i + 1 test here and ends in
            // usage(), as an unknown option does.
            if (args[i] == "--repeats" && i + 1 < args.size()) {
                // Zero and negative counts become 1, so every median has at least one run behind
                // it. Text that is not a number makes stoi throw, which the handler at the end of
                // main reports.
                repeats = std::max(1, std::stoi(args[++i]));
            } else if (args[i] == "--quick-repeats" && i + 1 < args.size()) {
                quick_repeats = std::max(1, std::stoi(args[++i]));
            } else if (args[i] == "--summary" && i + 1 < args.size()) {
                summary_file = args[++i];
            } else {
                return usage();
            }
        }
        // Made absolute now because the working folder changes below, after which a relative path
        // would point into the run folder.
        const QString database = QFileInfo(QString::fromStdString(args[0])).absoluteFilePath();
        if (!QFileInfo(database).isFile()) {
            std::fprintf(stderr, "no such file: %s\n", args[0].c_str());
            return 2;
        }

        // The window reads and writes its settings relative to the working
        // folder: give it a run folder of its own.
        QTemporaryDir run_folder;
        for (const char *folder : {"settings", "saved_files", "icons", "images/logo_screen", ".config"}) {
            QDir(run_folder.path()).mkpath(QString::fromLatin1(folder));
        }
        // No update check over the network from a benchmark.
        QFile site(run_folder.filePath(QStringLiteral("settings/site.json")));
        // Written before the window is built, since the window is constructed only inside
        // Bench::run.
        if (site.open(QIODevice::WriteOnly)) {
            site.write("{\"site\": \"\"}");
        }
        site.close();
        qputenv("XDG_CONFIG_HOME", (run_folder.path() + QStringLiteral("/.config")).toLocal8Bit());
        // The splash's deliberate pauses are waiting, not work.
        if (!qEnvironmentVariableIsSet("TARVELIN_SPLASH_PAUSES")) {
            qputenv("TARVELIN_SPLASH_PAUSES", "0");
        }
        // Chosen before QApplication is constructed, because the constructor loads the platform
        // plugin. Offscreen needs no display; a platform already set by the caller is kept.
        if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
            qputenv("QT_QPA_PLATFORM", "offscreen");
        }
        QApplication application(argc, argv);
        // A style that comes with Qt, so the desktop's own style does not influence the timings.
        QApplication::setStyle(QStringLiteral("Fusion"));
        QDir::setCurrent(run_folder.path());

        // Declared after the application, so it is destroyed first: the window's widgets must not
        // outlive QApplication.
        Bench bench(database, repeats, quick_repeats);
        const int status = bench.run();
        if (status == 0 && !summary_file.empty()) {
            std::ofstream out(summary_file);
            // The map gives the keys in alphabetical order. The stream's default precision keeps
            // six significant digits, so 1234.567 is written as 1234.57.
            for (const auto &[key, value] : bench.summary) {
                out << key << ' ' << value << '\n';
            }
        }
        return status;
    } catch (const std::exception &error) {
        std::fprintf(stderr, "tarvelin_bench: %s\n", error.what());
        return 1;
    }
}
