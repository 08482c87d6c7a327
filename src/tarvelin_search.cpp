// The window's search: the query field, the search and the reload of the collection, the hits' tree and the search
// history.

#include "core/paths.h"
#include "core/search.h"
#include "core/search_history.h"
#include "core/settings_json.h"
#include "packages/class_database.h"
#include "packages/class_progressbar.h"
#include "packages/class_treeview.h"
#include "tarvelin.h"

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QIcon>
#include <QItemSelectionModel>
#include <QJsonArray>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QToolButton>

void PrimaryWindow::initialize_widget_search_query()
{
    m_query_processor = std::make_unique<core::QueryProcessor>();

    lineedit_search_query = new QLineEdit(this);
    lineedit_search_query->setFixedWidth(500);
    lineedit_search_query->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    const QString hint = QStringLiteral("Введите текст для поиска и нажмите <ENTER> или кнопку <Поиск>...");
    lineedit_search_query->setPlaceholderText(hint);
    lineedit_search_query->setToolTip(hint);
    lineedit_search_query->setAccessibleName(QStringLiteral("Поисковый запрос"));

    button_search = new QToolButton(this);
    button_search->setIcon(theme_icon(QStringLiteral("magnifier.png")));
    button_search->setText(QStringLiteral("Поиск"));
    button_search->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
}

void PrimaryWindow::process_search_query()
{
    const QString query = lineedit_search_query->text();
    if (query.isEmpty()) {
        return;
    }
    fill_treeview();
    if (!list_history_search.contains(query)) {
        list_history_search.append(query);
    }
    combobox_history_search->clear();
    load_combobox_history_search();
    lineedit_search_query->clear();
}

void PrimaryWindow::fill_treeview()
{
    if (!lineedit_search_query->text().isEmpty()) {
        search_in_database();
    }
    // The full collection and the hits have a tree model each: while hits
    // are shown the full collection's stays as it is, for the way back.
    QStandardItemModel *model = m_full_tree_model;
    if (!m_hit_expression.isEmpty()) {
        if (!m_hits_tree_model) {
            m_hits_tree_model = new QStandardItemModel(this);
            m_hits_tree_model->setColumnCount(1);
        }
        model = m_hits_tree_model;
    }
    if (model != root_model_tree) {
        // Emptied while no view shows it, which spares the view the work.
        model->removeRows(0, model->rowCount());
        show_tree_model(model);
    }
    if (model == m_full_tree_model && m_hits_tree_model) {
        // The hits of an earlier search are of no further use.
        m_hits_tree_model->removeRows(0, m_hits_tree_model->rowCount());
    }
    tuple_database_dict_tree();
    root_model_tree->removeRows(0, root_model_tree->rowCount());
    treeview->modelTree(root_model_tree->invisibleRootItem(), dict_tree);
    // The mapping holds every heading once more; the next fill builds it anew.
    dict_tree = core::HeadingNode();
}

void PrimaryWindow::show_tree_model(QStandardItemModel *model)
{
    if (model == root_model_tree) {
        return;
    }
    // The view makes a selection model for each model it is given, and so
    // does its header, which then takes the view's instead: those made for
    // earlier models would live as long as their models.
    QItemSelectionModel *previous = treeview->selectionModel();
    treeview->setModel(model);
    delete previous;
    const QList<QItemSelectionModel *> unused =
        treeview->header()->findChildren<QItemSelectionModel *>(Qt::FindDirectChildrenOnly);
    for (QItemSelectionModel *selection : unused) {
        if (selection != treeview->selectionModel()) {
            delete selection;
        }
    }
    root_model_tree = model;
}

void PrimaryWindow::search_in_database()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const QString expression = m_query_processor->match_expression(lineedit_search_query->text());
    if (expression.isEmpty()) {
        QApplication::restoreOverrideCursor();
        return;
    }
    try {
        // Rowids and headings only: a hit's highlighted content is made when
        // its page is built.
        core::ArticleList hits = core::numbered_hits(database->search_hits(expression), full_collection());
        if (m_hit_expression.isEmpty()) {
            m_full_collection = std::move(tuple_from_database);
        }
        tuple_from_database = std::move(hits);
        m_hit_expression = expression;
        progressbar_primary_window->setFormat_(core::found_articles_text(qsizetype(tuple_from_database.size())));
    } catch (const core::DatabaseError &error) {
        show_message_statusbar(QStringLiteral("Ошибка поиска: ") + error.message());
    }
    QApplication::restoreOverrideCursor();
}

bool PrimaryWindow::restart_database()
{
    lineedit_search_query->clear();
    combobox_history_search->setCurrentIndex(-1);
    try {
        load_database_to_tuple();
    } catch (const core::DatabaseError &error) {
        show_message_statusbar(QStringLiteral("Ошибка чтения базы данных: ") + error.message());
        return false;
    }
    fill_treeview();
    open_tree_active_tab();
    return true;
}

void PrimaryWindow::clear_search_query()
{
    lineedit_search_query->clear();
    combobox_history_search->setCurrentIndex(-1);
}

void PrimaryWindow::load_search_history()
{
    list_history_search.clear();
    const core::SettingsRead read = core::read_settings_file(core::search_history_file);
    if (read.status == core::SettingsRead::Status::Missing) {
        return;
    }
    if (read.status != core::SettingsRead::Status::Ok || !read.value.isArray()) {
        // Neither stop the start nor lose what the file held.
        keep_broken_file(core::search_history_file, true, m_history_write_blocked);
        return;
    }
    const core::SearchHistoryRead history = core::parse_search_history(read.value.toArray());
    list_history_search = history.queries;
    if (!history.complete) {
        // The strings are used; a copy keeps what the exit will drop.
        keep_broken_file(core::search_history_file, false, m_history_write_blocked);
    }
}

void PrimaryWindow::initialize_widget_search_history()
{
    load_search_history();
    combobox_history_search = new QComboBox(this);
    combobox_history_search->setStyleSheet(QStringLiteral("QComboBox {combobox-popup: 0;}"));
    combobox_history_search->setMaxVisibleItems(20);
    combobox_history_search->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    combobox_history_search->setFixedWidth(250);
    combobox_history_search->setToolTip(QStringLiteral("Выбор из истории поисковых запросов"));
    combobox_history_search->setAccessibleName(QStringLiteral("История поиска"));
    load_combobox_history_search();
}

void PrimaryWindow::load_combobox_history_search()
{
    for (qsizetype i = list_history_search.size() - 1; i >= 0; --i) {
        combobox_history_search->addItem(list_history_search[i]);
        combobox_history_search->setItemData(combobox_history_search->count() - 1, list_history_search[i],
                                             Qt::ToolTipRole);
    }
    combobox_history_search->setCurrentIndex(-1);
}

void PrimaryWindow::select_combobox_history_search()
{
    const int i = combobox_history_search->currentIndex();
    const qsizetype position = list_history_search.size() - 1 - i;
    if (i >= 0 && position >= 0) {
        lineedit_search_query->setText(list_history_search[position]);
    }
    lineedit_search_query->setFocus();
    combobox_history_search->setCurrentIndex(-1);
}

void PrimaryWindow::clean_history_search()
{
    list_history_search.clear();
    combobox_history_search->clear();
}

bool PrimaryWindow::save_history_search()
{
    // Not written, so that the exit names the file as not saved.
    if (m_history_write_blocked) {
        return false;
    }
    return core::write_settings_file(core::search_history_file, core::search_history_json(list_history_search));
}
