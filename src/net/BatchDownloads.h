#pragma once

#include "core/DownloadOptions.h"
#include "core/TickClock.h"
#include "net/DownloadRow.h"
#include "net/StreamTransfer.h"
#include "net/TransferResult.h"

#include <QObject>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class HttpEngine;
class MediaDownload;

// The concurrent batch transfers, one row each. Each row has a key of its own, so two
// items with the same media address keep separate rows. Finished and stopped transfers
// leave the list; failed ones stay with their reason until deleted.
class BatchDownloads final : public QObject
{
    Q_OBJECT

public:
    static constexpr int StallSeconds = 60;

    explicit BatchDownloads(HttpEngine &engine, QObject *parent = nullptr);
    ~BatchDownloads() override;

    // Whether a row that has not failed carries this file name, ignoring ASCII case.
    bool HasName(const std::string &name) const;
    // Adds a row and starts its transfer into targetPath: the file, or the stream saved
    // as one file when the address is an HLS playlist. pageUrl: the page it came from.
    void Add(const std::string &name, const std::string &url, const std::string &targetPath,
             const std::string &visitorCookie, TVideoQuality quality, const std::string &pageUrl = {});
    // A row's connection with no byte for this long is tried again; the waits before
    // the tries count in this unit. For rows added from now on.
    void SetRetryTimings(int stallSeconds, std::chrono::milliseconds retryUnit);
    // Picks the sound of streams added from now on by language ("de_AT"); the system's by default.
    void SetLocaleLanguage(std::string language) { m_language = std::move(language); }
    // Asked before a stream whose container changes the name replaces a file.
    void SetTargetCheck(StreamTransfer::TargetCheck check) { m_targetCheck = std::move(check); }
    // Adds a failed row for a page that never got a transfer (one without video); the
    // name is the page's address.
    void AddFailed(const std::string &name, const std::string &reason);
    // Stops the row's transfer, if it still runs, and removes the row.
    void Delete(int row);
    // Stops every running transfer once.
    void AbortAll();
    int RunningCount() const;

    int Count() const { return static_cast<int>(m_rows.size()); }
    DownloadRow Row(int row) const;
    // The first and last running rows whose counts changed since the last call.
    std::optional<std::pair<int, int>> TakeChangedRows();

signals:
    void rowAboutToBeAdded(int row);
    void rowAdded();
    void rowAboutToBeRemoved(int row);
    void rowRemoved();
    // Its name or state changed.
    void rowChanged(int row);
    // Counts of running rows changed; TakeChangedRows tells which.
    void progressed();
    // A transfer ended by itself or by an abort; its row is already updated or gone.
    // ended: the row as it was at its end.
    void transferEnded(const DownloadRow &ended, const TransferResult &result);

private:
    struct Entry;

    void Append(std::unique_ptr<Entry> entry);
    int RowOf(std::uint64_t key) const;
    void OnProgressed(std::uint64_t key);
    void OnRenamed(std::uint64_t key);
    void OnFinished(std::uint64_t key, const TransferResult &result);
    std::unique_ptr<Entry> Take(int row);

    HttpEngine &m_engine;
    SteadyTickClock m_clock;
    StreamTransfer::TargetCheck m_targetCheck;
    int m_stallSeconds = StallSeconds;
    std::chrono::milliseconds m_retryUnit{1000};
    std::optional<std::string> m_language;
    std::vector<std::unique_ptr<Entry>> m_rows;
    std::uint64_t m_nextKey = 1;
};
