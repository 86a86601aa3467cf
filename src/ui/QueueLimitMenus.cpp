/*
 * Fills two submenus with exclusive choices and passes a picked one to the session. Each item
 * carries its number as data, so labels are never parsed back. Show() rebuilds both menus from
 * given values without telling the session, while Pick() stores the value, hands it on and then
 * emits the signal.
 */
#include "ui/QueueLimitMenus.h"

#include "net/DownloadSession.h"

#include <QActionGroup>
#include <QMenu>

#include <algorithm>
#include <vector>

namespace {

constexpr std::int64_t Kilo = 1024;
constexpr std::int64_t Mega = Kilo * Kilo;

QString RateLabel(std::int64_t rate)
{
    // Zero has to come first: it divides evenly by Mega too and would read "0 MB/s".
    if (rate == 0)
        return QStringLiteral("No Limit");
    // The largest unit that divides evenly wins: 2097152 gives "2 MB/s", 1572864 gives "1536 KB/s"
    // and 1500 stays "1500 bytes/s".
    if (rate % Mega == 0)
        return QStringLiteral("%1 MB/s").arg(rate / Mega);
    if (rate % Kilo == 0)
        return QStringLiteral("%1 KB/s").arg(rate / Kilo);
    return QStringLiteral("%1 bytes/s").arg(rate);
}

QString CountLabel(std::int64_t count)
{
    return count == 0 ? QStringLiteral("All at Once") : QString::number(count);
}

// One checkable item per value in rising order (0 first), the one standing now ticked.
void Fill(QMenu &menu, std::vector<std::int64_t> values, std::int64_t now, QString (*label)(std::int64_t))
{
    // The list is a copy, so a count of 5 slips in between 4 and 6 for this filling only.
    if (std::find(values.begin(), values.end(), now) == values.end())
        values.insert(std::upper_bound(values.begin(), values.end(), now), now);
    menu.clear();
    auto *group = new QActionGroup(&menu);
    for (const std::int64_t value : values) {
        QAction *item = menu.addAction(label(value));
        item->setCheckable(true);
        item->setChecked(value == now);
        item->setData(QVariant::fromValue(value));
        group->addAction(item);
    }
}

const std::vector<std::int64_t> Rates{0, 256 * Kilo, 512 * Kilo, Mega, 2 * Mega, 4 * Mega, 8 * Mega};
const std::vector<std::int64_t> Counts{0, 1, 2, 3, 4, 6, 8};

} // namespace

QueueLimitMenus::QueueLimitMenus(QMenu &popup, DownloadSession &session, QObject *parent)
    : QObject(parent)
    , m_session(session)
{
    SpeedLimit = popup.addMenu(QStringLiteral("Speed Limit"));
    DownloadsAtOnce = popup.addMenu(QStringLiteral("Downloads at Once"));
    connect(SpeedLimit, &QMenu::triggered, this, &QueueLimitMenus::Pick);
    connect(DownloadsAtOnce, &QMenu::triggered, this, &QueueLimitMenus::Pick);
    Show(0, 0);
}

void QueueLimitMenus::Show(std::int64_t limitRate, int maxDownloads)
{
    m_limitRate = std::max<std::int64_t>(limitRate, 0);
    m_maxDownloads = std::max(maxDownloads, 0);
    Fill(*SpeedLimit, Rates, m_limitRate, RateLabel);
    Fill(*DownloadsAtOnce, Counts, m_maxDownloads, CountLabel);
}

void QueueLimitMenus::Pick(QAction *item)
{
    const auto value = item->data().value<std::int64_t>();
    // Both menus share this slot; the menu holding the item tells which limit was picked.
    if (SpeedLimit->actions().contains(item)) {
        m_limitRate = value;
        m_session.SetLimitRate(value);
    } else {
        m_maxDownloads = static_cast<int>(value);
        m_session.SetMaxDownloads(m_maxDownloads);
    }
    // Emitted last, so a listener reading LimitRate() or MaxDownloads() gets the new value.
    emit changed();
}
