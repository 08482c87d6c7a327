/*
 * Translates between tree positions in the main window and readable heading paths such as "A/B",
 * in both directions. A heading that itself contains a slash needs the list overload.
 */
#include "window_support.h"

#include "packages/class_treeview.h"
#include "tarvelin.h"

#include <QStandardItemModel>

QModelIndex tree_item(const PrimaryWindow &window, const QString &path)
{
    return tree_item(window, path.split(QLatin1Char('/')));
}

QModelIndex tree_item(const PrimaryWindow &window, const QStringList &headings)
{
    QModelIndex node;
    for (const QString &part : headings) {
        // Searches only the children of the node found so far and takes the first exact match. A
        // missing heading gives an invalid index.
        const QModelIndexList found = window.root_model_tree->match(window.root_model_tree->index(0, 0, node),
                                                                    Qt::DisplayRole, part, 1, Qt::MatchExactly);
        if (found.isEmpty()) {
            return {};
        }
        node = found.first();
    }
    return node;
}

QString selected_path(const PrimaryWindow &window)
{
    const QModelIndexList selected = window.treeview->selectionModel()->selectedIndexes();
    if (selected.isEmpty()) {
        return QStringLiteral("<none>");
    }
    QStringList parts;
    // Climbs from the item to the root, hence the prepending.
    for (QModelIndex i = selected.first(); i.isValid(); i = i.parent()) {
        parts.prepend(i.data().toString());
    }
    return parts.join(QLatin1Char('/'));
}
