#pragma once

struct sqlite3;

namespace bench {

// unicode61 with "ё" read as "е", markup and all: what the search table used
// before it skipped markup and carried stems. For the fill benchmark.
inline constexpr const char previous_tokenizer[] = "unicode61_yo_previous";

// Makes the tokenizer available on `db`; throws core::DatabaseError.
void register_previous_tokenizer(sqlite3 *db);

} // namespace bench
