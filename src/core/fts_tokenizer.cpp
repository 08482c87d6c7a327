#include "fts_tokenizer.h"

#include "sqlite.h"

#include <cstring>
#include <memory>
#include <sqlite3.h>
#include <string>

namespace core {

namespace {

// What the registration keeps: the unicode61 tokenizer to delegate to.
struct Inner
{
    void *user_data = nullptr;
    fts5_tokenizer api = {};
};

struct Instance
{
    const Inner *inner = nullptr;
    Fts5Tokenizer *tokenizer = nullptr;
};

int create(void *context, const char **arguments, int count, Fts5Tokenizer **out)
{
    auto *inner = static_cast<const Inner *>(context);
    auto instance = std::make_unique<Instance>();
    instance->inner = inner;
    const int rc = inner->api.xCreate(inner->user_data, arguments, count, &instance->tokenizer);
    if (rc != SQLITE_OK) {
        return rc;
    }
    *out = reinterpret_cast<Fts5Tokenizer *>(instance.release());
    return SQLITE_OK;
}

void destroy_instance(Fts5Tokenizer *tokenizer)
{
    std::unique_ptr<Instance> instance(reinterpret_cast<Instance *>(tokenizer));
    instance->inner->api.xDelete(instance->tokenizer);
}

// "ё" is D1 91 and "Ё" is D0 81 in UTF-8, "е" is D0 B5: the same length, so
// the folded copy has the same byte offsets as the text, and highlight()
// marks the original characters.
void fold_yo(std::string &text)
{

    for (size_t i = 0; i + 1 < text.size(); ++i) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const auto next = static_cast<unsigned char>(text[i + 1]);
        if ((lead == 0xD1 && next == 0x91) || (lead == 0xD0 && next == 0x81)) {
            text[i] = char(0xD0);
            text[i + 1] = char(0xB5);

            ++i;
        }
    }
}

bool may_hold_yo(const char *text, int size)
{
    // Both spellings of the letter begin with D0 or D1; most text without
    // them is passed on untouched.
    for (const char *p = text, *end = text + size; p + 1 < end; ++p) {
        const auto lead = static_cast<unsigned char>(*p);
        if (lead == 0xD1 || lead == 0xD0) {
            const auto next = static_cast<unsigned char>(p[1]);
            if ((lead == 0xD1 && next == 0x91) || (lead == 0xD0 && next == 0x81)) {
                return true;
            }
        }
    }
    return false;
}

int tokenize(Fts5Tokenizer *tokenizer, void *context, int flags, const char *text, int size,
             int (*token)(void *, int, const char *, int, int, int))
{
    auto *instance = reinterpret_cast<Instance *>(tokenizer);
    const fts5_tokenizer &api = instance->inner->api;
    if (!may_hold_yo(text, size)) {
        return api.xTokenize(instance->tokenizer, context, flags, text, size, token);
    }
    std::string folded(text, size_t(size));
    fold_yo(folded);
    return api.xTokenize(instance->tokenizer, context, flags, folded.data(), size, token);
}

void destroy_inner(void *context)
{
    delete static_cast<Inner *>(context);
}

} // namespace

void register_folding_tokenizer(sqlite3 *db)
{
    fts5_api *api = nullptr;
    {
        sqlite3_stmt *raw = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT fts5(?1)", -1, &raw, nullptr) != SQLITE_OK) {
            throw DatabaseError(QString::fromUtf8(sqlite3_errmsg(db)));
        }
        const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt *)> statement(raw, sqlite3_finalize);
        sqlite3_bind_pointer(raw, 1, &api, "fts5_api_ptr", nullptr);
        sqlite3_step(raw);
    }
    if (!api || api->iVersion < 2) {
        throw DatabaseError(QStringLiteral("FTS5 is not available"));
    }

    auto inner = std::make_unique<Inner>();
    if (api->xFindTokenizer(api, "unicode61", &inner->user_data, &inner->api) != SQLITE_OK) {
        throw DatabaseError(QStringLiteral("FTS5 has no unicode61 tokenizer"));
    }
    fts5_tokenizer folding = {create, destroy_instance, tokenize};
    Inner *context = inner.release();
    // From here on FTS5 owns the context and frees it through destroy_inner.
    if (api->xCreateTokenizer(api, folding_tokenizer, context, &folding, destroy_inner) != SQLITE_OK) {
        throw DatabaseError(QString::fromUtf8(sqlite3_errmsg(db)));
    }
}

} // namespace core
