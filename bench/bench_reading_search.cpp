// Times showing an article, following the tab in a large tree, restoring
// saved tabs and the full-text search, each beside its floor measured in
// the same run: QTextBrowser::setHtml of the same page, and the same SQL
// statement run straight through the SQLite C API.

#include "core/fts_tokenizer.h"
#include "core/reading.h"
#include "core/search.h"
#include "core/settings_json.h"
#include "core/site.h"
#include "packages/class_database.h"
#include "packages/class_tabwidget.h"
#include "packages/class_textbrowser.h"
#include "synthetic.h"
#include "tarvelin.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <random>
#include <sqlite3.h>

namespace {

using Clock = std::chrono::steady_clock;

// Sorts the wall times of `repeats` runs and takes the one at index size / 2: the eleventh of 21,
// the second of 3, the upper of the middle two for an even count. `repeats` must be at least 1,
// since an empty list has no such element.
double median_ms(int repeats, const std::function<void()> &work)
{
    std::vector<double> times;
    for (int i = 0; i < repeats; ++i) {
        const auto start = Clock::now();
        work();
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// Runs the two contenders in turn, so that caches and the machine's load
// treat them alike, and gives both medians.
std::pair<double, double> alternating_ms(int repeats, const std::function<void()> &ours,
                                         const std::function<void()> &floor)
{
    std::vector<double> a, b;
    for (int i = 0; i < repeats; ++i) {
        a.push_back(median_ms(1, ours));
        b.push_back(median_ms(1, floor));
    }
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    return {a[a.size() / 2], b[b.size() / 2]};
}

void line(const char *what, double ours, double floor)
{
    std::printf("%-44s %10.2f ms   floor %10.2f ms   ratio %5.2f\n", what, ours, floor, ours / floor);
}

// The search statement straight through the C API on a connection of its
// own that holds the same search table; every value is copied out.
struct BareSearch
{
    sqlite3 *db = nullptr;

    explicit BareSearch(const QString &path)
    {
        // SQLITE_OPEN_URI makes SQLite read the string as a URI, so that its mode=ro parameter
        // takes effect.
        sqlite3_open_v2(core::file_uri(path, "mode=ro").constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI,
                        nullptr);
        // A tokenizer belongs to one connection, so each BareSearch registers it before fill can
        // name it in CREATE VIRTUAL TABLE.
        core::register_folding_tokenizer(db);
    }
    ~BareSearch() { sqlite3_close_v2(db); }

    // Builds the search table anew: `folding` picks unicode61_yo over FTS5's default tokenizer,
    // `tuned` enlarges the index's memory buffer before the rows go in.
    void fill(const QStringList &tables, bool folding, bool tuned = false)
    {
        // Dropping the old table first lets one connection be filled repeatedly, as the last
        // measurement does.
        sqlite3_exec(db, "DROP TABLE IF EXISTS temp.temptablefts", nullptr, nullptr, nullptr);
        const QByteArray create = folding ? "CREATE VIRTUAL TABLE temp.temptablefts USING fts5(name, tom, title, "
                                            "content, tokenize = 'unicode61_yo')"
                                          : "CREATE VIRTUAL TABLE temp.temptablefts USING fts5(name, tom, title, "
                                            "content)";
        sqlite3_exec(db, create.constData(), nullptr, nullptr, nullptr);
        if (tuned) {
            // Inserting into the column named after the table sets an FTS5 option. 16777216 bytes
            // are 16 MiB of index entries held in memory before they are written out, which means
            // fewer partial segments to write and merge.
            sqlite3_exec(db, "INSERT INTO temptablefts(temptablefts, rank) VALUES ('hashsize', 16777216)", nullptr,
                         nullptr, nullptr);
        }
        for (const QString &table : tables) {
            // Each table is committed by itself, which also makes FTS5 write out what it has
            // buffered for that table.
            sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
            const QByteArray insert = "INSERT INTO temptablefts SELECT name, tom, title, content FROM " +
                                      core::quote_identifier(table).toUtf8();
            sqlite3_exec(db, insert.constData(), nullptr, nullptr, nullptr);
            sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        }
    }

    size_t search(const QString &expression)
    {
        const QByteArray sql =
            core::search_statement(QStringLiteral("temptablefts"), {QStringLiteral("name"), QStringLiteral("tom"),
                                                                    QStringLiteral("title"), QStringLiteral("content")})
                .toUtf8();
        sqlite3_stmt *statement = nullptr;
        sqlite3_prepare_v2(db, sql.constData(), -1, &statement, nullptr);
        const QByteArray bound = expression.toUtf8();
        sqlite3_bind_text(statement, 1, bound.constData(), int(bound.size()), SQLITE_TRANSIENT);
        std::vector<std::vector<std::string>> rows;
        while (sqlite3_step(statement) == SQLITE_ROW) {
            std::vector<std::string> row;
            for (int c = 0; c < 4; ++c) {
                row.emplace_back(reinterpret_cast<const char *>(sqlite3_column_text(statement, c)),
                                 size_t(sqlite3_column_bytes(statement, c)));
            }
            rows.push_back(std::move(row));
        }
        sqlite3_finalize(statement);
        return rows.size();
    }
};

QString words_of(const core::Value &content, int first, int count)
{
    QString text = content.to_string();
    text.remove(QRegularExpression(QStringLiteral("<[^>]*>")));
    // With Unicode properties on, \w covers Cyrillic letters; without them they would all be
    // separators. For the text "раз, два три", first 1 and count 2 give "два три", and a start
    // past the last word gives an empty string.
    const QStringList words =
        text.split(QRegularExpression(QStringLiteral("[^\\w]+"), QRegularExpression::UseUnicodePropertiesOption),
                   Qt::SkipEmptyParts);
    return words.mid(first, count).join(QLatin1Char(' '));
}

// Forms of the word planted in every article (bench/run_bench.sh passes the
// same to the collection builder): its dictionary form is the common word
// that every article holds.
QString common_word()
{
    return QStringLiteral("пакет");
}

QStringList planted_forms()
{
    // Ten forms, the first of them the word common_word returns; the two must stay in step for the
    // query to hit every article.
    return QStringLiteral("пакет,пакета,пакету,пакетом,пакете,пакеты,пакетов,пакетам,пакетами,пакетах")
        .split(QLatin1Char(','));
}

} // namespace

int main(int argc, char **argv)
{
    // Both variables are set before QApplication, which picks its platform plugin while it is
    // constructed.
    qputenv("TARVELIN_SPLASH_PAUSES", "0");
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s COLLECTION.db (made if missing: ~100 MB, 100000 articles)\n", argv[0]);
        return 2;
    }
    // Made absolute now, because the working directory changes below and a relative path would
    // then point into the temporary folder.
    const QString database = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();
    // An existing file is used as it is; changed options take effect only once the file is
    // deleted.
    if (!QFileInfo::exists(database)) {
        builder::SyntheticOptions options;
        options.seed = 7;
        options.tables = 8;
        options.articles = 100000;
        options.average_bytes = 1000;
        options.words_file = QStringLiteral("/usr/share/hunspell/ru_RU.dic");
        for (const QString &form : planted_forms()) {
            options.every_article_forms.push_back(form.toUtf8());
        }
        builder::build_synthetic_collection(database, options);
    }
    // The run works in a folder of its own, which QTemporaryDir removes at the end, so files
    // written under relative paths do not land in the caller's directory.
    QTemporaryDir run;
    QDir::setCurrent(run.path());
    QDir().mkdir(QStringLiteral("settings"));
    core::write_settings_file(core::site_file, QJsonObject{{QStringLiteral("site"), QString()}});

    std::printf("collection: %s, %.1f MB\n", qPrintable(database), QFileInfo(database).size() / 1e6);
    PrimaryWindow window(database);
    window.resize(1280, 900);
    window.show();
    QCoreApplication::processEvents();
    const size_t articles = window.tuple_from_database.size();
    std::printf("articles: %zu\n\n", articles);

    // --- showing an article: its page is built with the content read from
    // the search table.
    {
        const int index = int(articles / 2);
        window.index_select_tree = index;
        const core::ArticleRow &row = window.tuple_from_database[size_t(index)];
        // Built once outside the timing, so the floor is setHtml alone while the window's side
        // also reads the stored content and builds the page.
        const QString page = *core::article_page(row, window.database->stored_article(row.rowid)->at(3));
        TextBrowser floor_view;
        floor_view.resize(window.list_text_browser.first()->size());
        floor_view.show();
        const auto [ours, floor] = alternating_ms(
            21,
            [&] {
                window.index_select_tree = index;
                window.output_article_active_tab();
            },
            [&] { floor_view.setHtml(page); });
        line("show an article (vs setHtml)", ours, floor);
        const double follow = median_ms(21, [&] { window.open_tree_active_tab(); });
        std::printf("%-44s %10.3f ms   %.2f %% of the show\n", "open_tree_active_tab, 100k titles", follow,
                    100.0 * follow / ours);
    }

    // --- restoring 20 saved tabs.
    {
        QJsonArray labels;
        for (int i = 0; i < 20; ++i) {
            // The labels are spread evenly over the collection: with 100000 articles they come
            // from indexes 0, 5000, 10000 and so on to 95000.
            labels.append(core::article_path(window.tuple_from_database[size_t(i) * articles / 20], QLatin1Char('/')));
        }
        labels.append(3);
        const double with_tabs = median_ms(3, [&] {
            // Written anew before each window, so every repeat starts from the same 20 tabs
            // whatever the previous window left in the file.
            core::write_settings_file(core::tab_history_file, labels);
            PrimaryWindow restored(database);
        });
        const double without = median_ms(3, [&] {
            QFile::remove(core::tab_history_file);
            PrimaryWindow fresh(database);
        });
        // Restoring is the difference of two whole window lifetimes, construction and destruction:
        // 900 ms with tabs and 600 ms without would give 300 ms.
        std::printf("%-44s %10.2f ms   (start with 20 tabs %.0f ms, without %.0f ms)\n\n", "restore 20 saved tabs",
                    with_tabs - without, with_tabs, without);
    }

    // --- the search: the window's operation beside the bare statement.
    {
        const core::Value sample =
            window.database->stored_article(window.tuple_from_database[articles / 3].rowid)->at(3);
        const QString rare = words_of(sample, 5, 1);
        // Both words come from one article, so the AND query has an article that holds them
        // together.
        const QString pair = words_of(sample, 8, 1) + QLatin1Char(' ') + words_of(sample, 20, 1);
        QString prefix;
        core::QueryProcessor processor;
        for (int i = 0; prefix.isEmpty() && i < 60; ++i) {
            const QString word = words_of(sample, i, 1);
            // Takes the first word longer than six characters that the stemmer changes, among the
            // first 60 words of the sample.
            if (processor.stem(word.toLower()) != word.toLower() && word.size() > 6) {
                prefix = word;
            }
        }
        BareSearch bare(database);
        bare.fill(window.database->getNameTables(), true);
        // A connection of its own, since temp tables are private to a connection and both tables
        // are called temptablefts.
        BareSearch tuned(database);
        tuned.fill(window.database->getNameTables(), true, true);
        // Each search replaces the window's article list with its hits, so the full list is kept
        // here and put back after the loop.
        const core::ArticleList full = window.tuple_from_database;
        for (const auto &[name, query] :
             std::vector<std::pair<const char *, QString>>{{"rare word", rare},
                                                           {"common word (every article)", common_word()},
                                                           {"two words, AND", pair},
                                                           {"prefix", prefix}}) {
            size_t hits = 0;
            const QString expression = processor.match_expression(query);
            // The common word hits every article, so it gets 3 rounds instead of 15. The floor
            // starts from the finished match expression, while the window's time begins at the
            // query text.
            const auto [ours, floor] = alternating_ms(
                query == common_word() ? 3 : 15,
                [&] {
                    window.lineedit_search_query->setText(query);
                    window.search_in_database();
                    hits = window.tuple_from_database.size();
                },
                [&] { bare.search(expression); });
            char label[128];
            std::snprintf(label, sizeof label, "search: %s (%zu hits)", name, hits);
            line(label, ours, floor);
            // The statement and the rows are the same on both sides, so a difference comes from
            // how the index was filled.
            const auto [tuned_ms, default_ms] = alternating_ms(
                query == common_word() ? 3 : 15, [&] { tuned.search(expression); }, [&] { bare.search(expression); });
            std::printf("  the same statement on a table filled like ours: %.2f ms (default fill %.2f ms)\n", tuned_ms,
                        default_ms);
            if (std::string(name) == "rare word") {
                const double pipeline = median_ms(101, [&] { processor.match_expression(query); });
                std::printf("%-44s %10.4f ms   %.3f %% of the rare-word search\n", "query pipeline", pipeline,
                            100.0 * pipeline / ours);
            }
            // Works on the hits the last window search left in tuple_from_database, so it has to
            // come after the timed search and before the list is restored.
            const double tree = median_ms(3, [&] {
                window.tuple_database_dict_tree();
                window.lineedit_search_query->clear();
                window.fill_treeview();
            });
            std::printf("%-44s %10.2f ms\n", "  tree rebuild from these hits", tree);
        }
        window.tuple_from_database = full;

        // --- the search-table fill with the folding tokenizer beside the default one.
        const QStringList tables = window.database->getNameTables();
        // The rounds end with the plain fill, so `bare` is left with the default tokenizer's table
        // and must be refilled before a folded search is run on it.
        const auto [folding, plain] = alternating_ms(
            3, [&] { bare.fill(tables, true); }, [&] { bare.fill(tables, false); });
        line("fill with unicode61_yo (vs unicode61)", folding, plain);
    }
    window.close();
    return 0;
}
