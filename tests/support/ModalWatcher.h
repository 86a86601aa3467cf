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
    // Leaves the next modal window alone when it is of this class. A window that opens
    // over it before it is met (a question the code asks at once) is met first; the
    // step then lapses, as that window was not seen.
    void Pass(const char *className);
    // Class names of the modal windows met, in order.
    QStringList Seen() const;

private:
    void Poll();

    QTimer m_timer;
    struct Step
    {
        Action action;
        const char *passes = nullptr; // a class left alone, or nothing
    };
    QQueue<Step> m_steps;
    QStringList m_seen;
};
