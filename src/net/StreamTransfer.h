#pragma once

#include "core/BrowserContext.h"
#include "core/DownloadOptions.h"
#include "core/PageFacts.h"
#include "core/ResumePoint.h"
#include "core/SubtitleChoice.h"
#include "core/TransferProgress.h"
#include "net/CoalescedNotice.h"
#include "net/Remux.h"
#include "net/StreamPlan.h"
#include "net/TransferResult.h"

#include <QObject>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

class AesCbcDecryptor;
class FileSectionProbe;
class FileExtras;
class HlsKeys;
class HttpEngine;
class HttpTransfer;
class LivePlaylist;
class MediaFile;
class SegmentWindow;
class StreamMux;
class StreamPlanLoader;
class TickClock;

// One stream saved as one file: an HLS playlist (a master leads to the variant the
// quality picks and to its sound rendition) or a DASH manifest. Its tracks' segments are
// fetched several at once, each track written in order and decrypted where the playlist
// says so; picture and sound in separate tracks go to temporary files that are joined
// into the saved file once complete; for the sound alone its one track is written to a
// temporary file and its sound taken out. Offers the progress and the result of a single
// transfer; a stopped or failed stream keeps what was written in its .part files.
//
// A live HLS or DASH stream is recorded: its playlists (or manifest) are reloaded and each
// new segment fetched once, until the stream ends or the recording is stopped (Stop, or a
// segment that cannot be had); then what was recorded becomes the saved file, as a
// finished stream's does.
class StreamTransfer final : public QObject
{
    Q_OBJECT

public:
    // The file a joined stream's picture (track 0) or sound is fetched into, before the join.
    static std::string TrackPathOf(const std::string &targetPath, std::size_t track);
    static constexpr int InactivityTimeoutSeconds = 30;
    static constexpr std::size_t Window = 6;
    static constexpr int Attempts = 3;
    // A plain file fetched whole for its sound or a section comes in parts of this size,
    // so a later run goes on after the parts written.
    static constexpr std::uint64_t WholeFilePart = 4 * 1024 * 1024;

    StreamTransfer(HttpEngine &engine, const TickClock &clock, QObject *parent = nullptr);
    ~StreamTransfer() override;

    void SetInactivityTimeout(int seconds) { m_inactivityTimeout = seconds; }
    void SetUserAgent(std::string agent) { m_userAgent = std::move(agent); }
    // What a job from the browser sends with its requests; empty for any other.
    void SetBrowserContext(BrowserContext browser) { m_browser = std::move(browser); }
    void SetQuality(int quality) { m_quality = quality; }
    // The user's language ("de_AT"), which picks the sound; the system's by default.
    void SetLocaleLanguage(std::string language) { m_language = std::move(language); }
    // The subtitle tracks to join into the file; the locale's language by default.
    void SetSubtitles(SubtitleChoice choice) { m_subtitleChoice = std::move(choice); }
    // Whether each joined subtitle track is also kept beside the saved file (NAME.LANG.vtt).
    void SetSubtitlesBeside(bool beside) { m_subtitlesBeside = beside; }
    // Only this part of the video is saved: only the segments it overlaps are fetched.
    void SetSection(std::optional<TimeSection> section) { m_section = section; }
    // A live stream is recorded from its live edge rather than from the first segment offered.
    void SetLiveFromNow(bool fromNow) { m_liveFromNow = fromNow; }
    // The sound alone is saved as MP3, converted where it is not.
    void SetSoundAsMp3(bool mp3) { m_soundAsMp3 = mp3; }
    // What the page says of the video: a joined file takes its tags and cover, unless
    // embed is off.
    void SetPageFacts(PageFacts facts, bool embed)
    {
        m_facts = std::move(facts);
        m_embed = embed;
    }
    // Whether the file may replace one standing under its name at the end.
    void SetMayReplace(bool mayReplace) { m_mayReplace = mayReplace; }

    // resume: the segments an earlier run wrote whole into the .part files; each track
    // goes on with the first one not yet written. When the stream's container needs
    // another extension than targetPath's (".ts", ".mp4", ".mkv", ...), the transfer asks
    // for the name (nameNeeded) and waits for GoOn or Stop.
    void Start(const std::string &url, const std::string &targetPath, const std::string &visitorCookie,
               const ResumePoint &resume = {});
    // The media file at url, fetched whole as one segment, of which only the sound (at
    // the sound-only quality) or the section is saved.
    void StartFile(const std::string &url, const std::string &targetPath, const std::string &visitorCookie,
                      const ResumePoint &resume = {});
    // The file's name, after nameNeeded: path, which may replace a file standing there
    // only when mayReplace. Ignored when no name is awaited.
    void GoOn(const std::string &path, bool mayReplace);
    // Ends Stopped; reason: why, when it is not the user's stop (a kept file). A live
    // recording under way ends Finished instead, with what it recorded saved.
    void Stop(const std::string &reason = {});
    bool IsRunning() const { return m_running; }
    const TransferProgress &Progress() const { return m_progress; }
    const std::string &TargetPath() const { return m_targetPath; }
    // The segments written whole so far and the file's size after them.
    ResumePoint Checkpoint() const;

signals:
    // At most once per turn of the event loop.
    void progressChanged();
    // The container's extension gives this path: the transfer waits for its name.
    void nameNeeded(const std::string &path);
    // The target path took the name given for the container.
    void targetChanged();
    // One more segment is written whole.
    void checkpointChanged();
    void finished(const TransferResult &result);

private:
    // One track's file and where its head part begins in it.
    struct TrackFile
    {
        std::unique_ptr<MediaFile> file;
        qint64 headStart = 0;
        std::unique_ptr<AesCbcDecryptor> decryptor;
        int written = 0; // parts written whole
        // A subtitle track has no file: its segments' texts wait here for the join.
        std::vector<std::string> texts;
        std::size_t textBytes = 0;
        // A recording's segments that failed for good: passed over when their turn comes.
        std::set<std::size_t> missed;
    };

    void Begin(const std::string &targetPath, const std::string &visitorCookie, const ResumePoint &resume);
    void Configure(HttpTransfer &transfer, const std::string &url) const;
    std::function<void(HttpTransfer &, const std::string &)> RequestSetup();
    void OnPlanLoaded(const TransferResult &result);
    bool KeepSection();
    bool SectionPastEnd(double length);
    void OnProbed();
    void WriteFileHead(std::vector<std::size_t> &firstParts);
    void BeginSegments();
    std::vector<std::size_t> TakeUpParts();
    void AskName(const std::string &extension);
    void StartSegments();
    void GiveJoinedName();
    void DropJoined();
    void OnPartStarting(std::size_t track, std::size_t part);
    void OnPartData(std::size_t track, std::size_t part);
    void OnPartRestarted(std::size_t track, std::size_t part);
    void OnPartDone(std::size_t track, std::size_t part, const TransferResult &result);
    void Drain();
    bool DrainTrack(std::size_t track);
    bool WriteHead(std::size_t track, const std::string &data, bool last);
    void AddSubtitleTracks();
    bool IsSubtitle(std::size_t track) const { return track >= m_mediaTracks; }
    void DropSubtitle(std::size_t track, const std::string &reason);
    JoinExtras WriteSubtitles();
    void Join();
    void Mux();
    void PlaceSubtitles();
    void OnJoined();
    std::string TrackPath(std::size_t track) const { return TrackPathOf(m_targetPath, track); }
    void UpdateProgress();
    std::string PartName(std::size_t track, std::size_t part) const;
    bool Live() const { return !m_plan.live.empty(); }
    void StartLive();
    bool LiveGoingOn() const;
    void WrapUp();
    void WrapWhenQuiet();
    std::string NotesText() const;
    void ShowNotes();
    TransferResult SavedResult() const;
    void End(const TransferResult &result);
    void FinishWhenQuiet();
    void Finalize();
    // By value: what the end signal reaches may start the transfer again, and with it m_ending.
    void Conclude(TransferResult result);

    HttpEngine &m_engine;
    const TickClock &m_clock;
    int m_inactivityTimeout = InactivityTimeoutSeconds;
    std::string m_userAgent;
    int m_quality = 0;
    std::optional<TimeSection> m_section;
    std::string m_language;
    SubtitleChoice m_subtitleChoice;

    std::string m_visitorCookie;
    BrowserContext m_browser;
    std::string m_targetPath;
    ResumePoint m_resume;
    bool m_running = false;
    bool m_mayReplace = false;
    // What waits for the name: the segments' start, or the joined file's.
    enum class Naming { None, Segments, Joined };
    Naming m_naming = Naming::None;
    std::string m_joinedPart; // written, waiting for its name
    std::optional<TransferResult> m_ending;
    bool m_finalizing = false;
    bool m_liveFromNow = false;
    bool m_soundAsMp3 = false;
    bool m_wrapping = false; // a live recording stops: what was written whole is saved

    std::unique_ptr<StreamPlanLoader> m_loader;
    std::unique_ptr<FileSectionProbe> m_probe; // a plain file's section: which of its bytes hold it
    StreamPlan m_plan;
    std::size_t m_mediaTracks = 0;              // picture and sound; subtitle tracks follow them
    std::vector<StreamPlan::Subtitle> m_subtitles; // of the tracks after the media ones, their parts moved out
    struct SubtitleFile
    {
        std::string path; // written for the join
        std::string language;
    };
    std::vector<SubtitleFile> m_subtitleFiles; // removed after the join, or kept beside the video
    bool m_subtitlesBeside = false;
    std::vector<std::string> m_notes;            // what the file is saved without
    std::unique_ptr<HlsKeys> m_keys;
    std::unique_ptr<SegmentWindow> m_window;
    std::vector<TrackFile> m_files;
    std::unique_ptr<StreamMux> m_mux;
    PageFacts m_facts;
    bool m_embed = false;
    std::unique_ptr<FileExtras> m_extras; // the page's cover, fetched before the join
    std::vector<std::unique_ptr<LivePlaylist>> m_livePlaylists; // by track; none for a track that has ended
    double m_recordedSeconds = 0;                               // of the first track's segments written

    int m_partCount = 0;
    int m_partsDone = 0;
    qint64 m_doneBytes = 0;
    TransferProgress m_progress;
    CoalescedNotice m_progressNotice{*this, [this] { emit progressChanged(); }};
};
