// The floors of bench/run_bench.sh and what it needs to know of a collection,
// each run in a process of its own: nothing of the program is loaded beside
// a floor, so it meets the machine as the program does.
//
//   tarvelin_floor_run --stock-fill DATABASE
//       the stock fill: a temp FTS5 table with no options, one INSERT ...
//       SELECT and commit per table; prints "stock_fill_ms X".
//   tarvelin_floor_run --tokenizer-fill DATABASE
//   tarvelin_floor_run --previous-tokenizer-fill DATABASE
//       the same with the search table's tokenizer, and with the one it had
//       before it skipped markup and added stems; prints "tokenizer_fill_ms X"
//       or "previous_tokenizer_fill_ms X".
//   tarvelin_floor_run --content-bytes DATABASE
//       the bytes of the content column over all tables.
//   tarvelin_floor_run --rare-word DATABASE
//       a word for the selective search: the first word of nine letters or
//       more in the article in the middle of the collection.

#include "bare_sqlite.h"
#include "core/fts_tokenizer.h"
#include "previous_tokenizer.h"

#include <QRegularExpression>
#include <QString>

#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

double timed_fill(const std::string &path, const char *tokenizer, void (*register_tokenizer)(sqlite3 *))
{
    const auto start = Clock::now();
    bench::BareConnection db(path);
    if (register_tokenizer) {
        register_tokenizer(db.handle());
    }
    bench::fill_search_table(db, tokenizer);
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::string rare_word(const std::string &path)
{
    bench::BareConnection db(path);
    std::int64_t place = bench::measure_collection(db).rows / 2;
    for (const std::string &table : db.table_names()) {
        const std::int64_t rows = bench::row_count(db, table);
        if (place >= rows) {
            place -= rows;
            continue;
        }
        QString text = QString::fromStdString(bench::text_at(db, table, "content", place));
        text.remove(QRegularExpression(QStringLiteral("<[^>]*>")));
        const QRegularExpression word(QStringLiteral("\\p{Cyrillic}{9,}"));
        for (auto it = word.globalMatch(text); it.hasNext();) {
            // Not a form of the word planted in every article.
            const QString found = it.next().captured().toLower();
            if (!found.startsWith(QStringLiteral("пакет"))) {
                return found.toStdString();
            }
        }
        break;
    }
    throw std::runtime_error("no long word in the article in the middle of the collection");
}

int usage()
{
    std::fprintf(stderr, "usage: tarvelin_floor_run --stock-fill | --tokenizer-fill | --previous-tokenizer-fill | "
                         "--content-bytes | --rare-word DATABASE\n");
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        return usage();
    }
    const std::string what = argv[1];
    const std::string path = argv[2];
    try {
        if (what == "--stock-fill") {
            std::printf("stock_fill_ms %.3f\n", timed_fill(path, nullptr, nullptr));
        } else if (what == "--tokenizer-fill") {
            std::printf("tokenizer_fill_ms %.3f\n",
                        timed_fill(path, core::folding_tokenizer, core::register_folding_tokenizer));
        } else if (what == "--previous-tokenizer-fill") {
            std::printf("previous_tokenizer_fill_ms %.3f\n",
                        timed_fill(path, bench::previous_tokenizer, bench::register_previous_tokenizer));
        } else if (what == "--content-bytes") {
            bench::BareConnection db(path);
            std::printf("%lld\n", static_cast<long long>(bench::measure_collection(db).content_bytes));
        } else if (what == "--rare-word") {
            std::printf("%s\n", rare_word(path).c_str());
        } else {
            return usage();
        }
    } catch (const std::exception &error) {
        std::fprintf(stderr, "tarvelin_floor_run: %s\n", error.what());
        return 1;
    }
    return 0;
}
