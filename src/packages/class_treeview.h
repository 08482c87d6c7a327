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
};
