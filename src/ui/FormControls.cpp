/*
 * Builds child widgets at fixed pixel positions, without layouts. The parent owns each new widget
 * and deletes it.
 */
#include "ui/FormControls.h"

#include "ui/Artwork.h"

#include <QLabel>
#include <QPushButton>

QLabel *NewLabel(QWidget *parent, const QString &text, int left, int top)
{
    auto *label = new QLabel(text, parent);
    label->move(left, top);
    // No layout sizes the label, so it must fit itself to its text.
    label->adjustSize();
    return label;
}

QLabel *NewFixedLabel(QWidget *parent, const QRect &place)
{
    auto *label = new QLabel(parent);
    label->setGeometry(place);
    return label;
}

QLabel *NewPicture(QWidget *parent, const QString &resourcePath, const QRect &place)
{
    QLabel *picture = NewFixedLabel(parent, place);
    picture->setPixmap(ArtworkPixmap(resourcePath, place.size()));
    return picture;
}

QPushButton *NewButton(QWidget *parent, const QString &text, const QRect &place)
{
    auto *button = new QPushButton(text, parent);
    button->setGeometry(place);
    return button;
}

void KeepClearOf(const QWidget *before, QWidget *label)
{
    // QRect::right() is the last pixel inside: a widget at 10 with width 50 gives 59, so the label
    // may start at 60. Both widgets must share a parent for their positions to compare.
    const int clearLeft = before->geometry().right() + 1;
    if (label->x() < clearLeft)
        label->move(clearLeft, label->y());
}
