#pragma once

#include "core/BrowserContext.h"
#include "core/RangePlan.h"
#include "core/RangeRecord.h"
#include "core/TransferProgress.h"
#include "net/MediaRequest.h"
#include "net/TransferResult.h"

#include <QObject>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class HttpEngine;
class RangeFile;
class TickClock;

// A media file fetched over several connections at once, each a byte range written in
// place into the .part file; a connection whose part is done takes half of the largest
// part left. Progress is one figure for the whole file.
//
// Each part is tried again on its own after a drop (growing waits, as for one
// connection). A server that answers a range with the whole file goes on with that one
// connection: with the same version it keeps what was written, with another one the
// file starts again from that answer.
class SegmentedTransfer final : public QObject
{
    Q_OBJECT

public:
    SegmentedTransfer(HttpEngine &engine, const TickClock &clock, QObject *parent = nullptr);
    ~SegmentedTransfer() override;

    void SetInactivityTimeout(int seconds) { m_inactivityTimeout = seconds; }
    void SetUserAgent(std::string agent) { m_userAgent = std::move(agent); }
    // What a job from the browser sends with its requests; empty for any other.
    void SetBrowserContext(BrowserContext browser) { m_browser = std::move(browser); }
    void SetRetryUnit(std::chrono::milliseconds unit) { m_retryUnit = unit; }
    // Whether the file may replace one standing under its name at the end.
    void SetMayReplace(bool mayReplace) { m_mayReplace = mayReplace; }

    // record: the file's size and version, and the ranges an earlier run left done. The
    // caller holds one connection to the address's host and hands it over; up to
    // connections - 1 more are asked of the engine's host budget.
    void Start(const std::string &url, const std::string &targetPath, const std::string &visitorCookie,
               RangeRecord record, int connections);
    void Stop();
    bool IsRunning() const { return m_running; }
    const TransferProgress &Progress() const { return m_progress; }

signals:
    void progressChanged();
    void finished(const TransferResult &result);

private:
    struct Connection;

    // The record is rewritten after this much new data, besides each change of a part,
    // but not more often than this: each record is a flush of the file to disk.
    static constexpr std::uint64_t RecordEvery = 4 * 1024 * 1024;
    static constexpr std::uint32_t RecordEveryMs = 500;
    // Versions a file may start again with before the server is given up on.
    static constexpr int MaxVersions = 3;

    void AskConnections(int count);
    void OnGranted();
    void AddConnection();
    bool TakeNextPart(Connection &connection);
    void Request(Connection &connection);
    bool TakeBody(Connection &connection, const char *data, std::size_t size);
    bool Judge(Connection &connection);
    bool TakeWholeFile(Connection &connection);
    void OnProgressed();
    void OnRequestDone(Connection &connection, const TransferResult &result);
    bool Retry(Connection &connection, bool emptyAnswer);
    bool Shadow(Connection &connection);
    ByteRange ShadowRoom(const Connection &shadow) const;
    void EndShadow(Connection &shadow, const TransferResult &result);
    void StartAgain(Connection &connection);
    void Drop(Connection &connection);
    void DropOthers(const Connection &kept);
    bool SaveRecord();
    void FailToWrite();
    void Complete();
    void Fail(const TransferResult &result);
    void Finish(const TransferResult &result);

    HttpEngine &m_engine;
    const TickClock &m_clock;
    int m_inactivityTimeout = 30;
    std::string m_userAgent = SingleTransferAgent;
    std::chrono::milliseconds m_retryUnit{1000};
    std::string m_url;
    std::string m_host;
    std::string m_visitorCookie;
    BrowserContext m_browser;
    std::string m_validator;
    std::optional<RangePlan> m_plan;
    std::unique_ptr<RangeFile> m_file;
    std::vector<std::unique_ptr<Connection>> m_connections;
    std::vector<std::uint64_t> m_tickets; // connections asked for, not granted yet
    int m_held = 0;                       // connections held from the host budget
    int m_connectionsWanted = 1;
    int m_versions = 0;                   // times the file started again with another version
    std::uint64_t m_unrecorded = 0;       // bytes taken since the record was last written
    std::uint32_t m_recordedAt = 0;       // tick of the last record
    // One connection fetches the whole file from this byte on: the server gave the whole
    // file for a range.
    std::optional<std::uint64_t> m_wholeAt;
    TransferProgress m_progress;
    bool m_running = false;
    bool m_committing = false; // the complete file waits for the disk to take its name
    bool m_mayReplace = false;
};
