// The window's commands: the toolbars, the menus and the content tree's context menu.

#include "packages/class_toolbar.h"
#include "packages/class_treeview.h"
#include "tarvelin.h"

#include <QComboBox>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QToolButton>

// Builds the two toolbars, the menu bar and the content tree's context menu, and ties their
// entries to the window's methods. Toolbar and menu entries are made once and connected to their
// slots, while the context menu waits for a choice and calls the matching method itself. The
// search field, its button and the history box must exist before the toolbars are built, since
// they are placed there and not created. Icons come from theme_icon(), so the saved marker must be
// loaded by then too.
void PrimaryWindow::initialize_toolbar()
{
    panel_icon = new ToolBar(QStringLiteral("Панель иконок"), this);
    // The slot is a generic parameter because the member pointers differ in type:
    // restart_database() returns a bool and close() belongs to QWidget. The checked flag that
    // triggered() carries is dropped, as none of these slots takes an argument.
    auto add = [this](const char *file, const QString &text, auto slot) {
        auto *action = new QAction(theme_icon(QLatin1String(file)), text, this);
        connect(action, &QAction::triggered, this, slot);
        panel_icon->addAction(action);
    };
    panel_icon->addSeparator();
    add("broom.png", QStringLiteral("Очистить историю поиска"), &PrimaryWindow::clean_history_search);
    panel_icon->addSeparator();
    add("random.png", QStringLiteral("Открыть случайную статью в новой вкладке"), &PrimaryWindow::open_random_article);
    panel_icon->addSeparator();
    add("database.png", QStringLiteral("Перегрузить базу данных"), &PrimaryWindow::restart_database);
    panel_icon->addSeparator();
    add("document-globe.png", QStringLiteral("Сохранить статью как файл HTML"), &PrimaryWindow::save_file_html);
    add("printer.png", QStringLiteral("Предпросмотр печати"), &PrimaryWindow::print_active_tab);
    panel_icon->addSeparator();
    add("question.png", QStringLiteral("Справка"), &PrimaryWindow::open_help);
    add("information.png", QStringLiteral("О программе"), &PrimaryWindow::about_app);
    panel_icon->addSeparator();
    panel_icon->addSeparator();
    // Goes through close(), not a direct quit, so that closeEvent() runs as it does for the
    // window's own close button.
    add("door-open-in.png", QStringLiteral("Выйти из программы :("), &QWidget::close);
    panel_icon->addSeparator();

    panel_search = new ToolBar(QStringLiteral("Панель поиска"), this);
    panel_search->addSeparator();
    panel_search->addWidget(new QLabel(QStringLiteral("Найти:"), panel_search));
    // The toolbar becomes the owner of the widgets given to it; the window's pointers to them stay
    // usable while the toolbar lives.
    panel_search->addWidget(lineedit_search_query);
    panel_search->addWidget(button_search);
    panel_search->addSeparator();
    panel_search->addSeparator();
    panel_search->addWidget(new QLabel(QStringLiteral("История поиска: "), panel_search));
    panel_search->addWidget(combobox_history_search);
    panel_search->addSeparator();

    addToolBar(Qt::TopToolBarArea, panel_icon);
    // Starts a new row, so the search panel stands below the icons instead of beside them.
    addToolBarBreak(Qt::TopToolBarArea);
    addToolBar(Qt::TopToolBarArea, panel_search);
}

void PrimaryWindow::initialize_menu()
{
    auto *bar = new QMenuBar(this);
    setMenuBar(bar);
    auto entry = [this](QMenu *menu, const char *file, const QString &text, auto slot) {
        // A null file name means an entry without an icon; theme_icon() is not asked for an empty
        // name.
        const QIcon icon = file ? theme_icon(QLatin1String(file)) : QIcon();
        connect(menu->addAction(icon, text), &QAction::triggered, this, slot);
    };

    // These menus get the window as parent because QMenuBar::addMenu() does not take ownership of
    // a menu passed to it.
    auto *file = new QMenu(QStringLiteral("Файл"), this);
    entry(file, "broom.png", QStringLiteral("Очистить историю поиска"), &PrimaryWindow::clean_history_search);
    file->addSeparator();
    entry(file, "random.png", QStringLiteral("Открыть случайную статью в новой вкладке"),
          &PrimaryWindow::open_random_article);
    file->addSeparator();
    entry(file, "document-globe.png", QStringLiteral("Сохранить статью как файл HTML"), &PrimaryWindow::save_file_html);
    entry(file, "printer.png", QStringLiteral("Предпросмотр печати"), &PrimaryWindow::print_active_tab);
    file->addSeparator();
    entry(file, "door-open-in.png", QStringLiteral("Выход"), &QWidget::close);

    auto *base = new QMenu(QStringLiteral("База данных"), this);
    entry(base, "database.png", QStringLiteral("Перегрузить базу данных"), &PrimaryWindow::restart_database);

    auto *settings = new QMenu(QStringLiteral("Настройка"), this);
    QMenu *theme = settings->addMenu(theme_icon(QStringLiteral("theme.png")), QStringLiteral("Тема"));
    // Both theme entries ask first and then restart the program, since the icons made here are
    // fixed for the run; choosing the theme already in use asks just the same.
    entry(theme, nullptr, QStringLiteral("Светлая"), &PrimaryWindow::menu_theme_light);
    entry(theme, nullptr, QStringLiteral("Темная"), &PrimaryWindow::menu_theme_dark);
    settings->addSeparator();
    entry(settings, "edit.png", QStringLiteral("Выбор шрифта"), &PrimaryWindow::font_change);

    auto *help = new QMenu(QStringLiteral("Справка"), this);
    entry(help, "question.png", QStringLiteral("Справка"), &PrimaryWindow::open_help);
    help->addSeparator();
    entry(help, nullptr, QStringLiteral("Проверка обновления"), &PrimaryWindow::check_version_from_menu);
    entry(help, "information.png", QStringLiteral("О программе"), &PrimaryWindow::about_app);

    // The order of this list is the order of the menus in the bar, from left to right.
    for (QMenu *menu : {file, base, settings, help}) {
        bar->addMenu(menu);
    }
}

void PrimaryWindow::initialize_tree_context_menu(const QPoint &position)
{
    // Built anew for every request; the chosen entry runs only after the
    // menu has closed.
    QMenu menu(this);
    QAction *reload =
        menu.addAction(theme_icon(QStringLiteral("database.png")), QStringLiteral("Перезагрузить полную базу данных"));
    menu.addSeparator();
    QAction *favourite = menu.addAction(theme_icon(QStringLiteral("bookmark--plus.png")),
                                        QStringLiteral("Добавить выделенную статью в избранное"));
    menu.addSeparator();
    QAction *follow = menu.addAction(QStringLiteral("Развернуть содержание по активной вкладке"));
    menu.addSeparator();
    QAction *expand = menu.addAction(QStringLiteral("Развернуть содержание"));
    QAction *collapse = menu.addAction(QStringLiteral("Свернуть содержание"));

    // The position is taken as relative to the tree's viewport, not the whole widget, so it is
    // mapped from there to the screen. exec() blocks until the menu closes and returns null when
    // it is dismissed; then no branch below matches and nothing happens.
    QAction *chosen = menu.exec(treeview->viewport()->mapToGlobal(position));
    if (chosen == reload) {
        restart_database();
    } else if (chosen == favourite) {
        // Works on the tree's selected item, not on the clicked position: without a selection, or
        // when no article is found for it, no row is added.
        save_new_line_favorites();
    } else if (chosen == follow) {
        open_tree_active_tab();
    } else if (chosen == expand) {
        treeview->expandAll();
    } else if (chosen == collapse) {
        treeview->collapseAll();
    }
}
