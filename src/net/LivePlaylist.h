#pragma once

#include "core/LiveSegments.h"
#include "net/RetryingFetch.h"
#include "net/StreamPlan.h"

#include <QObject>
#include <QTimer>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class HttpEngine;
class TickClock;

// A live stream's media playlist, reloaded as RFC 8216 asks (a target duration after
// news, half of it after none) until the stream ends: its new segments are appended to
// the track's parts, each once. Ends when the playlist carries its end tag, or when it
// has failed (404 or any other way) for longer than three target durations. A live DASH
// manifest is followed the same way, read as one track's playlist: it ends when it turns
// static or stops naming an update period.
class LivePlaylist final : public QObject
{
    Q_OBJECT

public:
    // A reload's text past this size is refused, as a failed reload.
    static constexpr std::size_t TextLimit = 2 * 1024 * 1024;

    LivePlaylist(HttpEngine &engine, RetryingFetch::Setup setup, const TickClock &clock, QObject *parent = nullptr);
    ~LivePlaylist() override;

    // The track's first reading's segments (from the live edge when fromNow) go into
    // parts, which must outlive this, and reloads of its address begin.
    void Start(const StreamPlan::LiveTrack &track, bool fromNow, std::vector<HlsPart> &parts);
    // No more reloads: the one under way ends without a word.
    void Abort();
    bool IsRunning() const { return m_fetch && m_fetch->IsRunning(); }
    bool Ended() const { return m_ended; }
    const LiveSegments &Segments() const { return m_segments; }
    // One of the segments given out could not be had: a gap.
    void Missed(double seconds) { m_segments.Missed(seconds); }

signals:
    // Segments were appended to the parts.
    void grown();
    // A gap was found: Segments() says how many and how long.
    void gapFound();
    // The stream has ended: no more segments will come.
    void ended();

private:
    void Reload();
    void OnReloaded(const TransferResult &result);
    void Take(const HlsPlaylist &playlist);
    void OnFailed();
    void End();

    HttpEngine &m_engine;
    RetryingFetch::Setup m_setup;
    const TickClock &m_clock;
    std::string m_url;
    StreamPlan::Reader m_read;
    std::vector<HlsPart> *m_parts = nullptr;
    LiveSegments m_segments;
    std::unique_ptr<RetryingFetch> m_fetch;
    QTimer m_timer;
    std::optional<std::uint32_t> m_failingSince; // the tick of the first failure in a row
    bool m_ended = false;
};
