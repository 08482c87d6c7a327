/*
 * Builds a reproducible made-up collection: loads a word list, turns it into random titles and
 * HTML articles, and hands them row by row to a CollectionWriter. One seeded Random is shared by
 * reference between the build loop, the TextGenerator and the TitleMaker, so the order of draws is
 * part of the output: adding, dropping or moving a draw changes everything generated after it.
 * Options and the word list are checked before the writer is created, and the writer is committed
 * after the last table.
 */
#include "synthetic.h"

#include "build_error.h"
#include "collection_writer.h"

#include <QDir>
#include <QFile>
#include <QStringDecoder>

#include <algorithm>

namespace builder {

quint64 Random::next()
{
    // The state only steps by a constant and wraps modulo 2^64; the mixing below works on the copy
    // z and never feeds back into it.
    quint64 z = (m_state += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

namespace {

bool is_cyrillic_word(const QString &word)
{
    // all_of is true for an empty range, so without this test an empty string would count as a
    // word.
    if (word.isEmpty()) {
        return false;
    }
    return std::all_of(word.begin(), word.end(),
                       [](QChar c) { return c.isLetter() && c.script() == QChar::Script_Cyrillic; });
}

bool is_count_line(const QString &line)
{
    return !line.isEmpty() && std::all_of(line.begin(), line.end(), [](QChar c) { return c.isDigit(); });
}

// Makes up sentences, paragraphs and titles from a word list. All text is
// built as UTF-8 bytes straight away: a 100 MB collection is tens of millions
// of words, and going through QString for each would double the work.
class TextGenerator
{
public:
    // Keeps a reference to `words`, which must outlive the generator. The list and each word in it
    // must be non-empty: below(0) would divide by zero, and the loop here writes to text[0].
    // read_word_list ensures both.
    TextGenerator(const std::vector<QByteArray> &words, Random &random)
        : m_words(words)
        , m_random(random)
    {
        m_capitalised.reserve(words.size());
        for (const QByteArray &word : words) {
            // A Cyrillic letter takes two bytes in UTF-8, so upper-casing goes through QString.
            // Doing it once per word here keeps that cost out of the text loops.
            QString text = QString::fromUtf8(word);
            text[0] = text[0].toUpper();
            m_capitalised.push_back(text.toUtf8());
        }
    }

    // `count` words separated by spaces, the first one capitalised.
    QByteArray phrase(int count)
    {
        QByteArray text;
        for (int i = 0; i < count; ++i) {
            if (i > 0) {
                text += ' ';
            }
            text += i == 0 ? capitalised_word() : word();
        }
        return text;
    }

    // Paragraphs of sentences, now and then a subheading, until `target` bytes
    // are reached; always at least one paragraph.
    void article(QByteArray &out, qint64 target, const QByteArray &planted = {})
    {
        m_planted = planted;
        bool first = true;
        // The size tested is that of the whole buffer, not of what this call added, so the caller
        // has to pass `out` empty for `target` to mean the article's length.
        while (first || out.size() < target) {
            if (!first && m_random.one_in(5)) {
                out += "<h3>";
                out += phrase(2 + int(m_random.below(4)));
                out += "</h3>";
            }
            out += "<p>";
            const int sentences = 1 + int(m_random.below(6));
            for (int s = 0; s < sentences; ++s) {
                if (s > 0) {
                    out += ' ';
                }
                sentence(out);
                // The 4 is the length of "</p>". With a target of 100, a paragraph standing at 96
                // bytes stops here and its end tag brings it to exactly 100, which also ends the
                // outer loop.
                if (out.size() + 4 >= target) {
                    break;
                }
            }
            out += "</p>";
            first = false;
        }
    }

    const QByteArray &word() { return m_words[m_random.below(m_words.size())]; }

private:
    const QByteArray &capitalised_word() { return m_capitalised[m_random.below(m_capitalised.size())]; }

    void sentence(QByteArray &out)
    {
        // Between 4 and 14 words, so count - 1 is at least 3 and the draw for the planted position
        // has a valid bound. For 4 words that position is 1, 2 or 3; -1 matches no word.
        const int count = 4 + int(m_random.below(11));
        // The planted word takes the place of one word of the article's
        // first sentence, never the capitalised first one.
        const int planted_at = m_planted.isEmpty() ? -1 : 1 + int(m_random.below(quint64(count - 1)));
        for (int i = 0; i < count; ++i) {
            if (i > 0) {
                out += ' ';
            }
            const QByteArray &text = i == planted_at ? m_planted : i == 0 ? capitalised_word() : word();
            // One draw decides the markup: each tag has a chance of 1 in 60. A tag encloses a
            // whole word, planted or not, and a comma lands outside it.
            switch (m_random.below(60)) {
            case 0:
                out += "<b>" + text + "</b>";
                break;
            case 1:
                out += "<i>" + text + "</i>";
                break;
            case 2:
                out += "<span style=\"color:#000000\">" + text + "</span>";
                break;
            default:
                out += text;
                break;
            }
            if (i + 1 < count && m_random.one_in(12)) {
                out += ',';
            }
        }
        // Later sentences of the article then plant nothing. This has to wait until the loop is
        // done, since the loop reads m_planted.
        m_planted.clear();
        switch (m_random.below(20)) {
        case 0:
            out += '!';
            break;
        case 1:
            out += '?';
            break;
        default:
            out += '.';
            break;
        }
    }

    const std::vector<QByteArray> &m_words;
    std::vector<QByteArray> m_capitalised;
    Random &m_random;
    QByteArray m_planted;
};

// Article titles of one table. Some repeat an earlier title exactly and some
// extend one ("Глава 1" then "Глава 12"), so that a reader's lookups meet
// duplicates and prefixes; some carry a "[1]" footnote mark.
class TitleMaker
{
public:
    TitleMaker(TextGenerator &text, Random &random)
        : m_text(text)
        , m_random(random)
    {
    }

    QByteArray next()
    {
        QByteArray title;
        // Of 12 equally likely values, 0 repeats, 1 extends, 2 makes a numbered chapter and the
        // rest make a phrase. While there are no earlier titles, 0 and 1 fall through to the
        // phrase.
        const quint64 kind = m_random.below(12);
        if (kind == 0 && !m_earlier.empty()) {
            title = m_earlier[m_random.below(m_earlier.size())];
        } else if (kind == 1 && !m_earlier.empty()) {
            title = m_earlier[m_random.below(m_earlier.size())];
            // Looking at the last byte is enough, because no byte of a multi-byte UTF-8 character
            // equals an ASCII digit. Titles have at least one word, so back() is valid.
            if (title.back() >= '0' && title.back() <= '9') {
                title += char('0' + m_random.below(10));
            } else {
                title += ' ' + m_text.word();
            }
        } else if (kind == 2) {
            title = QStringLiteral("Глава %1").arg(1 + m_random.below(20)).toUtf8();
        } else {
            title = m_text.phrase(1 + int(m_random.below(5)));
            if (m_random.one_in(10)) {
                title += " [1]";
            }
        }
        // Repeats and extensions are stored too, so a title can recur several times or grow again,
        // as from "Глава 12" to "Глава 123".
        m_earlier.push_back(title);
        return title;
    }

private:
    TextGenerator &m_text;
    Random &m_random;
    std::vector<QByteArray> m_earlier;
};

} // namespace

std::vector<QByteArray> read_word_list(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw BuildError(
            QStringLiteral("cannot read the word list %1: %2").arg(QDir::toNativeSeparators(path), file.errorString()));
    }
    QStringDecoder decoder(QStringDecoder::Utf8);
    // decode() returns a lazy object, and the conversion to QString does the actual decoding. With
    // `auto` here, hasError() would be asked too early and the temporary bytes would be gone.
    const QString text = decoder.decode(file.readAll());
    if (decoder.hasError()) {
        throw BuildError(QStringLiteral("the word list %1 is not UTF-8").arg(QDir::toNativeSeparators(path)));
    }

    std::vector<QByteArray> words;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QString line = lines[i].trimmed();
        if (i == 0 && is_count_line(line)) {
            continue;
        }
        // Affix flags follow a slash, morphological fields follow whitespace.
        line = line.section(QLatin1Char('/'), 0, 0).section(QLatin1Char('\t'), 0, 0).section(QLatin1Char(' '), 0, 0);
        // "пакет/AB" has become "пакет" by now. Words with a hyphen or Latin letters are dropped;
        // duplicates stay and are drawn more often.
        if (is_cyrillic_word(line)) {
            words.push_back(line.toUtf8());
        }
    }
    if (words.empty()) {
        throw BuildError(
            QStringLiteral("the word list %1 holds no Cyrillic words").arg(QDir::toNativeSeparators(path)));
    }
    return words;
}

SyntheticSummary build_synthetic_collection(const QString &output, const SyntheticOptions &options)
{
    if (options.tables < 1) {
        throw BuildError(QStringLiteral("--tables must be at least 1"));
    }
    if (options.articles < options.tables) {
        throw BuildError(QStringLiteral("--articles must be at least --tables, so that no table is empty"));
    }
    if (options.average_bytes < 1) {
        throw BuildError(QStringLiteral("--average-bytes must be at least 1"));
    }
    // This also rejects an empty form, which TextGenerator would take as nothing to plant.
    for (const QByteArray &form : options.every_article_forms) {
        if (!is_cyrillic_word(QString::fromUtf8(form))) {
            throw BuildError(
                QStringLiteral("the form \"%1\" is not a word of Cyrillic letters").arg(QString::fromUtf8(form)));
        }
    }
    const std::vector<QByteArray> words = read_word_list(options.words_file);

    Random random(options.seed);
    TextGenerator text(words, random);
    CollectionWriter writer(output);
    SyntheticSummary summary;
    summary.tables = options.tables;

    const qint64 average = options.average_bytes;
    QByteArray content;
    for (int t = 0; t < options.tables; ++t) {
        // The first tables take the remainder: 10 articles in 3 tables give 4, 3 and 3 rows.
        const qint64 rows = options.articles / options.tables + (t < options.articles % options.tables ? 1 : 0);
        writer.begin_table(table_name(t, options.tables));
        const QByteArray name = QStringLiteral("Том %1. ").arg(t + 1).toUtf8() + text.phrase(1 + int(random.below(3)));
        // Gives 2 to min(5, rows) parts, or 1 for a single row. Never having more parts than rows
        // means no part stays empty.
        const qint64 toms = rows < 2 ? 1 : 2 + qint64(random.below(quint64(std::min<qint64>(4, rows - 1))));
        // A new maker for each table keeps repeated and extended titles within that table.
        TitleMaker titles(text, random);
        QByteArray tom;
        qint64 current_tom = -1;
        for (qint64 j = 0; j < rows; ++j) {
            // Splits the rows into nearly equal runs: 5 rows in 2 parts give indexes 0, 0, 0, 1,
            // 1. Starting from -1 makes the first row open a part.
            if (j * toms / rows != current_tom) {
                current_tom = j * toms / rows;
                tom =
                    QStringLiteral("Часть %1. ").arg(current_tom + 1).toUtf8() + text.phrase(1 + int(random.below(3)));
            }
            // Sizes spread over [average / 2, 3 * average / 2]; the running
            // difference to the requested total is folded into the next target,
            // so the overshoot of each article's last sentence does not add up.
            const qint64 spread = average / 2 + qint64(random.below(quint64(average) + 1));
            // summary.rows counts finished rows across all tables. With an average of 1000 and
            // 3200 bytes after 3 rows, the next target is spread - 200; the floor of 1 covers an
            // excess larger than the spread.
            const qint64 target = std::max<qint64>(1, spread + average * summary.rows - summary.content_bytes);
            content.clear();
            const std::vector<QByteArray> &forms = options.every_article_forms;
            text.article(content, target, forms.empty() ? QByteArray() : forms[random.below(forms.size())]);
            writer.add_row(name, tom, titles.next(), content);
            ++summary.rows;
            summary.content_bytes += content.size();
        }
    }
    // An exception thrown earlier skips this call.
    writer.commit();
    return summary;
}

} // namespace builder
