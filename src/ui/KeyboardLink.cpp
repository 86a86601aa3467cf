/*
 * Gives any widget the keyboard behaviour of a link; the widget calls these functions from its own
 * setup, key and paint handlers.
 */
#include "ui/KeyboardLink.h"

#include <QKeyEvent>
#include <QStyleOptionFocusRect>
#include <QStylePainter>
#include <QWidget>

void MakeKeyboardLink(QWidget &link)
{
    link.setFocusPolicy(Qt::TabFocus);
}

bool IsLinkActivation(const QKeyEvent &event)
{
    const int key = event.key();
    // Enter on the keypad carries KeypadModifier, so that one is masked out; Shift+Enter or
    // Ctrl+Space does not count.
    return (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space)
        && (event.modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

void PaintLinkFocus(QWidget &link)
{
    if (!link.hasFocus())
        return;
    QStylePainter painter(&link);
    QStyleOptionFocusRect option;
    option.initFrom(&link);
    option.backgroundColor = link.palette().color(link.backgroundRole());
    painter.drawPrimitive(QStyle::PE_FrameFocusRect, option);
}
