// The status bar's vertical separator.

#include "class_v_separator_statusbar.h"

VSeparatorStatusBar::VSeparatorStatusBar(QWidget *parent)
    : QFrame(parent)
{
    setFrameShape(QFrame::VLine);
    setFrameShadow(QFrame::Sunken);
}
