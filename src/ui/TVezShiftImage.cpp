#include "ui/TVezShiftImage.h"

#include <QMouseEvent>

TVezShiftImage::TVezShiftImage(QWidget *parent)
    : LinkLabel(parent)
{
}

void TVezShiftImage::SetFocusedPicture(const QPixmap &picture)
{
    FFocusedPicture = picture;
}

void TVezShiftImage::SetNoFocusedPicture(const QPixmap &picture)
{
    FNoFocusedPicture = picture;
}

const QPixmap &TVezShiftImage::FocusedPicture() const
{
    return FFocusedPicture;
}

const QPixmap &TVezShiftImage::NoFocusedPicture() const
{
    return FNoFocusedPicture;
}

void TVezShiftImage::enterEvent(QEnterEvent *event)
{
    LinkLabel::enterEvent(event);
    if (!FPointerInside)
        PointerEntered();
}

void TVezShiftImage::leaveEvent(QEvent *event)
{
    LinkLabel::leaveEvent(event);
    if (FPointerInside)
        PointerLeft();
}

void TVezShiftImage::mousePressEvent(QMouseEvent *event)
{
    LinkLabel::mousePressEvent(event);
    Shift(2);
}

// While a button is held the control keeps the mouse, and Qt holds the leave notice back
// until the release; the picture must still follow the pointer at once.
void TVezShiftImage::mouseMoveEvent(QMouseEvent *event)
{
    LinkLabel::mouseMoveEvent(event);
    const bool inside = rect().contains(event->position().toPoint());
    if (inside && !FPointerInside)
        PointerEntered();
    else if (!inside && FPointerInside)
        PointerLeft();
}

void TVezShiftImage::mouseReleaseEvent(QMouseEvent *event)
{
    LinkLabel::mouseReleaseEvent(event);
    // The click comes before the control moves back, so a menu opened by it finds the
    // picture still pressed.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
    Shift(-2);
}

void TVezShiftImage::PointerEntered()
{
    FPointerInside = true;
    emit mouseEntered();
    if (isEnabled())
        setPixmap(FFocusedPicture);
}

void TVezShiftImage::PointerLeft()
{
    FPointerInside = false;
    emit mouseLeft();
    if (isEnabled())
        setPixmap(FNoFocusedPicture);
}

// Two separate moves, first across, then down.
void TVezShiftImage::Shift(int offset)
{
    move(x() + offset, y());
    move(x(), y() + offset);
}
