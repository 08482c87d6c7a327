// The window's favourites panel: its build, loading, tooltips, additions, opening, removal and saving.

#include "core/favourites.h"
#include "core/paths.h"
#include "core/settings_json.h"
#include "packages/class_favourites.h"
#include "tarvelin.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QJsonArray>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QToolButton *panel_button(QWidget *parent, const QIcon &icon, const QString &text, const QString &tooltip)
{
    auto *button = new QToolButton(parent);
    button->setIcon(icon);
    button->setText(text);
    button->setToolTip(tooltip);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    return button;
}

} // namespace

void PrimaryWindow::initialize_widget_favorites()
{
    favorites_table = new Favorites(this);
    favorites_table->setContentsMargins(1, 3, 1, 3);

    panel_favorites = new QGroupBox(QStringLiteral("Панель Избранное"), this);
    panel_favorites->setAlignment(Qt::AlignCenter);
    QToolButton *open =
        panel_button(panel_favorites, theme_icon(QStringLiteral("book-open-bookmark.png")), QStringLiteral(" Открыть"),
                     QStringLiteral("Открыть выбранную статью в активной вкладке"));
    QToolButton *remove =
        panel_button(panel_favorites, theme_icon(QStringLiteral("bookmark--minus.png")), QStringLiteral(" Удалить"),
                     QStringLiteral("Удаление выбранной строки избранного"));
    auto *layout = new QVBoxLayout(panel_favorites);
    layout->addWidget(favorites_table);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(open);
    buttons->addWidget(remove);
    layout->addLayout(buttons);

    load_favorites();
    tooltip_favorites();
    // Made here, after the loading: the loaded rows run no handlers, and the buttons are this step's own.
    connect(remove, &QToolButton::clicked, this, &PrimaryWindow::del_favorites);
    connect(open, &QToolButton::clicked, this, &PrimaryWindow::open_favorites);
    connect(favorites_table, &QTableWidget::itemChanged, this, &PrimaryWindow::tooltip_favorites);
    connect(favorites_table, &QTableWidget::itemChanged, this, &PrimaryWindow::favourite_comment_changed);
}

void PrimaryWindow::load_favorites()
{
    const core::SettingsRead read = core::read_settings_file(core::favourites_file);
    if (read.status == core::SettingsRead::Status::Missing) {
        return;
    }
    if (read.status != core::SettingsRead::Status::Ok || !read.value.isArray()) {
        // The favourites are the reader's own work: never overwrite them.
        keep_broken_file(core::favourites_file, true, m_favourites_write_blocked);
        return;
    }
    const core::FavouritesRead favourites = core::parse_favourites(read.value.toArray());
    if (!favourites.complete) {
        // The good rows are used; a copy keeps what the exit will drop.
        keep_broken_file(core::favourites_file, false, m_favourites_write_blocked);
    }
    for (const core::Favourite &favourite : favourites.rows) {
        const int row = favorites_table->rowCount();
        favorites_table->insertRow(row);
        favorites_table->setItem(row, 0, new QTableWidgetItem(favourite.path));
        favorites_table->setItem(row, 1, new QTableWidgetItem(favourite.comment));
    }
}

void PrimaryWindow::tooltip_favorites()
{
    // Setting a tooltip changes the item and so reports itemChanged again;
    // the pass that is running covers every row already.
    if (m_tooltips_running) {
        return;
    }
    m_tooltips_running = true;
    for (int row = 0; row < favorites_table->rowCount(); ++row) {
        QTableWidgetItem *path = favorites_table->item(row, 0);
        QTableWidgetItem *comment = favorites_table->item(row, 1);
        if (!path || !comment) {
            break;
        }
        const QString tooltip = core::favourite_tooltip(path->text(), comment->text());
        path->setToolTip(tooltip);
        comment->setToolTip(tooltip);
    }
    m_tooltips_running = false;
}

void PrimaryWindow::save_new_line_favorites()
{
    const TreeSelection selection = get_index_tree();
    if (!selection.has_selection || !selection.headings) {
        return;
    }
    const int row = favorites_table->rowCount();
    m_adding_favourite = true;
    favorites_table->insertRow(row);
    favorites_table->setItem(row, 0, new QTableWidgetItem(selection.headings->join(QLatin1Char('\n'))));
    favorites_table->setItem(row, 1, new QTableWidgetItem(QString()));
    m_adding_favourite = false;
    favorites_table->scrollToBottom();
    store_favourites();
}

void PrimaryWindow::open_favorites()
{
    if (!favorites_table->hasFocus()) {
        return;
    }
    const int row = favorites_table->currentRow();
    if (row < 0 || !favorites_table->item(row, 0)) {
        return;
    }
    if (find_index_tree(favorites_table->item(row, 0)->text().split(QLatin1Char('\n')))) {
        output_article_active_tab();
    }
}

void PrimaryWindow::del_favorites()
{
    if (!favorites_table->hasFocus()) {
        return;
    }
    const int row = favorites_table->currentRow();
    if (row >= 0) {
        favorites_table->removeRow(row);
        store_favourites();
    }
}

void PrimaryWindow::favourite_comment_changed(const QTableWidgetItem *item)
{
    // The tooltip pass and the cells of a row being added change items too;
    // only the reader's edit of a comment is saved here.
    if (m_tooltips_running || m_adding_favourite || !item || item->column() != 1) {
        return;
    }
    store_favourites();
}

void PrimaryWindow::store_favourites()
{
    // Written at once, so that a crash or a kill loses nothing the reader
    // did; the exit writes the file again all the same.
    if (!save_favorites()) {
        show_message_statusbar(QStringLiteral("Не удалось сохранить избранное: ") + core::favourites_file);
    }
}

bool PrimaryWindow::save_favorites()
{
    // An unusable file that could not be kept aside holds what the reader
    // had: it is never overwritten, and so the save has failed.
    if (m_favourites_write_blocked) {
        return false;
    }
    QList<core::Favourite> rows;
    for (int row = 0; row < favorites_table->rowCount(); ++row) {
        const QTableWidgetItem *path = favorites_table->item(row, 0);
        const QTableWidgetItem *comment = favorites_table->item(row, 1);
        rows.append({path ? path->text() : QString(), comment ? comment->text() : QString()});
    }
    return core::write_settings_file(core::favourites_file, core::favourites_json(rows));
}
