// The status bar's progress bar.

#include "class_progressbar.h"

ProgressBarPrimaryWindow::ProgressBarPrimaryWindow(QWidget *parent)
    : QProgressBar(parent)
{
    setRange(0, 100);
    setFixedWidth(300);
    setValue(0);
    setTextVisible(true);
    update_accessible_name();
}

void ProgressBarPrimaryWindow::setValue_(int value)
{
    setValue(value);
    update_accessible_name();
}

void ProgressBarPrimaryWindow::setFormat_(const QString &format)
{
    setFormat(format);
    update_accessible_name();
}

void ProgressBarPrimaryWindow::update_accessible_name()
{
    // Screen readers get only the value of a progress bar from Qt, so the
    // text it shows, placeholders filled in, becomes its accessible name.
    setAccessibleName(text());
}
