// The favourites table widget.

#include "class_favourites.h"

#include <QHeaderView>

// Builds a two-column table in which the reader can edit only column 1: column 0 gets a delegate
// that refuses an editor, while column 1 keeps the default one. A loss of focus goes through
// focusOutEvent() to noFocus(), which other code can also call directly.
Favorites::Favorites(QWidget *parent)
    : QTableWidget(parent)
{
    setContentsMargins(1, 3, 1, 3);
    verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    verticalHeader()->setMinimumSectionSize(55);
    setColumnCount(2);
    horizontalHeader()->setSectionResizeMode(0, QHeaderView::Interactive);
    horizontalHeader()->setSectionResizeMode(1, QHeaderView::Interactive);
    horizontalHeader()->setMinimumSectionSize(250);
    horizontalHeader()->setCascadingSectionResizes(true);
    setHorizontalHeaderLabels({QStringLiteral("Название статьи"), QStringLiteral("Комментарий к статье")});
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setAlternatingRowColors(true);
    setShowGrid(false);
    setFont(QFont(QStringLiteral("Times New Roman"), 11));
    setWordWrap(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // A view does not own its delegate, so the table is made its parent and deletes it.
    setItemDelegateForColumn(0, new ReadOnly(this));
    setAccessibleName(QStringLiteral("Избранное"));
}

void Favorites::noFocus()
{
    // This drops the highlight only; the current index stays where it was.
    clearSelection();
    clearFocus();
}

void Favorites::focusOutEvent(QFocusEvent *)
{
    noFocus();
}

ReadOnly::ReadOnly(QObject *parent)
    : QStyledItemDelegate(parent)
{
}

QWidget *ReadOnly::createEditor(QWidget *, const QStyleOptionViewItem &, const QModelIndex &) const
{
    // With no editor the view cannot start editing, though code can still set the text.
    return nullptr;
}
