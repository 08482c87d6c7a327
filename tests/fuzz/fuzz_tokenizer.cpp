// The search table's tokenizer against FTS5's own unicode61. Ours reads
// the common characters of the collection through a table of its own and
// hands everything else to unicode61; for any bytes at all, valid UTF-8 or
// not, it must give exactly the tokens and offsets that unicode61 gives on
// the same text with "ё" and "Ё" read as "е". A token callback that fails
// must stop the tokenizer with its error, in either half.

#include "core/fts_tokenizer.h"
#include "fuzz_check.h"

#include <cstddef>
#include <cstdint>
#include <sqlite3.h>
#include <string>
#include <tuple>
#include <vector>

namespace {

using Tokens = std::vector<std::tuple<std::string, int, int>>;

struct Collector
{
    Tokens tokens;
    // Fail the call after this many tokens; -1 never.
    int fail_after = -1;
};

int collect(void *context, int, const char *token, int size, int start, int end)
{
    auto *collector = static_cast<Collector *>(context);
    if (collector->fail_after == int(collector->tokens.size())) {
        return SQLITE_ABORT;
    }
    collector->tokens.emplace_back(std::string(token, size_t(size)), start, end);
    return SQLITE_OK;
}

struct Tokenizer
{
    fts5_tokenizer api = {};
    Fts5Tokenizer *instance = nullptr;

    int run(const std::string &text, Collector &collector) const
    {
        return api.xTokenize(instance, &collector, FTS5_TOKENIZE_DOCUMENT, text.data(), int(text.size()), collect);
    }
};

struct Tokenizers
{
    sqlite3 *db = nullptr;
    Tokenizer folding;
    Tokenizer unicode61;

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

void print(const char *what, const Tokens &tokens)
{
    std::fprintf(stderr, "%s:", what);
    for (const auto &[token, start, end] : tokens) {
        std::fprintf(stderr, " [%s %d..%d]", token.c_str(), start, end);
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

    Collector ours;
    FUZZ_CHECK(tokenizers->folding.run(text, ours) == SQLITE_OK);
    Collector reference;
    FUZZ_CHECK(tokenizers->unicode61.run(folded(text), reference) == SQLITE_OK);
    if (ours.tokens != reference.tokens) {
        print("ours", ours.tokens);
        print("unicode61", reference.tokens);
    }
    FUZZ_CHECK(ours.tokens == reference.tokens);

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
