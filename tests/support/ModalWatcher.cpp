/*
 * A 10 ms timer looks for an active modal dialog and hands each newly met one to the queued steps;
 * it keeps firing inside the dialog's nested event loop.
 */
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
    m_steps.enqueue({std::move(action), nullptr});
}

void ModalWatcher::Pass(const char *className)
{
    m_steps.enqueue({[](QDialog &) {}, className});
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
    // Marked before the action runs, since an action may spin the event loop and a later poll must
    // not handle this dialog again.
    dialog->setProperty(MetProperty, true);
    m_seen.append(QString::fromLatin1(dialog->metaObject()->className()));
    while (!m_steps.isEmpty() && m_steps.head().passes != nullptr && !dialog->inherits(m_steps.head().passes))
        m_steps.dequeue();
    if (m_steps.isEmpty())
        dialog->reject();
    else
        m_steps.dequeue().action(*dialog);
}
