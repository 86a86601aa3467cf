#pragma once

#include "core/HlsPlaylist.h"
#include "core/ResumePoint.h"
#include "core/TransferProgress.h"
#include "net/CoalescedNotice.h"
#include "net/TransferResult.h"

#include <QObject>

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class AesCbcDecryptor;
class HlsKeys;
class HttpEngine;
class HttpTransfer;
class MediaFile;
class RetryingFetch;
class TickClock;

// One HLS stream saved as one file: the playlist (a master leads to the variant the
// quality picks), then its segments, several at once, written in playlist order and
// decrypted where the playlist says so. Offers the progress and the result of a single
// transfer; a stopped or failed stream keeps what was written in its .part file.
//
// Only the segments of the window wait in memory, and only until their turn comes.
class HlsTransfer final : public QObject
{
    Q_OBJECT

public:
    static constexpr int InactivityTimeoutSeconds = 30;
    static constexpr std::size_t Window = 6;
    static constexpr int Attempts = 3;
    // Asked before a file standing at the path is replaced; false declines.
    using TargetCheck = std::function<bool(const std::string &path)>;

    HlsTransfer(HttpEngine &engine, const TickClock &clock, QObject *parent = nullptr);
    ~HlsTransfer() override;

    void SetInactivityTimeout(int seconds) { m_inactivityTimeout = seconds; }
    void SetUserAgent(std::string agent) { m_userAgent = std::move(agent); }
    void SetQuality(int quality) { m_quality = quality; }
    // Consulted when the stream's container changes the target's extension.
    void SetTargetCheck(TargetCheck check) { m_targetCheck = std::move(check); }

    // targetPath's extension becomes the container's (".ts" or ".mp4"). resume: the
    // segments an earlier run wrote whole into the .part file; the stream goes on with
    // the first one not yet written.
    void Start(const std::string &url, const std::string &targetPath, const std::string &visitorCookie,
               const ResumePoint &resume = {});
    void Stop();
    bool IsRunning() const { return m_running; }
    const TransferProgress &Progress() const { return m_progress; }
    const std::string &TargetPath() const { return m_targetPath; }
    // The segments written whole so far and the file's size after them.
    ResumePoint Checkpoint() const { return {{}, {}, static_cast<int>(m_head), m_headStart}; }

signals:
    // At most once per turn of the event loop.
    void progressChanged();
    // The target path took the container's extension.
    void targetChanged();
    // One more segment is written whole.
    void checkpointChanged();
    void finished(const TransferResult &result);

private:
    void Configure(HttpTransfer &transfer, const std::string &url) const;
    std::function<void(HttpTransfer &, const std::string &)> RequestSetup();
    void FetchPlaylist(const std::string &url);
    void OnPlaylistDone(const TransferResult &result);
    void BeginSegments();
    void TakeUpPart();
    void StartMore();
    RetryingFetch *Slot(std::size_t part) const;
    void OnPartData(std::size_t part);
    void OnPartRestarted(std::size_t part);
    void OnPartDone(std::size_t part, const TransferResult &result);
    void Drain();
    bool WriteHead(const std::string &data, bool last);
    void UpdateProgress();
    std::string PartName(std::size_t part) const;
    void End(const TransferResult &result);
    void FinishWhenQuiet();
    void Finalize();

    HttpEngine &m_engine;
    const TickClock &m_clock;
    int m_inactivityTimeout = InactivityTimeoutSeconds;
    std::string m_userAgent;
    int m_quality = 0;
    TargetCheck m_targetCheck;

    std::string m_visitorCookie;
    std::string m_targetPath;
    ResumePoint m_resume;
    bool m_running = false;
    std::optional<TransferResult> m_ending;
    bool m_finalizing = false;

    std::unique_ptr<RetryingFetch> m_playlistFetch;
    bool m_followedMaster = false;
    HlsPlaylist m_playlist;

    std::unique_ptr<HlsKeys> m_keys;
    std::deque<std::unique_ptr<RetryingFetch>> m_slots; // parts m_head .. m_head + size - 1
    std::size_t m_head = 0;
    std::unique_ptr<MediaFile> m_file;
    qint64 m_headStart = 0; // file size where the head part begins
    std::unique_ptr<AesCbcDecryptor> m_decryptor;

    int m_partsDone = 0;
    qint64 m_doneBytes = 0;
    TransferProgress m_progress;
    CoalescedNotice m_progressNotice{*this, [this] { emit progressChanged(); }};
};
