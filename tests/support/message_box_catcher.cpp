#include "message_box_catcher.h"

#include <QPushButton>
#include <QApplication>
#include <QTimer>

MessageBoxCatcher::MessageBoxCatcher(QObject *parent)
    : QObject(parent)
{
    auto *timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, &MessageBoxCatcher::poll);
    timer->start(20);
}

void MessageBoxCatcher::poll()
{
    auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
    if (!box || !box->isVisible()) {
        return;
    }
    seen.append({box->windowTitle(), box->text(), box->icon(), box->parentWidget() != nullptr,
                 int(box->buttons().size())});
    QAbstractButton *button = box->defaultButton();
    if (!button) {
        button = box->buttons().value(0);
    }
    if (button) {
        button->click();
    } else {
        box->reject();
    }
}
