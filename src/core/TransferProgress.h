#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The Content-Length of a response, from its header lines in arrival order: the first
// line starting with "Content-Length:" (exact case), value after its first blank.
// Nothing when there is no such line or its value is not a non-negative number.
std::optional<std::int64_t> ContentLengthOf(const std::vector<std::string> &headerLines);

// "<kilobytes> KB" of a byte count.
std::string KBytesText(std::int64_t bytes);

// Received size, speed and remaining time of one transfer. Speed and remaining time
// describe the last sampling interval alone, sampled at most every SampleIntervalMs.
class TransferProgress final
{
public:
    static constexpr std::uint32_t SampleIntervalMs = 2000;

    // The Content-Length of the current answer; nothing when it has none. A negative
    // size counts as none.
    void SetTotal(std::optional<std::int64_t> totalBytes);
    // A total estimated rather than announced: "about 12.4 MB".
    void SetEstimatedTotal(std::int64_t totalBytes);
    // Measures the share done in parts (the segments of a stream) instead of bytes.
    void SetPartsDone(int done, int count);
    // A word shown in place of the speed while no data can come ("Retrying (2 of 5)…");
    // empty clears it.
    void SetNote(std::string note) { m_note = std::move(note); }
    const std::string &Note() const { return m_note; }

    // A live stream being recorded: so many seconds so far. There is no total, no percent
    // and no time left; the received text tells the recording.
    void SetRecorded(double seconds);
    // "Recording 00:01:23"; empty for anything but a recording.
    const std::string &RecordedText() const { return m_recordedText; }
    // "00:01:23", the length recorded; empty for anything but a recording.
    const std::string &RecordedLength() const { return m_recordedLength; }

    // Called per body chunk with the received count and a millisecond tick.
    void OnDocData(std::int64_t receivedBytes, std::uint32_t tickMs);
    // A transfer that goes on with what an earlier run kept: those bytes count as
    // received, never as arrived in the first sampling interval.
    void GoOnFrom(std::int64_t keptBytes, std::uint32_t tickMs);

    std::optional<std::int64_t> Total() const { return m_total; }
    std::int64_t Received() const { return m_received; }
    // 0..100, rounded; nothing while the total is unknown and no parts are counted.
    std::optional<int> Percent() const;

    // The total as shown: "about 12.4 MB" for an estimate, empty while unknown.
    const std::string &TotalText() const { return m_totalText; }
    const std::string &ReceivedText() const { return m_receivedText; }
    const std::string &SpeedText() const { return m_speedText; }
    const std::string &RemainingText() const { return m_remainingText; }

private:
    void TakeSample(std::uint32_t elapsedMs);
    void UpdateReceivedText();

    std::optional<std::int64_t> m_total;
    std::string m_totalText;
    std::int64_t m_received = 0;
    int m_partsDone = 0;
    int m_partCount = 0;
    std::optional<std::uint32_t> m_sampleTick;
    std::int64_t m_sampleBytes = 0;
    std::string m_receivedText;
    std::string m_speedText;
    std::string m_remainingText;
    std::string m_note;
    std::string m_recordedText;
    std::string m_recordedLength;
};
