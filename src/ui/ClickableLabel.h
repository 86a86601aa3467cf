#pragma once

#include "ui/LinkLabel.h"

// A label or picture that acts on a left click, like a link.
class ClickableLabel final : public LinkLabel
{
    Q_OBJECT

public:
    explicit ClickableLabel(QWidget *parent);

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
};
