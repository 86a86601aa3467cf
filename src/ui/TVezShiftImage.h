#pragma once

#include "ui/LinkLabel.h"

#include <QPixmap>

// Picture button feedback: one picture while the pointer is over the control, another
// after it left, and a 2-pixel shift right and down while a mouse button is held on it.
// There is no form designer at run time, so the designer-only branches do not exist here.
// Clicked by the mouse, or from the keyboard as a link.
class TVezShiftImage final : public LinkLabel
{
    Q_OBJECT

public:
    explicit TVezShiftImage(QWidget *parent);

    // Both keep a copy; what is shown changes only when the pointer next enters or leaves.
    void SetFocusedPicture(const QPixmap &picture);
    void SetNoFocusedPicture(const QPixmap &picture);
    const QPixmap &FocusedPicture() const;
    const QPixmap &NoFocusedPicture() const;

signals:
    // Raised before the picture changes, also while the control is disabled.
    void mouseEntered();
    void mouseLeft();

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void PointerEntered();
    void PointerLeft();
    void Shift(int offset);

    QPixmap FFocusedPicture;
    QPixmap FNoFocusedPicture;
    bool FPointerInside = false;
};
