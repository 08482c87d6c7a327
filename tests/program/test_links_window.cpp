/*
 * Clicks links inside an article page of a real window and checks where each click leads: down the
 * page, to another article, to the desktop, or nowhere with a message in the status bar. The
 * fixture collection supplies one page that holds the links; a test opens it through the tree,
 * finds a link by its href in the text document, scrolls it into view and sends a mouse click to
 * its place. Results are read from the window's tabs, tree selection, scroll bar and status bar. A
 * window must be open before the page helpers are used, and the start-up messages are cleared
 * before the click under test.
 */
#include "core/links.h"
#include "core/reading.h"
#include "packages/class_tabwidget.h"
#include "packages/class_textbrowser.h"
#include "packages/class_treeview.h"
#include "support/fixture.h"
#include "support/run_folder_test.h"
#include "support/window_support.h"
#include "tarvelin.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QLineEdit>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

namespace {

const QString links_path = QStringLiteral("Книга/Том 1/Ссылки");
// Names the same article as target_headings. Tabs and the tree are compared with this joined path,
// while links are built from the separate headings, so the two must change together.
const QString target_path = QStringLiteral("Книга/Том 2/Цель дальше");
const QStringList target_headings{QStringLiteral("Книга"), QStringLiteral("Том 2"), QStringLiteral("Цель дальше")};

// Numbers its paragraphs from 0 on each call: filler(3) gives строка 0 to строка 2. It serves to
// make a page taller than the window, without which the scroll checks would have nothing to
// measure.
QString filler(int lines)
{
    QString text;
    for (int i = 0; i < lines; ++i) {
        text += QStringLiteral("<p>строка ") + QString::number(i) + QStringLiteral("</p>\n");
    }
    return text;
}

// Puts both arguments into the markup as they are, without escaping, so neither may hold
// characters that HTML treats as special, such as a quote in href.
QString link(const QString &href, const QString &text)
{
    return QStringLiteral("<a href=\"") + href + QStringLiteral("\">") + text + QStringLiteral("</a>");
}

// The page with a link of every kind at its top, an anchor far below them,
// and a link to an anchor it lacks half-way down, so that a wrong scroll to
// the top shows.
QString links_content()
{
    // The word переходы occurs on this page and in no other article of the collection. The search
    // test relies on that to get exactly one hit.
    QString content =
        QStringLiteral("<p>переходы ") + link(QStringLiteral("#низ"), QStringLiteral("к низу страницы")) +
        QStringLiteral("</p>\n<p>") +
        link(core::article_link(target_headings, QStringLiteral("раздел")), QStringLiteral("к разделу цели")) +
        QStringLiteral("</p>\n<p>") +
        link(core::article_link({QStringLiteral("Словарь"), QStringLiteral("А"), QStringLiteral("Ёж")}),
             QStringLiteral("к статье ёж")) +
        QStringLiteral("</p>\n");
    // These eight hrefs are the rows of the two data functions below, two external and six
    // outside. A new row there needs the same href here, or show_link finds no link to click.
    const QStringList others{
        QStringLiteral("https://example.org/страница"),
        QStringLiteral("mailto:reader@example.org"),
        QStringLiteral("page.html"),
        QStringLiteral("page.html#x"),
        QStringLiteral("file:///etc/hostname"),
        QStringLiteral("foo:bar"),
        QStringLiteral("tarvelin:article/Книга/Том 2"),
        core::article_link({QStringLiteral("Книга"), QStringLiteral("Том 2"), QStringLiteral("Нет")})};
    for (const QString &href : others) {
        content += QStringLiteral("<p>") + link(href, QStringLiteral("ссылка ") + href) + QStringLiteral("</p>\n");
    }
    // Order from here: 60 lines, the link to the missing anchor, 60 lines, the anchor низ, 100
    // lines. The last stretch leaves room to scroll beyond the anchor, so reaching it is not the
    // same as hitting the end of the page.
    content += filler(60) + QStringLiteral("<p>") + link(QStringLiteral("#нет"), QStringLiteral("к пропавшему якорю")) +
               QStringLiteral("</p>\n") + filler(60) + QStringLiteral("<p><a name=\"низ\"></a>низ страницы</p>\n") +
               filler(100);
    return content;
}

// The order of the articles matters: the hits test takes the target as articles[2] of the first
// table. Словарь sits in a second table so that a link can lead from one table to another.
std::vector<fixture::Table> collection()
{
    const QString target_content = QStringLiteral("<p>начало цели</p>\n") + filler(150) +
                                   QStringLiteral("<p><a name=\"раздел\"></a>раздел цели</p>\n") + filler(100);
    return {
        {QStringLiteral("a"),
         {fixture::Article{QStringLiteral("Книга"), QStringLiteral("Том 1"), QStringLiteral("Ссылки"), links_content()},
          fixture::article("Книга", "Том 1", "Другая", "<p>другая</p>"),
          fixture::Article{QStringLiteral("Книга"), QStringLiteral("Том 2"), QStringLiteral("Цель дальше"),
                           target_content}},
         {}},
        {QStringLiteral("b"), {fixture::article("Словарь", "А", "Ёж", "<p>ёж</p>")}, {}},
    };
}

// Setting the current index alone does not emit clicked, so the signal is sent by hand to act as a
// reader's click on the item. The path must be in the tree as it stands; during a search that
// means among the hits.
void click_tree(PrimaryWindow &window, const QString &path)
{
    const QModelIndex index = tree_item(window, path);
    QVERIFY(index.isValid());
    window.treeview->setCurrentIndex(index);
    Q_EMIT window.treeview->clicked(index);
}

// The text cursor in the middle of the first fragment for which `wanted`
// holds; null when the page has none.
template <typename Wanted> QTextCursor fragment_cursor(QTextDocument *document, Wanted wanted)
{
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (wanted(fragment.charFormat())) {
                QTextCursor cursor(document);
                // The middle keeps the point away from the edges of a link's text: a fragment at
                // position 10 with length 7 gives 13. A fragment of one character gives its own
                // start, as 1 / 2 is 0.
                cursor.setPosition(fragment.position() + fragment.length() / 2);
                return cursor;
            }
        }
    }
    return {};
}

// In viewport coordinates, so the result depends on the current scroll position and has to be
// asked for after the click. A page without the anchor gives a null rectangle.
QRect anchor_rect(TextBrowser *view, const QString &name)
{
    const QTextCursor cursor = fragment_cursor(
        view->document(), [&](const QTextCharFormat &format) { return format.anchorNames().contains(name); });
    return cursor.isNull() ? QRect() : view->cursorRect(cursor);
}

// Compares the href as the document stores it, with no URL normalisation, so callers pass the very
// string that went into the markup. Of several links with one href the first is taken.
QTextCursor link_cursor(TextBrowser *view, const QString &href)
{
    return fragment_cursor(view->document(), [&](const QTextCharFormat &format) {
        return format.isAnchor() && format.anchorHref() == href;
    });
}

// Scrolls the page only as far as needed to show the link with `href`, as a
// reader would before a click.
void show_link(TextBrowser *view, const QString &href)
{
    const QTextCursor cursor = link_cursor(view, href);
    QVERIFY2(!cursor.isNull(), qPrintable(href));
    view->setTextCursor(cursor);
    view->ensureCursorVisible();
}

// A click of the mouse in the middle of the link, once it shows.
void click_link(TextBrowser *view, const QString &href)
{
    show_link(view, href);
    // Worked out after show_link, because scrolling moves the rectangle. cursorRect answers in
    // viewport coordinates, which is why the check and the click below go to the viewport and not
    // to the view itself.
    const QPoint point = view->cursorRect(link_cursor(view, href)).center();
    QVERIFY(view->viewport()->rect().contains(point));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, point);
}

} // namespace

class TestLinksWindow : public fixture::RunFolderTest
{
    Q_OBJECT

public:
    TestLinksWindow()
        : fixture::RunFolderTest(collection())
    {
    }

private Q_SLOTS:
    void anchor_link_scrolls_the_page();
    void article_link_opens_the_article();
    void article_link_while_hits_are_shown();
    void external_link_goes_to_the_desktop_data();
    void external_link_goes_to_the_desktop();
    void external_link_that_fails();
    void outside_link_leaves_the_page_data();
    void outside_link_leaves_the_page();

private:
    // A shown window reading the page of links in its only tab.
    void open_links_page();
    // Looks up the view of the current tab anew on each call, so a check after a click reads the
    // page that is shown then. Needs m_window to be set.
    TextBrowser *view() const { return m_window->list_text_browser[m_window->tabwidget->currentIndex()]; }

    // The window goes before its run folder does.
    void finish_test() override;

    std::unique_ptr<PrimaryWindow> m_window;
};

void TestLinksWindow::finish_test()
{
    // Also right for a test that was skipped before it made a window, since resetting an empty
    // pointer does nothing.
    m_window.reset();
}

void TestLinksWindow::open_links_page()
{
    m_window = std::make_unique<PrimaryWindow>(QStringLiteral("data.db"));
    // A fixed size, set before the window shows, keeps the page layout and the scroll range the
    // same from run to run. The wait below matters because the clicks depend on real geometry.
    m_window->resize(1000, 700);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    click_tree(*m_window, links_path);
    QCOMPARE(m_window->tabwidget->tabText(0), links_path);
    QCOMPARE(view()->verticalScrollBar()->value(), 0);
    // The start-up's own messages are not what a click says.
    m_window->statusBar()->clearMessage();
}

void TestLinksWindow::anchor_link_scrolls_the_page()
{
    open_links_page();
    QScrollBar *bar = view()->verticalScrollBar();
    click_link(view(), QStringLiteral("#низ"));
    QVERIFY(bar->value() > 0);
    QVERIFY(view()->viewport()->rect().contains(anchor_rect(view(), QStringLiteral("низ")).center()));
    QCOMPARE(m_window->tabwidget->tabText(0), links_path);

    // An anchor the page lacks: the page stays where it is.
    show_link(view(), QStringLiteral("#нет"));
    const int before = bar->value();
    QVERIFY(before > 0);
    // Set after the window is up, so it covers warnings from the click below and not those of the
    // start-up. It holds until this test function ends.
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
    click_link(view(), QStringLiteral("#нет"));
    QCOMPARE(bar->value(), before);
    QVERIFY(m_window->statusBar()->currentMessage().isEmpty());
}

void TestLinksWindow::article_link_opens_the_article()
{
    open_links_page();
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
    click_link(view(), core::article_link(target_headings, QStringLiteral("раздел")));
    QCOMPARE(m_window->tabwidget->tabText(0), target_path);
    QCOMPARE(m_window->tabwidget->tabToolTip(0), target_path);
    // A list of one entry shows that the article took the place of the links page in its tab and
    // that no second tab was opened.
    QCOMPARE(m_window->list_open_tab, QStringList{target_path});
    QCOMPARE(m_window->index_select_tree, 2);
    QCOMPARE(selected_path(*m_window), target_path);
    QVERIFY(view()->toPlainText().contains(QStringLiteral("начало цели")));
    QVERIFY(view()->verticalScrollBar()->value() > 0);
    QVERIFY(view()->viewport()->rect().contains(anchor_rect(view(), QStringLiteral("раздел")).center()));

    // Back, and on to an article of another table without an anchor: the
    // new page starts at its top.
    click_tree(*m_window, links_path);
    click_link(view(), core::article_link({QStringLiteral("Словарь"), QStringLiteral("А"), QStringLiteral("Ёж")}));
    QCOMPARE(m_window->list_open_tab, QStringList{QStringLiteral("Словарь/А/Ёж")});
    QCOMPARE(selected_path(*m_window), QStringLiteral("Словарь/А/Ёж"));
    QCOMPARE(view()->verticalScrollBar()->value(), 0);
    QVERIFY(m_window->statusBar()->currentMessage().isEmpty());
}

// Does not use open_links_page, because the search has to run before the page is opened. The tree
// then holds the hits, and the links page is picked from among them.
void TestLinksWindow::article_link_while_hits_are_shown()
{
    m_window = std::make_unique<PrimaryWindow>(QStringLiteral("data.db"));
    m_window->resize(1000, 700);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    m_window->lineedit_search_query->setText(QStringLiteral("переходы"));
    m_window->process_search_query();
    QCOMPARE(m_window->tuple_from_database.size(), size_t(1));
    click_tree(*m_window, links_path);
    m_window->statusBar()->clearMessage();

    click_link(view(), core::article_link(target_headings, QStringLiteral("раздел")));
    QCOMPARE(m_window->tabwidget->tabText(0), target_path);
    QCOMPARE(m_window->tabwidget->tabToolTip(0), target_path);
    QCOMPARE(m_window->list_open_tab, QStringList{target_path});
    // collection() builds its data afresh with the same content, so the expected page can be taken
    // from it by position.
    QCOMPARE(m_window->text_article_html, fixture::page(collection()[0].articles[2]));
    QVERIFY(view()->viewport()->rect().contains(anchor_rect(view(), QStringLiteral("раздел")).center()));
    // The hits stay: the list, the tree, and a tree that selects nothing.
    QCOMPARE(m_window->tuple_from_database.size(), size_t(1));
    QCOMPARE(core::article_path(m_window->tuple_from_database[0], QLatin1Char('/')), links_path);
    QVERIFY(tree_item(*m_window, links_path).isValid());
    // The target is not a hit and so has no item in the tree, though its page is open. That is why
    // the selection below is expected to be empty.
    QVERIFY(!tree_item(*m_window, target_path).isValid());
    QCOMPARE(selected_path(*m_window), QStringLiteral("<none>"));
    QVERIFY(m_window->statusBar()->currentMessage().isEmpty());
}

void TestLinksWindow::external_link_goes_to_the_desktop_data()
{
    QTest::addColumn<QString>("href");
    QTest::newRow("https") << "https://example.org/страница";
    QTest::newRow("mailto") << "mailto:reader@example.org";
}

void TestLinksWindow::external_link_goes_to_the_desktop()
{
    QFETCH(QString, href);
    // A handler is registered for one scheme at a time, https or mailto here, so it is taken from
    // the row's own href.
    const QString scheme = QUrl(href).scheme();
    UrlCatcher urls;
    // Stands in for the browser or mail program, so no test opens one.
    QDesktopServices::setUrlHandler(scheme, &urls, "open");
    // Removes the handler when the test function is left, also when a failed check returns early.
    // Declared after urls, it is destroyed first, so no handler is left pointing at a catcher that
    // is gone.
    struct Unset
    {
        QString scheme;
        ~Unset() { QDesktopServices::unsetUrlHandler(scheme); }
    } unset{scheme};

    open_links_page();
    const QString page = view()->toHtml();
    click_link(view(), href);
    // Compares the whole list, so a URL opened twice fails as well as one not opened at all.
    QCOMPARE(urls.opened, QList<QUrl>{QUrl(href)});
    QCOMPARE(view()->toHtml(), page);
    QCOMPARE(m_window->list_open_tab, QStringList{links_path});
    QVERIFY(m_window->statusBar()->currentMessage().isEmpty());
}

void TestLinksWindow::external_link_that_fails()
{
    // The offscreen platform opens no URL at all; anywhere else this would
    // start a real browser.
    if (QGuiApplication::platformName() != QLatin1String("offscreen")) {
        QSKIP("needs the offscreen platform, which cannot open a URL");
    }
    open_links_page();
    const QString href = QStringLiteral("https://example.org/страница");
    // Has to come before the click that causes the warning. It also acts as a check: the test
    // fails if no matching message arrives.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("does not support.*openUrl")));
    click_link(view(), href);
    QCOMPARE(m_window->statusBar()->currentMessage(), core::link_failed_text + href);
    QCOMPARE(m_window->list_open_tab, QStringList{links_path});
}

void TestLinksWindow::outside_link_leaves_the_page_data()
{
    QTest::addColumn<QString>("href");
    QTest::newRow("relative file") << "page.html";
    QTest::newRow("relative file with anchor") << "page.html#x";
    QTest::newRow("file") << "file:///etc/hostname";
    QTest::newRow("unknown scheme") << "foo:bar";
    QTest::newRow("malformed article link") << "tarvelin:article/Книга/Том 2";
    QTest::newRow("article the collection lacks")
        << core::article_link({QStringLiteral("Книга"), QStringLiteral("Том 2"), QStringLiteral("Нет")});
}

void TestLinksWindow::outside_link_leaves_the_page()
{
    QFETCH(QString, href);
    // A file of that name next to the program must not be loaded either.
    fixture::write_file(QStringLiteral("page.html"), "<p>loaded from disk</p>");
    open_links_page();
    const QString page = view()->toHtml();
    show_link(view(), href);
    const int scroll = view()->verticalScrollBar()->value();
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
    click_link(view(), href);
    // The expected text passes through QUrl because its display form can differ from the raw href,
    // for example where characters are percent-encoded.
    QCOMPARE(m_window->statusBar()->currentMessage(), core::link_outside_text + QUrl(href).toString());
    QCOMPARE(view()->toHtml(), page);
    QCOMPARE(view()->verticalScrollBar()->value(), scroll);
    QCOMPARE(m_window->tabwidget->tabText(0), links_path);
    QCOMPARE(m_window->list_open_tab, QStringList{links_path});
    QCOMPARE(selected_path(*m_window), links_path);
}

// Supplies main with an application object and runs the private slots as tests. The class is
// declared in a source file, so its moc output has to be included below it.
QTEST_MAIN(TestLinksWindow)
#include "test_links_window.moc"
