/*
 * Runs the part fetches of several tracks side by side, each track a lane whose front fetch is the
 * part being written. StartMore picks the lane, obtains a connection for the part's host and
 * starts a RetryingFetch, whose signals are passed on with track and part index. The owner calls
 * Advance once the head is written, which makes room for another fetch. Whenever lanes or waiting
 * bytes change, Balance decides anew whether the parts behind the heads may receive.
 */
#include "net/SegmentWindow.h"

#include "core/UrlHost.h"
#include "net/HttpEngine.h"
#include "net/ReleaseLater.h"

#include <algorithm>
#include <optional>

SegmentWindow::SegmentWindow(HttpEngine &engine, RetryingFetch::Setup setup, int attempts, std::size_t size,
                             QObject *parent)
    : QObject(parent)
    , m_engine(engine)
    , m_setup(std::move(setup))
    , m_attempts(attempts)
    , m_size(size)
{
}

SegmentWindow::~SegmentWindow()
{
    // Before the connections go back: a Give can grant one to a waiter, and this window must no
    // longer be among them.
    StopWaiting();
    for (const auto &[fetch, host] : m_connections)
        m_engine.Hosts().Give(host);
}

void SegmentWindow::Start(const std::vector<std::vector<HlsPart>> &tracks, const std::vector<std::size_t> &firstParts)
{
    // Sized once: a lane's fetches never move.
    m_lanes = std::vector<Lane>(tracks.size());
    m_aborted = false;
    for (std::size_t track = 0; track < tracks.size(); ++track) {
        Lane &lane = m_lanes[track];
        lane.parts = &tracks[track];
        // A track without an entry starts at 0; an entry past the end is cut to the size, and the
        // track counts as written at once.
        lane.head = std::min(track < firstParts.size() ? firstParts[track] : 0, tracks[track].size());
        // Skipped parts count as played: after two parts of 6 seconds the lane stands at 12.
        for (std::size_t part = 0; part < lane.head; ++part)
            lane.nextStart += tracks[track][part].duration;
    }
    StartMore();
    Balance();
}

void SegmentWindow::More()
{
    StartMore();
    Balance();
}

void SegmentWindow::Abort()
{
    // Set first, so that an Advance called in answer to an ending fetch starts nothing new.
    m_aborted = true;
    StopWaiting();
    for (const Lane &lane : m_lanes)
        for (const auto &fetch : lane.fetches)
            fetch->Abort();
}

bool SegmentWindow::IsRunning() const
{
    return std::any_of(m_lanes.begin(), m_lanes.end(), [](const Lane &lane) {
        return std::any_of(lane.fetches.begin(), lane.fetches.end(), [](const auto &fetch) { return fetch->IsRunning(); });
    });
}

RetryingFetch *SegmentWindow::HeadFetch(std::size_t track) const
{
    const Lane &lane = m_lanes[track];
    return lane.fetches.empty() ? nullptr : lane.fetches.front().get();
}

RetryingFetch *SegmentWindow::Fetch(std::size_t track, std::size_t part) const
{
    const Lane &lane = m_lanes[track];
    // With head 5 and three fetches, part 7 is the third and part 8 has none yet. The first test
    // keeps the unsigned difference from wrapping.
    return part >= lane.head && part - lane.head < lane.fetches.size() ? lane.fetches[part - lane.head].get() : nullptr;
}

void SegmentWindow::Advance(std::size_t track)
{
    Lane &lane = m_lanes[track];
    // The part may still be reporting its end.
    ReleaseLater(lane.fetches.front());
    // Both change together, so head plus the number of fetches still names the next part to start.
    // Balance skips the front, so the new one has to be let go here.
    lane.fetches.pop_front();
    ++lane.head;
    // Its turn: what it brings goes straight to the file.
    if (!lane.fetches.empty())
        lane.fetches.front()->Hold(false);
    StartMore();
    Balance();
}

void SegmentWindow::Drop(std::size_t track)
{
    Lane &lane = m_lanes[track];
    for (std::unique_ptr<RetryingFetch> &fetch : lane.fetches) {
        // Once disconnected, the fetch's done no longer reaches the handler that returns its
        // connection, so that is done by hand below.
        fetch->disconnect(this);
        fetch->Abort();
        GiveConnection(fetch.get());
        ReleaseLater(fetch);
    }
    lane.fetches.clear();
    lane.head = lane.parts->size();
    StartMore();
    Balance();
}

bool SegmentWindow::Written(std::size_t track) const
{
    return m_lanes[track].head == m_lanes[track].parts->size();
}

qint64 SegmentWindow::Receiving() const
{
    qint64 bytes = 0;
    for (const Lane &lane : m_lanes)
        for (const auto &fetch : lane.fetches)
            if (fetch->IsRunning())
                bytes += fetch->Received();
    return bytes;
}

std::size_t SegmentWindow::InFlight() const
{
    std::size_t count = 0;
    // Finished fetches waiting for their turn count too: only Advance and Drop make room.
    for (const Lane &lane : m_lanes)
        count += lane.fetches.size();
    return count;
}

void SegmentWindow::Balance()
{
    std::size_t waiting = 0;
    for (const Lane &lane : m_lanes)
        for (std::size_t i = 1; i < lane.fetches.size(); ++i)
            waiting += lane.fetches[i]->Waiting();
    // Heads are left out of the sum and never held here, as holding one would stop the very track
    // that has to move on.
    const bool hold = waiting >= WaitingBudget;
    for (const Lane &lane : m_lanes)
        for (std::size_t i = 1; i < lane.fetches.size(); ++i)
            lane.fetches[i]->Hold(hold);
}

void SegmentWindow::StartMore()
{
    while (!m_aborted && InFlight() < m_size) {
        std::optional<std::size_t> behind;
        for (std::size_t track = 0; track < m_lanes.size(); ++track) {
            const Lane &lane = m_lanes[track];
            // With lanes at 12 and 10 seconds the second goes first; a 6-second part takes it to
            // 16, and then the first is behind. On a tie the lower track wins.
            if (lane.head + lane.fetches.size() < lane.parts->size()
                && (!behind || lane.nextStart < m_lanes[*behind].nextStart))
                behind = track;
        }
        if (!behind)
            return;
        const std::size_t track = *behind;
        Lane &lane = m_lanes[track];
        const std::size_t index = lane.head + lane.fetches.size();
        const HlsPart &part = (*lane.parts)[index];
        const std::string host = HostOf(part.uri);
        // Nothing in the lane has changed yet, so the choice is simply made again once a
        // connection is granted.
        if (!TakeConnection(host))
            return;
        lane.nextStart += part.duration;
        auto fetch = std::make_unique<RetryingFetch>(m_engine, m_setup, part.uri, m_attempts);
        m_connections.emplace(fetch.get(), host);
        if (part.range)
            fetch->SetRange(*part.range);
        connect(fetch.get(), &RetryingFetch::dataArrived, this, [this, track, index] {
            Balance();
            emit dataArrived(track, index);
        });
        connect(fetch.get(), &RetryingFetch::restarted, this, [this, track, index] { emit restarted(track, index); });
        connect(fetch.get(), &RetryingFetch::done, this, [this, track, index, done = fetch.get()](const TransferResult &result) {
            // Given back before the signal, so that an Advance in answer to it can already use the
            // connection.
            GiveConnection(done);
            emit partDone(track, index, result);
        });
        // The fetch is not in its lane yet: during this signal Fetch still returns null for the
        // part.
        emit partStarting(track, index);
        RetryingFetch &started = *fetch;
        lane.fetches.push_back(std::move(fetch));
        started.Start();
    }
}

bool SegmentWindow::TakeConnection(const std::string &host)
{
    // The lanes may have moved on since the wait began, so the part chosen now can be from another
    // host than the one granted.
    if (m_granted) {
        const bool same = *m_granted == host;
        if (!same)
            m_engine.Hosts().Give(*m_granted); // the next part is another host's now
        m_granted.reset();
        if (same)
            return true;
    }
    // One wait at a time; its grant calls More.
    if (m_ticket != 0)
        return false;
    if (m_engine.Hosts().TryTake(host))
        return true;
    const std::uint64_t ticket = m_engine.Hosts().Wait(host, [this, host] {
        m_ticket = 0;
        m_granted = host;
        // Inside another transfer's Give: this window's fetches start from the event loop.
        QMetaObject::invokeMethod(this, &SegmentWindow::More, Qt::QueuedConnection);
    });
    // The grant may come from inside Wait. Storing the ticket then would leave a used one behind,
    // and the check above would refuse every later part.
    if (!m_granted)
        m_ticket = ticket;
    return false;
}

void SegmentWindow::GiveConnection(const RetryingFetch *fetch)
{
    if (const auto held = m_connections.find(fetch); held != m_connections.end()) {
        // Copied, as erasing destroys the stored name. The entry goes first, so a second call for
        // the same fetch gives nothing back twice.
        const std::string host = held->second;
        m_connections.erase(held);
        m_engine.Hosts().Give(host);
    }
}

void SegmentWindow::StopWaiting()
{
    // Either a ticket is still waiting or a granted connection lies unused; each is returned its
    // own way.
    if (m_ticket != 0)
        m_engine.Hosts().Cancel(std::exchange(m_ticket, 0));
    if (m_granted) {
        m_engine.Hosts().Give(*m_granted);
        m_granted.reset();
    }
}
