#pragma once

#include <QToolBar>

// A toolbar fixed in place: 16-pixel icons, no drag handle, never floating.
class ToolBar : public QToolBar
{
    Q_OBJECT

public:
    explicit ToolBar(const QString &title, QWidget *parent = nullptr);
};
