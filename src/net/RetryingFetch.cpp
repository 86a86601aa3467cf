/*
 * Fetches one address through a single HttpTransfer that is started anew for each attempt. Body
 * bytes come in through Keep, which cuts them to the wanted range and gathers them in m_data until
 * TakeData empties it. When the transfer ends, OnRequestDone judges the result and either begins
 * another attempt or emits done. A range has to be set before Start, which passes it to the
 * transfer.
 */
#include "net/RetryingFetch.h"

#include "net/HttpTransfer.h"

#include <algorithm>
#include <utility>

namespace {

constexpr int PartialContent = 206;

} // namespace

RetryingFetch::RetryingFetch(HttpEngine &engine, const Setup &setup, std::string url, int attempts, QObject *parent)
    : QObject(parent)
    , m_url(std::move(url))
    , m_attemptsLeft(attempts)
    , m_transfer(std::make_unique<HttpTransfer>(engine))
{
    setup(*m_transfer, m_url);
    m_transfer->SetBodySink([this](const char *data, std::size_t size) { return Keep(data, size); });
    connect(m_transfer.get(), &HttpTransfer::progressed, this, &RetryingFetch::dataArrived);
    connect(m_transfer.get(), &HttpTransfer::requestDone, this, &RetryingFetch::OnRequestDone);
}

RetryingFetch::~RetryingFetch() = default;

void RetryingFetch::SetSizeLimit(std::size_t bytes)
{
    m_limit = bytes;
    m_transfer->SetBodyInSlices(true);
}

void RetryingFetch::Start()
{
    if (m_range)
        m_transfer->SetByteRange(m_range->offset, m_range->length);
    m_running = true;
    m_aborted = false;
    BeginAttempt();
}

void RetryingFetch::BeginAttempt()
{
    // The first attempt counts too: with 3 attempts, two more can follow it.
    --m_attemptsLeft;
    m_data.clear();
    m_position = 0;
    m_received = 0;
    m_tooLarge = false;
    m_transfer->Start();
}

void RetryingFetch::Abort()
{
    if (!m_running)
        return;
    m_aborted = true; // no further attempt, even when this one's end is already on its way
    m_transfer->Abort();
}

void RetryingFetch::Hold(bool held)
{
    m_transfer->SetHeld(held);
}

std::string RetryingFetch::TakeData()
{
    // m_received stays as it is, so the length check at the end still counts bytes already taken.
    return std::exchange(m_data, {});
}

const std::string &RetryingFetch::FinalUrl() const
{
    return m_transfer->FinalUrl();
}

const std::vector<std::string> &RetryingFetch::AnswerHeader() const
{
    return m_transfer->RcvdHeader();
}

bool RetryingFetch::Keep(const char *data, std::size_t size)
{
    std::uint64_t skip = 0;
    if (m_range && m_transfer->StatusCode() != PartialContent) {
        // The whole resource came back: keep the range's share of this chunk only.
        const std::uint64_t start = m_position;
        const std::uint64_t end = start + size;
        const std::uint64_t rangeEnd = m_range->offset + m_range->length;
        // Moves on even for chunks that are dropped, or the next chunk would be placed wrongly.
        m_position = end;
        if (end <= m_range->offset || start >= rangeEnd)
            return true;
        // For offset 100 and length 50, a chunk covering 80 to 120 skips 20 bytes and keeps 20;
        // the next, 120 to 160, skips none and keeps 30.
        skip = m_range->offset > start ? m_range->offset - start : 0;
        size = std::min(end, rangeEnd) - start - skip;
    }
    if (m_data.size() + size > m_limit) {
        m_tooLarge = true;
        return false;
    }
    if (m_data.empty() && m_limit != SIZE_MAX) {
        // Room for all of a bounded answer at once: a long text that doubles its room as
        // it grows copies itself whole, holding up the event loop for megabytes.
        const qint64 announced = m_transfer->ContentLength();
        // An unannounced length reserves the whole limit; an announced one never reserves more
        // than the limit.
        m_data.reserve(announced > 0 ? std::min<std::size_t>(static_cast<std::size_t>(announced), m_limit) : m_limit);
    }
    m_data.append(data + skip, size);
    m_received += static_cast<qint64>(size);
    return true;
}

void RetryingFetch::OnRequestDone(const TransferResult &result)
{
    using Outcome = TransferResult::Outcome;
    TransferResult outcome = result;
    if (m_aborted)
        outcome = {Outcome::Stopped, {}};
    else if (m_tooLarge)
        outcome = {Outcome::Failed, "Answer too large"};
    else if (result.outcome == Outcome::Finished && m_range && static_cast<std::uint64_t>(m_received) != m_range->length)
        outcome = {Outcome::Failed, "Answer does not match its byte range"};

    // A short range was turned into Failed above, so it is tried again as well. An answer that is
    // too large is not, and m_running stays true between attempts.
    if (outcome.outcome == Outcome::Failed && m_attemptsLeft > 0 && !m_tooLarge) {
        emit restarted();
        BeginAttempt();
        return;
    }
    m_running = false;
    emit done(outcome);
}
