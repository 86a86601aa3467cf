#pragma once

#include "core/BrowserContext.h"
#include "core/RangeRecord.h"
#include "core/ResumePoint.h"
#include "core/TransferProgress.h"
#include "net/MediaRequest.h"
#include "net/TransferResult.h"

#include <QObject>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class HttpEngine;
class HttpTransfer;
class MediaFile;
class TickClock;

// One media download into one file, with the progress the transfer panel shows. The
// file is written as the data arrive; complete, it takes its name, otherwise what came
// stays in its .part file.
//
// A connection that drops or stalls in the body, or an answer of 429 or 5xx, is tried
// again after a growing wait, going on from the bytes already written where the server
// offers ranges of the same version, from zero otherwise.
class SingleTransfer final : public QObject
{
    Q_OBJECT

public:
    static constexpr int InactivityTimeoutSeconds = 30;
    // Whether a file of this size and version, whose server answers ranges, is better
    // fetched in parts.
    using PartsCheck = std::function<bool(std::int64_t total, const std::string &validator)>;

    SingleTransfer(HttpEngine &engine, const TickClock &clock, QObject *parent = nullptr);
    ~SingleTransfer() override;

    void SetInactivityTimeout(int seconds) { m_inactivityTimeout = seconds; }
    void SetUserAgent(std::string agent) { m_userAgent = std::move(agent); }
    // What a job from the browser sends with its requests; empty for any other.
    void SetBrowserContext(BrowserContext browser) { m_browser = std::move(browser); }
    // The unit of the waits between tries (a second; tests make it short).
    void SetRetryUnit(std::chrono::milliseconds unit) { m_retryUnit = unit; }
    void SetPartsCheck(PartsCheck check) { m_partsCheck = std::move(check); }
    // Whether the file may replace one standing under its name at the end (the user
    // agreed to replace it); otherwise such a file is kept and the transfer fails.
    void SetMayReplace(bool mayReplace) { m_mayReplace = mayReplace; }
    // resume: what an earlier run kept of the file's version; with it, a .part file found
    // at the target is continued from its end (the server decides whether it may be).
    void Start(const std::string &url, const std::string &targetPath, const std::string &visitorCookie,
               const ResumePoint &resume = {});
    void Stop();
    bool IsRunning() const { return m_running; }
    const TransferProgress &Progress() const { return m_progress; }
    // The answer was an HLS playlist or a DASH manifest, not a media file: nothing was written.
    bool AnsweredWithPlaylist() const { return m_playlistAnswer; }
    // The version and length of the file being written, for a later run to go on with.
    ResumePoint Checkpoint() const { return {m_validator, m_total, 0, 0}; }
    // The status of the last answer; 0 before one came.
    int StatusCode() const;
    // The answer named a file to fetch in parts: nothing was written, the transfer ended
    // Stopped, and this is the file's size and version.
    const std::optional<RangeRecord> &PartsHandOver() const { return m_partsHandOver; }

signals:
    void progressChanged();
    // An answer began the file anew: Checkpoint names another version.
    void checkpointChanged();
    void finished(const TransferResult &result);

private:
    void BeginAttempt();
    bool TakeBody(const char *data, std::size_t size);
    bool TakeAnswer();
    void OnProgressed();
    void OnRequestDone(const TransferResult &result);
    bool Retry(bool cutShort);
    bool CompletedBefore() const;
    void Commit();
    void StartAgain();
    void TakeUpPart(const ResumePoint &resume);
    void Finish(const TransferResult &result);

    HttpEngine &m_engine;
    const TickClock &m_clock;
    int m_inactivityTimeout = InactivityTimeoutSeconds;
    std::string m_userAgent = SingleTransferAgent;
    std::chrono::milliseconds m_retryUnit{1000};
    PartsCheck m_partsCheck;
    std::string m_url;
    std::string m_visitorCookie;
    BrowserContext m_browser;
    std::unique_ptr<HttpTransfer> m_transfer;
    std::unique_ptr<MediaFile> m_file;
    TransferProgress m_progress;
    QTimer m_retryTimer;
    int m_retries = 0;
    std::uint64_t m_resumeFrom = 0;  // where the current attempt asked to go on from
    bool m_answerTaken = false;      // the current answer's first body bytes were judged
    bool m_writeFailed = false;
    bool m_otherVersion = false;     // the answer is a range of another version
    std::string m_refusal;           // why the answer cannot make the file
    int m_versions = 0;              // times the file started again with another version
    bool m_checkpointChanged = false; // told from the event loop, not from inside the body sink
    bool m_rangesOffered = false;    // the server answers ranges of this file
    std::string m_validator;         // the version it was first answered with
    std::optional<std::int64_t> m_total;
    bool m_running = false;
    bool m_committing = false; // the complete file waits for the disk to take its name
    bool m_mayReplace = false;
    bool m_playlistAnswer = false;
    std::optional<RangeRecord> m_partsHandOver;
};
