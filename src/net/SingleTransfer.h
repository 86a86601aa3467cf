#pragma once

#include "core/TransferProgress.h"
#include "net/MediaRequest.h"
#include "net/TransferResult.h"

#include <QObject>

#include <memory>
#include <string>

class HttpEngine;
class HttpTransfer;
class MediaFile;
class TickClock;

// One media download into one file, with the progress the transfer panel shows. The
// file is written as the data arrive; complete, it takes its name, otherwise what came
// stays in its .part file.
class SingleTransfer final : public QObject
{
    Q_OBJECT

public:
    static constexpr int InactivityTimeoutSeconds = 30;

    SingleTransfer(HttpEngine &engine, const TickClock &clock, QObject *parent = nullptr);
    ~SingleTransfer() override;

    void SetInactivityTimeout(int seconds) { m_inactivityTimeout = seconds; }
    void SetUserAgent(std::string agent) { m_userAgent = std::move(agent); }
    void Start(const std::string &url, const std::string &targetPath, const std::string &visitorCookie);
    void Stop();
    bool IsRunning() const { return m_running; }
    const TransferProgress &Progress() const { return m_progress; }
    // The answer was an HLS playlist, not a media file: nothing was written.
    bool AnsweredWithPlaylist() const { return m_playlistAnswer; }

signals:
    void progressChanged();
    void finished(const TransferResult &result);

private:
    void OnProgressed();
    void OnRequestDone(const TransferResult &result);

    HttpEngine &m_engine;
    const TickClock &m_clock;
    int m_inactivityTimeout = InactivityTimeoutSeconds;
    std::string m_userAgent = SingleTransferAgent;
    std::unique_ptr<HttpTransfer> m_transfer;
    std::unique_ptr<MediaFile> m_file;
    TransferProgress m_progress;
    bool m_running = false;
    bool m_playlistAnswer = false;
};
