#pragma once

#include <QLabel>

// A label or picture that acts like a link for the keyboard: Tab reaches it (a mouse
// click gives it no focus), Enter or Space click it, and the style's focus frame shows
// while it has the focus. What the mouse does is the derived control's.
class LinkLabel : public QLabel
{
    Q_OBJECT

public:
    explicit LinkLabel(QWidget *parent);

signals:
    void clicked();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
};
