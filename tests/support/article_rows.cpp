// The article-row builder shared by the core tests.
#include "article_rows.h"

namespace fixture {

core::ArticleRow article_row(const QString &name, const QString &tom, const QString &title, qint64 number)
{
    // Text headings become UTF-8 text values first; the overload below then assembles the row, so
    // both build it alike.
    return article_row(core::Value::text(name.toUtf8()), core::Value::text(tom.toUtf8()),
                       core::Value::text(title.toUtf8()), number);
}

core::ArticleRow article_row(core::Value name, core::Value tom, core::Value title, qint64 number)
{
    // The headings are this function's own parameters, so they can be moved on.
    return {core::Value::integer(number), std::move(name), std::move(tom), std::move(title), number};
}

} // namespace fixture
