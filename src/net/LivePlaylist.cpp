/*
 * Follows a live stream in a loop: the single-shot timer starts one fetch, and its answer either
 * appends new segments to the caller's vector or counts as a failure, after which the timer is
 * armed again. m_segments decides which segments are new, how long to wait and when the stream is
 * over. End and Abort both leave the loop, but only End emits ended.
 */
#include "net/LivePlaylist.h"

#include "core/TickClock.h"
#include "net/ReleaseLater.h"

LivePlaylist::LivePlaylist(HttpEngine &engine, RetryingFetch::Setup setup, const TickClock &clock, QObject *parent)
    : QObject(parent)
    , m_engine(engine)
    , m_setup(std::move(setup))
    , m_clock(clock)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &LivePlaylist::Reload);
}

LivePlaylist::~LivePlaylist() = default;

void LivePlaylist::Start(const StreamPlan::LiveTrack &track, bool fromNow, std::vector<HlsPart> &parts)
{
    m_url = track.url;
    m_read = track.read;
    m_parts = &parts;
    m_ended = false;
    m_failingSince.reset();
    const std::vector<HlsPart> taken = m_segments.Begin(track.first, fromNow);
    m_parts->insert(m_parts->end(), taken.begin(), taken.end());
    // The first reading may already be the whole stream: ended is then emitted before Start
    // returns.
    if (m_segments.Ended())
        End();
    else
        m_timer.start(m_segments.ReloadDelayMs());
}

void LivePlaylist::Abort()
{
    m_timer.stop();
    m_ended = true;
    if (m_fetch) {
        // Disconnected first, so that nothing the abort reports reaches OnReloaded.
        m_fetch->disconnect(this);
        m_fetch->Abort();
        ReleaseLater(m_fetch);
    }
}

void LivePlaylist::Reload()
{
    // The one before may still be reporting its end.
    ReleaseLater(m_fetch);
    // One attempt: a failure is tried again at the next reload, and counts towards the end.
    m_fetch = std::make_unique<RetryingFetch>(m_engine, m_setup, m_url, 1);
    m_fetch->SetSizeLimit(TextLimit);
    connect(m_fetch.get(), &RetryingFetch::done, this, &LivePlaylist::OnReloaded);
    m_fetch->Start();
}

void LivePlaylist::OnReloaded(const TransferResult &result)
{
    if (m_ended)
        return;
    if (result.outcome != TransferResult::Outcome::Finished) {
        OnFailed();
        return;
    }
    const HlsPlaylist playlist = m_read(m_fetch->TakeData(), *m_fetch);
    if (playlist.kind != HlsPlaylist::Kind::Media) {
        OnFailed();
        return;
    }
    m_failingSince.reset();
    Take(playlist);
}

void LivePlaylist::Take(const HlsPlaylist &playlist)
{
    const int gaps = m_segments.Gaps();
    const std::vector<HlsPart> taken = m_segments.Take(playlist);
    // Appended before any signal, so a slot on grown or ended finds the new segments in place.
    m_parts->insert(m_parts->end(), taken.begin(), taken.end());
    if (m_segments.Gaps() != gaps)
        emit gapFound();
    if (!taken.empty())
        emit grown();
    if (m_segments.Ended())
        End();
    else
        m_timer.start(m_segments.ReloadDelayMs());
}

void LivePlaylist::OnFailed()
{
    // A first failure at tick 0xFFFFFF00 and one now at 0x00000100 give 0x200, so 512 ticks of
    // failing.
    const std::uint32_t now = m_clock.TickCount();
    if (!m_failingSince)
        m_failingSince = now;
    // Unsigned: survives the tick wrapping.
    if (m_segments.GoneTooLong(now - *m_failingSince))
        End();
    else
        m_timer.start(m_segments.ReloadDelayMs());
}

void LivePlaylist::End()
{
    m_timer.stop();
    m_ended = true;
    emit ended();
}
