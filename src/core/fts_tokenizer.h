#pragma once

struct sqlite3;

namespace core {

// FTS5's default tokenizer (unicode61 with its default settings) that also
// reads "ё" and "Ё" as "е", so either spelling finds both in the texts.
inline constexpr const char folding_tokenizer[] = "unicode61_yo";

// Makes the tokenizer available on `db`; throws DatabaseError.
void register_folding_tokenizer(sqlite3 *db);

} // namespace core
