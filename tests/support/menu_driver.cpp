/*
 * Polls every 20 ms with a timer, which also fires in the nested event loop of QMenu::exec, and
 * drives the first popup menu it finds with key presses.
 */
#include "menu_driver.h"

#include <QApplication>
#include <QMenu>
#include <QTest>
#include <QTimer>

MenuDriver::MenuDriver(const QString &choice, QObject *parent)
    : QObject(parent)
    , m_choice(choice)
{
    auto *timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, &MenuDriver::poll);
    timer->start(20);
}

void MenuDriver::poll()
{
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    // The flag stays set, so later menus are left alone.
    if (!menu || opened) {
        return;
    }
    opened = true;
    for (QAction *action : menu->actions()) {
        offered << (action->isSeparator() ? QStringLiteral("-") : action->text());
    }
    if (m_choice.isEmpty()) {
        QTest::keyClick(menu, Qt::Key_Escape);
        return;
    }
    for (QAction *action : menu->actions()) {
        if (action->text() == m_choice) {
            menu->setActiveAction(action);
            QTest::keyClick(menu, Qt::Key_Return);
            return;
        }
    }
    // No entry had the wanted text: Escape still lets exec() return.
    QTest::keyClick(menu, Qt::Key_Escape);
}
