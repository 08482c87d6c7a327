// The reading pane of closable tabs.

#include "class_tabwidget.h"

// Sets up the tab strip; a close button only emits tabCloseRequested, and removing the tab is left
// to its receiver.
Tabwidget::Tabwidget(QWidget *parent)
    : QTabWidget(parent)
{
    setTabsClosable(true);
    setDocumentMode(true);
    setUsesScrollButtons(true);
    setElideMode(Qt::ElideRight);
    setFont(QFont(QStringLiteral("Arial Narrow"), 10));
    setTabShape(QTabWidget::Rounded);
}
