// The collection reader on hostile database files. The input is the image
// of a database file; it is read the way the program reads its collection
// at start: the list of tables, the column check, the search table filled
// through the program's tokenizer, the full load into the article list, the
// content tree, the article pages and one search.
//
// SQLite reports a damaged file as an error, which the program shows; such
// errors are expected here. What must not happen is a crash, a memory error,
// undefined behaviour or a leak in our code. SQLite's own work on a file
// made to be expensive is bounded by the limits below, so that it ends in
// an error rather than in a time-out or memory report.

#include "core/articles.h"
#include "core/reading.h"
#include "core/search.h"
#include "packages/class_database.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <sqlite3.h>

namespace {

// VDBE instructions between two calls of the progress handler, and the calls
// allowed for one input before SQLite is told to stop.
constexpr int progress_period = 1000;
constexpr int progress_calls = 20000;
int progress_left = 0;

int count_progress(void *)
{
    return --progress_left < 0 ? 1 : 0;
}

// Runs for every connection opened in this process, the reader's included.
int limit_connection(sqlite3 *db, const char **, const sqlite3_api_routines *)
{
    sqlite3_limit(db, SQLITE_LIMIT_LENGTH, 1 << 20);
    sqlite3_limit(db, SQLITE_LIMIT_SQL_LENGTH, 1 << 16);
    sqlite3_limit(db, SQLITE_LIMIT_COLUMN, 100);
    sqlite3_limit(db, SQLITE_LIMIT_EXPR_DEPTH, 100);
    sqlite3_limit(db, SQLITE_LIMIT_COMPOUND_SELECT, 10);
    sqlite3_limit(db, SQLITE_LIMIT_VDBE_OP, 100000);
    sqlite3_limit(db, SQLITE_LIMIT_FUNCTION_ARG, 8);
    sqlite3_limit(db, SQLITE_LIMIT_ATTACHED, 0);
    sqlite3_limit(db, SQLITE_LIMIT_LIKE_PATTERN_LENGTH, 1000);
    sqlite3_limit(db, SQLITE_LIMIT_VARIABLE_NUMBER, 100);
    sqlite3_limit(db, SQLITE_LIMIT_TRIGGER_DEPTH, 10);
    sqlite3_limit(db, SQLITE_LIMIT_WORKER_THREADS, 0);
    sqlite3_progress_handler(db, progress_period, count_progress, nullptr);
    return SQLITE_OK;
}

struct Reader
{
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("data.db"));
    core::QueryProcessor processor;
    const QStringList queries{QStringLiteral("старик и старуха"), QStringLiteral("Ёлка"), QStringLiteral("книги мир")};
};

std::unique_ptr<Reader> reader;

void remove_side_files(const QString &path)
{
    for (const char *suffix : {"-journal", "-wal", "-shm"}) {
        QFile::remove(path + QLatin1String(suffix));
    }
}

// What the program does with the collection from the start to the first search.
void read_collection(const QString &path)
{
    Database db(path);
    const QStringList tables = db.getNameTables();
    if (tables.isEmpty()) {
        return;
    }
    for (const QString &table : tables) {
        if (db.missingColumn(table)) {
            return;
        }
    }
    db.fill_search_tables(tables, [](int) {});

    core::ArticleList articles;
    for (const QString &table : tables) {
        core::append_articles(articles, db.table_headings(table), qint64(articles.size()) + 1);
    }
    core::build_heading_tree(articles);
    // Each article as a click in the content tree opens it, its content read
    // from the search table.
    for (int index = 0; index < int(articles.size()) && index < 100; ++index) {
        const core::ArticleRow &row = articles[size_t(index)];
        int found = index;
        core::find_index(articles,
                         {core::heading_text(row.name), core::heading_text(row.tom), core::heading_text(row.title)},
                         found);
        const core::ArticleRow &shown = articles[size_t(found)];
        if (const std::optional<core::Row> stored = db.stored_article(shown.rowid);
            stored && core::same_headings(shown, *stored)) {
            core::article_page(shown, stored->at(3));
        }
    }

    for (const QString &query : reader->queries) {
        const QString expression = reader->processor.match_expression(query);
        const core::ArticleList hits = core::numbered_hits(db.search_hits(expression), articles);
        for (size_t i = 0; i < hits.size() && i < 10; ++i) {
            if (const std::optional<core::Value> content = db.highlighted_content(expression, hits[i].rowid)) {
                core::article_page(hits[i], *content);
            }
        }
    }
    db.closeDatabase();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    sqlite3_auto_extension(reinterpret_cast<void (*)()>(limit_connection));
    // Bounds everything SQLite allocates, whatever a file asks for.
    sqlite3_hard_heap_limit64(256 << 20);
    reader = std::make_unique<Reader>();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    {
        QFile file(reader->path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            file.write(reinterpret_cast<const char *>(data), qint64(size)) != qint64(size)) {
            std::abort();
        }
    }
    remove_side_files(reader->path);
    progress_left = progress_calls;
    try {
        read_collection(reader->path);
    } catch (const core::DatabaseError &) {
        // A damaged file, told to the reader as such.
    }
    // A read-only connection may still leave a WAL's side files behind;
    // the next input starts without them.
    remove_side_files(reader->path);
    return 0;
}
