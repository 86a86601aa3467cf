/*
 * Lets the user tick which videos of a list to take. The constructor makes one checkable row per
 * video, in the order given, so a row number is also an index into the caller's items. The ticks
 * live in the model alone: each change leads to ShowCount, which recounts them through Chosen for
 * the heading and the Add button, and Chosen gives the caller the result.
 */
#include "ui/TfrmPickList.h"

#include "net/LocalText.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QStandardItemModel>
#include <QVBoxLayout>

namespace {

// "Title · 2026-12-01", or the address when the list gives no title.
QString ItemText(const VideoListItem &item, bool saved)
{
    QString text = ToWidgetText(item.title.empty() ? item.address : item.title);
    // Keeps the first ten characters: "2026-12-01T08:30:00" shows as "2026-12-01", and a shorter
    // date stays whole.
    if (!item.date.empty())
        text += QStringLiteral(" \u00B7 ") + ToWidgetText(item.date.substr(0, 10));
    if (saved)
        text += QStringLiteral(" \u00B7 saved");
    return text;
}

} // namespace

TfrmPickList::TfrmPickList(QWidget *owner, const std::string &title, const std::vector<VideoListItem> &items,
                           const std::vector<std::string> &savedFiles)
    : QDialog(owner)
{
    setWindowTitle(QStringLiteral("Choose videos"));
    lTitle = new QLabel(this);
    // Without this, a title holding something like "<b>" could be drawn as rich text.
    lTitle->setTextFormat(Qt::PlainText);
    lTitle->setWordWrap(true);
    m_items = new QStandardItemModel(this);
    for (std::size_t at = 0; at < items.size(); ++at) {
        // savedFiles runs parallel to items and may be shorter: with three items and one path,
        // rows 1 and 2 count as not saved.
        const bool saved = at < savedFiles.size() && !savedFiles[at].empty();
        auto *row = new QStandardItem(ItemText(items[at], saved));
        row->setToolTip(ToWidgetText(saved ? savedFiles[at] : items[at].address));
        row->setCheckable(true);
        row->setEditable(false);
        // Saved videos start unticked but can still be ticked.
        row->setCheckState(saved ? Qt::Unchecked : Qt::Checked);
        m_items->appendRow(row);
    }
    lvItems = new QListView(this);
    lvItems->setModel(m_items);
    lvItems->setUniformItemSizes(true); // thousands of rows measure as one
    lvItems->setAccessibleName(QStringLiteral("Videos of the list"));
    lvItems->setMinimumSize(420, 260);

    bSelectAll = new QPushButton(QStringLiteral("Select all"), this);
    bNone = new QPushButton(QStringLiteral("None"), this);
    auto *buttons = new QDialogButtonBox(this);
    bAdd = buttons->addButton(QStringLiteral("Add"), QDialogButtonBox::AcceptRole);
    bCancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    bAdd->setDefault(true);
    connect(bSelectAll, &QPushButton::clicked, this, [this] { TickAll(true); });
    connect(bNone, &QPushButton::clicked, this, [this] { TickAll(false); });
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_items, &QStandardItemModel::itemChanged, this, &TfrmPickList::ShowCount);

    auto *ticks = new QHBoxLayout;
    ticks->addWidget(bSelectAll);
    ticks->addWidget(bNone);
    ticks->addStretch();
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(lTitle);
    layout->addWidget(lvItems);
    layout->addLayout(ticks);
    layout->addWidget(buttons);

    // ShowCount reads m_title, so this must be set before the first call.
    m_title = title.empty() ? QStringLiteral("Videos of the list") : ToWidgetText(title);
    ShowCount();
}

// Indexes come out in ascending order, and the list is empty when nothing is ticked. Sorting or
// removing rows would break their match with the caller's items.
std::vector<std::size_t> TfrmPickList::Chosen() const
{
    std::vector<std::size_t> chosen;
    for (int row = 0; row < m_items->rowCount(); ++row) {
        if (m_items->item(row)->checkState() == Qt::Checked)
            chosen.push_back(static_cast<std::size_t>(row));
    }
    return chosen;
}

void TfrmPickList::TickAll(bool ticked)
{
    const QSignalBlocker quiet(m_items); // one count for the lot, not one per row
    for (int row = 0; row < m_items->rowCount(); ++row)
        m_items->item(row)->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
    // The blocker also keeps the model's change signals from the view, so the repaint must be
    // asked for here.
    lvItems->viewport()->update();
    ShowCount();
}

void TfrmPickList::ShowCount()
{
    const std::size_t ticked = Chosen().size();
    lTitle->setText(QStringLiteral("%1: %2 of %3 videos chosen").arg(m_title).arg(ticked).arg(m_items->rowCount()));
    // With nothing ticked, or no rows at all, Add is disabled.
    bAdd->setEnabled(ticked > 0);
}
