#pragma once

#include "core/BrowserContext.h"
#include "core/DownloadOptions.h"
#include "core/PageRoad.h"
#include "core/PageFacts.h"
#include "core/SubtitleChoice.h"
#include "core/TimeSection.h"
#include "core/TickClock.h"
#include "net/DownloadRow.h"
#include "net/PacedNotice.h"
#include "net/StoredRow.h"
#include "net/TransferResult.h"

#include <QObject>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <string>
#include <utility>
#include <vector>

class BatchStore;
class HttpEngine;
class MediaDownload;

// The concurrent batch transfers, one row each. Each row has an id of its own, so two
// items with the same media address keep separate rows. Finished and stopped transfers
// leave the list; failed ones stay with their reason until deleted.
//
// The transfers of single-mode jobs are rows of a list of their own (Kind::Single): sent
// as the download window sends them, never capped, and a failed one leaves too.
//
// With a store, the rows are kept there as they change state (added, answered, ended),
// never per chunk: a row stopped by AbortAll waits there for the next start, a finished
// or deleted one goes.
class BatchDownloads final : public QObject
{
    Q_OBJECT

public:
    static constexpr int StallSeconds = 60;

    enum class Kind { Batch, Single };

    explicit BatchDownloads(HttpEngine &engine, Kind kind = Kind::Batch, QObject *parent = nullptr);
    ~BatchDownloads() override;

    // The name of a row that has not failed and fetches this media address.
    std::optional<std::string> NameFetching(const std::string &url) const;
    // Whether a row that has not failed writes the file at this path.
    bool Writes(const std::string &path) const;
    // Rows added from now on take their ids from the other's count, so no two rows of
    // either ever share one.
    void ShareIdsWith(const BatchDownloads &other) { m_nextId = other.m_nextId; }
    // Adds a row and starts its transfer into targetPath: the file, or the stream saved
    // as one file when the address is an HLS playlist. pageUrl: the page it came from.
    // mayReplace: the user agreed to replace the file standing at targetPath. browser: what
    // a job from the browser sends with the row's requests. facts: what the page says of
    // the video, for the saved file. Gives the row's id.
    RowId Add(const std::string &name, const std::string &url, const std::string &targetPath,
              const std::string &visitorCookie, TVideoQuality quality, const std::string &pageUrl = {},
              PageRoad road = PageRoad::Site, bool mayReplace = false, const BrowserContext &browser = {},
              const PageFacts &facts = {});
    // Keeps the rows added from now on in the store, as rows of the named list. A row
    // added for a file whose .part an earlier run left goes on from it.
    void KeepIn(BatchStore &store, std::string list);
    // A kept row comes back: one that had failed as it was, any other going on from its
    // .part file. visitorCookie: today's, for the rows of the sites' road.
    void Restore(const StoredRow &row, const std::string &visitorCookie);
    // The expired row goes on from the media address its page gave anew.
    void Renew(RowId id, const std::string &url);
    // The expired row's page gave no media address: the row fails for the reason.
    void FailRenewal(RowId id, const std::string &reason);
    // For rows added from now on: a connection with no byte for this long is tried again,
    // and the waits before the tries count in this unit.
    void SetStallSeconds(int seconds) { m_stallSeconds = seconds; }
    void SetRetryUnit(std::chrono::milliseconds unit) { m_retryUnit = unit; }
    // Picks the sound of streams added from now on by language ("de_AT"); the system's by default.
    void SetLocaleLanguage(std::string language) { m_language = std::move(language); }
    // Only this part of each video added from now on is saved; such rows are never kept
    // in the store, as their resume points would mislead a run with another section.
    void SetSection(std::optional<TimeSection> section) { m_section = section; }
    // A live stream added from now on is recorded from its live edge.
    void SetLiveFromNow(bool fromNow) { m_liveFromNow = fromNow; }
    // The sound alone of rows started from now on is saved as MP3.
    void SetSoundAsMp3(bool mp3) { m_soundAsMp3 = mp3; }
    void SetSubtitles(SubtitleChoice choice, bool beside)
    {
        m_subtitles = std::move(choice);
        m_subtitlesBeside = beside;
    }
    // Whether files added from now on take what their page says of them (tags, cover, a
    // plain file's <track> subtitles); off by default.
    void SetEmbedMetadata(bool embed) { m_embedMetadata = embed; }
    // After nameNeeded: the row's stream is saved at path (see MediaDownload::GoOn).
    void GoOn(RowId id, const std::string &path, bool mayReplace);
    // After nameNeeded: the name is refused for the reason; the row ends Stopped.
    void Decline(RowId id, const std::string &reason);
    // Adds a failed row for a page that never got a transfer (one without video); the
    // name is the page's address.
    void AddFailed(const std::string &name, const std::string &reason);
    // Stops the row's transfer, if it still runs, and removes the row; with leftovers,
    // also what its transfer left (see MediaDownload::LeftoverFiles). A recording deleted
    // without them is saved as Stop saves it.
    void Delete(RowId id, bool withLeftovers = false);
    // Whether the row's transfer has left a .part (or a stream's track) that Delete could remove.
    bool HasLeftovers(RowId id) const;
    // Holds the row: its transfer stops, its .part and range record stay, and it is kept
    // as paused, so it comes back paused after a restart. A failed row has nothing to hold,
    // nor a recording: a live stream cannot wait.
    void Pause(RowId id);
    // The paused row goes on from its .part, by range.
    void Resume(RowId id);
    // Stops the row's transfer: the row ends Stopped and leaves, and waits in the store
    // for the next start of its file.
    void Stop(RowId id);
    // Rows beyond this many running wait, queued, and start in list order as running
    // ones end or are paused; 0: no cap.
    void SetMaxRunning(int count);
    // Puts the row at this position of the list (the last when past it).
    void Move(RowId id, std::size_t position);
    // Stops every running transfer once; their rows wait in the store for the next start.
    void AbortAll();
    int RunningCount() const;

    // The rows in the order they were added.
    std::vector<DownloadRow> Rows() const;
    std::optional<DownloadRow> Row(RowId id) const;

signals:
    void rowAdded(RowId id);
    void rowRemoved(RowId id);
    // Its name or state changed.
    void rowChanged(RowId id);
    // Its counts changed (often: per chunk of data).
    void rowProgressed(RowId id);
    // It now stands at this position of the list.
    void rowMoved(RowId id, int position);
    // The row's stream needs this path for its container; it waits for GoOn or Decline.
    void nameNeeded(RowId id, const std::string &path);
    // A transfer ended by itself or by an abort; its row is already updated or gone.
    // ended: the row as it was at its end.
    void transferEnded(const DownloadRow &ended, const TransferResult &result);
    // A row brought back from the store found its media address expired; its page may
    // give a new one (Renew), or fail it (FailRenewal).
    void addressExpired(RowId id, const std::string &pageUrl, TVideoQuality quality);

private:
    struct Entry;

    void Append(std::unique_ptr<Entry> entry);
    void KeepSaving(std::unique_ptr<MediaDownload> download);
    void GoOnFromPart(Entry &entry);
    void Launch(Entry &entry, const std::string &targetPath, const ResumePoint &resume);
    void StartQueued();
    void EndTransfer(RowId id, const TransferResult &result);
    void StartDownload(Entry &entry, const std::string &targetPath, const ResumePoint &resume);
    StoredRow Stored(const Entry &entry) const;
    void Keep(Entry &entry);
    void SaveChanged();
    void OnRenamed(RowId id);
    void OnFinished(RowId id, const TransferResult &result);
    std::unique_ptr<Entry> Take(RowId id);
    Entry *Find(RowId id) const;
    DownloadRow Shown(const Entry &entry) const;

    HttpEngine &m_engine;
    Kind m_kind;
    SteadyTickClock m_clock;
    int m_stallSeconds;
    std::chrono::milliseconds m_retryUnit{1000};
    std::optional<std::string> m_language;
    SubtitleChoice m_subtitles;
    bool m_subtitlesBeside = false;
    bool m_embedMetadata = false;
    std::optional<TimeSection> m_section;
    bool m_liveFromNow = false;
    bool m_soundAsMp3 = false;
    std::vector<std::unique_ptr<Entry>> m_rows;
    std::vector<std::unique_ptr<MediaDownload>> m_saving; // recordings deleted with their files kept, until saved
    std::unordered_map<RowId, Entry *> m_byId; // the same rows: a view asks for each cell
    std::shared_ptr<RowId> m_nextId = std::make_shared<RowId>(1);
    BatchStore *m_store = nullptr;
    std::string m_list;
    bool m_aborting = false; // stopped rows wait for the next start
    int m_maxRunning = 0;    // 0: no cap
    // A stream's segments change its row often: they are kept at this pace.
    PacedNotice m_saveNotice{[this] { SaveChanged(); }, 1000};
};
