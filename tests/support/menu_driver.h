#pragma once

#include <QObject>
#include <QString>

// Chooses an entry of the next popup menu that opens (QMenu::exec blocks),
// by its text, or dismisses the menu with Escape when the text is empty.
// Remembers the entries the menu offered.
class MenuDriver : public QObject
{
    Q_OBJECT

public:
    explicit MenuDriver(const QString &choice, QObject *parent = nullptr);

    QStringList offered;
    bool opened = false;

private:
    void poll();
    QString m_choice;
};
