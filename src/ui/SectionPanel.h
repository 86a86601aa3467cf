#pragma once

#include "core/TimeSection.h"

#include <QFrame>

#include <optional>

class QLineEdit;

// The small panel a button of single mode opens: "From" and "To" of the part of the video
// to save. It floats over the window, whose panels keep their layout.
class SectionPanel final : public QFrame
{
    Q_OBJECT

public:
    explicit SectionPanel(QWidget *parent);

    // Below the widget that opened it.
    void OpenBelow(const QWidget &opener);

    // What the fields say: nothing when both are empty (the whole video), the section
    // when they read as one ("To" empty: to the end), an error text otherwise.
    struct Reading
    {
        std::optional<TimeSection> section;
        QString error;
    };
    Reading Read() const;

    QLineEdit *eFrom = nullptr;
    QLineEdit *eTo = nullptr;
};
