#pragma once

// The FTS5 tokenizer that reads "ё" as "е" and skips markup.

struct sqlite3;

namespace core {

// FTS5's default tokenizer (unicode61 with its default settings) that also
// reads "ё" and "Ё" as "е", so either spelling finds both in the texts.
// Markup is no text: comments, script and style elements, tags and
// character references separate words and make no tokens, and the offsets
// of the tokens still point into the HTML as given, so highlight() marks
// words of the text only. In a document (not in a query) each token whose
// Snowball Russian stem differs from it is followed by that stem, colocated,
// so that a query word finds its inflected forms.
// ASCII, the Russian alphabet and the separators common in Russian text
// are tokenized by a table; from the first other character on, unicode61
// itself takes over, so the tokens are always the ones it would give.
inline constexpr const char folding_tokenizer[] = "unicode61_yo";

// The slots of each tokenizer instance's cache of stems: about 130 bytes
// each once filled.
inline constexpr int default_stem_cache_slots = 65536;

// Makes the tokenizer available on `db`; throws DatabaseError.
void register_folding_tokenizer(sqlite3 *db);
// The same with `stem_cache_slots` slots in each instance's cache of stems,
// for a connection that shares the collection's fill with others.
void register_folding_tokenizer(sqlite3 *db, int stem_cache_slots);

} // namespace core
