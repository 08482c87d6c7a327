// The FTS5 tokenizer that reads "ё" as "е" and skips markup.

#include "fts_tokenizer.h"

#include "sqlite.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <libstemmer.h>
#include <memory>
#include <sqlite3.h>
#include <string>
#include <string_view>
#include <vector>

namespace core {

namespace {

// What the registration keeps: the unicode61 tokenizer to delegate to.
struct Inner
{
    void *user_data = nullptr;
    fts5_tokenizer api = {};
    size_t stem_cache_slots = size_t(default_stem_cache_slots);
};

// The Russian stems of the words last seen. Stemming is per distinct word,
// and a text repeats its words: a table indexed by the hash of the word,
// each slot keeping the last word that landed there. The slots are about
// 70 bytes each, with the words and stems they hold about 130, and they are
// made with the instance.
class StemCache
{
public:
    explicit StemCache(size_t slots)
        : m_stemmer(sb_stemmer_new("russian", "UTF_8"), sb_stemmer_delete)
        , m_slots(std::max<size_t>(slots, 1))
    {
    }

    bool valid() const { return m_stemmer != nullptr; }

    // The stem of `word`, or nullptr when the stemmer leaves it unchanged
    // or cannot run.
    const std::string *stem(std::string_view word)
    {
        // The Russian algorithm only removes Cyrillic endings: a word of
        // ASCII alone is its own stem.
        bool ascii = true;
        for (const char c : word) {
            if (static_cast<unsigned char>(c) >= 0x80) {
                ascii = false;
                break;
            }
        }
        if (ascii) {
            return nullptr;
        }
        Slot &slot = m_slots[std::hash<std::string_view>{}(word) % m_slots.size()];
        if (!slot.filled || slot.word != word) {
            slot.word.assign(word);
            slot.filled = true;
            const sb_symbol *stemmed =
                sb_stemmer_stem(m_stemmer.get(), reinterpret_cast<const sb_symbol *>(word.data()), int(word.size()));
            if (stemmed) {
                slot.stem.assign(reinterpret_cast<const char *>(stemmed), size_t(sb_stemmer_length(m_stemmer.get())));
            } else {
                slot.stem = slot.word;
            }
            slot.same = slot.stem == slot.word;
        }
        return slot.same ? nullptr : &slot.stem;
    }

private:
    struct Slot
    {
        bool filled = false;
        bool same = true;
        std::string word;
        std::string stem;
    };

    std::unique_ptr<sb_stemmer, void (*)(sb_stemmer *)> m_stemmer;
    std::vector<Slot> m_slots;
};

struct Instance
{
    explicit Instance(const Inner *inner)
        : inner(inner)
        , stems(inner->stem_cache_slots)
    {
    }

    const Inner *inner = nullptr;
    Fts5Tokenizer *tokenizer = nullptr;
    // The folded text of the token being made.
    std::string buffer;
    // The text with its markup blanked out, when it has any.
    std::string blanked;
    // A libstemmer handle is not to be shared, so each instance has its own.
    StemCache stems;
};

int create(void *context, const char **arguments, int count, Fts5Tokenizer **out)
{
    auto *inner = static_cast<const Inner *>(context);
    auto instance = std::make_unique<Instance>(inner);
    if (!instance->stems.valid()) {
        return SQLITE_NOMEM;
    }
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

// The tokens of `text`, which holds no markup, with the tables above and
// unicode61.
int tokenize_plain(Instance *instance, void *context, int flags, const char *text, int size, TokenCallback token)
{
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

bool ascii_letter(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool ascii_digit(unsigned char c)
{
    return c >= '0' && c <= '9';
}

bool hex_digit(unsigned char c)
{
    return ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Whether `name` (ASCII, any letter case) stands at `p` and ends a tag name
// there: followed by white space, "/" or ">".
bool tag_name_at(std::string_view text, size_t p, std::string_view name)
{
    if (text.size() - p <= name.size()) {
        return false;
    }
    for (size_t i = 0; i < name.size(); ++i) {
        if ((static_cast<unsigned char>(text[p + i]) | 0x20) != static_cast<unsigned char>(name[i])) {
            return false;
        }
    }
    const char after = text[p + name.size()];
    return after == ' ' || after == '\t' || after == '\n' || after == '\r' || after == '\f' || after == '/' ||
           after == '>';
}

// The end of the markup that begins at `p` (a "<" or "&"), or `p` itself
// when the character there is text: a comment to its "-->" (or the end of
// the text), a script or style element to its end tag (or the end of the
// text), a tag to its ">", a character reference to its ";".
size_t markup_end(std::string_view text, size_t p)
{
    const size_t size = text.size();
    if (text[p] == '&') {
        size_t q = p + 1;
        if (q < size && text[q] == '#') {
            ++q;
            const bool hex = q < size && (text[q] == 'x' || text[q] == 'X');
            if (hex) {
                ++q;
            }
            const size_t digits = q;
            while (q < size && (hex ? hex_digit(text[q]) : ascii_digit(text[q]))) {
                ++q;
            }
            return q > digits && q < size && text[q] == ';' ? q + 1 : p;
        }
        while (q < size && (ascii_letter(text[q]) || ascii_digit(text[q]))) {
            ++q;
        }
        return q > p + 1 && q < size && text[q] == ';' ? q + 1 : p;
    }
    if (p + 1 >= size) {
        return p;
    }
    if (text.substr(p, 4) == "<!--") {
        const size_t close = text.find("-->", p + 4);
        return close == std::string_view::npos ? size : close + 3;
    }
    const auto next = static_cast<unsigned char>(text[p + 1]);
    if (!ascii_letter(next) && next != '/' && next != '!' && next != '?') {
        return p;
    }
    const size_t close = text.find('>', p + 1);
    if (close == std::string_view::npos) {
        return p;
    }
    for (const std::string_view name : {std::string_view("script"), std::string_view("style")}) {
        if (!tag_name_at(text, p + 1, name)) {
            continue;
        }
        // The element runs to the next end tag of its name.
        for (size_t at = text.find("</", close + 1); at != std::string_view::npos; at = text.find("</", at + 2)) {
            if (tag_name_at(text, at + 2, name)) {
                const size_t end = text.find('>', at + 2);
                return end == std::string_view::npos ? size : end + 1;
            }
        }
        return size;
    }
    return close + 1;
}

// The token callback that also hands on the stem of each token of a
// document, colocated with it.
struct Stemming
{
    Instance *instance;
    void *context;
    TokenCallback token;
};

int stemmed_token(void *context, int flags, const char *token, int size, int start, int end)
{
    auto *stemming = static_cast<Stemming *>(context);
    const int rc = stemming->token(stemming->context, flags, token, size, start, end);
    if (rc != SQLITE_OK) {
        return rc;
    }
    const std::string *stem = stemming->instance->stems.stem(std::string_view(token, size_t(size)));
    if (!stem) {
        return SQLITE_OK;
    }
    return stemming->token(stemming->context, FTS5_TOKEN_COLOCATED, stem->data(), int(stem->size()), start, end);
}

// Markup makes no tokens: the text goes to the tokenizer with every comment,
// script and style element, tag and character reference replaced by blanks
// of the same length, so the offsets still point into the stored text.
int tokenize(Fts5Tokenizer *tokenizer, void *context, int flags, const char *text, int size, TokenCallback token)
{
    auto *instance = reinterpret_cast<Instance *>(tokenizer);
    const std::string_view view(text, size_t(size));
    const char *plain = text;
    size_t p = view.find_first_of("<&");
    if (p != std::string_view::npos) {
        std::string &blanked = instance->blanked;
        blanked.assign(view);
        for (; p != std::string_view::npos; p = view.find_first_of("<&", p)) {
            const size_t end = markup_end(view, p);
            if (end == p) {
                ++p;
                continue;
            }
            std::memset(blanked.data() + p, ' ', end - p);
            p = end;
        }
        plain = blanked.data();
    }
    if ((flags & FTS5_TOKENIZE_DOCUMENT) == 0) {
        return tokenize_plain(instance, context, flags, plain, size, token);
    }
    Stemming stemming{instance, context, token};
    return tokenize_plain(instance, &stemming, flags, plain, size, stemmed_token);
}

void destroy_inner(void *context)
{
    delete static_cast<Inner *>(context);
}

} // namespace

void register_folding_tokenizer(sqlite3 *db)
{
    register_folding_tokenizer(db, default_stem_cache_slots);
}

void register_folding_tokenizer(sqlite3 *db, int stem_cache_slots)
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
    inner->stem_cache_slots = size_t(std::max(stem_cache_slots, 1));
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
