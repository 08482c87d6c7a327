// The fixed toolbar.

#include "class_toolbar.h"

// Builds a toolbar that the user can neither drag nor detach.
ToolBar::ToolBar(const QString &title, QWidget *parent)
    : QToolBar(parent)
{
    setWindowTitle(title);
    setIconSize(QSize(16, 16));
    setMovable(false);
    setFloatable(false);
}
