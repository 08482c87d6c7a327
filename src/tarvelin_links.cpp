// Links inside an article page: anchors, the web and mail, and articles of the collection.

#include "core/links.h"
#include "core/reading.h"
#include "packages/class_tabwidget.h"
#include "packages/class_textbrowser.h"
#include "tarvelin.h"

#include <QDesktopServices>
#include <QTextBlock>
#include <QTextDocument>
#include <QUrl>

namespace {

bool defines_anchor(const QTextDocument *document, const QString &name)
{
    if (name.isEmpty()) {
        return false;
    }
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            if (it.fragment().charFormat().anchorNames().contains(name)) {
                return true;
            }
        }
    }
    return false;
}

// QTextEdit::scrollToAnchor goes to the top of the page for a name the page
// does not define; a link to such a name leaves the page where it is.
void scroll_to_anchor(TextBrowser *view, const QString &name)
{
    if (defines_anchor(view->document(), name)) {
        view->scrollToAnchor(name);
    }
}

} // namespace

void PrimaryWindow::click_on_link(TextBrowser *view, const QUrl &url)
{
    const core::LinkTarget target = core::link_target(url);
    switch (target.kind) {
    case core::LinkTarget::Kind::Anchor:
        scroll_to_anchor(view, target.anchor);
        return;
    case core::LinkTarget::Kind::External:
        if (!QDesktopServices::openUrl(url)) {
            show_message_statusbar(core::link_failed_text + url.toString());
        }
        return;
    case core::LinkTarget::Kind::Article:
        if (open_linked_article(target.headings, target.anchor)) {
            return;
        }
        break;
    case core::LinkTarget::Kind::Outside:
        break;
    }
    show_message_statusbar(core::link_outside_text + url.toString());
}

bool PrimaryWindow::open_linked_article(const QStringList &headings, const QString &anchor)
{
    if (const std::optional<int> index = core::find_article(tuple_from_database, headings)) {
        index_select_tree = *index;
        output_article_active_tab();
    } else {
        // While search hits are shown the article list holds only them; the
        // target is then taken from the full collection, shown in the tab
        // and kept out of the list, so the list and the tree stay the hits.
        const core::ArticleList &collection = full_collection();
        const std::optional<int> found = core::find_article(collection, headings);
        if (!found) {
            return false;
        }
        const core::ArticleRow &row = collection[size_t(*found)];
        const std::optional<core::Value> content = article_content(row, false);
        if (!content) {
            return true;
        }
        const std::optional<QString> page = core::article_page(row, *content);
        if (!page || tabwidget->currentIndex() < 0) {
            return true;
        }
        text_article_html = *page;
        show_page_active_tab(core::article_path(row, QLatin1Char('/')));
    }
    scroll_to_anchor(list_text_browser[tabwidget->currentIndex()], anchor);
    return true;
}
