#include "net/BatchDownloads.h"

#include "core/AsciiText.h"
#include "core/FileName.h"
#include "core/HlsPlaylist.h"
#include "core/TransferProgress.h"
#include "net/HttpTransfer.h"
#include "net/MediaFile.h"
#include "net/MediaRequest.h"

#include <algorithm>

namespace {

QVariant ColumnAlignment(int column)
{
    switch (column) {
    case BatchDownloads::SizeColumn:
    case BatchDownloads::CompletedColumn:
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    case BatchDownloads::PercentColumn:
        return QVariant::fromValue(Qt::AlignHCenter | Qt::AlignVCenter);
    default:
        return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
    }
}

} // namespace

struct BatchDownloads::Item
{
    std::uint64_t key = 0;
    std::string name;
    std::string url;
    std::optional<std::int64_t> size;
    std::optional<std::int64_t> received;
    std::string failure;
    std::unique_ptr<MediaFile> file;
    std::unique_ptr<HttpTransfer> transfer; // empty once the request has ended
    std::string targetPath;
    std::string visitorCookie;
    TVideoQuality quality = vqNormal;
    bool playlistAnswer = false; // the address answered with a playlist: a stream after all
    bool aborted = false;
    // A stream instead: its size text marks an estimate, its share counts segments.
    bool isStream = false;
    std::unique_ptr<HlsTransfer> stream; // empty once it has ended
    std::string streamSizeText;
    std::optional<int> streamPercent;

    bool IsRunning() const { return transfer || stream; }
    bool changed = false; // counts arrived that the row does not show yet

    // Takes the running transfer's latest counts.
    void TakeCounts()
    {
        if (transfer) {
            // An error answer's length is that of its message, not of the media file.
            size = transfer->StatusCode() < 400 ? ContentLengthOf(transfer->RcvdHeader()) : std::nullopt;
            if (transfer->RcvdCount() > 0)
                received = transfer->RcvdCount();
        } else if (stream) {
            const TransferProgress &progress = stream->Progress();
            streamSizeText = progress.TotalText();
            received = progress.Received();
            streamPercent = progress.Percent();
        }
        changed = false;
    }
};

BatchDownloads::BatchDownloads(HttpEngine &engine, QObject *parent)
    : QAbstractTableModel(parent)
    , m_engine(engine)
{
}

BatchDownloads::~BatchDownloads() = default;

bool BatchDownloads::HasName(const std::string &name) const
{
    // A failed row writes nothing more, so the same video may be tried again.
    return std::any_of(m_items.begin(), m_items.end(),
                       [&](const auto &item) { return item->failure.empty() && EqualsNoCase(item->name, name); });
}

void BatchDownloads::Add(const std::string &name, const std::string &url, const std::string &targetPath,
                         const std::string &visitorCookie, TVideoQuality quality)
{
    auto item = std::make_unique<Item>();
    item->key = m_nextKey++;
    item->name = name;
    item->url = url;
    item->targetPath = targetPath;
    item->visitorCookie = visitorCookie;
    item->quality = quality;
    if (IsHlsAddress(url))
        PrepareStream(*item);
    else
        PrepareFile(*item);

    Item &added = *item;
    Append(std::move(item));
    if (added.stream)
        added.stream->Start(url, targetPath, visitorCookie);
    else
        added.transfer->Start();
}

void BatchDownloads::AddFailed(const std::string &name, const std::string &reason)
{
    auto item = std::make_unique<Item>();
    item->key = m_nextKey++;
    item->name = name;
    item->failure = reason;
    Append(std::move(item));
}

void BatchDownloads::Append(std::unique_ptr<Item> item)
{
    const int row = static_cast<int>(m_items.size());
    beginInsertRows({}, row, row);
    m_items.push_back(std::move(item));
    endInsertRows();
}

void BatchDownloads::PrepareFile(Item &item)
{
    item.file = std::make_unique<MediaFile>(item.targetPath);
    item.transfer = std::make_unique<HttpTransfer>(m_engine);
    HttpTransfer &transfer = *item.transfer;
    ConfigureMediaRequest(transfer, item.url, BatchTransferAgent, item.visitorCookie);
    transfer.SetBodySink(MediaFileSink(transfer, *item.file, item.playlistAnswer));
    const std::uint64_t key = item.key;
    // The transfer, and with it the connection, goes with its item.
    connect(&transfer, &HttpTransfer::progressed, this, [this, entry = &item] { OnProgressed(*entry); });
    connect(&transfer, &HttpTransfer::requestDone, this,
            [this, key](const TransferResult &result) { OnRequestDone(key, result); });
}

void BatchDownloads::PrepareStream(Item &item)
{
    item.isStream = true;
    item.stream = std::make_unique<HlsTransfer>(m_engine, m_clock);
    HlsTransfer &stream = *item.stream;
    stream.SetUserAgent(BatchTransferAgent);
    stream.SetInactivityTimeout(0); // a stalled batch transfer waits, as the others do
    stream.SetQuality(item.quality);
    stream.SetTargetCheck(m_targetCheck);
    const std::uint64_t key = item.key;
    connect(&stream, &HlsTransfer::progressChanged, this, [this, entry = &item] { OnProgressed(*entry); });
    connect(&stream, &HlsTransfer::targetChanged, this, [this, key] { OnStreamRenamed(key); });
    connect(&stream, &HlsTransfer::finished, this, [this, key](const TransferResult &result) { OnRequestDone(key, result); });
}

void BatchDownloads::Delete(int row)
{
    if (row < 0 || row >= rowCount())
        return;
    // Take the row out first: the abort's completion then finds nothing to remove.
    std::unique_ptr<Item> item = std::move(m_items[static_cast<std::size_t>(row)]);
    beginRemoveRows({}, row, row);
    m_items.erase(m_items.begin() + row);
    endRemoveRows();
    if (item->transfer) {
        item->transfer->disconnect(this);
        item->transfer->Abort();
    }
    if (item->stream) {
        item->stream->disconnect(this);
        item->stream->Stop();
    }
    if (item->file)
        item->file->Close();
}

void BatchDownloads::AbortAll()
{
    // Completions arrive later, from the event loop, so the rows stay put meanwhile.
    for (const auto &item : m_items) {
        item->aborted = true;
        if (item->transfer)
            item->transfer->Abort();
        if (item->stream)
            item->stream->Stop();
    }
}

int BatchDownloads::RunningCount() const
{
    return static_cast<int>(std::count_if(m_items.begin(), m_items.end(), [](const auto &item) { return item->IsRunning(); }));
}

int BatchDownloads::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_items.size());
}

int BatchDownloads::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant BatchDownloads::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const Item &item = *m_items[static_cast<std::size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case NameColumn:
            return QString::fromLocal8Bit(item.name);
        case UrlColumn:
            return QString::fromLocal8Bit(item.url);
        case SizeColumn:
            if (item.isStream)
                return QString::fromStdString(item.streamSizeText);
            return item.size ? QString::fromStdString(KBytesText(*item.size)) : QString();
        case CompletedColumn:
            return item.received ? QString::fromStdString(KBytesText(*item.received)) : QString();
        default:
            return QString();
        }
    case Qt::TextAlignmentRole:
        return ColumnAlignment(index.column());
    case PercentRole: {
        if (item.isStream)
            return item.streamPercent.value_or(-1);
        if (!item.size || *item.size <= 0)
            return -1;
        const long double ratio = static_cast<long double>(item.received.value_or(0)) / static_cast<long double>(*item.size);
        return static_cast<int>(std::min<long double>(100, ratio * 100 + 0.5L));
    }
    case FailureRole:
        return QString::fromLocal8Bit(item.failure);
    default:
        return {};
    }
}

QVariant BatchDownloads::headerData(int section, Qt::Orientation orientation, int role) const
{
    static const char *const captions[ColumnCount] = {"Name", "Url", "Size", "Completed", "Percent", "Speed"};
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount)
        return {};
    if (role == Qt::DisplayRole)
        return QString::fromLatin1(captions[section]);
    if (role == Qt::TextAlignmentRole)
        return ColumnAlignment(section);
    return {};
}

int BatchDownloads::RowOf(std::uint64_t key) const
{
    const auto it = std::find_if(m_items.begin(), m_items.end(), [key](const auto &item) { return item->key == key; });
    return it == m_items.end() ? -1 : static_cast<int>(it - m_items.begin());
}

void BatchDownloads::OnProgressed(Item &item)
{
    item.changed = true;
    m_rowRefresh.Request();
}

void BatchDownloads::ShowChangedRows()
{
    int first = -1;
    int last = -1;
    for (int row = 0; row < rowCount(); ++row) {
        Item &item = *m_items[static_cast<std::size_t>(row)];
        if (!item.changed || !item.IsRunning())
            continue;
        item.TakeCounts();
        first = first < 0 ? row : first;
        last = row;
    }
    if (first >= 0)
        emit dataChanged(index(first, SizeColumn), index(last, PercentColumn));
}

void BatchDownloads::OnStreamRenamed(std::uint64_t key)
{
    const int row = RowOf(key);
    if (row < 0)
        return;
    Item &item = *m_items[static_cast<std::size_t>(row)];
    item.name = ExtractFileName(item.stream->TargetPath());
    emit dataChanged(index(row, NameColumn), index(row, NameColumn));
}

void BatchDownloads::OnRequestDone(std::uint64_t key, const TransferResult &result)
{
    const int row = RowOf(key);
    if (row < 0)
        return;
    Item &item = *m_items[static_cast<std::size_t>(row)];
    if (item.playlistAnswer && !item.stream && !item.aborted) {
        item.transfer.reset();
        item.file.reset();
        PrepareStream(item);
        item.stream->Start(item.url, item.targetPath, item.visitorCookie);
        return;
    }
    const std::string name = item.name;
    item.TakeCounts(); // a failed row keeps its final counts
    if (item.file)
        item.file->Close();
    item.transfer.reset();
    item.stream.reset();
    if (result.outcome == TransferResult::Outcome::Failed) {
        item.failure = result.reason;
        emit dataChanged(index(row, 0), index(row, ColumnCount - 1));
    } else {
        RemoveRow(row);
    }
    emit transferEnded(name, result);
}

void BatchDownloads::RemoveRow(int row)
{
    beginRemoveRows({}, row, row);
    m_items.erase(m_items.begin() + row);
    endRemoveRows();
}
