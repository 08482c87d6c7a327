// The search: the query cleaned and split into words, its statement and the numbered hits.

#include "search.h"

#include "sqlite.h"

#include <QSet>

#include <libstemmer.h>

namespace core {

namespace {

// Code points outside ASCII that the switch doesn't list and that aren't control characters stay,
// Cyrillic letters among them. The ASCII double quote goes, and match_expression relies on that
// when it puts words in quotes.
bool removed_character(char32_t c)
{
    // The hyphen has to be let through before the range test below, because 0x2D lies inside that
    // range.
    if (c == U'-' || c == U' ') {
        return false;
    }
    if (c >= 0x21 && c <= 0x7E) {
        // ASCII punctuation and digits go; letters stay.
        return !((c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z'));
    }
    switch (c) {
    case 0x00AB: // «
    case 0x00BB: // »
    case 0x201C: // “
    case 0x201D: // ”
    case 0x2013: // en dash
    case 0x2014: // em dash
        return true;
    default:
        // Tab, line feed and every other control character (a NUL that
        // reached the match expression would make the statement fail).
        return QChar::category(c) == QChar::Other_Control;
    }
}

// The Snowball stop-word list for Russian, which writes "ё" as "е"; the
// words usually written with "ё" are listed in both spellings.
const QSet<QString> &stop_words()
{
    // Built on the first call and kept for the rest of the run, so later calls only do a lookup.
    static const QSet<QString> words = [] {
        const QString list = QStringLiteral(
            "и в во не что он на я с со как а то все она так его но да ты к у же вы за бы по только ее мне было вот от "
            "меня еще нет о из ему теперь когда даже ну вдруг ли если уже или ни быть был него до вас нибудь опять уж "
            "вам сказал ведь там потом себя ничего ей может они тут где есть надо ней для мы тебя их чем была сам "
            "чтоб без будто человек чего раз тоже себе под жизнь будет ж тогда кто этот говорил того потому этого "
            "какой совсем ним здесь этом один почти мой тем чтобы нее кажется сейчас были куда зачем сказать всех "
            "никогда сегодня можно при наконец два об другой хоть после над больше тот через эти нас про всего них "
            "какая много разве сказала три эту моя впрочем хорошо свою этой перед иногда лучше чуть том нельзя такой "
            "им более всегда конечно всю между "
            "всё её ещё неё");
        const QStringList split = list.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        return QSet<QString>(split.begin(), split.end());
    }();
    return words;
}

QString fold_yo(QString text)
{
    // Only the small letter is replaced, which is enough for text already lower-cased by
    // normalise_query.
    text.replace(QChar(0x0451), QChar(0x0435));
    return text;
}

} // namespace

QString normalise_query(const QString &query)
{
    // A removed character stands between two words more often than inside
    // one ("мир,свет", "GNU/Linux", "слой—маска"): it becomes a blank, so
    // the words on either side stay apart.
    QList<uint> points = query.toUcs4();
    // Whole code points are tested, so a character beyond U+FFFF is never cut into surrogates.
    // "Мир,2 свет" ends as "мир", three blanks and "свет"; tokenize_query drops the empty pieces
    // between blanks.
    for (uint &point : points) {
        if (removed_character(char32_t(point))) {
            point = U' ';
        }
    }
    return QString::fromUcs4(reinterpret_cast<const char32_t *>(points.constData()), points.size()).toLower();
}

QStringList tokenize_query(const QString &normalised)
{
    QStringList tokens;
    QList<uint> piece;
    // Trims the collected piece from both ends and empties it for the next one: "-кто-то-" gives
    // "кто-то", while a lone "-" gives no token.
    auto finish = [&] {
        qsizetype begin = 0;
        qsizetype end = piece.size();
        while (begin < end && !QChar::isLetterOrNumber(char32_t(piece[begin]))) {
            ++begin;
        }
        while (end > begin && !QChar::isLetterOrNumber(char32_t(piece[end - 1]))) {
            --end;
        }
        if (begin < end) {
            tokens << QString::fromUcs4(reinterpret_cast<const char32_t *>(piece.constData() + begin), end - begin);
        }
        piece.clear();
    };
    for (const uint point : normalised.toUcs4()) {
        if (QChar::isSpace(char32_t(point))) {
            finish();
        } else {
            piece << point;
        }
    }
    // The last piece has no white space after it, so it must be finished here or the final word
    // would be lost.
    finish();
    return tokens;
}

bool is_stop_word(const QString &token)
{
    return stop_words().contains(token);
}

// The stemmer is null when the library doesn't offer this algorithm and encoding; stem then hands
// words back unchanged.
QueryProcessor::QueryProcessor()
    : m_stemmer(sb_stemmer_new("russian", "UTF_8"), sb_stemmer_delete)
{
}

QueryProcessor::~QueryProcessor() = default;

QString QueryProcessor::stem(const QString &token)
{
    if (!m_stemmer) {
        return token;
    }
    const QByteArray utf8 = token.toUtf8();
    // The result lies in a buffer owned by the stemmer and overwritten by its next call, so it is
    // copied into a QString before returning. For the same reason one object must not be used by
    // two threads at once.
    const sb_symbol *stemmed =
        sb_stemmer_stem(m_stemmer.get(), reinterpret_cast<const sb_symbol *>(utf8.constData()), int(utf8.size()));
    if (!stemmed) {
        return token;
    }
    return QString::fromUtf8(reinterpret_cast<const char *>(stemmed), sb_stemmer_length(m_stemmer.get()));
}

QString QueryProcessor::match_expression(const QString &query)
{
    QStringList tokens = tokenize_query(normalise_query(query));
    // The count is taken before any word is dropped: "не мир" keeps both words, but the four words
    // of "быть или не быть" are all stop words and leave an empty expression.
    if (tokens.size() > 3) {
        tokens.removeIf([](const QString &token) { return is_stop_word(token); });
    }
    QStringList phrases;
    for (const QString &token : std::as_const(tokens)) {
        const QString stemmed = stem(token);
        // The stemmer reads "ё" as "е": a stem that only differs from its
        // token in that letter is still the whole word.
        const bool shortened = stemmed != fold_yo(token);
        // The quotes keep FTS5 from reading a word as an operator or stumbling over its hyphen. A
        // shortened stem becomes a prefix search, an unchanged word must match whole: "книги мир"
        // gives "книг"* AND "мир".
        phrases << QLatin1Char('"') + stemmed + QLatin1Char('"') + (shortened ? QStringLiteral("*") : QString());
    }
    return phrases.join(QStringLiteral(" AND "));
}

QString search_statement(const QString &table, const QStringList &columns)
{
    const QString quoted = quote_identifier(table);
    // highlight() counts columns from zero, so four columns give index 3, the content. The markers
    // stand inside single-quoted SQL strings and therefore must not contain a single quote.
    return QStringLiteral("SELECT ") + quote_identifier(columns.value(0)) + QStringLiteral(", ") +
           quote_identifier(columns.value(1)) + QStringLiteral(", ") + quote_identifier(columns.value(2)) +
           QStringLiteral(", highlight(") + quoted + QStringLiteral(", ") + QString::number(columns.size() - 1) +
           QStringLiteral(", '") + highlight_open + QStringLiteral("', '") + highlight_close +
           QStringLiteral("') FROM ") + temp_table(table) + QStringLiteral(" WHERE ") + quoted + QLatin1Char('.') +
           quote_identifier(columns.value(columns.size() - 1)) + QStringLiteral(" MATCH ?");
}

ArticleList numbered_hits(std::vector<Row> rows, const ArticleList &collection)
{
    ArticleList hits;
    hits.reserve(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        Row &row = rows[i];
        // Makes indexes 0 to 3 valid even for a shorter row.
        row.resize(4);
        const qint64 rowid = row[0].to_integer();
        ArticleRow hit{Value::integer(qint64(i) + 1), std::move(row[1]), std::move(row[2]), std::move(row[3]), rowid};
        // Frees the emptied row at once, so the source rows shrink while the hits grow.
        Row().swap(row);
        // Rowid 5 is looked up at index 4. Testing for at least 1 first keeps a negative rowid
        // from turning into a huge unsigned index.
        if (rowid >= 1 && size_t(rowid) <= collection.size()) {
            const ArticleRow &same = collection[size_t(rowid - 1)];
            // Position alone doesn't prove that both rows are the same article; on any difference
            // the hit keeps its own values.
            if (same.name == hit.name && same.tom == hit.tom && same.title == hit.title) {
                hit.name = same.name;
                hit.tom = same.tom;
                hit.title = same.title;
            }
        }
        hits.push_back(std::move(hit));
    }
    return hits;
}

QString found_articles_text(qsizetype count)
{
    return QStringLiteral("Найдено статей:   ") + QString::number(count);
}

bool holds_highlight(const QString &html)
{
    // Only the opening marker is telling, since the closing one is an ordinary tag that any page
    // may contain.
    return html.contains(highlight_open);
}

} // namespace core
