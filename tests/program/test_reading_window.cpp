/*
 * Drives the main window through its tree, buttons, signals and public methods, and checks that
 * tab bar, label list, text views, tree selection and reading position stay in step. A click or a
 * step opens an article in the active tab; switching or closing tabs moves the tree the other way,
 * from the label back to the item. The window reads the database and the tab history while it is
 * made and writes the history when it closes. Tests that need other files therefore put them in
 * place first, and tests of saving and restoring close one window before they make the next.
 */
#include "core/paths.h"
#include "core/reading.h"
#include "packages/class_database.h"
#include "packages/class_favourites.h"
#include "packages/class_tabwidget.h"
#include "packages/class_textbrowser.h"
#include "packages/class_treeview.h"
#include "support/fixture.h"
#include "support/message_box_catcher.h"
#include "support/run_folder_test.h"
#include "support/window_support.h"
#include "tarvelin.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

namespace {

// Reading order: 0 Глава 12, 1 Глава 1, 2 Глава 3 (Том 1), 3 Статья (Том 2), 4 Ёж (Словарь).
std::vector<fixture::Table> collection()
{
    // The stored order is not the sorted one, since "Глава 12" comes before "Глава 1", so sorting
    // by mistake would show. Positions run on across the tables: "Ёж" is the first article of the
    // second table and has number 4. The tests use these numbers, so an article may not be moved
    // or inserted without changing them.
    return {
        {QStringLiteral("a"),
         {fixture::article("Книга", "Том 1", "Глава 12", "<p>двенадцать</p>"),
          fixture::article("Книга", "Том 1", "Глава 1", "<p>один</p>"),
          fixture::article("Книга", "Том 1", "Глава 3", "<p>три</p>"),
          fixture::article("Книга", "Том 2", "Статья", "<p>статья</p>")},
         {}},
        {QStringLiteral("b"), {fixture::article("Словарь", "А", "Ёж", "<p>ёж</p>")}, {}},
    };
}

// Keeps the three levels apart, so that a "/" inside a heading is not mistaken for a border
// between levels.
QStringList headings_of(const char *name, const char *tom, const char *title)
{
    return {QString::fromUtf8(name), QString::fromUtf8(tom), QString::fromUtf8(title)};
}

const QString book_1_chapter_1 = QStringLiteral("Книга/Том 1/Глава 1");

// These are the texts as the bar holds them, where "&" is doubled. They equal the label list only
// for labels without "&".
QStringList tab_texts(Tabwidget *tabs)
{
    QStringList texts;
    for (int i = 0; i < tabs->count(); ++i) {
        texts << tabs->tabText(i);
    }
    return texts;
}

// Everything below the top level that is expanded.
QStringList expanded(const PrimaryWindow &window, const QModelIndex &parent = {})
{
    QStringList result;
    // An item is listed before its children, and the children of a collapsed item are not visited,
    // so something expanded below a collapsed book is left out. With only the path to "Глава 1"
    // open the result is "Книга", "Том 1".
    for (int r = 0; r < window.root_model_tree->rowCount(parent); ++r) {
        const QModelIndex child = window.root_model_tree->index(r, 0, parent);
        if (window.treeview->isExpanded(child)) {
            result << child.data().toString();
            result << expanded(window, child);
        }
    }
    return result;
}

// Does what a mouse click does, in the same order: the item becomes current, then clicked() is
// sent. The first step alone opens nothing, which next_and_previous() uses to select without
// opening.
void click_tree(PrimaryWindow &window, const QString &path)
{
    const QModelIndex index = tree_item(window, path);
    window.treeview->setCurrentIndex(index);
    Q_EMIT window.treeview->clicked(index);
}

void write_history(const QByteArray &bytes)
{
    // Call this before the window is made, because the window restores its tabs from this file on
    // construction. A failing QVERIFY leaves only this helper: the failure is recorded, but the
    // calling test runs on.
    QFile file(core::tab_history_file);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

} // namespace

// Names such as "data.db" are relative and resolve against the current directory, so these tests
// count on it being the run folder.
class TestReadingWindow : public fixture::RunFolderTest
{
    Q_OBJECT

public:
    TestReadingWindow()
        : fixture::RunFolderTest(collection())
    {
    }

private Q_SLOTS:
    void first_start_has_one_empty_tab();
    void tree_click_shows_the_article();
    void next_and_previous();
    void closing_tabs();
    void tree_follows_labels_part_by_part();
    void common_width_on_resize();
    void restored_tabs_get_the_laid_out_width();
    // Qt Test calls a slot ending in "_data" to fill the table for the test of the same name, so
    // the two names must be changed together.
    void headings_with_slashes_data();
    void headings_with_slashes();
    void ampersand_in_headings();
    void keyboard_opens_articles();
    void restore_data();
    void restore();
    void unwritable_history_is_reported();
};

void TestReadingWindow::first_start_has_one_empty_tab()
{
    PrimaryWindow window(QStringLiteral("data.db"));
    QCOMPARE(tab_texts(window.tabwidget), QStringList{core::new_tab_label});
    QCOMPARE(window.list_open_tab, QStringList{core::new_tab_label});
    QCOMPARE(window.list_text_browser.size(), 1);
    // The view in the list and the page in the tab widget are one object, at the same position in
    // both.
    QCOMPARE(window.tabwidget->widget(0), window.list_text_browser.first());
    QVERIFY(window.tabwidget->tabToolTip(0).isEmpty());
    // True means that the active tab holds no article; after an article is opened the same call
    // gives false.
    QVERIFY(window.check_title_tab());
    QCOMPARE(window.list_text_browser.first()->accessibleName(), QStringLiteral("Текст статьи"));
    QCOMPARE(window.button_add_tab->toolTip(), QStringLiteral("Добавить новую вкладку"));
    // Icon-only buttons: the name is what a screen reader says.
    QCOMPARE(window.button_add_tab->accessibleName(), QStringLiteral("Добавить новую вкладку"));
    QCOMPARE(window.button_down_tree->accessibleName(), QStringLiteral("Следующая статья из содержания"));
    QCOMPARE(window.button_up_tree->size(), QSize(36, 20));
    // Before layout the tab bar has its default width: the 458-pixel case.
    QCOMPARE(window.tabwidget->tabBar()->styleSheet(), QStringLiteral("QTabBar::tab {width: 425px;}"));
}

void TestReadingWindow::tree_click_shows_the_article()
{
    PrimaryWindow window(QStringLiteral("data.db"));
    click_tree(window, book_1_chapter_1);
    // The position in reading order, counted from 0: "Глава 12" has 0 and "Глава 1" has 1.
    QCOMPARE(window.index_select_tree, 1);
    QCOMPARE(window.tabwidget->tabText(0), book_1_chapter_1);
    QCOMPARE(window.tabwidget->tabToolTip(0), book_1_chapter_1);
    QCOMPARE(window.list_open_tab, QStringList{book_1_chapter_1});
    QVERIFY(!window.check_title_tab());
    // articles[1] of the first table is "Глава 1", the article just clicked.
    QCOMPARE(window.text_article_html, fixture::page(collection()[0].articles[1]));
    TextBrowser *view = window.list_text_browser.first();
    QVERIFY(view->toPlainText().contains(QStringLiteral("один")));
    QCOMPARE(view->font().family(), QStringLiteral("Times New Roman"));
    QCOMPARE(view->font().pointSize(), 18);
    QCOMPARE(selected_path(window), book_1_chapter_1);
    // Both ancestors of the article are open and "Словарь" is still collapsed.
    QCOMPARE(expanded(window), (QStringList{QStringLiteral("Книга"), QStringLiteral("Том 1")}));

    // A volume click shows nothing.
    click_tree(window, QStringLiteral("Словарь/А"));
    QCOMPARE(window.tabwidget->tabText(0), book_1_chapter_1);
}

void TestReadingWindow::next_and_previous()
{
    PrimaryWindow window(QStringLiteral("data.db"));
    // Nothing on an empty tab.
    click_tree(window, book_1_chapter_1);
    // The new tab becomes the active one and is empty, while "Глава 1" stays open in tab 0.
    window.add_new_tab();
    // The tree points at an article again, so an absent selection cannot be the reason why the
    // step does nothing; only the empty tab can.
    window.treeview->setCurrentIndex(tree_item(window, book_1_chapter_1));
    window.select_down_tree();
    QVERIFY(window.check_title_tab());
    // Back to tab 0 and position 1, from which the next step has to reach 2.
    window.del_tab(1);

    window.select_down_tree();
    QCOMPARE(window.index_select_tree, 2);
    QCOMPARE(window.list_open_tab.first(), QStringLiteral("Книга/Том 1/Глава 3"));
    QCOMPARE(selected_path(window), QStringLiteral("Книга/Том 1/Глава 3"));

    // The last article shows again at the end.
    click_tree(window, QStringLiteral("Словарь/А/Ёж"));
    window.select_down_tree();
    QCOMPARE(window.index_select_tree, 4);
    QCOMPARE(window.list_open_tab.first(), QStringLiteral("Словарь/А/Ёж"));

    // With a volume selected the step starts from the current article.
    window.treeview->setCurrentIndex(tree_item(window, QStringLiteral("Книга/Том 2")));
    // "Ёж" at position 4 is still the open article, so one step back gives 3. Counting from the
    // selected volume would start somewhere else.
    window.select_up_tree();
    QCOMPARE(window.index_select_tree, 3);
    QCOMPARE(window.list_open_tab.first(), QStringLiteral("Книга/Том 2/Статья"));

    click_tree(window, QStringLiteral("Книга/Том 1/Глава 12"));
    // Nothing comes before position 0, so the first article is shown again, mirroring the
    // behaviour at the end.
    window.select_up_tree();
    QCOMPARE(window.index_select_tree, 0);
    QCOMPARE(window.list_open_tab.first(), QStringLiteral("Книга/Том 1/Глава 12"));

    // No selection: nothing happens.
    window.treeview->selectionModel()->clear();
    window.select_down_tree();
    QCOMPARE(window.index_select_tree, 0);
}

void TestReadingWindow::closing_tabs()
{
    PrimaryWindow window(QStringLiteral("data.db"));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The only tab stays open.
    Q_EMIT window.tabwidget->tabCloseRequested(0);
    QCOMPARE(window.tabwidget->count(), 1);

    const QStringList paths{QStringLiteral("Книга/Том 1/Глава 12"), book_1_chapter_1,
                            QStringLiteral("Книга/Том 1/Глава 3"), QStringLiteral("Книга/Том 2/Статья"),
                            QStringLiteral("Словарь/А/Ёж")};
    // The first article goes into the tab that is already there and the other four each get a new
    // one, so tab i shows paths[i].
    click_tree(window, paths[0]);
    for (int i = 1; i < 5; ++i) {
        window.button_add_tab->click();
        click_tree(window, paths[i]);
    }
    QCOMPARE(tab_texts(window.tabwidget), paths);
    window.tabwidget->setCurrentIndex(2);
    // A QPointer turns null when its object is deleted, so the test can watch for the deletion
    // without touching a dead view.
    QPointer<TextBrowser> view = window.list_text_browser[2];
    Q_EMIT window.tabwidget->tabCloseRequested(2);
    // Closing tab 2 of five moves the later ones down: paths[3] is now at 2 and paths[4] at 3.
    // Index 2 stays current, so it now means another article, and the tree has to follow to
    // paths[3].
    QCOMPARE(window.list_open_tab, (QStringList{paths[0], paths[1], paths[3], paths[4]}));
    QCOMPARE(tab_texts(window.tabwidget), window.list_open_tab);
    QCOMPARE(window.tabwidget->currentIndex(), 2);
    QCOMPARE(selected_path(window), paths[3]);
    // Labels, views and pages are matched by index alone, so a close has to remove the same
    // position from each; otherwise later tabs would show the wrong article.
    for (int i = 0; i < window.tabwidget->count(); ++i) {
        QCOMPARE(window.tabwidget->widget(i), window.list_text_browser[i]);
    }
    QTRY_VERIFY(view.isNull()); // deleted once control is back in the event loop

    window.tabwidget->setCurrentIndex(3);
    // Index 3 is now the last tab. Nothing moves up into its place, so the tab to its left, index
    // 2, becomes current.
    Q_EMIT window.tabwidget->tabCloseRequested(3);
    QCOMPARE(window.tabwidget->currentIndex(), 2);
    QCOMPARE(selected_path(window), paths[3]);
    QCOMPARE(window.list_text_browser.size(), 3);
    window.hide();
}

void TestReadingWindow::tree_follows_labels_part_by_part()
{
    PrimaryWindow window(QStringLiteral("data.db"));
    const int tab = window.tabwidget->currentIndex();
    // A part found nowhere sends the next part to the top level.
    window.set_tab_label(tab, QStringLiteral("Нет/Книга/Том 1/Глава 3"));
    window.open_tree_active_tab();
    QCOMPARE(selected_path(window), QStringLiteral("Книга/Том 1/Глава 3"));
    // A widget can have the keyboard focus only in the active window, so focus is demanded only if
    // the window is active.
    QVERIFY(window.treeview->hasFocus() || !window.isActiveWindow());

    // A part below a title finds nothing: no current item, no selection.
    window.set_tab_label(tab, QStringLiteral("Книга/Том 1/Глава 3/еще"));
    window.open_tree_active_tab();
    QCOMPARE(selected_path(window), QStringLiteral("<none>"));
    QVERIFY(!window.treeview->currentIndex().isValid());

    // "Развернуть" after "Свернуть": only the path to the article.
    window.set_tab_label(tab, QStringLiteral("Книга/Том 2/Статья"));
    // Expanding everything first gives the call something to collapse: "Словарь" and "Том 1" are
    // open now and must be closed afterwards.
    window.treeview->expandAll();
    // No tab has index 99, yet the tree must end on the active tab's article, so the result hangs
    // on the active tab and not on the argument.
    window.click_on_tab(99);
    QCOMPARE(expanded(window), (QStringList{QStringLiteral("Книга"), QStringLiteral("Том 2")}));
}

void TestReadingWindow::common_width_on_resize()
{
    PrimaryWindow window(QStringLiteral("data.db"));
    window.resize(1200, 700);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.add_new_tab();
    // The expected width is computed from the real sizes after layout, which depend on style and
    // platform. The 2 is the number of tabs. The function may return no width, so that is checked
    // before the value is used.
    const std::optional<int> expected =
        core::common_tab_width(window.tabwidget->width(), window.tabwidget->tabBar()->width(), 2);
    QVERIFY(expected);
    QCOMPARE(window.tabwidget->tabBar()->styleSheet(), core::tab_bar_style(*expected));
    window.hide();
}

void TestReadingWindow::restored_tabs_get_the_laid_out_width()
{
    // The format is an array of labels in tab order, followed by the index of the active tab as
    // its last element.
    write_history(QStringLiteral("[\"Книга/Том 1/Глава 3\", \"Словарь/А/Ёж\", 0]").toUtf8());
    PrimaryWindow window(QStringLiteral("data.db"));
    QCOMPARE(window.tabwidget->count(), 2);
    window.resize(1400, 800);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTabBar *bar = window.tabwidget->tabBar();
    // This check and the one against 208 guard the test itself. If layout gave the same width as
    // the restore did, the last comparison would pass even though the style had never been
    // renewed.
    QVERIFY(bar->width() != 100);
    const std::optional<int> laid_out = core::common_tab_width(window.tabwidget->width(), bar->width(), 2);
    QVERIFY(laid_out);
    // The width computed during the restore, before the tab bar had a size.
    QVERIFY(*laid_out != 208);
    // The new width may be applied only after further events, so the comparison is repeated until
    // it holds or times out.
    QTRY_COMPARE(bar->styleSheet(), core::tab_bar_style(*laid_out));
    window.hide();
}

void TestReadingWindow::headings_with_slashes_data()
{
    QTest::addColumn<QStringList>("headings");
    // The article's place in the collection that headings_with_slashes() writes. That collection
    // ends with a sixth article, at position 5, which has no row here, so that a step forward from
    // position 4 still has somewhere to go.
    QTest::addColumn<int>("position");

    QTest::newRow("title starting with /") << headings_of("Руководство", "Пути", "/usr/share") << 0;
    QTest::newRow("title ending in /") << headings_of("Руководство", "Пути", "каталог debian/") << 1;
    QTest::newRow("title holding / twice") << headings_of("Руководство", "Пути", "a/b/c") << 2;
    QTest::newRow("every level holding /")
        << headings_of("Debian GNU/Linux", "Вопросы/ответы", "Что такое /etc/?") << 3;
    QTest::newRow("a sibling that the split would find")
        << headings_of("Debian GNU/Linux", "Вопросы/ответы", "Linux") << 4;
}

void TestReadingWindow::headings_with_slashes()
{
    QFETCH(QStringList, headings);
    QFETCH(int, position);

    // The default collection is replaced before a window is made, since the window loads the
    // database on construction.
    QFile::remove(QStringLiteral("data.db"));
    const auto article = [](const char *name, const char *tom, const char *title) {
        return fixture::article(name, tom, title, "<p>текст</p>");
    };
    // Split at every "/", the last label would end on the top heading "Linux".
    fixture::write_collection(
        QStringLiteral("data.db"),
        {{QStringLiteral("a"),
          {article("Руководство", "Пути", "/usr/share"), article("Руководство", "Пути", "каталог debian/"),
           article("Руководство", "Пути", "a/b/c"), article("Debian GNU/Linux", "Вопросы/ответы", "Что такое /etc/?"),
           article("Debian GNU/Linux", "Вопросы/ответы", "Linux"), article("Linux", "Том", "Статья")},
          {}}});
    QDir().mkdir(QStringLiteral("saved_files"));
    // The joined label alone does not tell where a level ends: "Руководство/Пути/a/b/c" has five
    // parts for three levels. The tree item is therefore looked up by the list of headings and not
    // by this string.
    const QString path = headings.join(QLatin1Char('/'));
    {
        PrimaryWindow window(QStringLiteral("data.db"));
        const QModelIndex item = tree_item(window, headings);
        QVERIFY(item.isValid());
        window.treeview->setCurrentIndex(item);
        Q_EMIT window.treeview->clicked(item);
        QCOMPARE(window.index_select_tree, position);
        QCOMPARE(window.list_open_tab, QStringList{path});
        // Comparing indexes identifies the very item. A comparison of titles could not tell the
        // article "Linux" from the book "Linux".
        QCOMPARE(window.treeview->selectionModel()->selectedIndexes(), QModelIndexList{item});

        window.save_file_html();
        // Only files directly in the folder are counted, so a title like "a/b/c" has to give one
        // file here and not a path into subfolders.
        const QStringList exported = QDir(QStringLiteral("saved_files")).entryList(QDir::Files);
        QCOMPARE(exported.size(), 1);
        window.save_new_line_favorites();
        QCOMPARE(window.favorites_table->rowCount(), 1);
        // The favourites table puts a line break between the levels, so a "/" in a heading stays
        // part of its level.
        QCOMPARE(window.favorites_table->item(0, 0)->text(), headings.join(QLatin1Char('\n')));

        // Next and previous step from it, and the tree follows them.
        window.select_down_tree();
        QCOMPARE(window.index_select_tree, position + 1);
        window.select_up_tree();
        QCOMPARE(window.index_select_tree, position);
        QCOMPARE(window.treeview->selectionModel()->selectedIndexes(), QModelIndexList{item});
        // Closing writes the history, and the end of this block destroys the window, so the next
        // one restores its tab from what was saved.
        QVERIFY(window.close());
    }
    // A restored tab finds its item too.
    PrimaryWindow window(QStringLiteral("data.db"));
    QCOMPARE(window.list_open_tab, QStringList{path});
    QCOMPARE(window.treeview->selectionModel()->selectedIndexes(), QModelIndexList{tree_item(window, headings)});
}

void TestReadingWindow::ampersand_in_headings()
{
    QFile::remove(QStringLiteral("data.db"));
    // The second title is the beginning of the first, so the lookup has to match the whole title
    // to tell them apart.
    fixture::write_collection(QStringLiteral("data.db"), {{QStringLiteral("a"),
                                                           {fixture::article("Книга", "Том 1", "Вопросы & ответы"),
                                                            fixture::article("Книга", "Том 1", "Вопросы")},
                                                           {}}});
    const QString path = QStringLiteral("Книга/Том 1/Вопросы & ответы");
    {
        PrimaryWindow window(QStringLiteral("data.db"));
        click_tree(window, path);
        // "&&" is how the tab bar shows one "&" and makes no shortcut of it.
        QCOMPARE(window.tabwidget->tabText(0), QStringLiteral("Книга/Том 1/Вопросы && ответы"));
        QCOMPARE(window.tabwidget->tabToolTip(0), path);
        QCOMPARE(window.list_open_tab, QStringList{path});
        QCOMPARE(selected_path(window), path);
        QVERIFY(!window.check_title_tab());
        // The lookup has to start from the plain label. The bar's text with "&&" would match no
        // title in the tree.
        window.click_on_tab(0);
        QCOMPARE(selected_path(window), path);
        QVERIFY(window.close());
    }
    // Compared byte for byte: one "&" as in the label list, non-ASCII letters as escapes, the
    // active index last and no line break at the end.
    QCOMPARE(fixture::file_bytes(core::tab_history_file),
             QByteArray("[\"\\u041a\\u043d\\u0438\\u0433\\u0430/\\u0422\\u043e\\u043c 1/"
                        "\\u0412\\u043e\\u043f\\u0440\\u043e\\u0441\\u044b & "
                        "\\u043e\\u0442\\u0432\\u0435\\u0442\\u044b\", 0]"));
    PrimaryWindow window(QStringLiteral("data.db"));
    QCOMPARE(window.list_open_tab, QStringList{path});
    // The doubling is applied afresh to the restored label. Had the bar's text been saved, the "&"
    // would come back doubled twice.
    QCOMPARE(window.tabwidget->tabText(0), QStringLiteral("Книга/Том 1/Вопросы && ответы"));
    QCOMPARE(selected_path(window), path);
}

void TestReadingWindow::keyboard_opens_articles()
{
    PrimaryWindow window(QStringLiteral("data.db"));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Return on the main keyboard and Enter on the keypad are different key codes, so both are
    // tried.
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
        window.treeview->setCurrentIndex(tree_item(window, book_1_chapter_1));
        QTest::keyClick(window.treeview, key);
        QCOMPARE(window.list_open_tab.last(), book_1_chapter_1);
        QVERIFY(window.list_text_browser.last()->toPlainText().contains(QStringLiteral("один")));
        // Gives the next pass an empty tab to open into, which is why last() is used above. After
        // the loop it leaves an empty tab for the volume check.
        window.add_new_tab();
    }
    // A volume opens nothing.
    window.treeview->setCurrentIndex(tree_item(window, QStringLiteral("Книга/Том 1")));
    QTest::keyClick(window.treeview, Qt::Key_Return);
    QVERIFY(window.check_title_tab());

    // A double-click opens the article once, as a single click does: the
    // view is loaded as often for both.
    const QModelIndex item = tree_item(window, QStringLiteral("Книга/Том 1/Глава 3"));
    // visualRect() gives viewport coordinates only for an item that is laid out, so the item is
    // scrolled into view before its centre is taken.
    window.treeview->scrollTo(item);
    const QPoint centre = window.treeview->visualRect(item).center();
    // One opening may change the text more than once. The count for a single click is therefore
    // measured and used as the yardstick, not assumed to be 1.
    QSignalSpy loads(window.list_text_browser.last(), &QTextEdit::textChanged);
    QTest::mouseClick(window.treeview->viewport(), Qt::LeftButton, {}, centre);
    QCOMPARE(window.list_open_tab.last(), QStringLiteral("Книга/Том 1/Глава 3"));
    const qsizetype one_show = loads.count();
    QVERIFY(one_show > 0);
    loads.clear();
    // The first click may have moved the rows, so the position is taken again.
    window.treeview->scrollTo(item);
    // A double-click reaches the view as a click and then a press that Qt
    // also reports as a double-click.
    const QPoint again = window.treeview->visualRect(item).center();
    QTest::mouseClick(window.treeview->viewport(), Qt::LeftButton, {}, again);
    QTest::mouseDClick(window.treeview->viewport(), Qt::LeftButton, {}, again);
    // If the second press opened the article again, the count would exceed that of a single click.
    QCOMPARE(loads.count(), one_show);
    window.hide();
}

void TestReadingWindow::restore_data()
{
    // Columns: the history file before the start, the tabs, the current index and the tree
    // selection it leads to, the file after closing, and whether the file is removed at the start.
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("tabs");
    QTest::addColumn<int>("current");
    QTest::addColumn<QString>("selected");
    QTest::addColumn<QByteArray>("written");
    QTest::addColumn<bool>("discarded");

    // These labels are spelled in the escapes that the program writes, so the same pieces serve as
    // input and as expected output.
    const QByteArray empty =
        "\"\\u041d\\u043e\\u0432\\u0430\\u044f \\u0432\\u043a\\u043b\\u0430\\u0434\\u043a\\u0430\"";
    const QByteArray chapter_1 = "\"\\u041a\\u043d\\u0438\\u0433\\u0430/\\u0422\\u043e\\u043c 1/\\u0413\\u043b\\u0430"
                                 "\\u0432\\u0430 1\"";
    const QByteArray chapter_3 = "\"\\u041a\\u043d\\u0438\\u0433\\u0430/\\u0422\\u043e\\u043c 1/\\u0413\\u043b\\u0430"
                                 "\\u0432\\u0430 3\"";
    const QByteArray hedgehog = "\"\\u0421\\u043b\\u043e\\u0432\\u0430\\u0440\\u044c/\\u0410/\\u0401\\u0436\"";
    const QString ch3 = QStringLiteral("Книга/Том 1/Глава 3");
    const QString ez = QStringLiteral("Словарь/А/Ёж");
    const QStringList one_empty{core::new_tab_label};
    // What a window with one empty tab saves; rows whose file is discarded expect exactly this
    // after closing.
    const QByteArray fresh = "[" + empty + ", 0]";

    QTest::newRow("three articles, second active")
        << "[" + chapter_3 + ", " + chapter_1 + ", " + hedgehog + ", 1]" << QStringList{ch3, book_1_chapter_1, ez} << 1
        << book_1_chapter_1 << "[" + chapter_3 + ", " + chapter_1 + ", " + hedgehog + ", 1]" << false;
    // Three tabs have the indexes 0 to 2, so 7 fits none of them. The last tab is current, and 2
    // replaces the 7 in the saved file.
    QTest::newRow("index 7 leaves the last current")
        << "[" + chapter_3 + ", " + chapter_1 + ", " + hedgehog + ", 7]" << QStringList{ch3, book_1_chapter_1, ez} << 2
        << ez << "[" + chapter_3 + ", " + chapter_1 + ", " + hedgehog + ", 2]" << false;
    // Tab 0 is empty and active, so the tree has no selection although tab 1 holds an article.
    QTest::newRow("empty tabs in their places")
        << "[" + empty + ", " + chapter_3 + ", " + empty + ", 0]"
        << QStringList{core::new_tab_label, ch3, core::new_tab_label} << 0 << QStringLiteral("<none>")
        << "[" + empty + ", " + chapter_3 + ", " + empty + ", 0]" << false;
    QTest::newRow("raw utf-8 file rewritten in escapes")
        << QStringLiteral("[\"Книга/Том 1/Глава 3\", 0]").toUtf8() << QStringList{ch3} << 0 << ch3
        << "[" + chapter_3 + ", 0]" << false;
    QTest::newRow("byte-order mark read, not written back")
        << QByteArray("\xEF\xBB\xBF") + QStringLiteral("[\"Книга/Том 1/Глава 3\", 0]").toUtf8() << QStringList{ch3} << 0
        << ch3 << "[" + chapter_3 + ", 0]" << false;
    // The label has three parts but no article in this collection. The tab stays, with no
    // selection in the tree, and the label is saved again unchanged.
    QTest::newRow("article gone: label kept")
        << QByteArray("[\"Old/Gone/Away\", ") + chapter_3 + ", 0]" << QStringList{QStringLiteral("Old/Gone/Away"), ch3}
        << 0 << QStringLiteral("<none>") << QByteArray("[\"Old/Gone/Away\", ") + chapter_3 + ", 0]" << false;
    // The middle label has no "/" at all. The usable labels on either side are given up with it,
    // and the saved index 2 becomes 0.
    QTest::newRow("malformed label discards everything")
        << "[" + chapter_3 + ", \"\\u041a\\u043d\\u0438\", " + chapter_1 + ", 2]" << one_empty << 0
        << QStringLiteral("<none>") << fresh << true;
    QTest::newRow("label not text") << "[" + chapter_3 + ", 5, 0]" << one_empty << 0 << QStringLiteral("<none>")
                                    << fresh << true;
    QTest::newRow("not json") << QByteArray("[\"a\", ") << one_empty << 0 << QStringLiteral("<none>") << fresh << true;
    QTest::newRow("empty file") << QByteArray("") << one_empty << 0 << QStringLiteral("<none>") << fresh << true;
    QTest::newRow("not an array") << QByteArray("\"Книга\"") << one_empty << 0 << QStringLiteral("<none>") << fresh
                                  << true;
    QTest::newRow("no element") << QByteArray("[]") << one_empty << 0 << QStringLiteral("<none>") << fresh << true;
    // An index without a label names no tab, so it is treated like an unusable file.
    QTest::newRow("only the index") << QByteArray("[0]") << one_empty << 0 << QStringLiteral("<none>") << fresh << true;
    QTest::newRow("last element not whole")
        << "[" + chapter_3 + ", 0.5]" << one_empty << 0 << QStringLiteral("<none>") << fresh << true;
}

void TestReadingWindow::restore()
{
    QFETCH(QByteArray, file);
    QFETCH(QStringList, tabs);
    QFETCH(int, current);
    QFETCH(QString, selected);
    QFETCH(QByteArray, written);
    QFETCH(bool, discarded);

    write_history(file);
    {
        PrimaryWindow window(QStringLiteral("data.db"));
        QCOMPARE(tab_texts(window.tabwidget), tabs);
        QCOMPARE(window.list_open_tab, tabs);
        QCOMPARE(window.list_text_browser.size(), tabs.size());
        QCOMPARE(window.tabwidget->currentIndex(), current);
        QCOMPARE(selected_path(window), selected);
        for (int i = 0; i < tabs.size(); ++i) {
            // Separates the tabs that have text from the two kinds that have none. An empty tab
            // has no tool tip either, while the tab of a vanished article keeps its tip over an
            // empty view.
            const bool article = tabs[i] != core::new_tab_label && tabs[i] != QStringLiteral("Old/Gone/Away");
            QCOMPARE(window.tabwidget->tabToolTip(i).isEmpty(), tabs[i] == core::new_tab_label);
            QCOMPARE(window.list_text_browser[i]->toPlainText().isEmpty(), !article);
        }
        // A file that could not be used is gone at once.
        QCOMPARE(QFile::exists(core::tab_history_file), !discarded);
        QVERIFY(window.close());
    }
    // Read after the window is gone, so these are the bytes that the close wrote.
    QCOMPARE(fixture::file_bytes(core::tab_history_file), written);
}

void TestReadingWindow::unwritable_history_is_reported()
{
    PrimaryWindow window(QStringLiteral("data.db"));
    // A folder where the file should be makes the write fail.
    QVERIFY(QDir().mkdir(core::tab_history_file));
    // Has to exist before close(), because the box to be caught comes up during that call.
    MessageBoxCatcher catcher;
    // The close is still accepted although the history could not be saved; the user is told but
    // not held back.
    QVERIFY(window.close());
    QCOMPARE(catcher.seen.size(), 1);
    QCOMPARE(catcher.seen.first().title, QStringLiteral("Тарвелин -- Ошибка"));
    QCOMPARE(catcher.seen.first().icon, QMessageBox::Warning);
    // The text is compared exactly, so the line breaks and the indents of 12 and 20 spaces are
    // part of the expected message.
    QCOMPARE(catcher.seen.first().text, QStringLiteral("\n") + QString(12, QLatin1Char(' ')) +
                                            QStringLiteral("Не удалось сохранить файлы настроек:\n") +
                                            QString(20, QLatin1Char(' ')) +
                                            QStringLiteral("settings/tab_history.json\n"));
    // The failed save must not cut the closing short: the database is closed all the same.
    QVERIFY(!window.database->isOpen());
}

QTEST_MAIN(TestReadingWindow)
#include "test_reading_window.moc"
