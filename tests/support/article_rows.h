// Article rows for the core tests: the rows of an article list built from
// their headings, as the window builds them from a collection.
#pragma once

#include "core/articles.h"

#include <QString>

namespace fixture {

// An article of the article list as the tests build it: the leading column
// and the rowid are both `number`.
core::ArticleRow article_row(const QString &name, const QString &tom, const QString &title, qint64 number = 1);
// The same with headings of any type (numbers, null) where a test needs them.
core::ArticleRow article_row(core::Value name, core::Value tom, core::Value title, qint64 number = 1);

} // namespace fixture
