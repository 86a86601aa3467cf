#include "net/BatchDownloads.h"

#include "core/FileName.h"
#include "core/FreeName.h"
#include "core/MediaTarget.h"
#include "net/BatchFileName.h"
#include "net/BatchStore.h"
#include "net/MediaDownload.h"
#include "net/MediaRequest.h"

#include <algorithm>

struct BatchDownloads::Entry
{
    std::uint64_t key = 0;
    std::string name;
    std::string url;
    std::string pageUrl;
    std::string folder; // with its trailing delimiter
    std::string visitorCookie;
    BrowserContext browser;
    TVideoQuality quality{};
    PageRoad road = PageRoad::Site;
    std::string failure;
    // Kept after a failure, for its final counts; none for a page that gave no address.
    std::unique_ptr<MediaDownload> download;
    bool changed = false; // counts arrived that the list has not taken yet
    std::int64_t storeId = 0; // 0: not kept
    ResumePoint resume;       // as last kept
    bool unsaved = false;     // its resume point changed since it was kept
    bool renewable = false;   // brought back: an expired address may be found anew once
    bool renewing = false;    // its page is being asked for a new address
    bool mayReplace = false;  // the user agreed to replace the file standing at its path

    bool IsRunning() const { return renewing || (download && download->IsRunning()); }
    std::string TargetPath() const { return MediaTargetPath(folder, name); }
};

BatchDownloads::BatchDownloads(HttpEngine &engine, QObject *parent)
    : QObject(parent)
    , m_engine(engine)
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
        return entry->failure.empty() && entry->download && SameFilePath(entry->download->TargetPath(), path);
    });
}

void BatchDownloads::Add(const std::string &name, const std::string &url, const std::string &targetPath,
                         const std::string &visitorCookie, TVideoQuality quality, const std::string &pageUrl,
                         PageRoad road, bool mayReplace, const BrowserContext &browser)
{
    auto entry = std::make_unique<Entry>();
    entry->key = m_nextKey++;
    entry->name = name;
    entry->url = url;
    entry->pageUrl = pageUrl;
    const std::string fileName = ExtractFileName(targetPath);
    entry->folder = targetPath.substr(0, targetPath.size() - fileName.size());
    entry->visitorCookie = visitorCookie;
    entry->browser = browser;
    entry->quality = quality;
    entry->road = road;
    entry->mayReplace = mayReplace;
    // A .part file an earlier run left for this file goes on where it ends.
    if (const std::optional<StoredRow> earlier = m_store ? m_store->RowFor(entry->folder, fileName) : std::nullopt)
        entry->resume = earlier->resume;
    Entry &added = *entry;
    Keep(added);
    Append(std::move(entry));
    StartDownload(added, targetPath, added.resume);
}

void BatchDownloads::StartDownload(Entry &entry, const std::string &targetPath, const ResumePoint &resume)
{
    entry.download = std::make_unique<MediaDownload>(m_engine, m_clock);
    MediaDownload &download = *entry.download;
    download.SetUserAgent(BatchTransferAgent);
    download.SetInactivityTimeout(m_stallSeconds);
    download.SetRetryUnit(m_retryUnit);
    download.SetQuality(entry.quality);
    if (m_language)
        download.SetLocaleLanguage(*m_language);
    download.SetTargetCheck(m_targetCheck);
    download.SetMayReplace(entry.mayReplace);
    // A stream's container may give it the name of a file another row writes.
    download.SetTargetName([this](const std::string &path) {
        const std::string name = ExtractFileName(path);
        const std::string folder = path.substr(0, path.size() - name.size());
        return MediaTargetPath(folder, BatchFileName(*this, folder, name));
    });
    const std::uint64_t key = entry.key;
    connect(&download, &MediaDownload::progressChanged, this, [this, key] { OnProgressed(key); });
    connect(&download, &MediaDownload::targetChanged, this, [this, key] { OnRenamed(key); });
    connect(&download, &MediaDownload::checkpointChanged, this, [this, key] {
        Entry *changed = Find(key);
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
            [this, key](const TransferResult &result) { OnFinished(key, result); });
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
    entry->key = m_nextKey++;
    entry->name = row.fileName;
    entry->url = row.mediaUrl;
    entry->pageUrl = row.pageUrl;
    entry->folder = row.folder;
    entry->road = static_cast<PageRoad>(row.road);
    entry->visitorCookie = MediaRequestCookie(entry->road, visitorCookie);
    entry->quality = static_cast<TVideoQuality>(row.quality);
    entry->storeId = row.id;
    entry->resume = row.resume;
    Entry &restored = *entry;
    if (row.state == StoredRow::State::Failed || row.mediaUrl.empty()) {
        entry->failure = row.reason;
        Append(std::move(entry));
        return;
    }
    entry->renewable = true;
    Append(std::move(entry));
    StartDownload(restored, restored.TargetPath(), restored.resume);
}

void BatchDownloads::Renew(std::uint64_t key, const std::string &url)
{
    Entry *entry = Find(key);
    if (!entry || !entry->renewing)
        return;
    entry->renewing = false;
    entry->url = url;
    Keep(*entry);
    StartDownload(*entry, entry->TargetPath(), entry->download->Checkpoint());
}

void BatchDownloads::FailRenewal(std::uint64_t key, const std::string &reason)
{
    if (Entry *entry = Find(key); entry && entry->renewing) {
        entry->renewing = false;
        OnFinished(key, {TransferResult::Outcome::Failed, reason});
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
    row.received = entry.download ? entry.download->Progress().Received() : 0;
    row.resume = entry.resume;
    row.state = entry.failure.empty() ? StoredRow::State::Waiting : StoredRow::State::Failed;
    row.reason = entry.failure;
    return row;
}

// One transaction for the row's change of state.
void BatchDownloads::Keep(Entry &entry)
{
    if (!m_store)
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

void BatchDownloads::SetRetryTimings(int stallSeconds, std::chrono::milliseconds retryUnit)
{
    m_stallSeconds = stallSeconds;
    m_retryUnit = retryUnit;
}

void BatchDownloads::AddFailed(const std::string &name, const std::string &reason)
{
    auto entry = std::make_unique<Entry>();
    entry->key = m_nextKey++;
    entry->name = name;
    entry->pageUrl = name;
    entry->failure = reason;
    Keep(*entry);
    Append(std::move(entry));
}

void BatchDownloads::Append(std::unique_ptr<Entry> entry)
{
    emit rowAboutToBeAdded(Count());
    m_rows.push_back(std::move(entry));
    emit rowAdded();
}

std::unique_ptr<BatchDownloads::Entry> BatchDownloads::Take(int row)
{
    emit rowAboutToBeRemoved(row);
    std::unique_ptr<Entry> entry = std::move(m_rows[static_cast<std::size_t>(row)]);
    m_rows.erase(m_rows.begin() + row);
    emit rowRemoved();
    return entry;
}

void BatchDownloads::Delete(int row)
{
    if (row < 0 || row >= Count())
        return;
    // Out of the list first: the stop's completion then finds nothing to remove.
    const std::unique_ptr<Entry> entry = Take(row);
    // Its .part file stays: it is the user's.
    if (m_store && entry->storeId != 0)
        m_store->Remove(entry->storeId);
    if (entry->download) {
        entry->download->disconnect(this);
        entry->download->Stop();
    }
}

void BatchDownloads::AbortAll()
{
    // Completions arrive later, from the event loop, so the rows stay put meanwhile.
    m_aborting = true;
    for (const auto &entry : m_rows) {
        if (entry->renewing) {
            entry->renewing = false;
            QMetaObject::invokeMethod(
                this, [this, key = entry->key] { OnFinished(key, {TransferResult::Outcome::Stopped, {}}); },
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

DownloadRow BatchDownloads::Row(int row) const
{
    const Entry &entry = *m_rows.at(static_cast<std::size_t>(row));
    DownloadRow shown;
    shown.name = entry.name;
    shown.url = entry.url;
    shown.pageUrl = entry.pageUrl;
    if (entry.download) {
        shown.path = entry.download->TargetPath();
        const TransferProgress &progress = entry.download->Progress();
        shown.totalText = progress.TotalText();
        shown.received = progress.Received();
        shown.percent = progress.Percent();
        shown.note = progress.Note();
        shown.speedText = progress.SpeedText();
        shown.remainingText = progress.RemainingText();
    }
    if (!entry.failure.empty()) {
        shown.state = DownloadRow::State::Failed;
        shown.reason = entry.failure;
    }
    return shown;
}

std::optional<std::pair<int, int>> BatchDownloads::TakeChangedRows()
{
    std::optional<std::pair<int, int>> changed;
    for (int row = 0; row < Count(); ++row) {
        Entry &entry = *m_rows[static_cast<std::size_t>(row)];
        if (!entry.changed)
            continue;
        entry.changed = false;
        changed = changed ? std::pair{changed->first, row} : std::pair{row, row};
    }
    return changed;
}

BatchDownloads::Entry *BatchDownloads::Find(std::uint64_t key) const
{
    const int row = RowOf(key);
    return row < 0 ? nullptr : m_rows[static_cast<std::size_t>(row)].get();
}

int BatchDownloads::RowOf(std::uint64_t key) const
{
    const auto it = std::find_if(m_rows.begin(), m_rows.end(), [key](const auto &entry) { return entry->key == key; });
    return it == m_rows.end() ? -1 : static_cast<int>(it - m_rows.begin());
}

void BatchDownloads::OnProgressed(std::uint64_t key)
{
    if (const int row = RowOf(key); row >= 0) {
        m_rows[static_cast<std::size_t>(row)]->changed = true;
        emit progressed();
    }
}

void BatchDownloads::OnRenamed(std::uint64_t key)
{
    const int row = RowOf(key);
    if (row < 0)
        return;
    Entry &entry = *m_rows[static_cast<std::size_t>(row)];
    entry.name = ExtractFileName(entry.download->TargetPath());
    Keep(entry);
    emit rowChanged(row);
}

void BatchDownloads::OnFinished(std::uint64_t key, const TransferResult &result)
{
    const int row = RowOf(key);
    if (row < 0)
        return;
    Entry &entry = *m_rows[static_cast<std::size_t>(row)];
    using Outcome = TransferResult::Outcome;
    // A row brought back may find its address out of date: its page is asked once more.
    if (result.outcome == Outcome::Failed && entry.renewable && !m_aborting && entry.download->AddressExpired()) {
        entry.renewable = false;
        entry.renewing = true;
        emit addressExpired(key, entry.pageUrl, entry.quality);
        return;
    }
    if (result.outcome == Outcome::Failed) {
        entry.failure = result.reason;
        entry.changed = false;
        emit rowChanged(row);
    }
    if (result.outcome == Outcome::Failed || (result.outcome == Outcome::Stopped && m_aborting))
        Keep(entry);
    else if (m_store && entry.storeId != 0)
        m_store->Remove(entry.storeId); // finished: the file under its name is the record
    const DownloadRow ended = Row(row);
    if (result.outcome != Outcome::Failed)
        Take(row);
    emit transferEnded(ended, result);
}
