#include "net/SegmentedTransfer.h"

#include "core/ResumeRules.h"
#include "core/TickClock.h"
#include "core/UrlHost.h"
#include "net/HttpEngine.h"
#include "net/HttpTransfer.h"
#include "net/RangeFile.h"
#include "net/ReleaseLater.h"

#include <QTimer>

#include <algorithm>
#include <ctime>

struct SegmentedTransfer::Connection
{
    int part = -1; // in the plan; none while it fetches the whole file
    std::unique_ptr<HttpTransfer> request;
    QTimer *retryTimer = nullptr; // a child of the transfer: dropped from inside its own signal
    int retries = 0;
    std::uint64_t asked = 0; // the first byte the request asked for
    bool judged = false;     // the answer's first body bytes were judged
    bool cut = false;        // its part ended before the answer did: cut off on purpose
    bool writeFailed = false;
    bool otherVersion = false;  // the answer is a range of another version of the file
    int shadowOf = -1;          // the part whose rest it fetches as well (at the file's end)
    std::uint64_t shadowAt = 0; // where its next byte goes
    std::uint64_t received = 0; // body bytes of the current answer taken into the file
};

SegmentedTransfer::SegmentedTransfer(HttpEngine &engine, const TickClock &clock, QObject *parent)
    : QObject(parent)
    , m_engine(engine)
    , m_clock(clock)
{
}

SegmentedTransfer::~SegmentedTransfer()
{
    for (const std::uint64_t ticket : m_tickets)
        m_engine.Hosts().Cancel(ticket);
    m_tickets.clear();
    while (!m_connections.empty())
        Drop(*m_connections.back());
    for (; m_held > 0; --m_held)
        m_engine.Hosts().Give(m_host);
}

void SegmentedTransfer::Start(const std::string &url, const std::string &targetPath, const std::string &visitorCookie,
                              RangeRecord record, int connections)
{
    m_url = url;
    m_host = HostOf(url);
    m_visitorCookie = visitorCookie;
    m_validator = std::move(record.validator);
    m_plan.emplace(record.total, record.done);
    m_wholeAt.reset();
    m_progress = {};
    m_progress.SetTotal(static_cast<std::int64_t>(record.total));
    m_progress.GoOnFrom(static_cast<std::int64_t>(m_plan->DoneBytes()), m_clock.TickCount());
    m_file = std::make_unique<RangeFile>(m_engine.Disk(), targetPath);
    m_running = true;
    m_held = 1; // the caller's
    m_versions = 0;
    if (!m_file->Open(record.total) || !SaveRecord()) {
        QMetaObject::invokeMethod(this, &SegmentedTransfer::FailToWrite, Qt::QueuedConnection);
        return;
    }
    AddConnection();
    if (m_connections.empty()) {
        // An earlier run left nothing to fetch.
        QMetaObject::invokeMethod(this, &SegmentedTransfer::Complete, Qt::QueuedConnection);
        return;
    }
    m_connectionsWanted = connections;
    AskConnections(connections - 1);
}

// Up to count more connections from the host budget, each taking a part when granted.
void SegmentedTransfer::AskConnections(int count)
{
    for (int more = 0; more < count; ++more) {
        if (m_engine.Hosts().TryTake(m_host))
            OnGranted();
        else
            m_tickets.push_back(m_engine.Hosts().Wait(m_host, [this] { OnGranted(); }));
    }
}

void SegmentedTransfer::OnGranted()
{
    ++m_held;
    AddConnection();
}

// A held connection takes a part, or goes back when none is left.
void SegmentedTransfer::AddConnection()
{
    auto connection = std::make_unique<Connection>();
    Connection &added = *connection;
    added.retryTimer = new QTimer(this);
    added.retryTimer->setSingleShot(true);
    connect(added.retryTimer, &QTimer::timeout, this, [this, &added] {
        if (m_wholeAt || m_plan->Part(added.part).Size() > 0) {
            Request(added);
            return;
        }
        // Others fetched what was left of its part while it waited.
        m_plan->Release(added.part);
        added.part = -1;
        if (!TakeNextPart(added))
            Drop(added);
    });
    m_connections.push_back(std::move(connection));
    if (!m_running || m_wholeAt || !TakeNextPart(added))
        Drop(added);
}

bool SegmentedTransfer::TakeNextPart(Connection &connection)
{
    const std::optional<int> part = m_plan->Assign();
    if (!part)
        return false;
    connection.part = *part;
    connection.retries = 0;
    Request(connection);
    return true;
}

void SegmentedTransfer::Request(Connection &connection)
{
    connection.judged = false;
    connection.cut = false;
    connection.writeFailed = false;
    connection.otherVersion = false;
    connection.received = 0;
    if (m_wholeAt && m_validator.empty() && *m_wholeAt > 0) {
        // Nothing names the version: going on could mix two of them.
        m_plan.emplace(m_plan->Total());
        m_wholeAt = 0;
    }
    ReleaseLater(connection.request); // it may be inside its own requestDone
    connection.request = std::make_unique<HttpTransfer>(m_engine);
    HttpTransfer &request = *connection.request;
    ConfigureMediaRequest(request, m_url, m_userAgent.c_str(), m_visitorCookie, m_browser);
    request.SetInactivityTimeout(m_inactivityTimeout);
    if (m_wholeAt) {
        connection.asked = *m_wholeAt;
        if (connection.asked > 0)
            request.SetResumeFrom(connection.asked, m_validator);
    } else if (connection.shadowOf >= 0) {
        const ByteRange rest = m_plan->Part(connection.shadowOf);
        connection.asked = rest.first;
        connection.shadowAt = rest.first;
        request.SetResumeFrom(rest.first, m_validator);
        request.SetByteRange(rest.first, rest.Size());
    } else {
        const ByteRange part = m_plan->Part(connection.part);
        connection.asked = part.first;
        // The version goes with the range (If-Range): another version comes whole.
        request.SetResumeFrom(part.first, m_validator);
        request.SetByteRange(part.first, part.Size());
    }
    request.SetBodySink(
        [this, &connection](const char *data, std::size_t size) { return TakeBody(connection, data, size); });
    connect(&request, &HttpTransfer::progressed, this, &SegmentedTransfer::OnProgressed);
    connect(&request, &HttpTransfer::requestDone, this,
            [this, &connection](const TransferResult &result) { OnRequestDone(connection, result); });
    request.Start();
}

bool SegmentedTransfer::TakeBody(Connection &connection, const char *data, std::size_t size)
{
    if (!connection.judged && !Judge(connection))
        return false;
    const ByteRange room = m_wholeAt                    ? ByteRange{*m_wholeAt, m_plan->Total()}
                           : connection.shadowOf >= 0 ? ShadowRoom(connection)
                                                      : m_plan->Part(connection.part);
    const std::size_t taken = static_cast<std::size_t>(std::min<std::uint64_t>(size, room.Size()));
    if (!m_file->WriteAt(room.first, data, taken)) {
        connection.writeFailed = true;
        return false;
    }
    if (m_wholeAt) {
        m_plan->MarkDone({room.first, room.first + taken});
        *m_wholeAt += taken;
    } else if (connection.shadowOf >= 0) {
        m_plan->MarkDone({room.first, room.first + taken});
        connection.shadowAt += taken;
    } else {
        m_plan->Advance(connection.part, taken);
    }
    connection.received += taken;
    // Now and then, so a crash or a kill loses little of what arrived.
    m_unrecorded += taken;
    if (m_unrecorded >= RecordEvery && m_clock.TickCount() - m_recordedAt >= RecordEveryMs && !SaveRecord()) {
        connection.writeFailed = true;
        return false;
    }
    // The rest belongs to a part another connection fetches now.
    connection.cut = taken < size;
    return !connection.cut;
}

// At an answer's first body bytes: the range asked for, or the whole file.
bool SegmentedTransfer::Judge(Connection &connection)
{
    connection.judged = true;
    const HttpTransfer &request = *connection.request;
    if (request.StatusCode() != 206)
        return TakeWholeFile(connection);
    const std::optional<ContentRange> range = ContentRangeOf(request.RcvdHeader());
    const auto total = static_cast<std::int64_t>(m_plan->Total());
    if (!range || static_cast<std::uint64_t>(range->first) != connection.asked || range->total.value_or(total) != total)
        return false;
    // A range of another version (a server that ignores If-Range) would mix two files.
    connection.otherVersion = ValidatorOf(request.RcvdHeader()) != m_validator;
    return !connection.otherVersion;
}

// The server sent the whole file for a range: this connection alone goes on with it. Of
// the same version, what was written stays; of another one, the file starts again.
bool SegmentedTransfer::TakeWholeFile(Connection &connection)
{
    const std::vector<std::string> &answer = connection.request->RcvdHeader();
    const std::optional<std::int64_t> length = ContentLengthOf(answer);
    if (!length)
        return false;
    DropOthers(connection);
    if (connection.part >= 0)
        m_plan->Release(connection.part);
    connection.part = -1;
    const std::string validator = ValidatorOf(answer);
    if (validator != m_validator || static_cast<std::uint64_t>(*length) != m_plan->Total()) {
        m_validator = validator;
        m_plan.emplace(static_cast<std::uint64_t>(*length));
        m_progress.SetTotal(*length);
        if (!m_file->Open(static_cast<std::uint64_t>(*length))) {
            connection.writeFailed = true;
            return false;
        }
    }
    m_wholeAt = 0;
    if (!SaveRecord()) {
        connection.writeFailed = true;
        return false;
    }
    return true;
}

void SegmentedTransfer::OnProgressed()
{
    const auto received = static_cast<std::int64_t>(m_plan->DoneBytes());
    if (received != m_progress.Received()) {
        m_progress.SetNote({});
        m_progress.OnDocData(received, m_clock.TickCount());
    }
    emit progressChanged();
}

void SegmentedTransfer::OnRequestDone(Connection &connection, const TransferResult &result)
{
    using Outcome = TransferResult::Outcome;
    if (connection.writeFailed) {
        FailToWrite();
        return;
    }
    if (connection.otherVersion) {
        StartAgain(connection);
        return;
    }
    if (connection.shadowOf >= 0) {
        EndShadow(connection, result);
        return;
    }
    if (result.outcome == Outcome::Finished && connection.received == 0 && !m_plan->IsComplete()) {
        // An empty answer asked again at once would loop without end.
        if (!Retry(connection, true))
            Fail({Outcome::Failed, "Server answered an empty range"});
        return;
    }
    if (result.outcome != Outcome::Finished && !connection.cut) {
        if (result.outcome == Outcome::Failed && Retry(connection, false))
            return;
        Fail(result);
        return;
    }
    if (m_plan->IsComplete()) {
        Complete();
        return;
    }
    if (m_wholeAt) {
        Fail({Outcome::Failed, "Transfer closed early"});
        return;
    }
    m_plan->Release(connection.part);
    connection.part = -1;
    if (!SaveRecord()) {
        FailToWrite();
        return;
    }
    if (!TakeNextPart(connection) && !Shadow(connection))
        Drop(connection);
}

// Nothing is left to split: an idle connection fetches the rest of the part with the most
// left as well, so a connection that trickles never holds the file's end. Both bring
// bytes of one version; whichever comes first writes them, and the slower one goes.
bool SegmentedTransfer::Shadow(Connection &connection)
{
    const auto shadowed = [this](int part) {
        return std::any_of(m_connections.begin(), m_connections.end(),
                           [part](const auto &other) { return other->shadowOf == part; });
    };
    std::optional<int> widest;
    for (const auto &other : m_connections) {
        if (other.get() == &connection || other->part < 0 || shadowed(other->part))
            continue;
        if (!widest || m_plan->Part(other->part).Size() > m_plan->Part(*widest).Size())
            widest = other->part;
    }
    if (!widest || m_plan->Part(*widest).Size() == 0)
        return false;
    connection.part = -1;
    connection.shadowOf = *widest;
    connection.retries = 0;
    Request(connection);
    return true;
}

// From where the shadow is to the end of its part; nothing once the part has ended.
ByteRange SegmentedTransfer::ShadowRoom(const Connection &shadow) const
{
    const ByteRange rest = m_plan->Part(shadow.shadowOf);
    return {shadow.shadowAt, rest.Size() > 0 ? std::max(shadow.shadowAt, rest.end) : shadow.shadowAt};
}

void SegmentedTransfer::EndShadow(Connection &shadow, const TransferResult &result)
{
    const ByteRange room = ShadowRoom(shadow);
    const int part = std::exchange(shadow.shadowOf, -1);
    if (m_plan->IsComplete()) {
        Complete();
        return;
    }
    if (room.Size() == 0) {
        // It reached the end of the part first: the part's own connection brings nothing new.
        const auto slower = std::find_if(m_connections.begin(), m_connections.end(),
                                         [part](const auto &other) { return other->part == part; });
        if (slower != m_connections.end())
            Drop(**slower);
    }
    if (!SaveRecord()) {
        FailToWrite();
        return;
    }
    // A shadow that broke off is not tried again: the part's own connection goes on.
    if ((result.outcome != TransferResult::Outcome::Finished && !shadow.cut) || (!TakeNextPart(shadow) && !Shadow(shadow)))
        Drop(shadow);
}

// The server answered a range of another version: the file starts again from zero, of
// that version. A server that keeps changing it gets no file mixed from several.
void SegmentedTransfer::StartAgain(Connection &connection)
{
    if (++m_versions > MaxVersions) {
        Fail({TransferResult::Outcome::Failed, "Server sent a different version"});
        return;
    }
    const std::string validator = ValidatorOf(connection.request->RcvdHeader());
    DropOthers(connection);
    connection.part = -1;
    connection.shadowOf = -1;
    m_wholeAt.reset();
    m_validator = validator;
    m_plan.emplace(m_plan->Total());
    m_progress.SetTotal(static_cast<std::int64_t>(m_plan->Total()));
    if (!SaveRecord()) {
        FailToWrite();
        return;
    }
    if (!TakeNextPart(connection)) {
        Drop(connection);
        return;
    }
    AskConnections(m_connectionsWanted - 1);
}

bool SegmentedTransfer::Retry(Connection &connection, bool emptyAnswer)
{
    const HttpTransfer &request = *connection.request;
    if (connection.retries >= MaxRetries || connection.writeFailed
        || !(emptyAnswer || IsRetryable(request.StatusCode(), request.TimedOut())))
        return false;
    ++connection.retries;
    if (!SaveRecord())
        return false;
    // While other parts still arrive, the speed says more than a note would.
    const bool othersRunning = std::any_of(m_connections.begin(), m_connections.end(), [](const auto &other) {
        return other->request && other->request->IsRunning();
    });
    if (!othersRunning) {
        m_progress.SetNote(RetryNote(connection.retries));
        emit progressChanged();
    }
    connection.retryTimer->start(m_retryUnit * RetryWaitUnits(connection.retries, request.RcvdHeader(), std::time(nullptr)));
    return true;
}

// Ends the connection and gives it back to the host budget.
void SegmentedTransfer::Drop(Connection &connection)
{
    connection.retryTimer->stop();
    connection.retryTimer->deleteLater();
    if (connection.request) {
        connection.request->disconnect(this);
        connection.request->Abort(); // its body sink is not called again
        ReleaseLater(connection.request);
    }
    if (connection.part >= 0 && m_plan)
        m_plan->Release(connection.part);
    std::erase_if(m_connections, [&connection](const auto &held) { return held.get() == &connection; });
    if (m_held > 0) {
        --m_held;
        m_engine.Hosts().Give(m_host);
    }
}

void SegmentedTransfer::DropOthers(const Connection &kept)
{
    for (const std::uint64_t ticket : m_tickets)
        m_engine.Hosts().Cancel(ticket);
    m_tickets.clear();
    std::vector<Connection *> others;
    for (const auto &connection : m_connections) {
        if (connection.get() != &kept)
            others.push_back(connection.get());
    }
    for (Connection *other : others)
        Drop(*other);
}

bool SegmentedTransfer::SaveRecord()
{
    m_unrecorded = 0;
    m_recordedAt = m_clock.TickCount();
    // Without a version a later run could not tell the bytes are still those.
    return m_validator.empty() || m_file->SaveRecord({m_plan->Total(), m_validator, m_plan->Done()});
}

void SegmentedTransfer::FailToWrite()
{
    Fail({TransferResult::Outcome::Failed, m_file->FailureReason()});
}

void SegmentedTransfer::Complete()
{
    while (!m_connections.empty())
        Drop(*m_connections.back());
    m_committing = true;
    OnProgressed();
    m_progress.SetNote(SavingNote);
    emit progressChanged();
    m_file->Commit(m_mayReplace, this, [this](int error) {
        m_committing = false;
        Finish(CommitResult(error, m_file->FailureReason()));
    });
}

void SegmentedTransfer::Fail(const TransferResult &result)
{
    // The file is complete: it is kept as it is, unless it has its name already.
    if (m_committing) {
        m_file->StopCommit();
        return;
    }
    // What can still be kept is; a record that cannot be written changes nothing now.
    SaveRecord();
    while (!m_connections.empty())
        Drop(*m_connections.back());
    Finish(result);
}

void SegmentedTransfer::Stop()
{
    if (!m_running)
        return;
    // Ends from the event loop, as a single request's stop does.
    QMetaObject::invokeMethod(
        this, [this] { Fail({TransferResult::Outcome::Stopped, {}}); }, Qt::QueuedConnection);
}

void SegmentedTransfer::Finish(const TransferResult &result)
{
    if (!m_running)
        return;
    m_running = false;
    for (const std::uint64_t ticket : m_tickets)
        m_engine.Hosts().Cancel(ticket);
    m_tickets.clear();
    for (; m_held > 0; --m_held)
        m_engine.Hosts().Give(m_host);
    m_progress.SetNote({});
    m_file->Close();
    emit finished(result);
}
