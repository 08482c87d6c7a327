// The search table's tokenizer against FTS5's own unicode61. Ours skips
// markup, reads the common characters of the collection through a table of
// its own and hands everything else to unicode61; for any bytes at all,
// valid UTF-8 or not, it must give exactly the tokens and offsets that
// unicode61 gives on the same text with every piece of markup replaced by
// blanks of its length and "ё" and "Ё" read as "е", and in a document each
// of those tokens followed by its Russian stem, colocated, where the stem
// differs. A token callback that fails must stop the tokenizer with its
// error, in either half.

#include "core/fts_tokenizer.h"
#include "fuzz_check.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <libstemmer.h>
#include <sqlite3.h>
#include <string>
#include <tuple>
#include <vector>

namespace {

// Text, start, end, colocated.
using Tokens = std::vector<std::tuple<std::string, int, int, bool>>;

struct Collector
{
    Tokens tokens;
    // Fail the call after this many tokens; -1 never.
    int fail_after = -1;
};

int collect(void *context, int flags, const char *token, int size, int start, int end)
{
    auto *collector = static_cast<Collector *>(context);
    if (collector->fail_after == int(collector->tokens.size())) {
        return SQLITE_ABORT;
    }
    collector->tokens.emplace_back(std::string(token, size_t(size)), start, end, (flags & FTS5_TOKEN_COLOCATED) != 0);
    return SQLITE_OK;
}

struct Tokenizer
{
    fts5_tokenizer api = {};
    Fts5Tokenizer *instance = nullptr;

    int run(const std::string &text, Collector &collector, int flags = FTS5_TOKENIZE_DOCUMENT) const
    {
        return api.xTokenize(instance, &collector, flags, text.data(), int(text.size()), collect);
    }
};

struct Tokenizers
{
    sqlite3 *db = nullptr;
    Tokenizer folding;
    Tokenizer unicode61;
    sb_stemmer *stemmer = nullptr;

    Tokenizers()
    {
        sqlite3_open(":memory:", &db);
        core::register_folding_tokenizer(db);
        fts5_api *fts5 = nullptr;
        sqlite3_stmt *statement = nullptr;
        sqlite3_prepare_v2(db, "SELECT fts5(?1)", -1, &statement, nullptr);
        sqlite3_bind_pointer(statement, 1, &fts5, "fts5_api_ptr", nullptr);
        sqlite3_step(statement);
        sqlite3_finalize(statement);
        FUZZ_CHECK(fts5);
        make(fts5, core::folding_tokenizer, folding);
        make(fts5, "unicode61", unicode61);
        stemmer = sb_stemmer_new("russian", "UTF_8");
        FUZZ_CHECK(stemmer);
    }

    static void make(fts5_api *fts5, const char *name, Tokenizer &tokenizer)
    {
        void *user_data = nullptr;
        FUZZ_CHECK(fts5->xFindTokenizer(fts5, name, &user_data, &tokenizer.api) == SQLITE_OK);
        FUZZ_CHECK(tokenizer.api.xCreate(user_data, nullptr, 0, &tokenizer.instance) == SQLITE_OK);
    }

    ~Tokenizers()
    {
        folding.api.xDelete(folding.instance);
        unicode61.api.xDelete(unicode61.instance);
        sb_stemmer_delete(stemmer);
        sqlite3_close(db);
    }
};

Tokenizers *tokenizers = nullptr;

// "ё" (D1 91) and "Ё" (D0 81) as "е" (D0 B5): the same length, so the offsets
// of both tokenizers point into the same text.
std::string folded(std::string text)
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
    return text;
}

bool starts_with_ci(const std::string &text, size_t at, const char *word)
{
    const size_t length = std::strlen(word);
    if (at + length > text.size()) {
        return false;
    }
    for (size_t i = 0; i < length; ++i) {
        char c = text[at + i];
        if (c >= 'A' && c <= 'Z') {
            c = char(c - 'A' + 'a');
        }
        if (c != word[i]) {
            return false;
        }
    }
    return true;
}

bool name_ends(const std::string &text, size_t at)
{
    return at < text.size() && std::strchr(" \t\n\r\f/>", text[at]) != nullptr && text[at] != '\0';
}

// The text with its markup replaced by blanks, written from the rules
// directly: comments to "-->", script and style elements to their end tags,
// tags from "<" and a letter, "/", "!" or "?" to ">", and character
// references "&name;", "&#digits;", "&#xhex;".
std::string blanked(std::string text)
{
    const auto is = [](char c, const char *set) { return c != '\0' && std::strchr(set, c) != nullptr; };
    const char *letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    const char *digits = "0123456789";
    const char *hex = "0123456789abcdefABCDEF";
    const std::string original = text;
    size_t i = 0;
    while (i < original.size()) {
        size_t end = i;
        if (original.compare(i, 4, "<!--") == 0) {
            const size_t close = original.find("-->", i + 4);
            end = close == std::string::npos ? original.size() : close + 3;
        } else if (original[i] == '<' && i + 1 < original.size() &&
                   (is(original[i + 1], letters) || is(original[i + 1], "/!?")) &&
                   original.find('>', i) != std::string::npos) {
            end = original.find('>', i) + 1;
            for (const char *name : {"script", "style"}) {
                if (starts_with_ci(original, i + 1, name) && name_ends(original, i + 1 + std::strlen(name))) {
                    end = original.size();
                    for (size_t at = original.find("</", i); at != std::string::npos;
                         at = original.find("</", at + 1)) {
                        if (at >= original.find('>', i) && starts_with_ci(original, at + 2, name) &&
                            name_ends(original, at + 2 + std::strlen(name))) {
                            const size_t close = original.find('>', at);
                            end = close == std::string::npos ? original.size() : close + 1;
                            break;
                        }
                    }
                }
            }
        } else if (original[i] == '&') {
            size_t j = i + 1;
            const char *set = letters;
            if (j < original.size() && original[j] == '#') {
                ++j;
                set = digits;
                if (j < original.size() && (original[j] == 'x' || original[j] == 'X')) {
                    ++j;
                    set = hex;
                }
            }
            const size_t first = j;
            while (j < original.size() && (is(original[j], set) || (set == letters && is(original[j], digits)))) {
                ++j;
            }
            if (j > first && j < original.size() && original[j] == ';') {
                end = j + 1;
            }
        }
        if (end == i) {
            ++i;
            continue;
        }
        for (size_t k = i; k < end; ++k) {
            text[k] = ' ';
        }
        i = end;
    }
    return text;
}

// The tokens of a document: each token followed by its stem where that differs.
Tokens with_stems(const Tokens &tokens, sb_stemmer *stemmer)
{
    Tokens result;
    for (const auto &token : tokens) {
        result.push_back(token);
        const std::string &word = std::get<0>(token);
        const sb_symbol *stem =
            sb_stemmer_stem(stemmer, reinterpret_cast<const sb_symbol *>(word.data()), int(word.size()));
        FUZZ_CHECK(stem);
        const std::string stemmed(reinterpret_cast<const char *>(stem), size_t(sb_stemmer_length(stemmer)));
        if (stemmed != word) {
            result.emplace_back(stemmed, std::get<1>(token), std::get<2>(token), true);
        }
    }
    return result;
}

void print(const char *what, const Tokens &tokens)
{
    std::fprintf(stderr, "%s:", what);
    for (const auto &[token, start, end, colocated] : tokens) {
        std::fprintf(stderr, " [%s%s %d..%d]", colocated ? "+" : "", token.c_str(), start, end);
    }
    std::fprintf(stderr, "\n");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    static Tokenizers instance;
    tokenizers = &instance;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string text(reinterpret_cast<const char *>(data), size);

    Collector plain;
    FUZZ_CHECK(tokenizers->unicode61.run(folded(blanked(text)), plain) == SQLITE_OK);
    const Tokens document = with_stems(plain.tokens, tokenizers->stemmer);

    Collector ours;
    FUZZ_CHECK(tokenizers->folding.run(text, ours) == SQLITE_OK);
    if (ours.tokens != document) {
        print("ours", ours.tokens);
        print("reference", document);
    }
    FUZZ_CHECK(ours.tokens == document);
    // A query is tokenized without stems.
    Collector query;
    FUZZ_CHECK(tokenizers->folding.run(text, query, FTS5_TOKENIZE_QUERY) == SQLITE_OK);
    FUZZ_CHECK(query.tokens == plain.tokens);

    // Stopped at every token in turn: the error comes back and nothing
    // after that token is delivered.
    for (int stop = 0; stop < int(ours.tokens.size()) && stop < 16; ++stop) {
        Collector stopped;
        stopped.fail_after = stop;
        FUZZ_CHECK(tokenizers->folding.run(text, stopped) == SQLITE_ABORT);
        FUZZ_CHECK(stopped.tokens.size() == size_t(stop));
    }
    return 0;
}
