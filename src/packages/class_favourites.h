#pragma once

#include <QStyledItemDelegate>
#include <QTableWidget>

// The favourites table: the article's headings, one per line, and the
// reader's comment. It lets go of its selection whenever it loses the focus.
class Favorites : public QTableWidget
{
    Q_OBJECT

public:
    explicit Favorites(QWidget *parent = nullptr);

    void noFocus();

protected:
    void focusOutEvent(QFocusEvent *event) override;
};

// A delegate that never opens an editor: the headings column stays as it is.
class ReadOnly : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit ReadOnly(QObject *parent = nullptr);

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};
