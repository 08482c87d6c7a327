// The content tree widget.

#include "class_treeview.h"

#include "core/articles.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QStandardItem>

// Shows a tree of headings and reports keyboard activation. modelTree() turns nested heading nodes
// into items of a standard item model, and keyPressEvent() adds a signal of its own after the
// normal key handling.
Tree::Tree(QWidget *parent)
    : QTreeView(parent)
{
    setAlternatingRowColors(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setContextMenuPolicy(Qt::CustomContextMenu);
    setMinimumWidth(200);
    setFont(QFont(QStringLiteral("Times New Roman"), 14));
    setHeaderHidden(true);
    setAllColumnsShowFocus(false);
    // Lets the view measure one row and reuse its height, which holds only while all rows are
    // equally tall.
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setAutoScroll(false);
    header()->setStretchLastSection(true);
    header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setAccessibleName(QStringLiteral("Содержание"));
}

void Tree::modelTree(QStandardItem *parent, const core::HeadingNode &d)
{
    // Each level is appended in one call: a model notifies its views once
    // per call, which matters with a hundred thousand titles.
    QList<QStandardItem *> items;
    items.reserve(qsizetype(d.children.size()));
    for (const core::HeadingNode &node : d.children) {
        auto *item = new QStandardItem(node.key);
        item->setToolTip(node.key);
        // Children are attached before the item itself joins its parent, so filling the lower
        // levels notifies no view.
        if (!node.children.empty()) {
            modelTree(item, node);
        }
        items << item;
    }
    // The parent takes ownership of the items.
    parent->appendRows(items);
}

void Tree::keyPressEvent(QKeyEvent *event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Read before the base class handles the key, since that handling may change the current item.
    const QModelIndex current = currentIndex();
    QTreeView::keyPressEvent(event);
    if (enter && current.isValid()) {
        Q_EMIT keyboardActivated(current);
    }
}
