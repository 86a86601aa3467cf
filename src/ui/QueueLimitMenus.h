#pragma once

#include <QObject>

#include <cstdint>

class DownloadSession;
class QAction;
class QMenu;

// The pop-up menu's hold on the queue: one speed limit for every transfer together and
// how many batch rows run at once, each applied to the session as it is picked.
class QueueLimitMenus final : public QObject
{
    Q_OBJECT

public:
    QueueLimitMenus(QMenu &popup, DownloadSession &session, QObject *parent = nullptr);

    // Ticks the values standing now; one the menus do not offer gets an item of its own.
    void Show(std::int64_t limitRate, int maxDownloads);
    std::int64_t LimitRate() const { return m_limitRate; }
    int MaxDownloads() const { return m_maxDownloads; }

    QMenu *SpeedLimit = nullptr;
    QMenu *DownloadsAtOnce = nullptr;

signals:
    // The user picked another value.
    void changed();

private:
    void Pick(QAction *item);

    DownloadSession &m_session;
    std::int64_t m_limitRate = 0;
    int m_maxDownloads = 0;
};
