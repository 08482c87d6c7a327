// The query pipeline as the search field runs it: the typed text becomes a
// match expression (normalised, split into tokens, stemmed) that is bound to
// the one search statement over the search table, filled the way the
// program fills it and tokenized by the program's own tokenizer.
//
// Every expression the pipeline lets through must run: a statement that
// SQLite rejects is a fault of the pipeline. The typed text is also added
// to the search table as an article of its own, so the tokenizer reads it
// too, and a query of Russian words must find that article.

#include "core/search.h"
#include "fuzz_check.h"
#include "packages/class_database.h"
#include "support/fixture.h"

#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace {

const QString typed_title = QStringLiteral("Набранный текст");

struct Search
{
    QTemporaryDir dir;
    std::unique_ptr<Database> db;
    core::QueryProcessor processor;

    Search()
    {
        const QString path = dir.filePath(QStringLiteral("data.db"));
        fixture::write_collection(
            path,
            {{QStringLiteral("Сказки"),
              {fixture::article("Сказки", "Том 1", "Колобок",
                                "<p>Жили-были старик со старухой. Ёлка, ёж и ещё чёрный кот.</p>"),
               fixture::article("Сказки", "Том 1", "Репка [1]",
                                "<p>Посадил дед репку; выросла репка большая-пребольшая.</p>")},
              {}},
             {QStringLiteral("Статьи"),
              {fixture::article("Статьи", "Том 2", "Mixed", "<b>Hello</b> мир — «книги» 2024 г. don't веб-страница")},
              {}}});
        db = std::make_unique<Database>(path);
        // The same steps as the program's start.
        db->createSearchTable({QStringLiteral("temptablefts"), QStringLiteral("name"), QStringLiteral("tom"),
                               QStringLiteral("title"), QStringLiteral("content")});
        db->enlarge_search_buffer();
        for (const QString &table : db->getNameTables()) {
            db->fill_search_table(table);
        }
    }
};

std::unique_ptr<Search> search;

// Russian words apart from one another by blanks and by characters that
// both the query and the tokenizer read as separators: punctuation other than
// the hyphen (which the query keeps inside a word) and the two that can begin
// markup, guillemets, curved quotes, dashes, tabs, line feeds and other
// control characters. The article holding such a text holds exactly the
// words of the query, so the query must find it. Digits are left out: the
// query drops them, while the text keeps them as part of a word.
bool separator(char16_t u)
{
    if (u == u'-' || u == u'<' || u == u'&') {
        return false;
    }
    if (u < 0x20 || u == 0x7F || u == u' ') {
        return true;
    }
    if (u > 0x20 && u < 0x7F) {
        return !(u >= u'0' && u <= u'9') && !(u >= u'a' && u <= u'z') && !(u >= u'A' && u <= u'Z');
    }
    return u == 0x00AB || u == 0x00BB || u == 0x201C || u == 0x201D || u == 0x2013 || u == 0x2014;
}

bool russian_words(const QString &text)
{
    bool letter = false;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if ((u >= 0x0410 && u <= 0x044F) || u == 0x0401 || u == 0x0451) {
            letter = true;
        } else if (!separator(u)) {
            return false;
        }
    }
    return letter;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    search = std::make_unique<Search>();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString query = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    Database &db = *search->db;
    db.getSelectData(QStringLiteral("INSERT INTO temptablefts(name, tom, title, content) VALUES ('', '', ?, ?)"),
                     {typed_title, query});

    const QString expression = search->processor.match_expression(query);
    if (!expression.isEmpty()) {
        core::ArticleList hits;
        try {
            hits = core::numbered_hits(db.search_hits(expression), {});
        } catch (const core::DatabaseError &error) {
            std::fprintf(stderr, "the search statement failed: %s\nexpression: %s\n", error.what(),
                         expression.toUtf8().constData());
            std::abort();
        }
        if (russian_words(query)) {
            bool found = false;
            for (const core::ArticleRow &hit : hits) {
                if (hit.title.to_string() == typed_title) {
                    found = true;
                    const std::optional<core::Value> content = db.highlighted_content(expression, hit.rowid);
                    FUZZ_CHECK(content && content->to_string().contains(core::highlight_open));
                }
            }
            FUZZ_CHECK(found);
        }
    }

    db.getSelectData(QStringLiteral("DELETE FROM temptablefts WHERE title = ?"), {typed_title});
    return 0;
}
