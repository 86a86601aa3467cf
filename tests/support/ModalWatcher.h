#pragma once

#include <QObject>
#include <QQueue>
#include <QStringList>
#include <QTimer>

#include <functional>

class QDialog;

// Acts on the modal windows that the code under test opens, from inside their own loops.
// Each modal window met takes the next action in order; one met with no action left is
// rejected, so a test never hangs on a window it did not expect.
class ModalWatcher final : public QObject
{
public:
    using Action = std::function<void(QDialog &)>;

    ModalWatcher();

    void Then(Action action);
    // Class names of the modal windows met, in order.
    QStringList Seen() const;

private:
    void Poll();

    QTimer m_timer;
    QQueue<Action> m_actions;
    QStringList m_seen;
};
