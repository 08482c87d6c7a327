#pragma once

#include <QMessageBox>
#include <QObject>
#include <QString>

// Answers the next message boxes that open (they block in exec()) by
// clicking their default button, and remembers what they showed.
class MessageBoxCatcher : public QObject
{
    Q_OBJECT

public:
    explicit MessageBoxCatcher(QObject *parent = nullptr);

    struct Seen
    {
        QString title;
        QString text;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        bool has_parent = false;
        int buttons = 0;
    };
    QList<Seen> seen;

private:
    void poll();
};
