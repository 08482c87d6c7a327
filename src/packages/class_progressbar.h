#pragma once

#include <QProgressBar>

// The status-bar progress bar of loads and searches.
class ProgressBarPrimaryWindow : public QProgressBar
{
    Q_OBJECT

public:
    explicit ProgressBarPrimaryWindow(QWidget *parent = nullptr);

    void setValue_(int value);
    void setFormat_(const QString &format);

private:
    void update_accessible_name();
};
