/*
 * Polls every 20 ms with a timer that keeps firing while a message box blocks in exec(). Each
 * visible box is first recorded in the list of seen boxes and then answered, so one catcher serves
 * several boxes in turn.
 */
#include "message_box_catcher.h"

#include <QApplication>
#include <QPushButton>
#include <QTimer>

MessageBoxCatcher::MessageBoxCatcher(const QString &button, QObject *parent)
    : QObject(parent)
    , m_button(button)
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
    QStringList buttons;
    for (QAbstractButton *candidate : box->buttons()) {
        buttons << candidate->text();
    }
    // Recorded before the click, since the box may be gone afterwards.
    seen.append({box->windowTitle(), box->text(), box->icon(), box->parentWidget() != nullptr,
                 int(box->buttons().size()), buttons, box->defaultButton() ? box->defaultButton()->text() : QString(),
                 box->standardButtons(), box->parentWidget()});
    QAbstractButton *button = box->defaultButton();
    for (QAbstractButton *candidate : box->buttons()) {
        if (!m_button.isEmpty() && candidate->text() == m_button) {
            button = candidate;
        }
    }
    // With neither a matching text nor a default button, the first button is taken; a box without
    // buttons is rejected.
    if (!button) {
        button = box->buttons().value(0);
    }
    if (button) {
        button->click();
    } else {
        box->reject();
    }
}
