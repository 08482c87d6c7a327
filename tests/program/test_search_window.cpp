/*
 * Drives a real PrimaryWindow over small databases and checks what a search, a reload or a random
 * article does to the list, the tree, the tabs, the pages, the exports and the query history. A
 * query goes through the input field; its hits replace tuple_from_database and the tree, and a
 * reload or a random article brings the full collection back. The helpers turn lists, trees and
 * expected articles into the same "name/tom/title" strings, so that they can be compared directly.
 * The expected results follow from the collections written here, so a change to a collection
 * changes the counts and positions in the tests.
 */
#include "core/output.h"
#include "core/reading.h"
#include "core/search.h"
#include "core/settings_json.h"
#include "packages/class_database.h"
#include "packages/class_progressbar.h"
#include "packages/class_tabwidget.h"
#include "packages/class_textbrowser.h"
#include "packages/class_treeview.h"
#include "support/fixture.h"
#include "support/run_folder_test.h"
#include "support/window_support.h"
#include "tarvelin.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMap>
#include <QScrollBar>
#include <QSet>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Five articles for four tree leaves: the first and the fourth of t1 share their headings. The
// other traps are "Мир" as a title without the word in its text, "Чёрный" against "черный", and
// "color" both in an attribute and in a text. The order counts too, as tests compare positions.
std::vector<fixture::Table> collection()
{
    return {
        {QStringLiteral("t1"),
         {fixture::article("Книга", "Том 1", "Глава 1", "<p>Мир и книги. Книга лежит.</p>"),
          fixture::article("Книга", "Том 1", "Глава 2", "<p style=\"color:#000000\">Чёрный кот цвета color</p>"),
          fixture::article("Книга", "Том 2", "Мир", "<p>ничего</p>"),
          fixture::article("Книга", "Том 1", "Глава 1", "<p>мир снова</p>")},
         {}},
        {QStringLiteral("t2"), {fixture::article("Словарь", "А", "Черный", "<p>черный цвет</p>")}, {}},
    };
}

// Walks the tree depth first and gives the path of each item without children, such as "Книга/Том
// 1/Глава 1". An empty model gives an empty list, because the root itself is not counted.
QStringList leaves(const QStandardItemModel *model, const QModelIndex &parent = {}, const QString &prefix = {})
{
    QStringList result;
    for (int r = 0; r < model->rowCount(parent); ++r) {
        const QModelIndex child = model->index(r, 0, parent);
        // The prefix is empty only at the top level, so no path begins with a slash.
        const QString path = prefix.isEmpty() ? child.data().toString() : prefix + u'/' + child.data().toString();
        if (model->rowCount(child) == 0) {
            result << path;
        } else {
            result << leaves(model, child, path);
        }
    }
    return result;
}

// Keeps the order and the duplicates of the list, unlike leaves(), where articles with equal
// headings show as one entry.
QStringList titles(const core::ArticleList &list)
{
    QStringList result;
    for (const core::ArticleRow &row : list) {
        result << core::article_path(row, QLatin1Char('/'));
    }
    return result;
}

// Table after table, each in its stored order. This is the order of the window's full list, so a
// position in one is valid in the other.
std::vector<fixture::Article> articles_of(const std::vector<fixture::Table> &tables)
{
    std::vector<fixture::Article> all;
    for (const fixture::Table &table : tables) {
        all.insert(all.end(), table.articles.begin(), table.articles.end());
    }
    return all;
}

// Builds the form that titles() gives for the window's rows, so the two lists can be compared with
// no further work.
QStringList paths(const std::vector<fixture::Article> &articles)
{
    QStringList result;
    for (const fixture::Article &article : articles) {
        result << article.name + u'/' + article.tom + u'/' + article.title;
    }
    return result;
}

// The content the page of hit `i` shows, highlight markers included.
QString hit_content(PrimaryWindow &window, size_t i)
{
    // A page that is refused has no value; the default Value stands in, so the comparison fails
    // with a readable difference.
    return window.article_content(window.tuple_from_database.at(i), true).value_or(core::Value()).to_string();
}

// Takes the way of a typed query: the text goes into the field, and process_search_query() reads
// it from there. The tests look at the result right after the call, so the search must be complete
// when it returns.
void search(PrimaryWindow &window, const QString &query)
{
    window.lineedit_search_query->setText(query);
    window.process_search_query();
}

// Top to bottom as shown, which for the history box is the newest query first.
QStringList box_items(const QComboBox *box)
{
    QStringList items;
    for (int i = 0; i < box->count(); ++i) {
        items << box->itemText(i);
    }
    return items;
}

// A relative path, like the database names in the tests: it holds only while the run folder is the
// current directory.
const QString history_file = QStringLiteral("settings/search_history.json");

} // namespace

// Tests overwrite data.db with other bytes and create saved_files with a checked mkdir, which
// fails if the folder exists. They therefore rely on a fresh run folder for each test and each
// data row, and each builds its own window in it.
class TestSearchWindow : public fixture::RunFolderTest
{
    Q_OBJECT

public:
    TestSearchWindow()
        : fixture::RunFolderTest(collection())
    {
    }

private Q_SLOTS:
    void hits_replace_the_article_list();
    void finds_both_spellings_of_yo();
    void words_in_markup_do_not_match();
    void no_hits_empty_the_tree();
    void query_without_words_runs_no_statement();
    void search_keeps_tabs_and_reload_brings_everything_back();
    void failed_statement_keeps_the_list();
    void failed_reload_keeps_the_list();
    void going_back_shows_the_kept_tree();
    void pages_and_exports_data();
    void pages_and_exports();
    void file_replaced_in_place_mixes_no_article();
    void history_rules();
    void history_choice_fills_the_field();
    void clean_then_exit_writes_empty_array();
    void broken_history_files_data();
    void broken_history_files();
    void random_article_draws_tables_evenly();
    void random_article_from_empty_table_leaves_empty_tab();
    void tables_named_like_the_search_table();
    void random_article_shows_the_row_it_drew();
    void hit_page_opens_at_its_first_highlight();
};

void TestSearchWindow::hits_replace_the_article_list()
{
    PrimaryWindow window(QStringLiteral("data.db"));
    search(window, QStringLiteral("МИР"));
    // Content only: the article titled "Мир" is no hit; the one stored twice is two.
    QCOMPARE(titles(window.tuple_from_database),
             (QStringList{QStringLiteral("Книга/Том 1/Глава 1"), QStringLiteral("Книга/Том 1/Глава 1")}));
    // Hits are numbered anew from 1: the second one is the fourth article of t1 but carries 2.
    QCOMPARE(window.tuple_from_database[0].number.to_integer(), 1);
    QCOMPARE(window.tuple_from_database[1].number.to_integer(), 2);
    // The query was "МИР", yet the page keeps the stored "Мир": the markers go around the text and
    // do not replace it.
    QCOMPARE(hit_content(window, 0), QStringLiteral("<p>") + core::highlight_open + QStringLiteral("Мир") +
                                         core::highlight_close + QStringLiteral(" и книги. Книга лежит.</p>"));
    // Two hits make one leaf, because equal headings share a tree item. The status line below
    // counts the hits, not the leaves.
    QCOMPARE(leaves(window.root_model_tree), QStringList{QStringLiteral("Книга/Том 1/Глава 1")});
    QCOMPARE(window.progressbar_primary_window->text(), QStringLiteral("Найдено статей:   2"));
    QVERIFY(window.lineedit_search_query->text().isEmpty());
    QCOMPARE(window.list_history_search, QStringList{QStringLiteral("МИР")});
    // The wait cursor must be taken off again once the search is over.
    QVERIFY(QApplication::overrideCursor() == nullptr);

    // A prefix stem: "книги" finds "книги" and "Книга", both highlighted.
    search(window, QStringLiteral("книги"));
    // Two matching words in one article are still one hit.
    QCOMPARE(window.tuple_from_database.size(), size_t(1));
    QCOMPARE(hit_content(window, 0), QStringLiteral("<p>Мир и ") + core::highlight_open + QStringLiteral("книги") +
                                         core::highlight_close + QStringLiteral(". ") + core::highlight_open +
                                         QStringLiteral("Книга") + core::highlight_close +
                                         QStringLiteral(" лежит.</p>"));
}

void TestSearchWindow::finds_both_spellings_of_yo()
{
    PrimaryWindow window(QStringLiteral("data.db"));
    // All three spellings must give the same two hits, one stored with "ё" and one with "е". The
    // markers enclose the spelling of the article, not that of the query.
    for (const QString &query : {QStringLiteral("чёрный"), QStringLiteral("черный"), QStringLiteral("ЧЁРНЫЙ")}) {
        search(window, query);
        QCOMPARE(titles(window.tuple_from_database),
                 (QStringList{QStringLiteral("Книга/Том 1/Глава 2"), QStringLiteral("Словарь/А/Черный")}));
        QVERIFY(
            hit_content(window, 0).contains(core::highlight_open + QStringLiteral("Чёрный") + core::highlight_close));
        QVERIFY(
            hit_content(window, 1).contains(core::highlight_open + QStringLiteral("черный") + core::highlight_close));
    }
}

void TestSearchWindow::words_in_markup_do_not_match()
{
    PrimaryWindow window(QStringLiteral("data.db"));
    // "color" is in an attribute and in the text of one article: the hit is
    // the stored page with the word of the text marked, nothing else.
    search(window, QStringLiteral("color"));
    QCOMPARE(titles(window.tuple_from_database), QStringList{QStringLiteral("Книга/Том 1/Глава 2")});
    QCOMPARE(hit_content(window, 0), QStringLiteral("<p style=\"color:#000000\">Чёрный кот цвета ") +
                                         core::highlight_open + QStringLiteral("color") + core::highlight_close +
                                         QStringLiteral("</p>"));
    // Tag and attribute names find nothing.
    for (const QString &query : {QStringLiteral("style"), QStringLiteral("p")}) {
        // Each of the five articles has a "p" tag, so a search table filled with raw markup would
        // give five hits for "p" and one for "style".
        search(window, query);
        QVERIFY(window.tuple_from_database.empty());
    }
}

void TestSearchWindow::no_hits_empty_the_tree()
{
    PrimaryWindow window(QStringLiteral("data.db"));
    search(window, QStringLiteral("отсутствует"));
    // A search that ran and found nothing replaces the list with an empty one, whereas a failed
    // statement leaves the old list standing.
    QVERIFY(window.tuple_from_database.empty());
    QCOMPARE(window.root_model_tree->rowCount(), 0);
    QCOMPARE(window.progressbar_primary_window->text(), QStringLiteral("Найдено статей:   0"));
}

void TestSearchWindow::query_without_words_runs_no_statement()
{
    PrimaryWindow window(QStringLiteral("data.db"));
    // Opened beforehand so that the collapsed item checked below shows that the tree was reset,
    // although its content stays the same.
    window.treeview->expandAll();
    const QString status = window.progressbar_primary_window->text();
    // Only digits and punctuation, so there is no word to look for. The full list and the status
    // text stay as they were, but the query still enters the history and the field is cleared.
    search(window, QStringLiteral("1999 ?!"));
    QCOMPARE(window.tuple_from_database.size(), size_t(5));
    QCOMPARE(window.progressbar_primary_window->text(), status);
    // The two top items are "Книга" and "Словарь"; the five articles hang below them.
    QCOMPARE(window.root_model_tree->rowCount(), 2);
    QVERIFY(!window.treeview->isExpanded(window.root_model_tree->index(0, 0)));
    QCOMPARE(window.list_history_search, QStringList{QStringLiteral("1999 ?!")});
    QVERIFY(window.lineedit_search_query->text().isEmpty());
}

void TestSearchWindow::search_keeps_tabs_and_reload_brings_everything_back()
{
    PrimaryWindow window(QStringLiteral("data.db"));
    // The item has to be selected first: output_article_active_tab() puts the selected article
    // into the active tab.
    window.find_index_tree({QStringLiteral("Словарь"), QStringLiteral("А"), QStringLiteral("Черный")});
    window.output_article_active_tab();
    // The only hit is "Книга/Том 1/Глава 2", so the article in the open tab is not in the new
    // tree. The tab must stay, and looking for its item must leave nothing selected.
    search(window, QStringLiteral("кот"));
    QCOMPARE(window.list_open_tab, QStringList{QStringLiteral("Словарь/А/Черный")});
    QCOMPARE(window.tabwidget->tabText(0), QStringLiteral("Словарь/А/Черный"));
    window.open_tree_active_tab();
    QVERIFY(window.treeview->selectionModel()->selectedIndexes().isEmpty());
    // Next and previous need a selection in the new tree.
    const int index = window.index_select_tree;
    // With nothing selected there is no item to step from, so the index must keep its old value.
    window.select_down_tree();
    QCOMPARE(window.index_select_tree, index);

    window.lineedit_search_query->setText(QStringLiteral("typed but not sent"));
    QVERIFY(window.restart_database());
    QVERIFY(window.lineedit_search_query->text().isEmpty());
    // Five rows but four leaves, as the article stored twice has one tree item.
    QCOMPARE(window.tuple_from_database.size(), size_t(5));
    QCOMPARE(leaves(window.root_model_tree).size(), 4);
    // The reload also finds the active tab's article in the new tree and selects it again.
    const QModelIndexList selected = window.treeview->selectionModel()->selectedIndexes();
    QCOMPARE(selected.size(), 1);
    QCOMPARE(selected.first().data().toString(), QStringLiteral("Черный"));
}

void TestSearchWindow::failed_statement_keeps_the_list()
{
    PrimaryWindow window(QStringLiteral("data.db"));
    // Without its search table the statement of the next search has to fail, while the list
    // already in memory is not touched.
    window.database->deleteSearchTable();
    search(window, QStringLiteral("мир"));
    QCOMPARE(window.tuple_from_database.size(), size_t(5));
    QVERIFY(window.statusBar()->currentMessage().startsWith(QStringLiteral("Ошибка поиска: ")));
    // The message passes on the database's own error text, which names the table.
    QVERIFY(window.statusBar()->currentMessage().contains(QStringLiteral("temptablefts")));
    // The error path must restore the cursor too, and like a successful search it records the
    // query and clears the field.
    QVERIFY(QApplication::overrideCursor() == nullptr);
    QCOMPARE(window.list_history_search, QStringList{QStringLiteral("мир")});
    QVERIFY(window.lineedit_search_query->text().isEmpty());
}

void TestSearchWindow::failed_reload_keeps_the_list()
{
    PrimaryWindow window(QStringLiteral("data.db"));
    // Both are taken before the search, as later the file can no longer supply them.
    const QStringList full = titles(window.tuple_from_database);
    const QStringList full_tree = leaves(window.root_model_tree);
    search(window, QStringLiteral("мир"));
    // The file is overwritten in place while the program runs.
    const qint64 size = QFileInfo(QStringLiteral("data.db")).size();
    // Zero bytes of the same length have no SQLite header, so reading the file again must fail.
    QVERIFY(fixture::write_file(QStringLiteral("data.db"), QByteArray(size, '\0')));
    QVERIFY(!window.restart_database());
    // The two hits of the search before stay, with their single leaf: a failed reload must not
    // leave an empty or half-filled list.
    QCOMPARE(window.tuple_from_database.size(), size_t(2));
    QCOMPARE(leaves(window.root_model_tree), QStringList{QStringLiteral("Книга/Том 1/Глава 1")});
    QVERIFY(window.statusBar()->currentMessage().startsWith(QStringLiteral("Ошибка чтения базы данных: ")));

    // The random article reads nothing from the file: the full collection
    // comes back from memory and the drawn article opens in a new tab.
    window.lineedit_search_query->setText(QStringLiteral("left in the field"));
    window.open_random_article();
    QVERIFY(window.lineedit_search_query->text().isEmpty());
    QCOMPARE(titles(window.tuple_from_database), full);
    QCOMPARE(leaves(window.root_model_tree), full_tree);
    QCOMPARE(window.progressbar_primary_window->text(), QStringLiteral("Загружено статей:   5"));
    QCOMPARE(window.statusBar()->currentMessage(), QStringLiteral("Перезагрузка полной базы данных"));
    // The first tab was there from the start; the drawn article gets a second one, which becomes
    // the active tab.
    QCOMPARE(window.tabwidget->count(), 2);
    QCOMPARE(window.tabwidget->currentIndex(), 1);
    // index_select_tree is a position in the full list, so the same position in the written
    // collection names the drawn article. Its page can then be compared although the draw is
    // random.
    const fixture::Article drawn = articles_of(collection()).at(size_t(window.index_select_tree));
    QCOMPARE(window.list_open_tab[1], paths({drawn}).first());
    QCOMPARE(window.text_article_html, fixture::page(drawn));
    QCOMPARE(selected_path(window), paths({drawn}).first());

    // The search table still answers, and going back is again from memory.
    search(window, QStringLiteral("кот"));
    QCOMPARE(titles(window.tuple_from_database), QStringList{QStringLiteral("Книга/Том 1/Глава 2")});
    window.open_random_article();
    QCOMPARE(titles(window.tuple_from_database), full);
    QCOMPARE(leaves(window.root_model_tree), full_tree);
    QCOMPARE(window.tabwidget->count(), 3);
    // The window must also close normally while the database file is unreadable.
    QVERIFY(window.close());
}

void TestSearchWindow::going_back_shows_the_kept_tree()
{
    PrimaryWindow window(QStringLiteral("data.db"));
    // The pointer is kept to compare identity: equal leaves alone would not tell a kept model from
    // one built again.
    QStandardItemModel *full_model = window.root_model_tree;
    const QStringList full_tree = leaves(full_model);
    for (int round = 0; round < 3; ++round) {
        search(window, QStringLiteral("мир"));
        QVERIFY(window.root_model_tree != full_model);
        QCOMPARE(window.treeview->model(), window.root_model_tree);
        QCOMPARE(leaves(window.root_model_tree), QStringList{QStringLiteral("Книга/Том 1/Глава 1")});
        // A second search straight from the hits of the first: one hit tree replaces another
        // without the full tree in between.
        search(window, QStringLiteral("кот"));
        QCOMPARE(leaves(window.root_model_tree), QStringList{QStringLiteral("Книга/Том 1/Глава 2")});

        window.open_random_article();
        QCOMPARE(window.root_model_tree, full_model);
        QCOMPARE(window.treeview->model(), full_model);
        QCOMPARE(leaves(window.root_model_tree), full_tree);
        // The random article has to be selected in the kept tree as well, and be the one in the
        // tab just opened.
        QCOMPARE(selected_path(window), window.list_open_tab.last());
    }
    // One selection model, the shown model's, however often the tree changed.
    QCOMPARE(window.treeview->findChildren<QItemSelectionModel *>().size(), 1);
    QCOMPARE(window.treeview->selectionModel()->model(), full_model);
    // The header settings have to outlast the changes of model, not just hold for the first one.
    QCOMPARE(window.treeview->header()->sectionResizeMode(0), QHeaderView::ResizeToContents);
    QVERIFY(window.treeview->header()->stretchLastSection());

    // The tree works as before: a click opens the article clicked.
    const QModelIndex item = tree_item(window, QStringLiteral("Словарь/А/Черный"));
    // The signal is sent by hand, so the current item must be set first, as a real click would do.
    window.treeview->setCurrentIndex(item);
    Q_EMIT window.treeview->clicked(item);
    QCOMPARE(window.list_open_tab.last(), QStringLiteral("Словарь/А/Черный"));

    // A reload after a search fills the tree from the collection read again.
    search(window, QStringLiteral("мир"));
    QVERIFY(window.restart_database());
    // Only the content is compared here: after a reload the tree may be another model, and the
    // view must show that one.
    QCOMPARE(leaves(window.root_model_tree), full_tree);
    QCOMPARE(window.treeview->model(), window.root_model_tree);
    search(window, QStringLiteral("кот"));
    window.open_random_article();
    QCOMPARE(leaves(window.root_model_tree), full_tree);
    QCOMPARE(window.treeview->findChildren<QItemSelectionModel *>().size(), 1);
}

void TestSearchWindow::pages_and_exports_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<int>("hits");
    // The empty query stands for no search at all; the 6 are the four articles of table a and the
    // two of table b.
    QTest::newRow("full collection") << QString() << 6;
    QTest::newRow("rare word") << QStringLiteral("зюзя") << 1;
    QTest::newRow("common word, every article") << QStringLiteral("пакет") << 6;
    // The query is cut to its stem, so "пакеты" also finds "пакет", "Пакету" and "пакете", which
    // covers all six articles.
    QTest::newRow("prefix") << QStringLiteral("пакеты") << 6;
    // The second, third and fourth articles of table a have both words. The first lacks "мир", and
    // so do the two of table b.
    QTest::newRow("two words, AND") << QStringLiteral("мир пакет") << 3;
    QTest::newRow("word of one table only") << QStringLiteral("ёж") << 1;
    QTest::newRow("no hit") << QStringLiteral("отсутствие") << 0;
}

// Every page and every export of the full collection and of the hits of
// each query: the content the file held, or the highlight the search
// statement over the whole table gives, under the article's own headings.
void TestSearchWindow::pages_and_exports()
{
    QFETCH(QString, query);
    QFETCH(int, hits);
    // The headings hold quotes, brackets, a star and a dot, which matter once they become file
    // names. The texts hold line breaks of both kinds and nested tags, and the second and the
    // fourth article of table a share their headings.
    const std::vector<fixture::Table> tables{
        {QStringLiteral("a"),
         {fixture::article("Книга", "Том 1, часть \"А\".", "Глава [1]",
                           "<p style=\"color:#000000\">Пакет книг и пакеты писем</p>"),
          fixture::article("Книга", "Том 1, часть \"А\".", "Глава 2", "<p>Мир и пакет.</p>\n<p>Второй абзац: мир</p>"),
          fixture::article("Книга", "Том 2", "Глава [1]", "<p>Пакету нужен <b>мир</b>, пакет</p>"),
          fixture::article("Книга", "Том 1, часть \"А\".", "Глава 2", "<p>Дубль: пакет мира</p>")},
         {}},
        {QStringLiteral("b"),
         {fixture::article("Словарь", "А", "Ёж*", "<p>Ёж в пакете, пакет.\r\nРедкое слово зюзя.</p>"),
          fixture::article("Книга", "Том 3", "Эпилог", "<p>пакет <font color=#000000>конец</font></p>")},
         {}},
    };
    fixture::write_collection(QStringLiteral("pages.db"), tables);
    QVERIFY(QDir().mkdir(QStringLiteral("saved_files")));
    PrimaryWindow window(QStringLiteral("pages.db"));

    // Without a query the pages must show what was written to the file, so the written articles
    // are themselves the reference.
    std::vector<fixture::Article> expected = articles_of(tables);
    if (!query.isEmpty()) {
        search(window, query);
        core::QueryProcessor processor;
        expected.clear();
        // The reference: the search statement over one search table of the
        // whole collection, whatever number of tables the window's fill made.
        qputenv("TARVELIN_FILL_THREADS", "1");
        Database reference(QStringLiteral("pages.db"));
        reference.fill_search_tables(reference.getNameTables(), [](int) {});
        // The variable belongs to the whole process, so it is removed as soon as the reference is
        // filled; the windows of later data rows are not to see it.
        qunsetenv("TARVELIN_FILL_THREADS");
        // The same processor rules turn the query into the match expression, so only the way the
        // tables were filled differs between the reference and the window.
        const std::vector<core::Row> rows = reference.getSelectData(
            core::search_statement(reference.table, reference.list_columns), {processor.match_expression(query)});
        for (const core::Row &row : rows) {
            // The statement gives name, tom, title and content in this order, the content with its
            // markers.
            expected.push_back({row[0].to_string(), row[1].to_string(), row[2].to_string(), row[3].to_string()});
        }
    }
    // The count written by hand checks the reference first; otherwise the window and the reference
    // could agree on a wrong result.
    QCOMPARE(int(expected.size()), hits);
    QCOMPARE(titles(window.tuple_from_database), paths(expected));

    // Emptied here so that the check at the end shows that no page or export of the loop reported
    // anything.
    window.statusBar()->clearMessage();
    QSet<QString> exported;
    for (size_t i = 0; i < expected.size(); ++i) {
        const fixture::Article &article = expected[i];
        if (!query.isEmpty()) {
            // Hits are numbered by their place in the list. The full collection keeps the number
            // column of its tables, so it is left out of this check.
            QCOMPARE(window.tuple_from_database[i].number.to_integer(), qint64(i) + 1);
        }
        // Set directly because the tree cannot reach every row: of two articles with equal
        // headings, the tree has one item only.
        window.index_select_tree = int(i);
        window.output_article_active_tab();
        QCOMPARE(window.text_article_html, fixture::page(article));

        // The export of a tree item writes the first article with its headings.
        const QString path = paths({article}).first();
        // For the full collection the fourth article repeats the path of the second. Its tree item
        // would export the second one again, so comparing with the fourth would fail: six pages,
        // but five files.
        if (exported.contains(path)) {
            continue;
        }
        exported.insert(path);
        window.treeview->setCurrentIndex(tree_item(window, QStringList{article.name, article.tom, article.title}));
        window.save_file_html();
        // For a search the expected text is built from the hit's content, markers included, as
        // that is what the list holds.
        QCOMPARE(fixture::file_bytes(core::export_file_name(article.name, article.tom, article.title)),
                 core::export_text(article.name, article.tom, article.title, article.content.toUtf8(),
                                   core::platform_line_break()));
    }
    // As many files as different paths: no two headings ended up under one file name, and nothing
    // else was written.
    QCOMPARE(QDir(QStringLiteral("saved_files")).entryList(QDir::Files).size(), exported.size());
    QVERIFY(window.statusBar()->currentMessage().isEmpty());
}

// The file is replaced in place, while the program runs, by another
// collection of as many articles: the reload reads its headings, but the
// content is the copy made at the start. A page that would put one under the
// other is refused.
void TestSearchWindow::file_replaced_in_place_mixes_no_article()
{
    QVERIFY(QDir().mkdir(QStringLiteral("saved_files")));
    PrimaryWindow window(QStringLiteral("data.db"));
    const std::vector<fixture::Article> before = articles_of(collection());
    // Five articles as before, so comparing the counts cannot reveal the exchange. Only the first
    // keeps its headings, and with another text, which tells the copy from the file.
    const std::vector<fixture::Table> replacement{{QStringLiteral("t1"),
                                                   {// The same headings in the same place, another content.
                                                    fixture::article("Книга", "Том 1", "Глава 1", "<p>новый текст</p>"),
                                                    fixture::article("Другая", "Том", "Первая", "<p>один</p>"),
                                                    fixture::article("Другая", "Том", "Вторая", "<p>два</p>"),
                                                    fixture::article("Другая", "Том", "Третья", "<p>три</p>"),
                                                    fixture::article("Другая", "Том", "Четвертая", "<p>четыре</p>")},
                                                   {}}};
    // Written under another name first, because data.db is to be overwritten with finished bytes
    // while the window has it in use.
    fixture::write_collection(QStringLiteral("other.db"), replacement);
    // Another change counter, as any later write of a database leaves: SQLite
    // then reads the file anew.
    fixture::execute(QStringLiteral("other.db"), QStringLiteral("PRAGMA user_version = 7"));
    QVERIFY(fixture::write_file(QStringLiteral("data.db"), fixture::file_bytes(QStringLiteral("other.db"))));

    // The reload itself succeeds: the new file is a valid database, and its headings fill the list
    // and the tree.
    QVERIFY(window.restart_database());
    const std::vector<fixture::Article> after = articles_of(replacement);
    QCOMPARE(titles(window.tuple_from_database), paths(after));

    window.statusBar()->clearMessage();
    // "Первая" is the second row, where the copy still holds "Глава 2" with the text about the
    // cat. The page must stay empty and the tab untitled.
    QVERIFY(window.find_index_tree({QStringLiteral("Другая"), QStringLiteral("Том"), QStringLiteral("Первая")}));
    window.output_article_active_tab();
    QVERIFY(window.check_title_tab());
    QVERIFY(window.list_text_browser[0]->toPlainText().isEmpty());
    QCOMPARE(window.statusBar()->currentMessage(), core::changed_database_text);

    // Cleared so that the same message must come again, this time from the export, which must not
    // leave a file behind.
    window.statusBar()->clearMessage();
    window.treeview->setCurrentIndex(tree_item(window, QStringLiteral("Другая/Том/Вторая")));
    window.save_file_html();
    QVERIFY(QDir(QStringLiteral("saved_files")).isEmpty());
    QCOMPARE(window.statusBar()->currentMessage(), core::changed_database_text);

    // Headings that are still those of the copy give the copy's page.
    QVERIFY(window.find_index_tree({QStringLiteral("Книга"), QStringLiteral("Том 1"), QStringLiteral("Глава 1")}));
    window.output_article_active_tab();
    // The page has the text of the start, not "новый текст", although the headings match in both
    // collections.
    QCOMPARE(window.text_article_html, fixture::page(before[0]));

    // The search runs on the copy: its hits and their pages are the start's.
    search(window, QStringLiteral("кот"));
    // The file no longer has this article, so the hit can only come from the search table filled
    // at the start.
    QCOMPARE(titles(window.tuple_from_database), QStringList{QStringLiteral("Книга/Том 1/Глава 2")});
    window.index_select_tree = 0;
    window.output_article_active_tab();
    QCOMPARE(window.list_open_tab[0], QStringLiteral("Книга/Том 1/Глава 2"));
    QVERIFY(window.text_article_html.contains(core::highlight_open + QStringLiteral("кот") + core::highlight_close));
}

void TestSearchWindow::history_rules()
{
    // The file and the list keep the oldest query first, and the box shows them the other way
    // round. The two orders are easy to mix up in the checks below.
    QVERIFY(fixture::write_file(history_file, QStringLiteral("[\"Мир\", \"книги\"]").toUtf8()));
    PrimaryWindow window(QStringLiteral("data.db"));
    QCOMPARE(window.list_history_search, (QStringList{QStringLiteral("Мир"), QStringLiteral("книги")}));
    QCOMPARE(box_items(window.combobox_history_search), (QStringList{QStringLiteral("книги"), QStringLiteral("Мир")}));
    QCOMPARE(window.combobox_history_search->currentIndex(), -1);
    // Row 1 of the box is the older entry, "Мир"; its tooltip repeats the text of the item.
    QCOMPARE(window.combobox_history_search->itemData(1, Qt::ToolTipRole).toString(), QStringLiteral("Мир"));
    QCOMPARE(window.combobox_history_search->maxVisibleItems(), 20);
    QCOMPARE(window.combobox_history_search->width(), 250);

    search(window, QStringLiteral("Мир"));  // already there: nothing moves
    search(window, QStringLiteral("мир"));  // case matters
    search(window, QStringLiteral("мир ")); // so does a blank
    // Three searches add two entries: the exact "Мир" is found and keeps its place, the others
    // differ from it by case or by a blank and go to the end.
    QCOMPARE(window.list_history_search, (QStringList{QStringLiteral("Мир"), QStringLiteral("книги"),
                                                      QStringLiteral("мир"), QStringLiteral("мир ")}));
    QCOMPARE(box_items(window.combobox_history_search), (QStringList{QStringLiteral("мир "), QStringLiteral("мир"),
                                                                     QStringLiteral("книги"), QStringLiteral("Мир")}));
    QCOMPARE(window.combobox_history_search->currentIndex(), -1);
    QVERIFY(window.close());
    const QByteArray bytes = fixture::file_bytes(history_file);
    QCOMPARE(bytes, QByteArray("[\"\\u041c\\u0438\\u0440\", \"\\u043a\\u043d\\u0438\\u0433\\u0438\", "
                               "\"\\u043c\\u0438\\u0440\", \"\\u043c\\u0438\\u0440 \"]"));
}

void TestSearchWindow::history_choice_fills_the_field()
{
    QVERIFY(fixture::write_file(history_file, "[\"first\", \"second\"]"));
    PrimaryWindow window(QStringLiteral("data.db"));
    window.show();
    // A widget has the focus only in an active window, so the check of hasFocus() below needs the
    // window shown and active.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    const size_t before = window.tuple_from_database.size();
    // The box has the newest first, so row 1 is "first". Setting the index in code does not emit
    // activated(), hence the signal by hand.
    window.combobox_history_search->setCurrentIndex(1);
    Q_EMIT window.combobox_history_search->activated(1);
    QCOMPARE(window.lineedit_search_query->text(), QStringLiteral("first"));
    QVERIFY(window.lineedit_search_query->hasFocus());
    QCOMPARE(window.combobox_history_search->currentIndex(), -1);
    QCOMPARE(window.tuple_from_database.size(), before); // no search yet
    // The key starts the search that the choice alone did not. The query is already in the
    // history, so the list stays the same, and the cleared field shows that the query was
    // processed.
    QTest::keyClick(window.lineedit_search_query, Qt::Key_Return);
    QCOMPARE(window.list_history_search, (QStringList{QStringLiteral("first"), QStringLiteral("second")}));
    QVERIFY(window.lineedit_search_query->text().isEmpty());
    window.hide();
}

void TestSearchWindow::clean_then_exit_writes_empty_array()
{
    QVERIFY(fixture::write_file(history_file, "[\"a\"]"));
    PrimaryWindow window(QStringLiteral("data.db"));
    // Empties the list and the box at once; the file follows when the window closes and then holds
    // an empty array.
    window.clean_history_search();
    QVERIFY(window.list_history_search.isEmpty());
    QCOMPARE(window.combobox_history_search->count(), 0);
    QCOMPARE(fixture::file_bytes(history_file), QByteArray("[\"a\"]")); // untouched until the exit
    QVERIFY(window.close());
    QCOMPARE(fixture::file_bytes(history_file), QByteArray("[]"));
}

void TestSearchWindow::broken_history_files_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("loaded");
    QTest::addColumn<QByteArray>("written");
    // A row gives the bytes of the file, the queries loaded from it and the bytes written at the
    // exit. If the outer value is no array, nothing is loaded.
    QTest::newRow("not json") << QByteArray("[\"a\", ") << QStringList{} << QByteArray("[]");
    QTest::newRow("not an array") << QByteArray("{\"a\": 1}") << QStringList{} << QByteArray("[]");
    QTest::newRow("a string") << QByteArray("\"a\"") << QStringList{} << QByteArray("[]");
    // The strings are kept in their order and the rest is dropped. The file still counts as
    // broken, so this row also expects a copy of it.
    QTest::newRow("some elements not strings")
        << QByteArray("[\"a\", 1, null, \"b\"]") << QStringList{QStringLiteral("a"), QStringLiteral("b")}
        << QByteArray("[\"a\", \"b\"]");
}

void TestSearchWindow::broken_history_files()
{
    QFETCH(QByteArray, content);
    QFETCH(QStringList, loaded);
    QFETCH(QByteArray, written);
    QVERIFY(fixture::write_file(history_file, content));
    // An older copy is never overwritten.
    QVERIFY(fixture::write_file(history_file + QStringLiteral(".broken"), "older"));
    {
        // The constructor already reads the history and saves the damaged file. As ".broken" is
        // taken, the copy goes to ".broken-2" with the bytes unchanged.
        PrimaryWindow window(QStringLiteral("data.db"));
        QCOMPARE(window.list_history_search, loaded);
        QCOMPARE(fixture::file_bytes(history_file + QStringLiteral(".broken-2")), content);
        QCOMPARE(fixture::file_bytes(history_file + QStringLiteral(".broken")), QByteArray("older"));
        // The message about the copy is checked after show(), when the status bar is in view.
        window.show();
        QCOMPARE(window.statusBar()->currentMessage(),
                 QStringLiteral("Поврежденный файл настроек сохранен как settings/search_history.json.broken-2"));
        QVERIFY(window.close());
    }
    QCOMPARE(fixture::file_bytes(history_file), written);
}

void TestSearchWindow::random_article_draws_tables_evenly()
{
    std::vector<fixture::Article> many;
    // 99 articles against a single one in the other table: a draw over all rows would pick the
    // single one about 4 times in 400, a draw over the tables about 200 times.
    for (int i = 0; i < 99; ++i) {
        many.push_back({QStringLiteral("Много"), QStringLiteral("Том"), QStringLiteral("Статья %1").arg(i),
                        QStringLiteral("<p>x</p>")});
    }
    fixture::write_collection(QStringLiteral("two.db"),
                              {{QStringLiteral("a"), {fixture::article("Одна", "Том", "Единственная", "<p>y</p>")}, {}},
                               {QStringLiteral("b"), many, {}}});
    PrimaryWindow window(QStringLiteral("two.db"));
    // Starts from the hits, so the first draw also has to bring the full collection back.
    search(window, QStringLiteral("x"));
    window.lineedit_search_query->setText(QStringLiteral("left in the field"));

    const int draws = 400;
    int single = 0;
    for (int i = 0; i < draws; ++i) {
        window.open_random_article();
        QCOMPARE(window.tabwidget->count(), 2);
        QCOMPARE(window.tabwidget->currentIndex(), 1);
        if (window.list_open_tab[1] == QStringLiteral("Одна/Том/Единственная")) {
            ++single;
        } else {
            QVERIFY(window.list_open_tab[1].startsWith(QStringLiteral("Много/Том/Статья ")));
        }
        // Closing the new tab brings the count back to one, so each draw can be checked against
        // the same two tabs.
        window.del_tab(1);
    }
    // Half the draws pick the one-row table: 200 expected, 4 standard deviations of 10 either way.
    QVERIFY2(single > 160 && single < 240, qPrintable(QString::number(single)));
    // The full collection came back first, and the field was cleared.
    QCOMPARE(window.tuple_from_database.size(), size_t(100));
    QVERIFY(window.lineedit_search_query->text().isEmpty());
}

void TestSearchWindow::random_article_from_empty_table_leaves_empty_tab()
{
    // A table with the right columns but no rows: there is nothing to draw. The new tab is opened
    // and made active all the same, and it stays without an article.
    fixture::execute(QStringLiteral("empty.db"), QStringLiteral("CREATE TABLE t(id, name, tom, title, content)"));
    PrimaryWindow window(QStringLiteral("empty.db"));
    window.open_random_article();
    QCOMPARE(window.tabwidget->count(), 2);
    QCOMPARE(window.tabwidget->currentIndex(), 1);
    QVERIFY(window.check_title_tab());
}

void TestSearchWindow::tables_named_like_the_search_table()
{
    // The search table and its shadow tables live in the temp schema, where
    // SQLite looks first for a table named without a schema.
    fixture::write_collection(
        QStringLiteral("shadowed.db"),
        {{QStringLiteral("temptablefts"), {fixture::article("Первая", "Том", "Статья", "<p>слово один</p>")}, {}},
         {QStringLiteral("temptablefts_content"),
          {fixture::article("Вторая", "Том", "Статья", "<p>слово два</p>")},
          {}}});
    PrimaryWindow window(QStringLiteral("shadowed.db"));
    const QStringList both{QStringLiteral("Первая/Том/Статья"), QStringLiteral("Вторая/Том/Статья")};
    // Both articles must come from the file: a table name without its schema would lead to the
    // temp tables of the same name.
    QCOMPARE(titles(window.tuple_from_database), both);
    QCOMPARE(window.tuple_from_database[0].number.to_integer(), 1); // the table's own leading column
    QCOMPARE(leaves(window.root_model_tree), both);

    search(window, QStringLiteral("слово"));
    QCOMPARE(titles(window.tuple_from_database), both);
    // Found in the second table only, so the rows of the two tables are kept apart in the search
    // as well.
    search(window, QStringLiteral("два"));
    QCOMPARE(titles(window.tuple_from_database), QStringList{both[1]});

    window.open_random_article();
    QVERIFY(both.contains(window.list_open_tab.last()));
    QCOMPARE(window.tuple_from_database.size(), size_t(2));
}

void TestSearchWindow::random_article_shows_the_row_it_drew()
{
    // Volumes that are numbers, and a title that is NULL: no page for that row.
    fixture::execute(
        QStringLiteral("odd.db"),
        QStringLiteral("CREATE TABLE t(id, name, tom, title, content);"
                       "INSERT INTO t VALUES (1, 'Книга', 1, 'Первая', '<p>альфа</p>'),"
                       "(2, 'Книга', 2, 'Вторая', '<p>бета</p>'), (3, 'Книга', 3, NULL, '<p>гамма</p>');"));
    PrimaryWindow window(QStringLiteral("odd.db"));
    // Maps each label a tab may get to the text its page must hold. The numeric volumes appear as
    // "1" and "2", and the row without a title leaves the plain new tab with an empty page.
    const QMap<QString, QString> pages{{QStringLiteral("Книга/1/Первая"), QStringLiteral("альфа")},
                                       {QStringLiteral("Книга/2/Вторая"), QStringLiteral("бета")},
                                       {core::new_tab_label, QString()}};
    QSet<QString> seen;
    // Each of the three rows is drawn once in three: 200 draws miss one of
    // them with a chance of about 1 in 10^35.
    for (int i = 0; i < 200 && seen.size() < 3; ++i) {
        window.open_random_article();
        QCOMPARE(window.tabwidget->count(), 2);
        QCOMPARE(window.tabwidget->currentIndex(), 1);
        const QString label = window.list_open_tab[1];
        QVERIFY2(pages.contains(label), qPrintable(label));
        QCOMPARE(window.tabwidget->tabText(1), label);
        const QString text = window.list_text_browser[1]->toPlainText();
        if (pages[label].isEmpty()) {
            QVERIFY2(text.isEmpty(), qPrintable(text));
        } else {
            QVERIFY2(text.contains(pages[label]), qPrintable(text));
        }
        // Reached only after the label and the page have been found to belong together, so the
        // count at the end stands for three checked cases.
        seen.insert(label);
        window.del_tab(1);
    }
    QCOMPARE(seen.size(), 3);
}

void TestSearchWindow::hit_page_opens_at_its_first_highlight()
{
    QString page;
    // The 300 paragraphs push the word far below the first screen, and the 50 after it keep it
    // away from the end of the page.
    for (int i = 0; i < 300; ++i) {
        page += QStringLiteral("<p>строка без совпадений</p>");
    }
    page += QStringLiteral("<p>здесь стоит маяк</p>");
    for (int i = 0; i < 50; ++i) {
        page += QStringLiteral("<p>ещё строка</p>");
    }
    fixture::write_collection(QStringLiteral("long.db"),
                              {{QStringLiteral("t"),
                                {{QStringLiteral("Книга"), QStringLiteral("Том"), QStringLiteral("Длинная"), page}},
                                {}}});
    PrimaryWindow window(QStringLiteral("long.db"));
    window.resize(900, 600);
    window.show();
    // The position of the scroll bar depends on the laid-out size, so the window gets a fixed size
    // and must be on screen first.
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    TextBrowser *view = window.list_text_browser[0];
    const QStringList path{QStringLiteral("Книга"), QStringLiteral("Том"), QStringLiteral("Длинная")};
    // cursorRect() is given in the coordinates of the viewport, so the word is in view exactly
    // when the viewport's rectangle contains it.
    auto word_in_view = [view] {
        const QTextCursor found = view->document()->find(QStringLiteral("маяк"));
        return !found.isNull() && view->viewport()->rect().contains(view->cursorRect(found));
    };

    search(window, QStringLiteral("маяк"));
    QCOMPARE(window.tuple_from_database.size(), size_t(1));
    window.find_index_tree(path);
    window.output_article_active_tab();
    // The page must be longer than the view; otherwise there would be nothing to scroll and the
    // position would prove nothing.
    QVERIFY(view->verticalScrollBar()->maximum() > 0);
    QVERIFY(view->verticalScrollBar()->value() > 0);
    QVERIFY(word_in_view());

    // Without markers the same page opens at the top, where the word is not.
    QVERIFY(window.restart_database());
    window.find_index_tree(path);
    window.output_article_active_tab();
    QCOMPARE(view->verticalScrollBar()->value(), 0);
    QVERIFY(!word_in_view());
}

// The tests create widgets, so this main makes a QApplication.
QTEST_MAIN(TestSearchWindow)
#include "test_search_window.moc"
