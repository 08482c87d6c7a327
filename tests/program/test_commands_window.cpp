/*
 * Drives the real main window over a small collection and compares what its toolbars, menus, tree
 * and favourites table show with what lands in the settings folder. Most tests build a
 * `PrimaryWindow` on `data.db`, act on it through its public members or simulated input, and then
 * read the widgets or the saved files. The file names are relative, so the current folder has to
 * be the run folder. State passes from one window to the next only through those files, which is
 * why a test that checks loading writes the file before it constructs the window. Closing a window
 * runs the exit saves, while hiding it sends no close event.
 */
#include "core/appearance.h"
#include "core/favourites.h"
#include "core/paths.h"
#include "core/reading.h"
#include "packages/class_favourites.h"
#include "packages/class_tabwidget.h"
#include "packages/class_toolbar.h"
#include "packages/class_treeview.h"
#include "support/fixture.h"
#include "support/menu_driver.h"
#include "support/message_box_catcher.h"
#include "support/run_folder_test.h"
#include "support/window_support.h"
#include "tarvelin.h"

#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QSplitter>
#include <QStandardItemModel>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

namespace {

// Separators become "-", so one list comparison checks the texts, their order and their grouping
// together.
QStringList action_texts(const QList<QAction *> &actions)
{
    QStringList texts;
    for (const QAction *action : actions) {
        texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
    }
    return texts;
}

// The match is exact, including the leading space that the panel's button texts carry, as in "
// Удалить". Without a match the result is null, so a caller has to check it before using the
// button.
QToolButton *panel_button(const PrimaryWindow &window, const QString &text)
{
    for (QToolButton *button : window.panel_favorites->findChildren<QToolButton *>()) {
        if (button->text() == text) {
            return button;
        }
    }
    return nullptr;
}

// The tests rely on details of these three articles: "один" occurs only in Глава 1 and "колючий"
// only in Ёж, so a search for either has one hit. Changing the contents changes those counts.
std::vector<fixture::Table> collection()
{
    return {{QStringLiteral("t"),
             {fixture::article("Книга", "Том 1", "Глава 10", "<p>десять</p>"),
              fixture::article("Книга", "Том 1", "Глава 1", "<p>один</p>"),
              fixture::article("Словарь", "А", "Ёж", "<p>ёж колючий</p>")},
             {}}};
}

// Goes through the tree as a reader would: the current tree item decides what is added. `path`
// must name an article, that is book, volume and chapter joined by slashes; a volume path such as
// "Книга/Том 1" adds no row.
void add_favourite(PrimaryWindow &window, const QString &path)
{
    window.treeview->setCurrentIndex(tree_item(window, path));
    window.save_new_line_favorites();
}

} // namespace

class TestCommandsWindow : public fixture::RunFolderTest
{
    Q_OBJECT

public:
    TestCommandsWindow()
        : fixture::RunFolderTest(collection())
    {
    }

private Q_SLOTS:
    void initTestCase();
    void icon_toolbar();
    void search_toolbar();
    void menus();
    // Qt Test calls a slot named with the suffix `_data` first and then runs the slot of the same
    // name once for each row it added.
    void exit_commands_run_the_exit_order_data();
    void exit_commands_run_the_exit_order();
    void tree_context_menu();
    void favourites_panel();
    void favourites_focus_rules();
    void favourite_comment_editing();
    void favourites_follow_the_article_list();
    void favourites_round_trip();
    void broken_favourites_files_data();
    void broken_favourites_files();
    void failed_favourites_save_keeps_the_rest();
    void favourites_saved_after_each_action();
    void session_end_saves_and_goes_on();
};

void TestCommandsWindow::initTestCase()
{
    // The platform settings store lives in the folder that ctest gives this test.
}

void TestCommandsWindow::icon_toolbar()
{
    PrimaryWindow window(QStringLiteral("data.db"));
    QCOMPARE(window.panel_icon->windowTitle(), QStringLiteral("Панель иконок"));
    QCOMPARE(
        action_texts(window.panel_icon->actions()),
        (QStringList{QStringLiteral("-"), QStringLiteral("Очистить историю поиска"), QStringLiteral("-"),
                     QStringLiteral("Открыть случайную статью в новой вкладке"), QStringLiteral("-"),
                     QStringLiteral("Перегрузить базу данных"), QStringLiteral("-"),
                     QStringLiteral("Сохранить статью как файл HTML"), QStringLiteral("Предпросмотр печати"),
                     QStringLiteral("-"), QStringLiteral("Справка"), QStringLiteral("О программе"), QStringLiteral("-"),
                     QStringLiteral("-"), QStringLiteral("Выйти из программы :("), QStringLiteral("-")}));
    // The texts were compared above, so this loop checks what they can't show: the buttons are
    // icon-only, which makes the tooltip the place where a reader sees the command's name.
    for (QAction *action : window.panel_icon->actions()) {
        if (!action->isSeparator()) {
            auto *button = qobject_cast<QToolButton *>(window.panel_icon->widgetForAction(action));
            QVERIFY(button);
            QCOMPARE(button->toolTip(), action->text());
            QCOMPARE(button->toolButtonStyle(), Qt::ToolButtonIconOnly);
            QVERIFY(action->shortcut().isEmpty());
            // The window owns the actions, not the toolbar that shows them.
            QCOMPARE(action->parent(), &window);
        }
    }
    QVERIFY(!window.panel_icon->isMovable());
    QVERIFY(!window.panel_icon->isFloatable());
    QCOMPARE(window.panel_icon->iconSize(), QSize(16, 16));
    QCOMPARE(window.toolBarArea(window.panel_icon), Qt::TopToolBarArea);
    // A break before the search panel puts it on a row of its own below the icons.
    QVERIFY(window.toolBarBreak(window.panel_search));
}

void TestCommandsWindow::search_toolbar()
{
    PrimaryWindow window(QStringLiteral("data.db"));
    QStringList items;
    // Turns the toolbar into a list of marks, with the window's own widgets recognised by pointer
    // and labels by their text. This checks the position of the field, button and history box
    // without depending on what they contain.
    for (QAction *action : window.panel_search->actions()) {
        QWidget *widget = window.panel_search->widgetForAction(action);
        if (action->isSeparator()) {
            items << QStringLiteral("-");
        } else if (auto *label = qobject_cast<QLabel *>(widget)) {
            items << label->text();
        } else if (widget == window.lineedit_search_query) {
            items << QStringLiteral("<field>");
        } else if (widget == window.button_search) {
            items << QStringLiteral("<button>");
        } else if (widget == window.combobox_history_search) {
            items << QStringLiteral("<history>");
        }
    }
    QCOMPARE(items,
             (QStringList{QStringLiteral("-"), QStringLiteral("Найти:"), QStringLiteral("<field>"),
                          QStringLiteral("<button>"), QStringLiteral("-"), QStringLiteral("-"),
                          QStringLiteral("История поиска: "), QStringLiteral("<history>"), QStringLiteral("-")}));
    // The window has not been shown, so 500 is the width the field has before any show.
    QCOMPARE(window.lineedit_search_query->width(), 500);
    QCOMPARE(window.button_search->text(), QStringLiteral("Поиск"));
    // With `Qt::TabFocus` the Tab key reaches the button, but a mouse click on it leaves the focus
    // where it was.
    QCOMPARE(window.button_search->focusPolicy(), Qt::TabFocus);
}

void TestCommandsWindow::menus()
{
    PrimaryWindow window(QStringLiteral("data.db"));
    QStringList titles;
    QList<QMenu *> menus;
    // Collects the titles and menus side by side, so an index into `menus` matches the same index
    // in `titles`. Comparing the titles first ends the test before `menus[3]` could be reached in
    // a shorter list.
    for (QAction *action : window.menuBar()->actions()) {
        titles << action->text();
        menus << action->menu();
    }
    QCOMPARE(titles, (QStringList{QStringLiteral("Файл"), QStringLiteral("База данных"), QStringLiteral("Настройка"),
                                  QStringLiteral("Справка")}));
    QCOMPARE(action_texts(menus[0]->actions()),
             (QStringList{QStringLiteral("Очистить историю поиска"), QStringLiteral("-"),
                          QStringLiteral("Открыть случайную статью в новой вкладке"), QStringLiteral("-"),
                          QStringLiteral("Сохранить статью как файл HTML"), QStringLiteral("Предпросмотр печати"),
                          QStringLiteral("-"), QStringLiteral("Выход")}));
    QCOMPARE(action_texts(menus[1]->actions()), QStringList{QStringLiteral("Перегрузить базу данных")});
    QCOMPARE(action_texts(menus[2]->actions()),
             (QStringList{QStringLiteral("Тема"), QStringLiteral("-"), QStringLiteral("Выбор шрифта")}));
    // "Тема" is an entry with a submenu. `menu()` returns null for a plain entry, hence the check
    // before its actions are read.
    QMenu *theme = menus[2]->actions().first()->menu();
    QVERIFY(theme);
    QCOMPARE(action_texts(theme->actions()), (QStringList{QStringLiteral("Светлая"), QStringLiteral("Темная")}));
    QCOMPARE(action_texts(menus[3]->actions()),
             (QStringList{QStringLiteral("Справка"), QStringLiteral("-"), QStringLiteral("Проверка обновления"),
                          QStringLiteral("О программе")}));
    for (QMenu *menu : menus) {
        QCOMPARE(menu->parent(), &window);
        // This covers the entries of the four top menus, including "Тема" itself but not what its
        // submenu holds; the loop after it looks at the two themes.
        for (QAction *action : menu->actions()) {
            QVERIFY(!action->isCheckable());
            QVERIFY(action->shortcut().isEmpty());
            QVERIFY(action->isEnabled());
        }
    }
    for (QAction *action : theme->actions()) {
        QVERIFY(!action->isCheckable());
    }
}

void TestCommandsWindow::exit_commands_run_the_exit_order_data()
{
    // An empty `how` stands for closing the window directly. The other rows hold the text of the
    // action to trigger.
    QTest::addColumn<QString>("how");
    QTest::newRow("close button") << QString();
    QTest::newRow("toolbar") << QStringLiteral("Выйти из программы :(");
    QTest::newRow("menu") << QStringLiteral("Выход");
}

void TestCommandsWindow::exit_commands_run_the_exit_order()
{
    QFETCH(QString, how);
    PrimaryWindow window(QStringLiteral("data.db"));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    if (how.isEmpty()) {
        QVERIFY(window.close());
    } else {
        // Joins the toolbar's actions and those of the first menu. The two exit commands have
        // different texts, "Выйти из программы :(" and "Выход", so an exact match picks the one
        // the row means. If nothing matched, the window would stay visible and the check below
        // would fail.
        QList<QAction *> actions = window.panel_icon->actions();
        actions += window.menuBar()->actions().first()->menu()->actions();
        for (QAction *action : actions) {
            if (action->text() == how) {
                action->trigger();
            }
        }
    }
    QVERIFY(!window.isVisible());
    // `QDir::Files` without `QDir::Hidden` leaves dot files out, so the comparison covers the four
    // visible settings files and fails on a missing one as well as on an extra one.
    QStringList written = QDir(QStringLiteral("settings")).entryList(QDir::Files);
    written.sort();
    QCOMPARE(written, (QStringList{QStringLiteral("font.json"), QStringLiteral("list_favourites.json"),
                                   QStringLiteral("search_history.json"), QStringLiteral("tab_history.json")}));
}

void TestCommandsWindow::tree_context_menu()
{
    PrimaryWindow window(QStringLiteral("data.db"));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QStringList entries{QStringLiteral("Перезагрузить полную базу данных"),
                              QStringLiteral("-"),
                              QStringLiteral("Добавить выделенную статью в избранное"),
                              QStringLiteral("-"),
                              QStringLiteral("Развернуть содержание по активной вкладке"),
                              QStringLiteral("-"),
                              QStringLiteral("Развернуть содержание"),
                              QStringLiteral("Свернуть содержание")};
    // A point 5 pixels above the bottom edge of the viewport, below the few tree rows. The height
    // is read after the window is exposed, when the layout has given the viewport its real size.
    const QPoint empty_space(5, window.treeview->viewport()->height() - 5);
    {
        // Dismissed: nothing runs.
        MenuDriver driver{QString()};
        window.initialize_tree_context_menu(empty_space);
        QVERIFY(driver.opened);
        QCOMPARE(driver.offered, entries);
        // The collapsed first book is the starting point for the later blocks: one expands it, and
        // the last one collapses it again.
        QVERIFY(!window.treeview->isExpanded(window.root_model_tree->index(0, 0)));
    }
    {
        // The tree's own request, as a right click makes it, opens the menu.
        MenuDriver driver{QString()};
        QContextMenuEvent request(QContextMenuEvent::Mouse, empty_space,
                                  window.treeview->viewport()->mapToGlobal(empty_space));
        // `sendEvent` delivers the event before it returns, so the driver's record can be checked
        // on the next line.
        QApplication::sendEvent(window.treeview->viewport(), &request);
        QVERIFY(driver.opened);
        QCOMPARE(driver.offered, entries);
    }
    {
        // Each driver lives in a block of its own and is created before the menu opens, so it is
        // in place during the call and gone before the next menu.
        MenuDriver driver{QStringLiteral("Развернуть содержание")};
        window.initialize_tree_context_menu(empty_space);
        QVERIFY(window.treeview->isExpanded(window.root_model_tree->index(0, 0)));
    }
    {
        // No article selected: nothing is added.
        window.treeview->selectionModel()->clear();
        MenuDriver driver{QStringLiteral("Добавить выделенную статью в избранное")};
        window.initialize_tree_context_menu(empty_space);
        QCOMPARE(window.favorites_table->rowCount(), 0);
    }
    {
        // The same command as in the block before, now with an article current, so the row count
        // goes from 0 to 1.
        window.treeview->setCurrentIndex(tree_item(window, QStringLiteral("Словарь/А/Ёж")));
        MenuDriver driver{QStringLiteral("Добавить выделенную статью в избранное")};
        window.initialize_tree_context_menu(empty_space);
        QCOMPARE(window.favorites_table->rowCount(), 1);
        // The table keeps a path with line breaks where the tree path has slashes: "Словарь/А/Ёж"
        // becomes three lines.
        QCOMPARE(window.favorites_table->item(0, 0)->text(), QStringLiteral("Словарь\nА\nЁж"));
    }
    {
        // Depends on the block that expanded the tree; on a tree still collapsed this check would
        // say nothing about the command.
        MenuDriver driver{QStringLiteral("Свернуть содержание")};
        window.initialize_tree_context_menu(empty_space);
        QVERIFY(!window.treeview->isExpanded(window.root_model_tree->index(0, 0)));
    }
    window.hide();
}

void TestCommandsWindow::favourites_panel()
{
    PrimaryWindow window(QStringLiteral("data.db"));
    QCOMPARE(window.panel_favorites->title(), QStringLiteral("Панель Избранное"));
    QCOMPARE(window.favorites_table->columnCount(), 2);
    QCOMPARE(window.favorites_table->horizontalHeaderItem(0)->text(), QStringLiteral("Название статьи"));
    QCOMPARE(window.favorites_table->horizontalHeaderItem(1)->text(), QStringLiteral("Комментарий к статье"));
    QCOMPARE(window.favorites_table->accessibleName(), QStringLiteral("Избранное"));
    QToolButton *open = panel_button(window, QStringLiteral(" Открыть"));
    QToolButton *remove = panel_button(window, QStringLiteral(" Удалить"));
    // The helper returns null when a text is not found, and the tooltip checks below dereference
    // both buttons.
    QVERIFY(open && remove);
    QCOMPARE(open->toolTip(), QStringLiteral("Открыть выбранную статью в активной вкладке"));
    QCOMPARE(remove->toolTip(), QStringLiteral("Удаление выбранной строки избранного"));
    // Index 2 makes the favourites the third pane of the splitter.
    QCOMPARE(window.splitter->widget(2), window.panel_favorites);

    // The same article twice gives two rows.
    add_favourite(window, QStringLiteral("Книга/Том 1/Глава 1"));
    add_favourite(window, QStringLiteral("Книга/Том 1/Глава 1"));
    QCOMPARE(window.favorites_table->rowCount(), 2);
    QCOMPARE(window.favorites_table->item(1, 0)->text(), QStringLiteral("Книга\nТом 1\nГлава 1"));
    QCOMPARE(window.favorites_table->item(1, 1)->text(), QString());
    // The expected tooltip comes from the program's own function, so this checks that a new row
    // gets one for its path and empty comment, not how the text is worded.
    QCOMPARE(window.favorites_table->item(1, 1)->toolTip(),
             core::favourite_tooltip(QStringLiteral("Книга\nТом 1\nГлава 1"), QString()));
    // A volume selected: nothing is added.
    window.treeview->setCurrentIndex(tree_item(window, QStringLiteral("Книга/Том 1")));
    window.save_new_line_favorites();
    QCOMPARE(window.favorites_table->rowCount(), 2);
}

void TestCommandsWindow::favourites_focus_rules()
{
    // Written before the window exists, because the table is filled while the window is
    // constructed. Row 0 is Глава 1 and row 1 is Ёж.
    QVERIFY(fixture::write_file(core::favourites_file,
                                "[[\"Книга\\nТом 1\\nГлава 1\", \"\"], [\"Словарь\\nА\\nЁж\", \"\"]]"));
    PrimaryWindow window(QStringLiteral("data.db"));
    window.show();
    // Waits for an active window, not just an exposed one: `hasFocus()` is true only in the active
    // window, and this test turns on focus.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QToolButton *open = panel_button(window, QStringLiteral(" Открыть"));
    QToolButton *remove = panel_button(window, QStringLiteral(" Удалить"));

    // A click on a row, then " Открыть".
    const QRect second = window.favorites_table->visualItemRect(window.favorites_table->item(1, 0));
    QTest::mouseClick(window.favorites_table->viewport(), Qt::LeftButton, {}, second.center());
    QVERIFY(window.favorites_table->hasFocus());
    QTest::mouseClick(open, Qt::LeftButton);
    // Opening the second row changes the label of the first tab to its article, with slashes again
    // in place of the table's line breaks.
    QCOMPARE(window.list_open_tab.first(), QStringLiteral("Словарь/А/Ёж"));
    // The tree took the focus; the table lost it and its selection.
    QVERIFY(window.treeview->hasFocus());
    QVERIFY(window.favorites_table->selectedItems().isEmpty());
    // The current row outlives the cleared selection. The removal at the end of this test relies
    // on that, since it acts on row 1 without another click in the table.
    QCOMPARE(window.favorites_table->currentRow(), 1);

    // Focus elsewhere: the buttons do nothing.
    window.add_new_tab();
    QTest::mouseClick(open, Qt::LeftButton);
    QVERIFY(window.check_title_tab());
    QTest::mouseClick(remove, Qt::LeftButton);
    QCOMPARE(window.favorites_table->rowCount(), 2);

    // Tabbing in keeps the current row; " Удалить" removes it.
    window.favorites_table->setFocus(Qt::TabFocusReason);
    QVERIFY(window.favorites_table->hasFocus());
    QCOMPARE(window.favorites_table->currentRow(), 1);
    QTest::mouseClick(remove, Qt::LeftButton);
    // Row 1 went, so the row left is the one that was first in the file.
    QCOMPARE(window.favorites_table->rowCount(), 1);
    QCOMPARE(window.favorites_table->item(0, 0)->text(), QStringLiteral("Книга\nТом 1\nГлава 1"));
    window.hide();
}

void TestCommandsWindow::favourite_comment_editing()
{
    PrimaryWindow window(QStringLiteral("data.db"));
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    add_favourite(window, QStringLiteral("Словарь/А/Ёж"));
    QTableWidgetItem *path = window.favorites_table->item(0, 0);
    QTableWidgetItem *comment = window.favorites_table->item(0, 1);

    // No editor for the headings.
    window.favorites_table->editItem(path);
    // The default delegate edits text in a line edit that is a child of the table, so finding none
    // means no editor was opened for the heading cell.
    QVERIFY(!window.favorites_table->findChild<QLineEdit *>());
    window.favorites_table->editItem(comment);
    auto *editor = window.favorites_table->findChild<QLineEdit *>();
    QVERIFY(editor);
    // Markup in a comment has to stay plain text in the cell; the tags are there to show whether
    // anything interprets or strips them.
    editor->setText(QStringLiteral("<i>колючий</i> ёж"));
    QTest::keyClick(editor, Qt::Key_Return);
    QTRY_COMPARE(comment->text(), QStringLiteral("<i>колючий</i> ёж")); // committed once control is back
    // One tooltip describes the whole row, so editing the comment has to update the path cell's
    // tooltip too, not just that of the edited cell.
    const QString expected = core::favourite_tooltip(path->text(), comment->text());
    QCOMPARE(comment->toolTip(), expected);
    QCOMPARE(path->toolTip(), expected);
    window.hide();
}

void TestCommandsWindow::favourites_follow_the_article_list()
{
    QVERIFY(fixture::write_file(core::favourites_file, "[[\"Книга\\nТом 1\\nГлава 1\", \"\"]]"));
    PrimaryWindow window(QStringLiteral("data.db"));
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    // "колючий" occurs only in the article Ёж, so after this search the article list lacks Глава
    // 1, the one favourite.
    window.lineedit_search_query->setText(QStringLiteral("колючий"));
    window.process_search_query();
    // Opening a favourite needs both a current row and the focus in the table. Both are set again
    // after the reload, so the second attempt differs from the first only in the article list.
    window.favorites_table->setCurrentCell(0, 0);
    window.favorites_table->setFocus();
    window.open_favorites();
    QVERIFY(window.check_title_tab()); // not among the hits
    window.restart_database();
    window.favorites_table->setCurrentCell(0, 0);
    window.favorites_table->setFocus();
    window.open_favorites();
    QCOMPARE(window.list_open_tab.first(), QStringLiteral("Книга/Том 1/Глава 1"));
    window.hide();
}

void TestCommandsWindow::favourites_round_trip()
{
    {
        // A run without favourites writes an empty list instead of leaving the file out. This
        // needs a run folder that has no favourites file yet.
        PrimaryWindow window(QStringLiteral("data.db"));
        QVERIFY(window.close());
    }
    QCOMPARE(fixture::file_bytes(core::favourites_file), QByteArray("[]"));
    {
        PrimaryWindow window(QStringLiteral("data.db"));
        add_favourite(window, QStringLiteral("Словарь/А/Ёж"));
        // A line break, quotation marks and a letter outside ASCII in one comment, to exercise the
        // escapes that the file needs.
        window.favorites_table->item(0, 1)->setText(QStringLiteral("строка 1\nстрока 2 \"ё\""));
        QVERIFY(window.close());
    }
    const QByteArray bytes = fixture::file_bytes(core::favourites_file);
    QCOMPARE(bytes, QByteArray("[[\"\\u0421\\u043b\\u043e\\u0432\\u0430\\u0440\\u044c\\n\\u0410\\n\\u0401\\u0436\", "
                               "\"\\u0441\\u0442\\u0440\\u043e\\u043a\\u0430 1\\n\\u0441\\u0442\\u0440\\u043e\\u043a"
                               "\\u0430 2 \\\"\\u0451\\\"\"]]"));
    PrimaryWindow window(QStringLiteral("data.db"));
    QCOMPARE(window.favorites_table->rowCount(), 1);
    QCOMPARE(window.favorites_table->item(0, 1)->text(), QStringLiteral("строка 1\nстрока 2 \"ё\""));
    // The tooltip is rich text, so the comment's line break has to appear there as a break tag.
    QVERIFY(window.favorites_table->item(0, 0)->toolTip().contains(QStringLiteral("строка 1<br>строка 2")));
}

void TestCommandsWindow::broken_favourites_files_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("rows");
    // `moved` tells the two outcomes apart: an unusable file is renamed to the .broken name, while
    // one with some good rows is copied there and stays in place.
    QTest::addColumn<bool>("moved");
    QTest::addColumn<QByteArray>("written");
    QTest::newRow("not json") << QByteArray("[[\"a\", \"b\"]") << 0 << true << QByteArray("[]");
    QTest::newRow("not an array") << QByteArray("{\"a\": \"b\"}") << 0 << true << QByteArray("[]");
    QTest::newRow("empty file") << QByteArray() << 0 << true << QByteArray("[]");
    // Of the five elements two survive. The bare text, the one-element list and the pair of
    // numbers are dropped; the fifth is kept with its first two texts, and its "extra" is not
    // written back.
    QTest::newRow("some bad elements")
        << QByteArray("[[\"a\\nb\\nc\", \"x\"], \"lone\", [\"only one\"], [1, 2], [\"d\\ne\\nf\", \"y\", \"extra\"]]")
        << 2 << false << QByteArray("[[\"a\\nb\\nc\", \"x\"], [\"d\\ne\\nf\", \"y\"]]");
}

void TestCommandsWindow::broken_favourites_files()
{
    QFETCH(QByteArray, content);
    QFETCH(int, rows);
    QFETCH(bool, moved);
    QFETCH(QByteArray, written);
    QVERIFY(fixture::write_file(core::favourites_file, content));
    {
        PrimaryWindow window(QStringLiteral("data.db"));
        // Checked straight after construction, so reading the file and setting the broken one
        // aside belong to the start and don't wait for the window to show.
        QCOMPARE(window.favorites_table->rowCount(), rows);
        QCOMPARE(fixture::file_bytes(core::favourites_file + QStringLiteral(".broken")), content);
        QCOMPARE(QFile::exists(core::favourites_file), !moved);
        window.show();
        QCOMPARE(window.statusBar()->currentMessage(),
                 QStringLiteral("Поврежденный файл настроек сохранен как settings/list_favourites.json.broken"));
        QVERIFY(window.close());
    }
    // After the exit the favourites file holds just the usable rows, and the kept copy still has
    // the original bytes: the exit must not overwrite it.
    QCOMPARE(fixture::file_bytes(core::favourites_file), written);
    QCOMPARE(fixture::file_bytes(core::favourites_file + QStringLiteral(".broken")), content);
}

void TestCommandsWindow::failed_favourites_save_keeps_the_rest()
{
    // The window is constructed before the folder is made, so loading meets no file at all and
    // only saving meets the obstacle.
    PrimaryWindow window(QStringLiteral("data.db"));
    // A folder where the file should be: the write fails, the other saves run.
    QVERIFY(QDir().mkdir(core::favourites_file));
    // The save after the new row fails and says so; the exit tries again.
    add_favourite(window, QStringLiteral("Словарь/А/Ёж"));
    QCOMPARE(window.statusBar()->currentMessage(),
             QStringLiteral("Не удалось сохранить избранное: settings/list_favourites.json"));
    // Has to exist before `close()`, which shows the box about the failed save and would otherwise
    // wait for an answer.
    MessageBoxCatcher catcher;
    // A failed save is reported but doesn't stop the exit: the close is still accepted.
    QVERIFY(window.close());
    QCOMPARE(catcher.seen.size(), 1);
    QVERIFY(catcher.seen.first().text.contains(QString(20, QLatin1Char(' ')) +
                                               QStringLiteral("settings/list_favourites.json\n")));
    QVERIFY(!catcher.seen.first().text.contains(QStringLiteral("font.json")));
    // The obstacle is still a folder, so the failed save neither replaced nor removed it.
    QVERIFY(QFileInfo(core::favourites_file).isDir());
    QVERIFY(QFile::exists(QStringLiteral("settings/font.json")));
    QVERIFY(QFile::exists(QStringLiteral("settings/tab_history.json")));
}

void TestCommandsWindow::favourites_saved_after_each_action()
{
    // Another editor's layout: any write by the program shows as a change.
    const QByteArray loaded = "[\n  [\"Книга\\nТом 1\\nГлава 1\", \"\"]\n]\n";
    QVERIFY(fixture::write_file(core::favourites_file, loaded));
    PrimaryWindow window(QStringLiteral("data.db"));
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    // The loading and its tooltip pass are no actions of the reader's.
    QCOMPARE(fixture::file_bytes(core::favourites_file), loaded);

    // `first` and `hedgehog` each hold the start of a row up to the comment. The comparisons add
    // the rest, so "[" + first + "\"\"]..." puts an empty comment after the path, and the later
    // ones put "x" in its place.
    const QByteArray first =
        R"(["\u041a\u043d\u0438\u0433\u0430\n\u0422\u043e\u043c 1\n\u0413\u043b\u0430\u0432\u0430 1", )";
    const QByteArray hedgehog = R"(["\u0421\u043b\u043e\u0432\u0430\u0440\u044c\n\u0410\n\u0401\u0436", )";
    add_favourite(window, QStringLiteral("Словарь/А/Ёж"));
    QCOMPARE(fixture::file_bytes(core::favourites_file), "[" + first + "\"\"], " + hedgehog + "\"\"]]");

    // A comment typed in place, as the reader edits it.
    QTableWidgetItem *comment = window.favorites_table->item(1, 1);
    window.favorites_table->editItem(comment);
    auto *editor = window.favorites_table->findChild<QLineEdit *>();
    QVERIFY(editor);
    editor->setText(QStringLiteral("x"));
    QTest::keyClick(editor, Qt::Key_Return);
    QTRY_COMPARE(comment->text(), QStringLiteral("x"));
    QCOMPARE(fixture::file_bytes(core::favourites_file), "[" + first + "\"\"], " + hedgehog + "\"x\"]]");

    window.favorites_table->setFocus();
    window.favorites_table->setCurrentCell(0, 0);
    // `click()` presses the button without moving the focus, so the table still has it, with row 0
    // current, when the removal runs.
    panel_button(window, QStringLiteral(" Удалить"))->click();
    // Only the second row is left, and its comment "x" has survived the removal of the row above
    // it.
    QCOMPARE(fixture::file_bytes(core::favourites_file), "[" + hedgehog + "\"x\"]]");
    window.hide();
}

void TestCommandsWindow::session_end_saves_and_goes_on()
{
    const QString geometry_store =
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/Trvn/Tarvelin.conf");
    // Removed first, so that its presence later shows that this session save wrote it and not an
    // earlier window.
    QFile::remove(geometry_store);
    PrimaryWindow window(QStringLiteral("data.db"));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.lineedit_search_query->setText(QStringLiteral("ёж"));
    window.process_search_query();
    // Called directly in place of a session manager's request. No close event is involved, so
    // everything the loop finds below was written by this call alone.
    window.save_session();
    for (const QString &file : {core::tab_history_file, QStringLiteral("settings/search_history.json"),
                                core::favourites_file, core::font_file, geometry_store}) {
        QVERIFY2(QFile::exists(file), qPrintable(file));
    }
    QCOMPARE(fixture::file_bytes(QStringLiteral("settings/search_history.json")), QByteArray(R"(["\u0451\u0436"])"));

    // The window and the collection are still there: the session end may be cancelled.
    QVERIFY(window.isVisible());
    window.lineedit_search_query->setText(QStringLiteral("один"));
    // Needs the database still open after the save. "один" is in the text of Глава 1 alone, hence
    // the single hit.
    window.process_search_query();
    QCOMPARE(window.tuple_from_database.size(), size_t(1));

    // The real exit still runs its whole order and writes what changed since.
    QVERIFY(window.close());
    // The history gained the second query after the session save, and the list keeps the order of
    // entry: "ёж" first, then "один".
    QCOMPARE(fixture::file_bytes(QStringLiteral("settings/search_history.json")),
             QByteArray(R"(["\u0451\u0436", "\u043e\u0434\u0438\u043d"])"));
}

// The widgets need a `QApplication`, which this macro creates before it runs the slots.
QTEST_MAIN(TestCommandsWindow)
#include "test_commands_window.moc"
