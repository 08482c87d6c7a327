#pragma once

struct sqlite3;

namespace core {

// FTS5's default tokenizer (unicode61 with its default settings) that also
// reads "ё" and "Ё" as "е", so either spelling finds both in the texts.
// ASCII, the Russian alphabet and the separators common in Russian text
// are tokenized by a table; from the first other character on, unicode61
// itself takes over, so the tokens are always the ones it would give.
inline constexpr const char folding_tokenizer[] = "unicode61_yo";

// Makes the tokenizer available on `db`; throws DatabaseError.
void register_folding_tokenizer(sqlite3 *db);

} // namespace core
