// The article list: headings as the reader sees them, the lookups behind
// tree clicks, favourites and restores, and the content tree of headings.

#include "articles.h"

namespace core {

QByteArray heading_bytes(const Value &value)
{
    switch (value.type()) {
    case Value::Type::Integer:
        return QByteArray::number(value.to_integer());
    case Value::Type::Real:
        return QByteArray::number(value.to_real(), 'g', 17);
    default:
        return value.bytes();
    }
}

QString heading_text(const Value &value)
{
    return QString::fromUtf8(heading_bytes(value));
}

const Value &ArticleRow::heading(int level) const
{
    return level == 0 ? name : level == 1 ? tom : title;
}

namespace {

// `value`, sharing the bytes of `previous` when the two are equal.
Value shared_with(Value value, const Value &previous)
{
    return value == previous ? previous : value;
}

} // namespace

void append_articles(ArticleList &articles, std::vector<Row> rows, qint64 first_rowid)
{
    const ArticleRow none;
    for (size_t i = 0; i < rows.size(); ++i) {
        Row &row = rows[i];
        row.resize(4);
        const ArticleRow &previous = articles.empty() ? none : articles.back();
        articles.push_back({std::move(row[0]), shared_with(std::move(row[1]), previous.name),
                            shared_with(std::move(row[2]), previous.tom),
                            shared_with(std::move(row[3]), previous.title), first_rowid + qint64(i)});
        // Each row read is freed as soon as it is taken over.
        Row().swap(row);
    }
}

bool same_headings(const ArticleRow &row, const Row &stored)
{
    return stored.size() >= 3 && stored[0] == row.name && stored[1] == row.tom && stored[2] == row.title;
}

QString article_path(const ArticleRow &row, QChar separator)
{
    return heading_text(row.name) + separator + heading_text(row.tom) + separator + heading_text(row.title);
}

ContainmentScan containment_scan(const ArticleList &articles, const QList<QByteArray> &parts, NonTextHeading non_text)
{
    ContainmentScan scan;
    for (size_t i = 0; i < articles.size(); ++i) {
        scan.row = i;
        const ArticleRow &row = articles[i];
        for (int f = 0; f < 3; ++f) {
            if (f >= parts.size()) {
                scan.outcome = ContainmentScan::TooFewParts;
                return scan;
            }
            const Value &value = row.heading(f);
            if (!value.is_text() && non_text == NonTextHeading::Stops) {
                scan.outcome = ContainmentScan::NotText;
                return scan;
            }
            if (!value.is_text() || !value.bytes().contains(parts[f])) {
                break;
            }
            if (f == 2) {
                scan.outcome = ContainmentScan::Found;
                return scan;
            }
        }
    }
    return scan;
}

std::optional<QStringList> find_index(const ArticleList &articles, const QStringList &headings, int &index)
{
    if (articles.empty()) {
        return std::nullopt;
    }
    // Text is compared as UTF-8 bytes: equality and containment of byte
    // strings agree with those of the characters, and no row is decoded.
    QList<QByteArray> wanted;
    for (const QString &heading : headings) {
        wanted.push_back(heading.toUtf8());
    }

    if (wanted.size() >= 3) {
        for (size_t i = 0; i < articles.size(); ++i) {
            const ArticleRow &row = articles[i];
            bool equal = true;
            for (int f = 0; equal && f < 3; ++f) {
                const Value &value = row.heading(f);
                equal = value.is_text() && value.bytes() == wanted[f];
            }
            if (equal) {
                index = int(i);
                return headings;
            }
        }
    }

    // The position follows the row under test, so a miss leaves it on the
    // last row, and a test that cannot be made (fewer than three headings, a
    // value that is not text) stops on that row.
    const ContainmentScan scan = containment_scan(articles, wanted, NonTextHeading::Stops);
    index = int(scan.row);
    if (scan.outcome == ContainmentScan::Found) {
        return headings;
    }
    return std::nullopt;
}

HeadingNode &HeadingNode::child(const QByteArray &utf8_key)
{
    const auto found = m_index.constFind(utf8_key);
    if (found != m_index.constEnd()) {
        return children[*found];
    }
    m_index.insert(utf8_key, children.size());
    HeadingNode &node = children.emplace_back();
    node.key = QString::fromUtf8(utf8_key);
    return node;
}

void HeadingNode::release_index()
{
    m_index = {};
    for (HeadingNode &node : children) {
        node.release_index();
    }
}

HeadingNode build_heading_tree(const ArticleList &articles)
{
    HeadingNode root;
    for (const ArticleRow &row : articles) {
        root.child(heading_bytes(row.name)).child(heading_bytes(row.tom)).child(heading_bytes(row.title));
    }
    root.release_index();
    return root;
}

int load_progress_step(int tables)
{
    return tables > 0 ? 100 / tables : 0;
}

QString loaded_articles_text(qsizetype count)
{
    return QStringLiteral("Загружено статей:   ") + QString::number(count);
}

} // namespace core
