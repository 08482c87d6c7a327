// The search table's tokenizer as it was before it skipped markup and
// added stems: unicode61 with "ё" read as "е", nothing else. Kept for the
// fill benchmark only, to time the present tokenizer beside it.

#include "previous_tokenizer.h"

#include "core/sqlite.h"

#include <cstring>
#include <memory>
#include <sqlite3.h>
#include <string>

namespace bench {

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
    // The folded text of the token being made.
    std::string buffer;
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

using TokenCallback = int (*)(void *, int, const char *, int, int, int);

// The characters that most of the collection is made of, classified the
// way unicode61 does by default: the folded bytes of a token character,
// nothing for a separator. Anything else goes to unicode61 itself.
struct FastTables
{
    // ASCII: the lower-case byte of a letter or digit, 0 for a separator.
    unsigned char ascii[128] = {};
    // U+0400..U+047F: the two bytes of the folded letter, {0, 0} when this
    // table does not know the character.
    unsigned char cyrillic[128][2] = {};

    FastTables()
    {
        for (int c = '0'; c <= '9'; ++c) {
            ascii[c] = static_cast<unsigned char>(c);
        }
        for (int c = 'a'; c <= 'z'; ++c) {
            ascii[c] = static_cast<unsigned char>(c);
            ascii[c - 32] = static_cast<unsigned char>(c);
        }
        // А..я lower-cased; Ё and ё read as е.
        for (int point = 0x410; point <= 0x44F; ++point) {
            const int folded = point < 0x430 ? point + 0x20 : point;
            cyrillic[point - 0x400][0] = static_cast<unsigned char>(0xC0 | (folded >> 6));
            cyrillic[point - 0x400][1] = static_cast<unsigned char>(0x80 | (folded & 0x3F));
        }
        for (int point : {0x401, 0x451}) {
            cyrillic[point - 0x400][0] = 0xD0;
            cyrillic[point - 0x400][1] = 0xB5;
        }
    }
};

const FastTables fast_tables;

// The length of a separator that Russian text is full of (no-break space,
// guillemets, dashes, ellipsis, curved quotes) at `p`, 0 for anything else.
int known_separator(const unsigned char *p, const unsigned char *end)
{
    int length = 0;
    if (p[0] == 0xC2 && p + 1 < end && (p[1] == 0xA0 || p[1] == 0xAB || p[1] == 0xBB)) {
        length = 2;
    } else if (p[0] == 0xE2 && p + 2 < end && p[1] == 0x80 &&
               (p[2] == 0x93 || p[2] == 0x94 || p[2] == 0xA6 || p[2] == 0x9C || p[2] == 0x9D || p[2] == 0x9E)) {
        length = 3;
    }
    // unicode61 reads the continuation bytes that follow a character, in
    // text that is not valid UTF-8, as part of that character: such a
    // separator may be a letter to it, so unicode61 has to decide.
    if (length > 0 && p + length < end && (p[length] & 0xC0) == 0x80) {
        return 0;
    }
    return length;
}

struct Shifted
{
    void *context;
    TokenCallback token;
    int offset;
};

int shifted_token(void *context, int flags, const char *token, int size, int start, int end)
{
    auto *shifted = static_cast<Shifted *>(context);
    return shifted->token(shifted->context, flags, token, size, start + shifted->offset, end + shifted->offset);
}

// The rest of the text from `from` on, through unicode61 on a copy in which
// "ё" and "Ё" (D1 91, D0 81) read as "е" (D0 B5): the same length, so the
// offsets still point into the text and highlight() marks its characters.
// unicode61 classifies each character by itself, so starting it at a token
// boundary gives the tokens it would give on the whole text.
int rest_through_unicode61(Instance *instance, void *context, int flags, const char *text, int size, int from,
                           TokenCallback token)
{
    std::string folded(text + from, size_t(size - from));
    for (size_t i = 0; i + 1 < folded.size(); ++i) {
        const auto lead = static_cast<unsigned char>(folded[i]);
        const auto next = static_cast<unsigned char>(folded[i + 1]);
        if ((lead == 0xD1 && next == 0x91) || (lead == 0xD0 && next == 0x81)) {
            folded[i] = char(0xD0);
            folded[i + 1] = char(0xB5);
            ++i;
        }
    }
    Shifted shifted{context, token, from};
    return instance->inner->api.xTokenize(instance->tokenizer, &shifted, flags, folded.data(), int(folded.size()),
                                          shifted_token);
}

int tokenize(Fts5Tokenizer *tokenizer, void *context, int flags, const char *text, int size, TokenCallback token)
{
    auto *instance = reinterpret_cast<Instance *>(tokenizer);
    const auto *begin = reinterpret_cast<const unsigned char *>(text);
    const auto *end = begin + size;
    const auto *p = begin;
    std::string &out = instance->buffer;
    auto cyrillic = [](const unsigned char *at) { return fast_tables.cyrillic[((at[0] & 1) << 6) | (at[1] & 0x3F)]; };
    auto slow = [&](const unsigned char *from) {
        return rest_through_unicode61(instance, context, flags, text, size, int(from - begin), token);
    };
    while (p < end) {
        const unsigned char c = *p;
        if (c < 0x80) {
            if (!fast_tables.ascii[c]) {
                ++p;
                continue;
            }
        } else if ((c == 0xD0 || c == 0xD1) && p + 1 < end && (p[1] & 0xC0) == 0x80) {
            if (!cyrillic(p)[0]) {
                return slow(p);
            }
        } else if (const int length = known_separator(p, end)) {
            p += length;
            continue;
        } else {
            return slow(p);
        }

        const unsigned char *start = p;
        out.clear();
        while (p < end) {
            const unsigned char d = *p;
            if (d < 0x80) {
                if (!fast_tables.ascii[d]) {
                    break;
                }
                out += char(fast_tables.ascii[d]);
                ++p;
            } else if ((d == 0xD0 || d == 0xD1) && p + 1 < end && (p[1] & 0xC0) == 0x80) {
                const unsigned char *folded = cyrillic(p);
                if (!folded[0]) {
                    return slow(start);
                }
                out += char(folded[0]);
                out += char(folded[1]);
                p += 2;
            } else if (known_separator(p, end)) {
                break;
            } else {
                return slow(start);
            }
        }
        const int rc = token(context, 0, out.data(), int(out.size()), int(start - begin), int(p - begin));
        if (rc != SQLITE_OK) {
            return rc;
        }
    }
    return SQLITE_OK;
}

void destroy_inner(void *context)
{
    delete static_cast<Inner *>(context);
}

} // namespace

void register_previous_tokenizer(sqlite3 *db)
{
    fts5_api *api = nullptr;
    {
        sqlite3_stmt *raw = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT fts5(?1)", -1, &raw, nullptr) != SQLITE_OK) {
            throw core::DatabaseError(QString::fromUtf8(sqlite3_errmsg(db)));
        }
        const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt *)> statement(raw, sqlite3_finalize);
        sqlite3_bind_pointer(raw, 1, &api, "fts5_api_ptr", nullptr);
        sqlite3_step(raw);
    }
    if (!api || api->iVersion < 2) {
        throw core::DatabaseError(QStringLiteral("FTS5 is not available"));
    }

    auto inner = std::make_unique<Inner>();
    if (api->xFindTokenizer(api, "unicode61", &inner->user_data, &inner->api) != SQLITE_OK) {
        throw core::DatabaseError(QStringLiteral("FTS5 has no unicode61 tokenizer"));
    }
    fts5_tokenizer folding = {create, destroy_instance, tokenize};
    Inner *context = inner.release();
    // From here on FTS5 owns the context and frees it through destroy_inner.
    if (api->xCreateTokenizer(api, previous_tokenizer, context, &folding, destroy_inner) != SQLITE_OK) {
        throw core::DatabaseError(QString::fromUtf8(sqlite3_errmsg(db)));
    }
}

} // namespace bench
