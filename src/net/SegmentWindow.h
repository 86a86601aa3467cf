#pragma once

#include "core/HlsPlaylist.h"
#include "net/RetryingFetch.h"
#include "net/TransferResult.h"

#include <QObject>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class HttpEngine;

// The segments of a stream's tracks on their way: at most a window of them at once across
// the tracks, each track's taken in order, the track furthest behind in playing time
// first, so picture and sound advance together. A track's head segment is written as it
// arrives; those behind it wait here, with what they received, until their turn comes.
// What waits is bounded: beyond a budget the parts behind the heads take in nothing more
// until the heads move on, so a slow head never makes the rest pile up in memory. Each
// fetch holds one of its host's connections (the engine's budget, shared with every other
// transfer) while it runs, so many streams from one host never open more than the budget.
class SegmentWindow final : public QObject
{
    Q_OBJECT

public:
    static constexpr std::size_t WaitingBudget = 32 * 1024 * 1024;

    SegmentWindow(HttpEngine &engine, RetryingFetch::Setup setup, int attempts, std::size_t size,
                  QObject *parent = nullptr);
    ~SegmentWindow() override;

    // Starts the first fetches of these tracks, which must outlive the window; each track
    // from its first part (those before it are written already).
    void Start(const std::vector<std::vector<HlsPart>> &tracks, const std::vector<std::size_t> &firstParts);
    // Tracks grew (a live stream's reload): their new parts start as the window has room.
    void More();
    // Ends every fetch; each reports done(Stopped) unless it has already ended.
    void Abort();
    bool IsRunning() const;

    // The track's part whose turn it is; its fetch, when it has started.
    std::size_t HeadOf(std::size_t track) const { return m_lanes[track].head; }
    RetryingFetch *HeadFetch(std::size_t track) const;
    RetryingFetch *Fetch(std::size_t track, std::size_t part) const;
    // The head part is written whole: the next one's turn, and room for one more fetch.
    void Advance(std::size_t track);
    bool Written(std::size_t track) const;
    // The track is given up: its fetches end without a word and it counts as written.
    void Drop(std::size_t track);
    // Bytes the running fetches received so far.
    qint64 Receiving() const;

signals:
    // A fetch is about to start.
    void partStarting(std::size_t track, std::size_t part);
    void dataArrived(std::size_t track, std::size_t part);
    // A failed attempt is tried again: what it gave is void.
    void restarted(std::size_t track, std::size_t part);
    void partDone(std::size_t track, std::size_t part, const TransferResult &result);

private:
    struct Lane
    {
        const std::vector<HlsPart> *parts = nullptr;
        std::deque<std::unique_ptr<RetryingFetch>> fetches; // parts head .. head + size - 1
        std::size_t head = 0;
        double nextStart = 0; // playing time where the next part to fetch begins
    };

    void StartMore();
    // A connection to the host for the next fetch: now, or StartMore again once granted.
    bool TakeConnection(const std::string &host);
    void GiveConnection(const RetryingFetch *fetch);
    void StopWaiting();
    void Balance();
    std::size_t InFlight() const;

    HttpEngine &m_engine;
    RetryingFetch::Setup m_setup;
    int m_attempts;
    std::size_t m_size;
    std::vector<Lane> m_lanes;
    bool m_aborted = false;
    std::map<const RetryingFetch *, std::string> m_connections; // running fetches, by their host
    std::uint64_t m_ticket = 0;  // waiting for a connection
    std::optional<std::string> m_granted; // a connection given while waiting, not yet used
};
