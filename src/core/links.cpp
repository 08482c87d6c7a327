// Links between articles of the collection: the form the collection builder writes, and where a link leads.

#include "links.h"

#include <QStringDecoder>
#include <QUrl>

namespace core {

namespace {

const QString article_prefix = QStringLiteral("article/");

// Decodes one percent-encoded part; nullopt when the bytes are not UTF-8,
// which no heading of the collection can be.
std::optional<QString> decode_part(const QString &encoded)
{
    const QByteArray bytes = QByteArray::fromPercentEncoding(encoded.toLatin1());
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) {
        return std::nullopt;
    }
    return text;
}

} // namespace

QString article_link(const QStringList &headings, const QString &anchor)
{
    QString link = link_scheme + QLatin1Char(':') + article_prefix;
    for (qsizetype i = 0; i < headings.size(); ++i) {
        if (i > 0) {
            link += QLatin1Char('/');
        }
        link += QString::fromLatin1(headings[i].toUtf8().toPercentEncoding());
    }
    if (!anchor.isEmpty()) {
        link += QLatin1Char('#') + QString::fromLatin1(anchor.toUtf8().toPercentEncoding());
    }
    return link;
}

LinkTarget link_target(const QUrl &url)
{
    LinkTarget target;
    const QString scheme = url.scheme();
    if (scheme.isEmpty()) {
        if (url.hasFragment() && !url.hasQuery() && url.authority().isEmpty() && url.path().isEmpty()) {
            target.kind = LinkTarget::Kind::Anchor;
            target.anchor = url.fragment(QUrl::FullyDecoded);
        }
        return target;
    }
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("mailto")) {
        target.kind = LinkTarget::Kind::External;
        return target;
    }
    if (scheme != link_scheme || url.hasQuery() || !url.authority().isEmpty()) {
        return target;
    }

    // The encoded path keeps %2F apart from the "/" between the headings.
    // QUrl has already repaired a stray "%" into "%25", so such a heading
    // is read with its "%" as written.
    const QString path = url.path(QUrl::FullyEncoded);
    if (!path.startsWith(article_prefix)) {
        return target;
    }
    const QStringList parts = path.mid(article_prefix.size()).split(QLatin1Char('/'));
    if (parts.size() != 3) {
        return target;
    }
    QStringList headings;
    for (const QString &part : parts) {
        const std::optional<QString> heading = decode_part(part);
        if (!heading) {
            return target;
        }
        headings << *heading;
    }
    const std::optional<QString> anchor = decode_part(url.fragment(QUrl::FullyEncoded));
    if (!anchor) {
        return target;
    }
    target.kind = LinkTarget::Kind::Article;
    target.headings = headings;
    target.anchor = *anchor;
    return target;
}

std::optional<int> find_article(const ArticleList &articles, const QStringList &headings)
{
    if (headings.size() != 3) {
        return std::nullopt;
    }
    const QByteArray wanted[3] = {headings[0].toUtf8(), headings[1].toUtf8(), headings[2].toUtf8()};
    for (size_t i = 0; i < articles.size(); ++i) {
        const ArticleRow &row = articles[i];
        bool equal = true;
        for (int f = 0; equal && f < 3; ++f) {
            const Value &value = row.heading(f);
            equal = value.is_text() && value.bytes() == wanted[f];
        }
        if (equal) {
            return int(i);
        }
    }
    return std::nullopt;
}

} // namespace core
