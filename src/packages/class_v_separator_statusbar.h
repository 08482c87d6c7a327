#pragma once

#include <QFrame>

// A thin sunken vertical line between status-bar widgets.
class VSeparatorStatusBar : public QFrame
{
    Q_OBJECT

public:
    explicit VSeparatorStatusBar(QWidget *parent = nullptr);
};
