#include "net/BatchDownloads.h"

#include "core/AsciiText.h"
#include "core/FileName.h"
#include "net/MediaDownload.h"
#include "net/MediaRequest.h"

#include <algorithm>

struct BatchDownloads::Entry
{
    std::uint64_t key = 0;
    std::string name;
    std::string url;
    std::string pageUrl;
    std::string failure;
    // Kept after a failure, for its final counts; none for a page that gave no address.
    std::unique_ptr<MediaDownload> download;
    bool changed = false; // counts arrived that the list has not taken yet

    bool IsRunning() const { return download && download->IsRunning(); }
};

BatchDownloads::BatchDownloads(HttpEngine &engine, QObject *parent)
    : QObject(parent)
    , m_engine(engine)
{
}

BatchDownloads::~BatchDownloads() = default;

bool BatchDownloads::HasName(const std::string &name) const
{
    // A failed row writes nothing more, so the same video may be tried again.
    return std::any_of(m_rows.begin(), m_rows.end(),
                       [&](const auto &entry) { return entry->failure.empty() && EqualsNoCase(entry->name, name); });
}

void BatchDownloads::Add(const std::string &name, const std::string &url, const std::string &targetPath,
                         const std::string &visitorCookie, TVideoQuality quality, const std::string &pageUrl)
{
    auto entry = std::make_unique<Entry>();
    entry->key = m_nextKey++;
    entry->name = name;
    entry->url = url;
    entry->pageUrl = pageUrl;
    entry->download = std::make_unique<MediaDownload>(m_engine, m_clock);
    MediaDownload &download = *entry->download;
    download.SetUserAgent(BatchTransferAgent);
    download.SetInactivityTimeout(m_stallSeconds);
    download.SetRetryUnit(m_retryUnit);
    download.SetQuality(quality);
    if (m_language)
        download.SetLocaleLanguage(*m_language);
    download.SetTargetCheck(m_targetCheck);
    const std::uint64_t key = entry->key;
    connect(&download, &MediaDownload::progressChanged, this, [this, key] { OnProgressed(key); });
    connect(&download, &MediaDownload::targetChanged, this, [this, key] { OnRenamed(key); });
    connect(&download, &MediaDownload::finished, this,
            [this, key](const TransferResult &result) { OnFinished(key, result); });
    Append(std::move(entry));
    download.Start(url, targetPath, visitorCookie);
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
    if (entry->download) {
        entry->download->disconnect(this);
        entry->download->Stop();
    }
}

void BatchDownloads::AbortAll()
{
    // Completions arrive later, from the event loop, so the rows stay put meanwhile.
    for (const auto &entry : m_rows) {
        if (entry->IsRunning())
            entry->download->Stop();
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
    emit rowChanged(row);
}

void BatchDownloads::OnFinished(std::uint64_t key, const TransferResult &result)
{
    const int row = RowOf(key);
    if (row < 0)
        return;
    Entry &entry = *m_rows[static_cast<std::size_t>(row)];
    if (result.outcome == TransferResult::Outcome::Failed) {
        entry.failure = result.reason;
        entry.changed = false;
        emit rowChanged(row);
    }
    const DownloadRow ended = Row(row);
    if (result.outcome != TransferResult::Outcome::Failed)
        Take(row);
    emit transferEnded(ended, result);
}
