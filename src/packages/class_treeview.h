#pragma once

#include <QTreeView>

class QStandardItem;
namespace core {
class HeadingNode;
}

// The content tree: three levels of headings, read-only, one selection.
class Tree : public QTreeView
{
    Q_OBJECT

public:
    explicit Tree(QWidget *parent = nullptr);

    // Appends the headings of `d` under `parent`, in their order.
    void modelTree(QStandardItem *parent, const core::HeadingNode &d);

Q_SIGNALS:
    // Return or Enter on the current item: the keyboard's click. Kept apart
    // from `activated`, which a mouse double-click also emits after its click.
    void keyboardActivated(const QModelIndex &index);

protected:
    void keyPressEvent(QKeyEvent *event) override;
};
