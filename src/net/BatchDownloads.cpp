#include "net/BatchDownloads.h"

#include "core/FileName.h"
#include "core/FreeName.h"
#include "core/MediaTarget.h"
#include "net/BatchStore.h"
#include "net/HttpEngine.h"
#include "net/MediaDownload.h"
#include "net/MediaRequest.h"
#include "net/ReleaseLater.h"
#include "net/SingleTransfer.h"

#include <algorithm>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// A live stream being recorded.
bool Recording(const MediaDownload &download)
{
    return download.IsRunning() && !download.Progress().RecordedText().empty();
}

} // namespace

struct BatchDownloads::Entry
{
    RowId id = 0;
    std::string name;
    std::string url;
    std::string pageUrl;
    std::string folder; // with its trailing delimiter
    std::string visitorCookie;
    BrowserContext browser;
    PageFacts facts; // not kept in the store: a row brought back saves the plain file
    TVideoQuality quality{};
    PageRoad road = PageRoad::Site;
    std::string failure;
    // Kept after a failure, for its final counts; none for a page that gave no address.
    std::unique_ptr<MediaDownload> download;
    std::int64_t storeId = 0; // 0: not kept
    ResumePoint resume;       // as last kept
    bool unsaved = false;     // its resume point changed since it was kept
    bool renewable = false;   // brought back: an expired address may be found anew once
    bool renewing = false;    // its page is being asked for a new address
    bool mayReplace = false;  // the user agreed to replace the file standing at its path
    bool paused = false;      // held by the user
    bool stopping = false;    // stopped to wait for the next start of its file
    bool pausing = false;     // its transfer's stop for a pause has not ended yet
    bool queued = false;      // waits for a running row to end; resume holds where it goes on from
    // Only this part of the video: its resume point counts the section's segments, which a
    // later run with another section (or none) would take for others, so it is never kept.
    std::optional<TimeSection> section;
    std::string queuedPath;   // the file it will write
    TransferProgress kept;    // the counts of a row brought back paused, which has no transfer yet

    bool IsRunning() const { return renewing || (download && download->IsRunning()); }
    // The file it writes or will write once started or resumed; empty for none.
    std::string WrittenPath() const
    {
        if (!failure.empty())
            return {};
        if (download)
            return download->TargetPath();
        return queued ? queuedPath : paused ? TargetPath() : std::string();
    }
    std::string TargetPath() const { return MediaTargetPath(folder, name); }
    // The file whose leftovers a transfer of this row may have left.
    std::string LeftoverOwner() const { return download ? download->TargetPath() : TargetPath(); }
};

BatchDownloads::BatchDownloads(HttpEngine &engine, Kind kind, QObject *parent)
    : QObject(parent)
    , m_engine(engine)
    , m_kind(kind)
    , m_stallSeconds(kind == Kind::Single ? SingleTransfer::InactivityTimeoutSeconds : StallSeconds)
{
}

BatchDownloads::~BatchDownloads() = default;

// A failed row writes nothing more, so the same video may be tried again.
std::optional<std::string> BatchDownloads::NameFetching(const std::string &url) const
{
    const auto it = std::find_if(m_rows.begin(), m_rows.end(),
                                 [&](const auto &entry) { return entry->failure.empty() && entry->url == url; });
    return it == m_rows.end() ? std::nullopt : std::optional<std::string>((*it)->name);
}

bool BatchDownloads::Writes(const std::string &path) const
{
    return std::any_of(m_rows.begin(), m_rows.end(), [&](const auto &entry) {
        const std::string written = entry->WrittenPath();
        return !written.empty() && SameFilePath(written, path);
    });
}

RowId BatchDownloads::Add(const std::string &name, const std::string &url, const std::string &targetPath,
                          const std::string &visitorCookie, TVideoQuality quality, const std::string &pageUrl,
                          PageRoad road, bool mayReplace, const BrowserContext &browser, const PageFacts &facts)
{
    auto entry = std::make_unique<Entry>();
    entry->id = (*m_nextId)++;
    entry->name = name;
    entry->url = url;
    entry->pageUrl = pageUrl;
    const std::string fileName = ExtractFileName(targetPath);
    entry->folder = targetPath.substr(0, targetPath.size() - fileName.size());
    entry->visitorCookie = visitorCookie;
    entry->browser = browser;
    entry->facts = facts;
    entry->quality = quality;
    entry->road = road;
    entry->mayReplace = mayReplace;
    entry->section = m_section;
    // A .part file an earlier run left for this file goes on where it ends.
    const bool kept = m_store && !entry->section;
    if (const std::optional<StoredRow> earlier = kept ? m_store->RowFor(entry->folder, fileName) : std::nullopt)
        entry->resume = earlier->resume;
    Entry &added = *entry;
    const RowId id = added.id;
    Keep(added);
    Append(std::move(entry));
    Launch(added, targetPath, added.resume);
    return id;
}

void BatchDownloads::StartDownload(Entry &entry, const std::string &targetPath, const ResumePoint &resume)
{
    entry.download = std::make_unique<MediaDownload>(m_engine, m_clock);
    MediaDownload &download = *entry.download;
    if (entry.road == PageRoad::AnyPage)
        download.SetUserAgent(TodaysBrowserAgent);
    else if (m_kind == Kind::Batch)
        download.SetUserAgent(BatchTransferAgent);
    download.SetInactivityTimeout(m_stallSeconds);
    download.SetRetryUnit(m_retryUnit);
    download.SetQuality(entry.quality);
    if (m_language)
        download.SetLocaleLanguage(*m_language);
    download.SetSubtitles(m_subtitles);
    download.SetSubtitlesBeside(m_subtitlesBeside);
    download.SetPageFacts(entry.facts, m_embedMetadata);
    download.SetSection(entry.section);
    download.SetLiveFromNow(m_liveFromNow);
    download.SetSoundAsMp3(m_soundAsMp3);
    download.SetMayReplace(entry.mayReplace);
    const RowId id = entry.id;
    connect(&download, &MediaDownload::nameNeeded, this, [this, id](const std::string &path) { emit nameNeeded(id, path); });
    connect(&download, &MediaDownload::progressChanged, this, [this, id] { emit rowProgressed(id); });
    connect(&download, &MediaDownload::targetChanged, this, [this, id] { OnRenamed(id); });
    connect(&download, &MediaDownload::checkpointChanged, this, [this, id] {
        Entry *changed = Find(id);
        if (!changed)
            return;
        // A file's version is told once per answer; a stream's segments come often.
        if (!changed->download->IsStream()) {
            Keep(*changed);
            return;
        }
        changed->unsaved = true;
        m_saveNotice.Request();
    });
    connect(&download, &MediaDownload::finished, this,
            [this, id](const TransferResult &result) { OnFinished(id, result); });
    download.SetBrowserContext(entry.browser);
    download.Start(entry.url, targetPath, entry.visitorCookie, resume);
}

void BatchDownloads::KeepIn(BatchStore &store, std::string list)
{
    m_store = &store;
    m_list = std::move(list);
}

void BatchDownloads::Restore(const StoredRow &row, const std::string &visitorCookie)
{
    auto entry = std::make_unique<Entry>();
    entry->id = (*m_nextId)++;
    entry->name = row.fileName;
    entry->url = row.mediaUrl;
    entry->pageUrl = row.pageUrl;
    entry->folder = row.folder;
    entry->road = static_cast<PageRoad>(row.road);
    entry->visitorCookie = MediaRequestCookie(entry->road, visitorCookie);
    entry->quality = static_cast<TVideoQuality>(row.quality);
    entry->browser = row.browser;
    entry->storeId = row.id;
    entry->resume = row.resume;
    Entry &restored = *entry;
    if (row.state == StoredRow::State::Failed || row.mediaUrl.empty()) {
        entry->failure = row.reason;
        Append(std::move(entry));
        return;
    }
    entry->renewable = true;
    if (row.state == StoredRow::State::Paused) {
        entry->paused = true;
        entry->kept.SetTotal(row.resume.total);
        entry->kept.GoOnFrom(row.received, 0);
        Append(std::move(entry));
        return;
    }
    Append(std::move(entry));
    Launch(restored, restored.TargetPath(), restored.resume);
}

void BatchDownloads::Renew(RowId id, const std::string &url)
{
    Entry *entry = Find(id);
    if (!entry || !entry->renewing)
        return;
    entry->renewing = false;
    entry->url = url;
    Keep(*entry);
    StartDownload(*entry, entry->TargetPath(), entry->download->Checkpoint());
}

void BatchDownloads::GoOn(RowId id, const std::string &path, bool mayReplace)
{
    if (Entry *entry = Find(id); entry && entry->download) {
        entry->mayReplace = mayReplace;
        entry->download->GoOn(path, mayReplace);
    }
}

void BatchDownloads::Decline(RowId id, const std::string &reason)
{
    if (Entry *entry = Find(id); entry && entry->download)
        entry->download->Decline(reason);
}

void BatchDownloads::FailRenewal(RowId id, const std::string &reason)
{
    if (Entry *entry = Find(id); entry && entry->renewing) {
        entry->renewing = false;
        OnFinished(id, {TransferResult::Outcome::Failed, reason});
    }
}

StoredRow BatchDownloads::Stored(const Entry &entry) const
{
    StoredRow row;
    row.id = entry.storeId;
    row.list = m_list;
    row.pageUrl = entry.pageUrl;
    row.mediaUrl = entry.url;
    row.fileName = entry.download ? ExtractFileName(entry.download->TargetPath()) : entry.name;
    row.folder = entry.folder;
    row.quality = entry.quality;
    row.road = static_cast<int>(entry.road);
    row.received = entry.download ? entry.download->Progress().Received() : entry.kept.Received();
    row.resume = entry.resume;
    row.state = !entry.failure.empty() ? StoredRow::State::Failed
                : entry.paused         ? StoredRow::State::Paused
                                       : StoredRow::State::Waiting;
    row.reason = entry.failure;
    row.browser = entry.browser;
    return row;
}

// One transaction for the row's change of state.
void BatchDownloads::Keep(Entry &entry)
{
    if (!m_store || entry.section)
        return;
    if (entry.download)
        entry.resume = entry.download->Checkpoint();
    entry.unsaved = false;
    StoredRow row = Stored(entry);
    if (entry.storeId != 0)
        m_store->Save(row);
    else if (m_store->Add(row))
        entry.storeId = row.id;
}

void BatchDownloads::SaveChanged()
{
    for (const auto &entry : m_rows) {
        if (entry->unsaved && entry->IsRunning())
            Keep(*entry);
    }
}

void BatchDownloads::AddFailed(const std::string &name, const std::string &reason)
{
    auto entry = std::make_unique<Entry>();
    entry->id = (*m_nextId)++;
    entry->name = name;
    entry->pageUrl = name;
    entry->failure = reason;
    Keep(*entry);
    Append(std::move(entry));
}

void BatchDownloads::Append(std::unique_ptr<Entry> entry)
{
    const RowId id = entry->id;
    m_byId.emplace(id, entry.get());
    m_rows.push_back(std::move(entry));
    emit rowAdded(id);
}

std::unique_ptr<BatchDownloads::Entry> BatchDownloads::Take(RowId id)
{
    const auto it = std::find_if(m_rows.begin(), m_rows.end(), [id](const auto &entry) { return entry->id == id; });
    if (it == m_rows.end())
        return nullptr;
    std::unique_ptr<Entry> entry = std::move(*it);
    m_rows.erase(it);
    m_byId.erase(id);
    emit rowRemoved(id);
    return entry;
}

bool BatchDownloads::HasLeftovers(RowId id) const
{
    const Entry *entry = Find(id);
    if (!entry)
        return false;
    const std::vector<std::string> files = MediaDownload::LeftoverFiles(entry->LeftoverOwner());
    return std::any_of(files.begin(), files.end(), [](const std::string &file) {
        struct stat status {};
        return ::lstat(file.c_str(), &status) == 0 && S_ISREG(status.st_mode);
    });
}

void BatchDownloads::Delete(RowId id, bool withLeftovers)
{
    // Out of the list first: the stop's completion then finds nothing to remove.
    std::unique_ptr<Entry> entry = Take(id);
    if (!entry)
        return;
    // Its .part file stays unless the user would have it gone: it is the user's.
    if (m_store && entry->storeId != 0)
        m_store->Remove(entry->storeId);
    const std::string owner = entry->LeftoverOwner();
    if (entry->download) {
        entry->download->disconnect(this);
        if (!withLeftovers && Recording(*entry->download))
            KeepSaving(std::move(entry->download));
        else
            entry->download->Stop();
    }
    entry.reset(); // its transfer writes nothing more
    // After what is queued for the file, so no record written late stands beside nothing.
    if (withLeftovers)
        m_engine.Disk().Post(owner, [files = MediaDownload::LeftoverFiles(owner)] {
            for (const std::string &file : files)
                ::unlink(file.c_str());
            return 0;
        });
    // Once this row's transfer has gone, a queued one takes its place.
    QMetaObject::invokeMethod(this, &BatchDownloads::StartQueued, Qt::QueuedConnection);
}

// A recording deleted with its files kept is saved as Stop saves it: its transfer lives
// on, out of the list, until then.
void BatchDownloads::KeepSaving(std::unique_ptr<MediaDownload> download)
{
    MediaDownload *saving = download.get();
    connect(saving, &MediaDownload::finished, this, [this, saving] {
        const auto found = std::find_if(m_saving.begin(), m_saving.end(),
                                        [saving](const std::unique_ptr<MediaDownload> &kept) { return kept.get() == saving; });
        if (found != m_saving.end()) {
            ReleaseLater(*found); // inside its own signal
            m_saving.erase(found);
        }
    });
    m_saving.push_back(std::move(download));
    saving->Stop();
}

void BatchDownloads::Stop(RowId id)
{
    if (Entry *entry = Find(id); entry && entry->download && entry->download->IsRunning()) {
        entry->stopping = true;
        entry->download->Stop();
    }
}

void BatchDownloads::Pause(RowId id)
{
    Entry *entry = Find(id);
    if (entry && entry->queued) {
        entry->queued = false;
        entry->paused = true;
        Keep(*entry);
        emit rowChanged(id);
        return;
    }
    // A row asking its page for a new address has no transfer to hold yet. A live stream
    // cannot wait for a recording held: what it sends meanwhile would be lost, so a
    // recording is not held (Stop saves it).
    if (!entry || entry->paused || !entry->failure.empty() || entry->renewing || !entry->download || Recording(*entry->download))
        return;
    entry->paused = true;
    if (entry->download->IsRunning()) {
        // Kept once the stop has ended, with the checkpoint of the last byte written.
        entry->pausing = true;
        entry->download->Stop();
    } else {
        Keep(*entry);
    }
    emit rowChanged(id);
}

void BatchDownloads::Resume(RowId id)
{
    Entry *entry = Find(id);
    if (!entry || !entry->paused)
        return;
    entry->paused = false;
    // A pause still stopping goes on once its stop has ended.
    if (!entry->pausing)
        GoOnFromPart(*entry);
    emit rowChanged(id);
}

void BatchDownloads::GoOnFromPart(Entry &entry)
{
    const ResumePoint resume = entry.download ? entry.download->Checkpoint() : entry.resume;
    Keep(entry);
    Launch(entry, entry.TargetPath(), resume);
}

// A row beyond the cap waits, queued, for a running one to end.
void BatchDownloads::Launch(Entry &entry, const std::string &targetPath, const ResumePoint &resume)
{
    if (m_maxRunning > 0 && RunningCount() >= m_maxRunning) {
        entry.queued = true;
        entry.queuedPath = targetPath;
        entry.resume = resume;
        return;
    }
    StartDownload(entry, targetPath, resume);
}

void BatchDownloads::StartQueued()
{
    if (m_aborting)
        return;
    // By id: a start may end a row at once, and the list change under the walk.
    std::vector<RowId> next;
    const int free = m_maxRunning > 0 ? m_maxRunning - RunningCount() : static_cast<int>(m_rows.size());
    for (const auto &entry : m_rows) {
        if (static_cast<int>(next.size()) >= free)
            break;
        if (entry->queued)
            next.push_back(entry->id);
    }
    for (const RowId id : next) {
        if (Entry *entry = Find(id); entry && entry->queued) {
            entry->queued = false;
            StartDownload(*entry, entry->queuedPath, entry->resume);
            emit rowChanged(id);
        }
    }
}

void BatchDownloads::SetMaxRunning(int count)
{
    m_maxRunning = std::max(count, 0);
    StartQueued();
}

void BatchDownloads::Move(RowId id, std::size_t position)
{
    const auto it = std::find_if(m_rows.begin(), m_rows.end(), [id](const auto &entry) { return entry->id == id; });
    if (it == m_rows.end())
        return;
    position = std::min(position, m_rows.size() - 1);
    if (static_cast<std::size_t>(it - m_rows.begin()) == position)
        return;
    std::unique_ptr<Entry> entry = std::move(*it);
    m_rows.erase(it);
    m_rows.insert(m_rows.begin() + static_cast<std::ptrdiff_t>(position), std::move(entry));
    emit rowMoved(id, static_cast<int>(position));
}

void BatchDownloads::AbortAll()
{
    // Completions arrive later, from the event loop, so the rows stay put meanwhile.
    m_aborting = true;
    for (const auto &entry : m_rows) {
        if (entry->renewing) {
            entry->renewing = false;
            QMetaObject::invokeMethod(
                this, [this, id = entry->id] { OnFinished(id, {TransferResult::Outcome::Stopped, {}}); },
                Qt::QueuedConnection);
        } else if (entry->IsRunning()) {
            entry->download->Stop();
        }
    }
}

int BatchDownloads::RunningCount() const
{
    return static_cast<int>(std::count_if(m_rows.begin(), m_rows.end(), [](const auto &entry) { return entry->IsRunning(); }));
}

DownloadRow BatchDownloads::Shown(const Entry &entry) const
{
    DownloadRow shown;
    shown.id = entry.id;
    shown.single = m_kind == Kind::Single;
    shown.name = entry.name;
    shown.url = entry.url;
    shown.pageUrl = entry.pageUrl;
    if (entry.paused)
        shown.state = DownloadRow::State::Paused;
    else if (entry.queued)
        shown.state = DownloadRow::State::Queued;
    // A row brought back paused has no transfer yet: its kept counts stand in.
    const TransferProgress *counts = entry.download ? &entry.download->Progress() : entry.paused ? &entry.kept : nullptr;
    if (counts) {
        shown.path = entry.download ? entry.download->TargetPath() : entry.TargetPath();
        const TransferProgress &progress = *counts;
        shown.totalText = progress.TotalText();
        shown.recordedText = progress.RecordedText();
        shown.recordedLength = progress.RecordedLength();
        shown.receivedText = progress.ReceivedText();
        shown.received = progress.Received();
        shown.percent = progress.Percent();
        // A held row moves nothing: no speed, no time left.
        if (!entry.paused) {
            shown.note = progress.Note();
            shown.speedText = progress.SpeedText();
            shown.remainingText = progress.RemainingText();
        }
    }
    if (!entry.failure.empty()) {
        shown.state = DownloadRow::State::Failed;
        shown.reason = entry.failure;
    }
    return shown;
}

std::vector<DownloadRow> BatchDownloads::Rows() const
{
    std::vector<DownloadRow> rows;
    rows.reserve(m_rows.size());
    for (const auto &entry : m_rows)
        rows.push_back(Shown(*entry));
    return rows;
}

std::optional<DownloadRow> BatchDownloads::Row(RowId id) const
{
    const Entry *entry = Find(id);
    return entry ? std::optional(Shown(*entry)) : std::nullopt;
}

BatchDownloads::Entry *BatchDownloads::Find(RowId id) const
{
    const auto it = m_byId.find(id);
    return it == m_byId.end() ? nullptr : it->second;
}

void BatchDownloads::OnRenamed(RowId id)
{
    Entry *entry = Find(id);
    if (!entry)
        return;
    entry->name = ExtractFileName(entry->download->TargetPath());
    Keep(*entry);
    emit rowChanged(id);
}

void BatchDownloads::OnFinished(RowId id, const TransferResult &result)
{
    EndTransfer(id, result);
    StartQueued();
}

void BatchDownloads::EndTransfer(RowId id, const TransferResult &result)
{
    Entry *found = Find(id);
    if (!found)
        return;
    Entry &entry = *found;
    using Outcome = TransferResult::Outcome;
    if (std::exchange(entry.pausing, false)) {
        if (result.outcome == Outcome::Stopped) {
            if (entry.paused || m_aborting) {
                Keep(entry);
                emit rowChanged(id);
            } else {
                // Resumed while it stopped: a new transfer, once the old one has returned.
                QMetaObject::invokeMethod(
                    this,
                    [this, id] {
                        if (Entry *resumed = Find(id); resumed && !resumed->paused && !resumed->IsRunning())
                            GoOnFromPart(*resumed);
                    },
                    Qt::QueuedConnection);
            }
            return;
        }
        entry.paused = false; // it ended by itself before the stop took hold
    }
    // A row brought back may find its address out of date: its page is asked once more.
    if (result.outcome == Outcome::Failed && entry.renewable && !m_aborting && entry.download->AddressExpired()) {
        entry.renewable = false;
        entry.renewing = true;
        emit addressExpired(id, entry.pageUrl, entry.quality);
        return;
    }
    if (result.outcome == Outcome::Failed) {
        entry.failure = result.reason;
        emit rowChanged(id);
    }
    if (result.outcome == Outcome::Failed || (result.outcome == Outcome::Stopped && (m_aborting || entry.stopping)))
        Keep(entry);
    else if (m_store && entry.storeId != 0)
        m_store->Remove(entry.storeId); // finished: the file under its name is the record
    const DownloadRow ended = Shown(entry);
    if (result.outcome != Outcome::Failed || m_kind == Kind::Single)
        Take(id);
    emit transferEnded(ended, result);
}
