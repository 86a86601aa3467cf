/*
 * Builds a pop-up frame with two text fields and turns their text into a time section. OpenBelow()
 * only places and shows it; Read() takes the fields afresh on each call, joins them with a dash
 * and leaves the judgement to ParseTimeSection().
 */
#include "ui/SectionPanel.h"

#include "net/LocalText.h"
#include "ui/FormControls.h"

#include <QLabel>
#include <QLineEdit>

// As a popup it closes on a click outside, but hiding it leaves the text in the fields.
SectionPanel::SectionPanel(QWidget *parent)
    : QFrame(parent, Qt::Popup)
{
    setFrameShape(QFrame::StyledPanel);
    resize(190, 62);
    QLabel *from = NewLabel(this, QStringLiteral("From"), 8, 10);
    eFrom = new QLineEdit(this);
    eFrom->setGeometry(44, 7, 138, 20);
    eFrom->setPlaceholderText(QStringLiteral("[h:]mm:ss or seconds"));
    from->setBuddy(eFrom);
    QLabel *to = NewLabel(this, QStringLiteral("To"), 8, 36);
    eTo = new QLineEdit(this);
    eTo->setGeometry(44, 33, 138, 20);
    eTo->setPlaceholderText(QStringLiteral("empty: to the end"));
    to->setBuddy(eTo);
}

void SectionPanel::OpenBelow(const QWidget &opener)
{
    move(opener.mapToGlobal(QPoint(0, opener.height())));
    show();
    eFrom->setFocus();
}

SectionPanel::Reading SectionPanel::Read() const
{
    const QString from = eFrom->text().trimmed();
    const QString to = eTo->text().trimmed();
    if (from.isEmpty() && to.isEmpty())
        return {};
    // A dash of its own would make one field read as two.
    if (from.contains(QLatin1Char('-')) || to.contains(QLatin1Char('-')))
        return {std::nullopt, QStringLiteral("Please enter From and To as [h:]mm:ss or as seconds")};
    // An empty From counts as 0: To "1:30" alone gives "0-1:30", and From "90" alone gives "90-".
    const QString text = (from.isEmpty() ? QStringLiteral("0") : from) + QLatin1Char('-') + to;
    if (std::optional<TimeSection> section = ParseTimeSection(ToBytes(text)))
        return {section, {}};
    return {std::nullopt, QStringLiteral("Please enter From and To as [h:]mm:ss or as seconds, To after From")};
}
