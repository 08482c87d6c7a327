#pragma once

#include <QMessageBox>
#include <QObject>
#include <QString>
#include <QStringList>

// Answers the next message boxes that open (they block in exec()) by
// clicking their default button, and remembers what they showed.
class MessageBoxCatcher : public QObject
{
    Q_OBJECT

public:
    // `button`: the text of the button to click; the default button when empty.
    explicit MessageBoxCatcher(const QString &button = QString(), QObject *parent = nullptr);

    struct Seen
    {
        QString title;
        QString text;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        bool has_parent = false;
        int buttons = 0;
        QStringList button_texts;
        QString default_button;
        // Which standard buttons the box had, whatever their texts.
        QMessageBox::StandardButtons standard_buttons;
        // Compared, never followed: the box is gone by then.
        const QWidget *parent = nullptr;
    };
    QList<Seen> seen;

private:
    void poll();
    QString m_button;
};
