// The window's reading: tabs, article pages, navigation in the content tree, the tab history and the random article.

#include "core/paths.h"
#include "core/reading.h"
#include "core/search.h"
#include "core/settings_json.h"
#include "packages/class_progressbar.h"
#include "packages/class_tabwidget.h"
#include "packages/class_textbrowser.h"
#include "packages/class_toolbar.h"
#include "packages/class_treeview.h"
#include "tarvelin.h"

#include <QComboBox>
#include <QFile>
#include <QIcon>
#include <QLineEdit>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTabBar>
#include <QTextBlock>
#include <QToolButton>

namespace {

QToolButton *corner_button(QWidget *parent, const QIcon &icon, const QString &tooltip)
{
    auto *button = new QToolButton(parent);
    button->setFixedSize(36, 20);
    button->setIcon(icon);
    button->setToolTip(tooltip);
    // Only an icon shows: screen readers take the name from here.
    button->setAccessibleName(tooltip);
    return button;
}

// The document position of the first text drawn on the highlight's yellow,
// or -1 when there is none.
int first_highlight_position(const QTextDocument &document)
{
    const QColor yellow(Qt::yellow);
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            if (fragment.isValid() && format.hasProperty(QTextFormat::BackgroundBrush) &&
                format.background().color() == yellow) {
                return fragment.position();
            }
        }
    }
    return -1;
}

// A page of a search hit opens where its first highlighted word is, a
// third of the way down the view, so the match shows without scrolling.
void scroll_to_first_highlight(QTextBrowser *view)
{
    const int position = first_highlight_position(*view->document());
    if (position < 0) {
        return;
    }
    QTextCursor cursor(view->document());
    cursor.setPosition(position);
    view->setTextCursor(cursor);
    const QRect rect = view->cursorRect(cursor);
    QScrollBar *bar = view->verticalScrollBar();
    bar->setValue(bar->value() + rect.top() - view->viewport()->height() / 3);
    view->ensureCursorVisible();
}

} // namespace

void PrimaryWindow::initialize_tabwidget()
{
    // Built without a parent, like the window it will sit in before the
    // splitter takes it: its tab bar then keeps Qt's unlaid-out width, which
    // the common tab width looks for while the saved tabs are restored.
    m_tabwidget_owner = std::make_unique<Tabwidget>();
    tabwidget = m_tabwidget_owner.get();

    auto *corner = new ToolBar(QString(), tabwidget);
    corner->setContentsMargins(5, 0, 0, 0);
    button_add_tab =
        corner_button(corner, theme_icon(QStringLiteral("ui-tab--plus.png")), QStringLiteral("Добавить новую вкладку"));
    button_up_tree = corner_button(corner, theme_icon(QStringLiteral("navigation-180.png")),
                                   QStringLiteral("Предыдущая статья из содержания"));
    button_down_tree = corner_button(corner, theme_icon(QStringLiteral("navigation.png")),
                                     QStringLiteral("Следующая статья из содержания"));
    corner->addSeparator();
    corner->addWidget(button_add_tab);
    corner->addSeparator();
    corner->addWidget(button_up_tree);
    corner->addWidget(button_down_tree);
    corner->addSeparator();
    tabwidget->setCornerWidget(corner, Qt::TopRightCorner);
}

void PrimaryWindow::add_new_tab()
{
    auto *view = new TextBrowser(tabwidget);
    // The lists grow first, so they match the tabs whenever a tab signal fires.
    list_text_browser.append(view);
    list_open_tab.append(core::new_tab_label);
    // Made with the view, not in the build's signal step: tabs are added long after the build.
    connect(view, &QTextBrowser::anchorClicked, this, [this, view](const QUrl &url) { click_on_link(view, url); });
    const int index = tabwidget->addTab(view, core::new_tab_label);
    tabwidget->tabBar()->setTabData(index, core::new_tab_label);
    tabwidget->setCurrentIndex(index);
    calculat_width_tabs();
}

void PrimaryWindow::del_tab(int index)
{
    if (tabwidget->count() > 1 && index >= 0 && index < tabwidget->count()) {
        TextBrowser *view = list_text_browser.takeAt(index);
        list_open_tab.removeAt(index);
        view->deleteLater();
        tabwidget->removeTab(index);
    }
    calculat_width_tabs();
}

bool PrimaryWindow::package_article_html()
{
    if (index_select_tree < 0 || size_t(index_select_tree) >= tuple_from_database.size()) {
        return false;
    }
    const core::ArticleRow &row = tuple_from_database[size_t(index_select_tree)];
    const std::optional<core::Value> content = article_content(row, !m_hit_expression.isEmpty());
    if (!content) {
        return false;
    }
    const std::optional<QString> page = core::article_page(row, *content);
    if (!page) {
        return false;
    }
    text_article_html = *page;
    return true;
}

void PrimaryWindow::output_article_active_tab()
{
    const int i = tabwidget->currentIndex();
    if (i < 0 || !package_article_html()) {
        return;
    }
    show_page_active_tab(core::article_path(tuple_from_database[size_t(index_select_tree)], QLatin1Char('/')));
}

void PrimaryWindow::show_page_active_tab(const QString &path)
{
    const int i = tabwidget->currentIndex();
    TextBrowser *view = list_text_browser[i];
    view->clear();
    view->setFont(font_for_read);
    view->setHtml(text_article_html);
    if (core::holds_highlight(text_article_html)) {
        scroll_to_first_highlight(view);
    }

    list_open_tab[i] = path;
    set_tab_label(i, path);
    tabwidget->setCurrentIndex(i);
    treeview->collapseAll();
    open_tree_active_tab();
    calculat_width_tabs();
}

void PrimaryWindow::open_tree_active_tab()
{
    const QString label = tabwidget->count() > 0 ? tab_label(tabwidget->currentIndex()) : QString();
    const QModelIndex node = core::tree_item_for_label(*root_model_tree, label);

    treeview->setFocus();
    if (node.isValid()) {
        treeview->setCurrentIndex(node);
        treeview->scrollTo(node, QAbstractItemView::PositionAtCenter);
    } else {
        treeview->selectionModel()->clear();
    }
}

void PrimaryWindow::click_on_tab(int index)
{
    if (index >= 0 && index < tabwidget->count()) {
        tabwidget->setCurrentIndex(index);
    }
    treeview->collapseAll();
    open_tree_active_tab();
}

void PrimaryWindow::click_on_tree()
{
    const TreeSelection selection = get_index_tree();
    if (!selection.has_selection || !selection.headings) {
        return;
    }
    output_article_active_tab();
}

void PrimaryWindow::step_tree(int step)
{
    if (check_title_tab()) {
        return;
    }
    if (!get_index_tree().has_selection) {
        return;
    }
    index_select_tree += step;
    if (index_select_tree == int(tuple_from_database.size())) {
        index_select_tree = int(tuple_from_database.size()) - 1;
    }
    if (index_select_tree < 0) {
        index_select_tree = 0;
    }
    output_article_active_tab();
}

void PrimaryWindow::select_down_tree()
{
    step_tree(1);
}

void PrimaryWindow::select_up_tree()
{
    step_tree(-1);
}

bool PrimaryWindow::check_title_tab()
{
    return tab_label(tabwidget->currentIndex()) == core::new_tab_label;
}

void PrimaryWindow::set_tab_label(int index, const QString &label)
{
    // The tab bar would read "&" as a mnemonic marker; the tooltip and the
    // tab's data keep the label as it is, and every lookup reads the data.
    tabwidget->setTabText(index, core::widget_text(label));
    tabwidget->setTabToolTip(index, label);
    tabwidget->tabBar()->setTabData(index, label);
}

QString PrimaryWindow::tab_label(int index) const
{
    return tabwidget->tabBar()->tabData(index).toString();
}

void PrimaryWindow::calculat_width_tabs()
{
    const std::optional<int> width =
        core::common_tab_width(tabwidget->width(), tabwidget->tabBar()->width(), tabwidget->count());
    if (width) {
        tabwidget->tabBar()->setStyleSheet(core::tab_bar_style(*width));
    }
}

bool PrimaryWindow::save_tabs()
{
    return core::write_settings_file(core::tab_history_file,
                                     core::tab_history_json(list_open_tab, tabwidget->currentIndex()));
}

void PrimaryWindow::discard_tabs()
{
    while (tabwidget->count() > 0) {
        QWidget *view = tabwidget->widget(0);
        tabwidget->removeTab(0);
        delete view;
    }
    list_open_tab.clear();
    list_text_browser.clear();
}

void PrimaryWindow::load_history_tab()
{
    list_open_tab.clear();
    const core::SettingsRead read = core::read_settings_file(core::tab_history_file);
    if (read.status == core::SettingsRead::Status::Missing) {
        add_new_tab();
        return;
    }

    // A file that cannot be a tab history is handled like a malformed label:
    // it goes, and the window starts with one empty tab.
    const std::optional<core::TabHistory> history =
        read.status == core::SettingsRead::Status::Ok ? core::parse_tab_history(read.value) : std::nullopt;
    auto start_afresh = [this] {
        QFile::remove(core::tab_history_file);
        discard_tabs();
        add_new_tab();
        treeview->collapseAll();
        open_tree_active_tab();
        calculat_width_tabs();
    };
    if (!history) {
        start_afresh();
        return;
    }

    QStringList labels;
    for (const QJsonValue &label : history->labels) {
        if (label.isString() && label.toString() == core::new_tab_label) {
            add_new_tab();
            labels << core::new_tab_label;
            continue;
        }
        const core::RestoreOutcome outcome = core::restore_lookup(tuple_from_database, label, index_select_tree);
        if (outcome == core::RestoreOutcome::Malformed) {
            start_afresh();
            return;
        }
        add_new_tab();
        const QString text = label.toString();
        labels << text;
        if (outcome == core::RestoreOutcome::Found) {
            output_article_active_tab();
        } else {
            // The article is gone: the tab keeps its label, shows nothing,
            // and the label is saved again in case the article comes back.
            set_tab_label(tabwidget->currentIndex(), text);
        }
    }
    list_open_tab = labels;

    const int active = history->active.value_or(-1);
    tabwidget->setCurrentIndex(active >= 0 && active < tabwidget->count() ? active : tabwidget->count() - 1);
    open_tree_active_tab();
    calculat_width_tabs();
}

void PrimaryWindow::open_random_article()
{
    // The full collection comes back as the reload brings it, but from
    // memory: the random article reads nothing from the file.
    lineedit_search_query->clear();
    combobox_history_search->setCurrentIndex(-1);
    show_message_statusbar(QStringLiteral("Перезагрузка полной базы данных"));
    if (!m_hit_expression.isEmpty()) {
        tuple_from_database = std::move(m_full_collection);
        core::ArticleList().swap(m_full_collection);
        m_hit_expression.clear();
        // Its tree shows again as it was kept. The hits' tree stays in its
        // model until the next search or reload empties it: taking a tree of
        // every article apart is the one part of going back that would grow
        // with the collection.
        show_tree_model(m_full_tree_model);
    }
    // Collapsed and with nothing selected, as a refill leaves it.
    treeview->collapseAll();
    progressbar_primary_window->setValue_(100);
    progressbar_primary_window->setFormat_(core::loaded_articles_text(qsizetype(tuple_from_database.size())));
    open_tree_active_tab();

    add_new_tab();
    // The drawn row is shown by its position: a lookup by its headings could
    // find an earlier row, or none when they are not text.
    if (m_table_starts.size() < 2) {
        return;
    }
    const size_t table = size_t(QRandomGenerator::global()->bounded(int(m_table_starts.size() - 1)));
    const size_t begin = m_table_starts[table];
    const size_t rows = m_table_starts[table + 1] - begin;
    if (rows == 0) {
        return;
    }
    index_select_tree = int(begin + size_t(QRandomGenerator::global()->bounded(int(rows))));
    // A row whose page cannot be built leaves the new tab empty.
    output_article_active_tab();
}
