#pragma once

// Links between articles of the collection: the form the collection builder writes, and where a link leads.

#include "articles.h"

#include <QString>
#include <QStringList>

#include <optional>

class QUrl;

namespace core {

// A link between articles of the collection, as the collection builder
// writes it into the content:
//     tarvelin:article/NAME/TOM/TITLE
//     tarvelin:article/NAME/TOM/TITLE#ANCHOR
// The three headings and the anchor are UTF-8 with every byte outside
// A-Z a-z 0-9 - . _ ~ written as %XX, so a "/" inside a heading is %2F and
// never separates two headings.
inline const QString link_scheme = QStringLiteral("tarvelin");

QString article_link(const QStringList &headings, const QString &anchor = QString());

inline const QString link_failed_text = QStringLiteral("Не удалось открыть ссылку: ");
inline const QString link_outside_text = QStringLiteral("Ссылка ведет за пределы коллекции: ");

// Where a click on a link of an article page leads.
struct LinkTarget
{
    enum class Kind {
        Anchor,   // "#x": an anchor of the same page
        External, // http, https, mailto: the desktop's browser or mail program
        Article,  // another article of the collection, perhaps at an anchor
        Outside,  // anything else: nothing the reader can show
    };
    Kind kind = Kind::Outside;
    // Article: name, tom and title, decoded.
    QStringList headings;
    // Anchor and Article: the anchor's name, empty when the link has none.
    QString anchor;

    friend bool operator==(const LinkTarget &, const LinkTarget &) = default;
};

// `url` as the article view reports a clicked link.
LinkTarget link_target(const QUrl &url);

// The first row whose three headings are text equal to `headings`.
std::optional<int> find_article(const ArticleList &articles, const QStringList &headings);

} // namespace core
