#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <vector>

namespace builder {

// splitmix64: small, fast and the same on every platform and compiler, so a
// seed always gives the same collection.
class Random
{
public:
    explicit Random(quint64 seed)
        : m_state(seed)
    {
    }
    quint64 next();
    // A number in [0, bound), bound > 0. Plain modulo: its bias is below
    // 2^-40 for any bound this program uses, and it is exact everywhere.
    quint64 below(quint64 bound) { return next() % bound; }
    // True with probability 1 / n.
    bool one_in(quint64 n) { return below(n) == 0; }

private:
    quint64 m_state = 0;
};

// The words of a hunspell .dic file (a count on the first line, then one
// `word/FLAGS` per line) that consist of Cyrillic letters only, as UTF-8.
std::vector<QByteArray> read_word_list(const QString &path);

struct SyntheticOptions
{
    quint64 seed = 0;
    int tables = 0;
    qint64 articles = 0;
    qint64 average_bytes = 0;
    QString words_file;
    // Forms of one word (say "пакет", "пакета", "пакетов"), as UTF-8: when
    // given, the first paragraph of every article holds one of them, drawn
    // at random, so that a search for the word must find every article.
    std::vector<QByteArray> every_article_forms;
};

struct SyntheticSummary
{
    int tables = 0;
    qint64 rows = 0;
    qint64 content_bytes = 0;
};

// Writes a made-up collection: `articles` rows spread evenly over `tables`
// tables, each table with a volume name and several parts, titles made of
// words (with repeats, prefixes of each other and "[1]" marks), and HTML
// content of about `average_bytes` bytes per article, and one of
// `every_article_forms` in each article's text when that list is not empty.
SyntheticSummary build_synthetic_collection(const QString &output, const SyntheticOptions &options);

} // namespace builder
