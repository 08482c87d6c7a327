#pragma once

#include <QTabWidget>

// The reading pane: one tab per open article, each closable.
class Tabwidget : public QTabWidget
{
    Q_OBJECT

public:
    explicit Tabwidget(QWidget *parent = nullptr);
};
