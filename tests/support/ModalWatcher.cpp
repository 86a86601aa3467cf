#include "support/ModalWatcher.h"

#include <QApplication>
#include <QDialog>

namespace {

const char *const MetProperty = "modalWatcherMet";

} // namespace

ModalWatcher::ModalWatcher()
{
    connect(&m_timer, &QTimer::timeout, this, &ModalWatcher::Poll);
    m_timer.start(10);
}

void ModalWatcher::Then(Action action)
{
    m_actions.enqueue(std::move(action));
}

QStringList ModalWatcher::Seen() const
{
    return m_seen;
}

void ModalWatcher::Poll()
{
    auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
    if (dialog == nullptr || dialog->property(MetProperty).toBool())
        return;
    dialog->setProperty(MetProperty, true);
    m_seen.append(QString::fromLatin1(dialog->metaObject()->className()));
    if (m_actions.isEmpty())
        dialog->reject();
    else
        m_actions.dequeue()(*dialog);
}
