// The window's store: opening the collection, the search table's fill, the article list, the content tree and its
// lookups.

#include "core/splash.h"
#include "core/startup.h"
#include "packages/class_database.h"
#include "packages/class_progressbar.h"
#include "packages/class_treeview.h"
#include "tarvelin.h"

#include <QGroupBox>
#include <QStandardItemModel>
#include <QVBoxLayout>

void PrimaryWindow::connect_database()
{
    database = std::make_unique<Database>(m_database_name);
    const QStringList tables = database->getNameTables();
    if (tables.isEmpty()) {
        throw core::StartupFailure(core::startup_failure_text(m_database_name, core::database_without_tables()));
    }
    for (const QString &table : tables) {
        if (const std::optional<QString> problem = database->missingColumn(table)) {
            throw core::StartupFailure(core::startup_failure_text(m_database_name, *problem));
        }
    }

    const int step = core::table_progress_step(int(tables.size()));
    database->fill_search_tables(
        tables, [this, step](int k) { start_progress(QStringLiteral("Чтение базы данных..."), 10 + (k + 1) * step); });
}

void PrimaryWindow::load_database_to_tuple()
{
    // Read into a list of its own: a read that fails half-way leaves the
    // article list as it was. A reload is most often of as many articles.
    core::ArticleList articles;
    articles.reserve(full_collection().size());
    std::vector<size_t> starts;
    const QStringList tables = database->getNameTables();
    // A file emptied since the start reads as a database without tables:
    // no collection, which must not replace the one in memory.
    if (tables.isEmpty()) {
        throw core::DatabaseError(m_database_name + QLatin1Char(' ') + core::database_without_tables());
    }
    const int step = core::load_progress_step(int(tables.size()));
    progressbar_primary_window->setFormat_(QString());
    show_message_statusbar(QStringLiteral("Перезагрузка полной базы данных"));
    for (int k = 0; k < tables.size(); ++k) {
        progressbar_primary_window->setFormat_(QString::number(k * step) + QLatin1Char('%'));
        progressbar_primary_window->setValue_(k * step);
        starts.push_back(articles.size());
        // The headings alone: an article's content is read from the search
        // table when its page is built.
        core::append_articles(articles, database->table_headings(tables[k]), qint64(articles.size()) + 1);
    }
    starts.push_back(articles.size());
    // The room a growing list keeps in reserve would stay unused for the run.
    articles.shrink_to_fit();
    tuple_from_database = std::move(articles);
    m_table_starts = std::move(starts);
    m_hit_expression.clear();
    core::ArticleList().swap(m_full_collection);
    progressbar_primary_window->setValue_(100);
    progressbar_primary_window->setFormat_(core::loaded_articles_text(qsizetype(tuple_from_database.size())));
}

void PrimaryWindow::tuple_database_dict_tree()
{
    dict_tree = core::build_heading_tree(tuple_from_database);
}

void PrimaryWindow::initialize_treeview()
{
    treeview = new Tree(this);
    root_model_tree = new QStandardItemModel(this);
    root_model_tree->setColumnCount(1);
    m_full_tree_model = root_model_tree;
    treeview->setModel(root_model_tree);
    treeview->modelTree(root_model_tree->invisibleRootItem(), dict_tree);
    dict_tree = core::HeadingNode();

    panel_content = new QGroupBox(QStringLiteral("Панель Содержание"), this);
    panel_content->setAlignment(Qt::AlignCenter);
    auto *layout = new QVBoxLayout(panel_content);
    layout->addWidget(treeview);
}

const core::ArticleList &PrimaryWindow::full_collection() const
{
    return m_hit_expression.isEmpty() ? tuple_from_database : m_full_collection;
}

std::optional<core::Value> PrimaryWindow::article_content(const core::ArticleRow &row, bool hit)
{
    try {
        if (hit) {
            // A hit's headings come from the search table itself.
            return database->highlighted_content(m_hit_expression, row.rowid);
        }
        // The headings come from the file at the last reload, the content
        // from the copy made at the start: when the file has changed since,
        // they may belong to two different articles.
        const std::optional<core::Row> stored = database->stored_article(row.rowid);
        if (stored && core::same_headings(row, *stored)) {
            return stored->at(3);
        }
        show_message_statusbar(core::changed_database_text);
    } catch (const core::DatabaseError &error) {
        show_message_statusbar(QStringLiteral("Ошибка чтения базы данных: ") + error.message());
    }
    return std::nullopt;
}

std::optional<QStringList> PrimaryWindow::find_index_tree(const QStringList &text_select_tree)
{
    return core::find_index(tuple_from_database, text_select_tree, index_select_tree);
}

PrimaryWindow::TreeSelection PrimaryWindow::get_index_tree()
{
    TreeSelection selection;
    const QModelIndexList selected = treeview->selectionModel()->selectedIndexes();
    if (selected.isEmpty()) {
        return selection;
    }
    selection.has_selection = true;
    const QModelIndex item = selected.first();
    const QModelIndex tom = item.parent();
    const QModelIndex name = tom.parent();
    if (!tom.isValid() || !name.isValid()) {
        return selection;
    }
    selection.headings = find_index_tree({name.data().toString(), tom.data().toString(), item.data().toString()});
    return selection;
}
