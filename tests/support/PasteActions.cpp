/*
 * Drives the paste routes of a text field through real key and context menu events, and empties
 * the clipboard.
 */
#include "support/PasteActions.h"

#include "ui/PasteGuard.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMimeData>
#include <QTest>
#include <QTimer>

void ClearClipboardData()
{
    QGuiApplication::clipboard()->setMimeData(new QMimeData);
}

void PasteWithKeys(QWidget *field)
{
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
}

bool PasteWithContextMenu(QWidget *mouseReceiver)
{
    bool triggered = false;
    // The menu runs its own loop: act on it from inside, give up after a bound.
    QTimer poll;
    int polls = 0;
    QObject::connect(&poll, &QTimer::timeout, &poll, [&] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (menu == nullptr) {
            // At 10 ms a poll, the 501st poll without a menu, after about five seconds, ends the
            // wait.
            if (++polls > 500)
                poll.stop();
            return;
        }
        poll.stop();
        if (QAction *paste = PasteGuard::PasteAction(*menu); paste && paste->isEnabled()) {
            paste->trigger();
            triggered = true;
        }
        menu->close();
    });
    // Started before the event is sent, because sendEvent does not return while the menu's loop
    // runs; triggered is set by then.
    poll.start(10);
    const QPoint inside(5, 5);
    QContextMenuEvent event(QContextMenuEvent::Mouse, inside, mouseReceiver->mapToGlobal(inside));
    QApplication::sendEvent(mouseReceiver, &event);
    return triggered;
}
