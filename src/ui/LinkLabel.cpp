/*
 * Makes a label respond to the keyboard by emitting clicked from its key handler and drawing a
 * focus frame in its paint handler.
 */
#include "ui/LinkLabel.h"

#include <QKeyEvent>
#include <QStyleOptionFocusRect>
#include <QStylePainter>

LinkLabel::LinkLabel(QWidget *parent)
    : QLabel(parent)
{
    setFocusPolicy(Qt::TabFocus);
}

void LinkLabel::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    const bool activation = (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space)
        && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (!activation) {
        // The base class gets the other keys, so that they can travel on to the parent widget.
        QLabel::keyPressEvent(event);
        return;
    }
    emit clicked();
}

void LinkLabel::paintEvent(QPaintEvent *event)
{
    // The label paints first, so that the frame lies on top of its text or picture.
    QLabel::paintEvent(event);
    if (!hasFocus())
        return;
    QStylePainter painter(this);
    QStyleOptionFocusRect option;
    option.initFrom(this);
    option.backgroundColor = palette().color(backgroundRole());
    painter.drawPrimitive(QStyle::PE_FrameFocusRect, option);
}
