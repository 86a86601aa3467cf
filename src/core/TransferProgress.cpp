/*
 * Keeps the figures and texts a transfer shows while it runs. Setting a total, a part count or a
 * recorded length rebuilds the received text, whose form depends on which of them is known.
 * OnDocData brings the byte count and tick of each chunk; once an interval has passed, TakeSample
 * works out speed and time left from the bytes gained since the last sample. GoOnFrom sets the
 * starting point for a resumed transfer, so it belongs before that run's first OnDocData.
 */
#include "core/TransferProgress.h"

#include "core/SizeText.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <limits>
#include <string_view>

std::optional<std::int64_t> ContentLengthOf(const std::vector<std::string> &headerLines)
{
    constexpr std::string_view Name = "Content-Length:";
    for (const std::string &line : headerLines) {
        if (line.compare(0, Name.size(), Name) != 0)
            continue;
        const auto blank = line.find(' ');
        const std::string_view value = blank == std::string::npos ? std::string_view(line)
                                                                  : std::string_view(line).substr(blank + 1);
        std::int64_t length = 0;
        const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), length);
        // The number must fill the value to its end, so "12a" is refused, as is one too large for
        // 64 bits, which from_chars reports as an error. The first matching line decides; later
        // ones are not tried.
        if (error != std::errc() || end != value.data() + value.size() || length < 0)
            return std::nullopt;
        return length;
    }
    return std::nullopt;
}

namespace {

// "01:02:03" of a count of seconds.
std::string ClockText(std::int64_t seconds)
{
    return TwoDigits(seconds / 3600) + ":" + TwoDigits(seconds % 3600 / 60) + ":" + TwoDigits(seconds % 60);
}

} // namespace

std::string KBytesText(std::int64_t bytes)
{
    return FormatKBytes(bytes) + " KB";
}

void TransferProgress::SetTotal(std::optional<std::int64_t> totalBytes)
{
    if (totalBytes && *totalBytes < 0)
        totalBytes.reset(); // no size at all, and no overflow in the estimate
    m_total = totalBytes;
    m_totalText = totalBytes ? KBytesText(*totalBytes) : std::string();
    UpdateReceivedText();
}

void TransferProgress::SetEstimatedTotal(std::int64_t totalBytes)
{
    m_total = std::max<std::int64_t>(totalBytes, 0);
    m_totalText = "about " + MBytesText(*m_total);
    UpdateReceivedText();
}

// A stream says what it has before it can say of what: no empty "of".
void TransferProgress::UpdateReceivedText()
{
    // A recording takes precedence over parts and totals, which then no longer show in this text.
    if (!m_recordedText.empty())
        m_receivedText = m_recordedText + ", " + KBytesText(m_received);
    else if (m_partCount > 0 && m_totalText.empty())
        m_receivedText = KBytesText(m_received) + " received";
    else
        m_receivedText = KBytesText(m_received) + " of " + m_totalText + " received";
}

void TransferProgress::SetRecorded(double seconds)
{
    // Clamped before the cast, because converting a double outside the 64-bit range is undefined.
    m_recordedLength = ClockText(static_cast<std::int64_t>(std::clamp(seconds, 0.0, 1e12)));
    m_recordedText = "Recording " + m_recordedLength;
    UpdateReceivedText();
}

void TransferProgress::SetPartsDone(int done, int count)
{
    m_partsDone = done;
    m_partCount = count;
    UpdateReceivedText();
}

std::optional<int> TransferProgress::Percent() const
{
    // Parts take precedence over bytes. Adding half the divisor rounds to nearest in whole
    // numbers: 1 of 3 gives 203 / 6 = 33, and 2 of 3 gives 403 / 6 = 67.
    if (m_partCount > 0)
        return static_cast<int>(std::min<std::int64_t>(100, (std::int64_t{m_partsDone} * 200 + m_partCount) / (2 * m_partCount)));
    if (!m_total || *m_total <= 0)
        return std::nullopt;
    const long double ratio = static_cast<long double>(m_received) / static_cast<long double>(*m_total);
    // More bytes than the total announced still show as 100.
    return static_cast<int>(std::min<long double>(100, ratio * 100 + 0.5L));
}

void TransferProgress::OnDocData(std::int64_t receivedBytes, std::uint32_t tickMs)
{
    m_received = receivedBytes;
    UpdateReceivedText();
    // The first chunk only starts the interval. Its bytes count in the first sample, as
    // m_sampleBytes does not move here.
    if (!m_sampleTick)
        m_sampleTick = tickMs;
    const std::uint32_t elapsed = tickMs - *m_sampleTick; // unsigned: survives the tick wrapping
    if (elapsed >= SampleIntervalMs) {
        // TakeSample needs the old m_sampleBytes for its difference, so the starting point moves
        // only afterwards.
        TakeSample(elapsed);
        m_sampleTick = tickMs;
        m_sampleBytes = receivedBytes;
    }
}

void TransferProgress::GoOnFrom(std::int64_t keptBytes, std::uint32_t tickMs)
{
    m_received = keptBytes;
    UpdateReceivedText();
    m_sampleTick = tickMs;
    // With this left at 0, everything kept from the earlier run would show up as speed in the
    // first sample.
    m_sampleBytes = keptBytes;
}

void TransferProgress::TakeSample(std::uint32_t elapsedMs)
{
    // Gained since the last sample: 4,096,000 bytes in 2000 ms show as "2000.0 KB/S". The one
    // caller passes at least SampleIntervalMs, so the division by elapsedMs is never by zero.
    const std::int64_t delta = m_received - m_sampleBytes;
    const long double speed = static_cast<long double>(delta) / (elapsedMs / 1000.0L) / 1024.0L;
    char speedText[64];
    std::snprintf(speedText, sizeof speedText, "%.1Lf KB/S", speed);
    m_speedText = speedText;

    // Without a total or without progress in the interval there is no meaningful estimate.
    if (!m_total || delta <= 0) {
        m_remainingText.clear();
        return;
    }
    // Never negative, even when more came than the total said. With 10,000,000 bytes left and
    // 2,000,000 gained in 2000 ms, the estimate is 10 seconds.
    const std::int64_t left = std::max<std::int64_t>(0, *m_total - m_received);
    // A huge total at a trickle would not fit: the estimate saturates.
    const long double seconds = static_cast<long double>(left) * elapsedMs / (static_cast<long double>(delta) * 1000);
    constexpr std::int64_t Longest = std::numeric_limits<std::int64_t>::max();
    const std::int64_t remaining =
        seconds >= static_cast<long double>(Longest) ? Longest : static_cast<std::int64_t>(seconds);
    m_remainingText = ClockText(remaining);
}
