#pragma once

#include <QRect>
#include <QString>

class QLabel;
class QPushButton;
class QWidget;

// Controls at their design places (pixels, relative to the parent).

// A label that sizes itself to its text.
QLabel *NewLabel(QWidget *parent, const QString &text, int left, int top);
// A label of fixed size whose text is set later.
QLabel *NewFixedLabel(QWidget *parent, const QRect &place);
// One of the program's pictures drawn to fill the place.
QLabel *NewPicture(QWidget *parent, const QString &resourcePath, const QRect &place);
QPushButton *NewButton(QWidget *parent, const QString &text, const QRect &place);
// A font wider than the designed one would run a label into the one before it on its
// line; the label then starts right after it instead of at its design place.
void KeepClearOf(const QWidget *before, QWidget *label);
