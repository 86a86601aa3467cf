#pragma once

#include "core/DownloadOptions.h"
#include "core/TickClock.h"
#include "net/HlsTransfer.h"
#include "net/PacedNotice.h"
#include "net/TransferResult.h"

#include <QAbstractTableModel>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class HttpEngine;
class HttpTransfer;
class MediaFile;

// The concurrent batch transfers and the list rows that show them. Each transfer has a
// key of its own, so two items with the same media address keep separate rows. Finished
// and stopped transfers leave the list; failed ones stay with their reason until deleted.
class BatchDownloads final : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column { NameColumn, UrlColumn, SizeColumn, CompletedColumn, PercentColumn, SpeedColumn, ColumnCount };
    enum Role {
        PercentRole = Qt::UserRole + 1, // 0..100, or -1 while the size is unknown
        FailureRole,                    // the reason of a failed transfer, empty otherwise
    };

    explicit BatchDownloads(HttpEngine &engine, QObject *parent = nullptr);
    ~BatchDownloads() override;

    // Whether a row that has not failed carries this file name, ignoring ASCII case.
    bool HasName(const std::string &name) const;
    // Adds a row and starts its transfer into targetPath. An HLS playlist (by its path, or
    // by its answer's type) is saved as one stream file, its variant picked by the quality.
    void Add(const std::string &name, const std::string &url, const std::string &targetPath,
             const std::string &visitorCookie, TVideoQuality quality);
    // Asked before a stream whose container changes the name replaces a file.
    void SetTargetCheck(HlsTransfer::TargetCheck check) { m_targetCheck = std::move(check); }
    // Adds a failed row for something that never got a transfer (a page without video).
    void AddFailed(const std::string &name, const std::string &reason);
    // Stops the row's transfer, if it still runs, and removes the row.
    void Delete(int row);
    // Stops every running transfer once.
    void AbortAll();
    int RunningCount() const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

signals:
    // A transfer ended by itself or by an abort; its row is already updated or gone.
    void transferEnded(const std::string &name, const TransferResult &result);

private:
    struct Item;

    void Append(std::unique_ptr<Item> item);
    void PrepareFile(Item &item);
    void PrepareStream(Item &item);
    int RowOf(std::uint64_t key) const;
    void OnProgressed(Item &item);
    void ShowChangedRows();
    void OnStreamRenamed(std::uint64_t key);
    void OnRequestDone(std::uint64_t key, const TransferResult &result);
    void RemoveRow(int row);

    HttpEngine &m_engine;
    SteadyTickClock m_clock;
    HlsTransfer::TargetCheck m_targetCheck;
    std::vector<std::unique_ptr<Item>> m_items;
    std::uint64_t m_nextKey = 1;
    // Rows show their transfers' latest counts at display pace, not per chunk.
    PacedNotice m_rowRefresh{[this] { ShowChangedRows(); }};
};
