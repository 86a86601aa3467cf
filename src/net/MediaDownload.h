#pragma once

#include "core/DownloadOptions.h"
#include "core/PageFacts.h"
#include "core/TransferProgress.h"
#include "net/RetryingFetch.h"
#include "net/SegmentedTransfer.h"
#include "net/StreamTransfer.h"
#include "net/SingleTransfer.h"
#include "net/TransferResult.h"

#include <QObject>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class HttpEngine;
class PlainFileExtras;
class TickClock;

// The download window's transfer: the media file with one GET, or, when the address is
// an HLS playlist or a DASH manifest (by its path, or by its answer's type), the stream
// saved as one file. A large file whose server answers ranges of one version is fetched
// in parts over the host's connections when it has some to spare (and so is one that an
// earlier run left in parts). All offer the same progress and result.
//
// A file waits for a connection of the engine's host budget before it starts.
class MediaDownload final : public QObject
{
    Q_OBJECT

public:
    // Files from this size on are fetched in parts.
    static constexpr std::int64_t PartsFromSize = 16 * 1024 * 1024;

    MediaDownload(HttpEngine &engine, const TickClock &clock, QObject *parent = nullptr);
    ~MediaDownload() override;

    void SetInactivityTimeout(int seconds);
    void SetUserAgent(const std::string &agent);
    // The unit of the waits before a broken-off file is tried again.
    void SetRetryUnit(std::chrono::milliseconds unit);
    // Picks a stream's variant; for the sound alone a file is fetched whole and only its
    // sound saved.
    void SetQuality(TVideoQuality quality)
    {
        m_soundOnly = quality == vqSoundOnly;
        m_stream.SetQuality(quality);
    }
    // Picks a stream's sound and the subtitles by language ("de_AT"); the system's by default.
    void SetLocaleLanguage(std::string language)
    {
        m_language = language;
        m_stream.SetLocaleLanguage(std::move(language));
    }
    // Only this part of the video is saved: a stream's segments that overlap it are
    // fetched, a file is fetched whole; both are cut without re-encoding.
    void SetSection(std::optional<TimeSection> section)
    {
        m_sectioned = section.has_value();
        m_stream.SetSection(section);
    }
    // A live stream is recorded from its live edge.
    void SetLiveFromNow(bool fromNow) { m_stream.SetLiveFromNow(fromNow); }
    // The sound alone is saved as MP3.
    void SetSoundAsMp3(bool mp3) { m_stream.SetSoundAsMp3(mp3); }
    // The subtitle tracks a stream's file takes, and a plain file of the page's <track>s.
    void SetSubtitles(SubtitleChoice choice)
    {
        m_subtitles = choice;
        m_stream.SetSubtitles(std::move(choice));
    }
    void SetSubtitlesBeside(bool beside) { m_stream.SetSubtitlesBeside(beside); }
    // What the page says of the video. Unless embed is off, the saved file takes its tags
    // and cover (a joined stream's when joined; a plain file's written again into its own
    // container once saved) and, for a plain file, the page's subtitle tracks chosen.
    void SetPageFacts(PageFacts facts, bool embed);
    // Whether the file may replace one standing under its name at the end: only when the
    // user agreed to replace it. A file that appears meanwhile is never replaced.
    void SetMayReplace(bool mayReplace);
    // What a job from the browser sends with the media requests; empty for any other.
    void SetBrowserContext(const BrowserContext &browser);

    // resume: what an earlier run kept, to go on with the .part file it left.
    void Start(const std::string &url, const std::string &targetPath, const std::string &visitorCookie,
               const ResumePoint &resume = {});
    // After nameNeeded: the stream's file is path (see StreamTransfer::GoOn).
    void GoOn(const std::string &path, bool mayReplace) { m_stream.GoOn(path, mayReplace); }
    // After nameNeeded: the name is refused for the reason; the download ends Stopped.
    void Decline(const std::string &reason);
    void Stop();
    bool IsRunning() const;
    const TransferProgress &Progress() const;
    // The file written: a stream's takes its container's extension.
    const std::string &TargetPath() const;
    bool IsStream() const { return m_streaming; }
    // What a later run needs to go on with the .part file. A file in parts names no
    // version here: only the record beside its .part may say which bytes it holds.
    ResumePoint Checkpoint() const;
    // The media address no longer leads to the file (it answered 403, 404 or 410).
    bool AddressExpired() const;
    // What a transfer into targetPath leaves until it ends: its .part with the record of
    // the ranges it holds, or a stream's picture and sound before their join.
    static std::vector<std::string> LeftoverFiles(const std::string &targetPath);

signals:
    void progressChanged();
    // A stream's container needs this path; the download waits for GoOn or Decline.
    void nameNeeded(const std::string &path);
    void targetChanged();
    void checkpointChanged();
    void finished(const TransferResult &result);

private:
    void StartFile();
    void StartParts(RangeRecord record);
    void OnFileFinished(const TransferResult &result);
    void EndFile(const TransferResult &result);
    RetryingFetch::Setup RequestSetup() const;
    void EndWaiting();
    void GiveConnection();

    HttpEngine &m_engine;
    SingleTransfer m_file;
    SegmentedTransfer m_parts;
    StreamTransfer m_stream;
    std::unique_ptr<PlainFileExtras> m_extras; // of a saved plain file
    TransferProgress m_extrasProgress;        // the saved file's, told while and after they are added
    bool m_addsExtras = false;
    PageFacts m_facts;
    bool m_embed = false;
    SubtitleChoice m_subtitles;
    std::string m_language;
    std::string m_userAgent;
    BrowserContext m_browser;
    int m_inactivityTimeout = 0;
    std::string m_host;
    std::uint64_t m_ticket = 0; // waiting for a connection to the host
    bool m_holding = false;     // holds one for the single transfer
    bool m_streaming = false;
    bool m_inParts = false;
    bool m_stopped = false;
    bool m_soundOnly = false;
    bool m_sectioned = false;
    std::string m_url;
    std::string m_targetPath;
    std::string m_visitorCookie;
    ResumePoint m_resume;
};
