/*
 * Ties a retry to the destruction of the window that is modal now.
 */
#include "ui/ModalWait.h"

#include <QApplication>
#include <QWidget>

bool WaitForModalWindow(QObject &receiver, const std::function<void()> &retry)
{
    QWidget *modal = QApplication::activeModalWidget();
    if (modal == nullptr)
        return false;
    // Queued, so that retry runs after the destruction is over; it is dropped if the receiver goes
    // first.
    QObject::connect(modal, &QObject::destroyed, &receiver,
                     [&receiver, retry] { QMetaObject::invokeMethod(&receiver, retry, Qt::QueuedConnection); });
    return true;
}
