#include "net/SingleTransfer.h"

#include "core/MediaAnswer.h"
#include "core/ResumeRules.h"
#include "core/TickClock.h"
#include "net/HttpTransfer.h"
#include "net/HttpEngine.h"
#include "net/MediaFile.h"
#include "net/NetLog.h"

#include <ctime>
#include <utility>

SingleTransfer::SingleTransfer(HttpEngine &engine, const TickClock &clock, QObject *parent)
    : QObject(parent)
    , m_engine(engine)
    , m_clock(clock)
{
    m_retryTimer.setSingleShot(true);
    connect(&m_retryTimer, &QTimer::timeout, this, &SingleTransfer::BeginAttempt);
}

SingleTransfer::~SingleTransfer() = default;

void SingleTransfer::Start(const std::string &url, const std::string &targetPath, const std::string &visitorCookie,
                           const ResumePoint &resume)
{
    m_progress = {};
    m_url = url;
    m_visitorCookie = visitorCookie;
    m_file = std::make_unique<MediaFile>(m_engine.Disk(), targetPath);
    m_retries = 0;
    m_versions = 0;
    m_rangesOffered = false;
    m_validator.clear();
    m_total.reset();
    m_playlistAnswer = false;
    m_partsHandOver.reset();
    m_running = true;
    TakeUpPart(resume);
    BeginAttempt();
}

// Without the version the part was written from, no server can say whether the rest
// belongs to it: such a part is written anew.
void SingleTransfer::TakeUpPart(const ResumePoint &resume)
{
    if (resume.validator.empty() || !m_file->Resume())
        return;
    if (resume.total && m_file->Size() > *resume.total) {
        // Written anew; a part that cannot even be cut is left for the first write to fail on.
        if (!m_file->TruncateTo(0))
            qCWarning(lcNet) << "a .part longer than its file could not be cut:" << m_file->FailureReason().c_str();
        return;
    }
    m_rangesOffered = true;
    m_validator = resume.validator;
    m_total = resume.total;
    m_progress.SetTotal(m_total);
    m_progress.GoOnFrom(m_file->Size(), m_clock.TickCount());
}

int SingleTransfer::StatusCode() const
{
    return m_transfer ? m_transfer->StatusCode() : 0;
}

void SingleTransfer::BeginAttempt()
{
    m_progress.SetNote({});
    m_answerTaken = false;
    m_writeFailed = false;
    m_otherVersion = false;
    m_refusal.clear();
    m_resumeFrom = m_rangesOffered ? static_cast<std::uint64_t>(m_file->Size()) : 0;
    m_transfer = std::make_unique<HttpTransfer>(m_engine);
    ConfigureMediaRequest(*m_transfer, m_url, m_userAgent.c_str(), m_visitorCookie, m_browser);
    m_transfer->SetInactivityTimeout(m_inactivityTimeout);
    if (m_resumeFrom > 0)
        m_transfer->SetResumeFrom(m_resumeFrom, m_validator);
    m_transfer->SetBodySink([this](const char *data, std::size_t size) { return TakeBody(data, size); });
    connect(m_transfer.get(), &HttpTransfer::progressed, this, &SingleTransfer::OnProgressed);
    connect(m_transfer.get(), &HttpTransfer::requestDone, this, &SingleTransfer::OnRequestDone);
    m_transfer->Start();
}

void SingleTransfer::Stop()
{
    if (!m_running)
        return;
    // The file is complete: it is kept as it is, unless it has its name already.
    if (m_committing) {
        m_file->StopCommit();
        return;
    }
    if (m_retryTimer.isActive()) {
        m_retryTimer.stop();
        // Ends from the event loop, as a running request's stop does.
        QMetaObject::invokeMethod(
            this, [this] { Finish({TransferResult::Outcome::Stopped, {}}); }, Qt::QueuedConnection);
        return;
    }
    m_transfer->Abort();
}

bool SingleTransfer::TakeBody(const char *data, std::size_t size)
{
    if (!m_answerTaken && !TakeAnswer())
        return false;
    if (!m_file->Write(data, size)) {
        m_writeFailed = true;
        return false;
    }
    return true;
}

// Judges the answer at its first body bytes: a playlist is no file; the rest of the same
// version goes on where the file ends; a whole file starts it again; a range of another
// version starts it again from zero with the next request; anything else is refused.
bool SingleTransfer::TakeAnswer()
{
    m_answerTaken = true;
    const std::vector<std::string> &answer = m_transfer->RcvdHeader();
    if (m_file->Size() == 0 && (IsHlsAnswer(answer) || IsDashAnswer(answer))) {
        m_playlistAnswer = true;
        return false;
    }
    if (HasUnreadableLength(answer)) {
        m_refusal = "Server sent a bad length";
        return false;
    }
    const bool partial = m_transfer->StatusCode() == 206;
    const std::optional<ContentRange> range = ContentRangeOf(answer);
    if (partial && (!range || range->first != static_cast<std::int64_t>(m_resumeFrom))) {
        m_refusal = "Server answered a different range";
        return false;
    }
    if (partial && m_resumeFrom > 0) {
        // A server that ignores If-Range would mix two versions in one file.
        m_otherVersion = ValidatorOf(answer) != m_validator || (range->total && m_total && *range->total != *m_total);
        return !m_otherVersion;
    }
    if (!m_file->TruncateTo(0)) {
        m_writeFailed = true;
        return false;
    }
    // A range from the first byte (to a request without one) is the file's start.
    m_rangesOffered = partial || OffersRanges(answer);
    m_validator = ValidatorOf(answer);
    m_total = partial ? range->total : DeclaredLengthOf(answer);
    m_checkpointChanged = true;
    if (m_partsCheck && m_rangesOffered && m_total && !m_validator.empty() && m_partsCheck(*m_total, m_validator)) {
        m_partsHandOver = RangeRecord{static_cast<std::uint64_t>(*m_total), m_validator, {}};
        return false;
    }
    return true;
}

void SingleTransfer::OnProgressed()
{
    const std::vector<std::string> &answer = m_transfer->RcvdHeader();
    // Taken from the current answer's lines only, so a followed redirect's length never
    // stands for the media file's; an error answer's length is its message's, and the
    // rest of a file counts for the whole of it.
    if (const int status = m_transfer->StatusCode(); status == 206) {
        if (const std::optional<ContentRange> range = ContentRangeOf(answer))
            m_progress.SetTotal(range->total);
    } else if (status < 400) {
        m_progress.SetTotal(ContentLengthOf(answer));
    }
    // The speed samples start with the first body data, not with the headers.
    if (const qint64 received = m_file->Size(); received != m_progress.Received())
        m_progress.OnDocData(received, m_clock.TickCount());
    if (std::exchange(m_checkpointChanged, false))
        emit checkpointChanged();
    emit progressChanged();
}

void SingleTransfer::OnRequestDone(const TransferResult &result)
{
    using Outcome = TransferResult::Outcome;
    if (m_playlistAnswer && result.outcome == Outcome::Failed) {
        Finish({Outcome::Failed, "The address is a stream playlist"});
        return;
    }
    // An answer without a body is judged at its end, as any other at its first byte: an
    // empty file is a file too, and a bogus answer is no file at all.
    if (result.outcome == Outcome::Finished && !m_answerTaken && TakeAnswer() && !m_file->Write(nullptr, 0))
        m_writeFailed = true;
    if (m_writeFailed) {
        Finish({Outcome::Failed, m_file->FailureReason()});
        return;
    }
    if (!m_refusal.empty()) {
        Finish({Outcome::Failed, m_refusal});
        return;
    }
    if (m_otherVersion) {
        StartAgain();
        return;
    }
    if (m_partsHandOver) {
        Finish({Outcome::Stopped, {}});
        return;
    }
    if (CompletedBefore()) {
        Commit();
        return;
    }
    if (result.outcome == Outcome::Finished) {
        // Only every byte the answer named makes the file; a cut answer goes on as a drop.
        const bool whole = !m_total || m_file->Size() == *m_total;
        if (whole)
            Commit();
        else if (m_file->Size() > *m_total)
            Finish({Outcome::Failed, "Server sent more than the file's length"});
        else if (!Retry(true))
            Finish({Outcome::Failed, "Transfer closed early"});
        return;
    }
    if (result.outcome == Outcome::Failed && Retry(false))
        return;
    Finish(result);
}

void SingleTransfer::Commit()
{
    m_committing = true;
    m_progress.SetNote(SavingNote);
    emit progressChanged();
    m_file->Commit(m_mayReplace, this, [this](int error) {
        m_committing = false;
        Finish(CommitResult(error, m_file->FailureReason()));
    });
}

// The server answered a range of another version: the next request asks for the whole
// file, written from zero.
void SingleTransfer::StartAgain()
{
    if (++m_versions > MaxVersions) {
        Finish({TransferResult::Outcome::Failed, "Server sent a different version"});
        return;
    }
    if (!m_file->TruncateTo(0)) {
        Finish({TransferResult::Outcome::Failed, m_file->FailureReason()});
        return;
    }
    m_rangesOffered = false;
    m_retryTimer.start(0); // not from inside the request's own signal
}

// The server says there is nothing left to send, and the file has all of it.
bool SingleTransfer::CompletedBefore() const
{
    if (m_transfer->StatusCode() != 416 || m_resumeFrom == 0)
        return false;
    const std::optional<std::int64_t> length = CompleteLengthOf(m_transfer->RcvdHeader());
    return length.value_or(m_total.value_or(-1)) == static_cast<std::int64_t>(m_resumeFrom);
}

// A drop or stall after an answer began, a stall before any answer, or a server that asks
// to come back later; never a refusal, an error of the request, or the disk.
bool SingleTransfer::Retry(bool cutShort)
{
    if (m_retries >= MaxRetries || m_writeFailed
        || !(cutShort || IsRetryable(m_transfer->StatusCode(), m_transfer->TimedOut())))
        return false;
    ++m_retries;
    m_progress.SetNote(RetryNote(m_retries));
    emit progressChanged();
    m_retryTimer.start(m_retryUnit * RetryWaitUnits(m_retries, m_transfer->RcvdHeader(), std::time(nullptr)));
    return true;
}

void SingleTransfer::Finish(const TransferResult &result)
{
    m_running = false;
    m_progress.SetNote({});
    m_file->Close();
    emit finished(result);
}
