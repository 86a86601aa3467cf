/*
 * Checks what a transfer reports while data arrives. The tests feed running byte totals with
 * millisecond ticks, then read size, speed, remaining time and percentage. Speed needs a start
 * sample and one at least 2000 ms later; the remaining time also needs a total. The total may be
 * exact, estimated or absent, and part counts or a recorded length change the texts.
 */
#include "core/TransferProgress.h"

#include <gtest/gtest.h>

#include <limits>

TEST(ContentLength, FirstExactCaseLineWinsAndBadValuesAreUnknown)
{
    // The lower-case line is skipped, and of the two exact ones the first counts.
    EXPECT_EQ(ContentLengthOf({"HTTP/1.1 200 OK", "content-length: 7", "Content-Length: 5000000", "Content-Length: 9"}),
              5000000);
    EXPECT_EQ(ContentLengthOf({"HTTP/1.1 200 OK", "Content-Length: 6442450944"}), 6442450944); // 6 GiB
    EXPECT_EQ(ContentLengthOf({"HTTP/1.1 200 OK"}), std::nullopt);
    EXPECT_EQ(ContentLengthOf({"Content-Length: abc"}), std::nullopt);
    EXPECT_EQ(ContentLengthOf({"Content-Length: -5"}), std::nullopt);
}

TEST(TransferProgress, ReceivedTextBeforeTheTotalIsKnown)
{
    TransferProgress progress;
    progress.OnDocData(1000000, 1);
    // 1000000 / 1024 is 976.6, rounded up. The unknown total is an empty text, which leaves two
    // blanks.
    EXPECT_EQ(progress.ReceivedText(), "977 KB of  received");
    EXPECT_EQ(progress.Percent(), std::nullopt);
}

TEST(TransferProgress, TotalRoundsUpToWholeKilobytes)
{
    TransferProgress progress;
    progress.SetTotal(5000000);
    progress.OnDocData(1024, 1);
    EXPECT_EQ(progress.ReceivedText(), "1 KB of 4,883 KB received");
}

TEST(TransferProgress, FirstSampleDescribesTheIntervalSinceTheFirstChunk)
{
    TransferProgress progress;
    progress.SetTotal(10240000);
    progress.OnDocData(65536, 1000);
    EXPECT_EQ(progress.SpeedText(), "");
    progress.OnDocData(1048576, 2999); // 1999 ms: not yet
    EXPECT_EQ(progress.SpeedText(), "");
    progress.OnDocData(2048000, 3000);
    // The first chunk starts the clock, but its bytes count as well: 2048000 bytes in 2 seconds
    // are 1000 KB a second. The 8192000 bytes left then take 8 seconds.
    EXPECT_EQ(progress.SpeedText(), "1000.0 KB/S");
    EXPECT_EQ(progress.RemainingText(), "00:00:08");
    EXPECT_EQ(progress.Percent(), 20);
}

TEST(TransferProgress, LaterSamplesUseTheLastIntervalOnly)
{
    TransferProgress progress;
    progress.SetTotal(100 * 1024 * 1024);
    progress.OnDocData(1, 0xFFFFF000u); // the tick counter wraps during the interval
    progress.OnDocData(2048000, 0xFFFFF000u + 2000);
    progress.OnDocData(2048000 + 1024 * 10, 0xFFFFF000u + 4000); // 5 KB/S over the second interval
    // Only the 10240 bytes of the second interval count; an average since the start would give
    // 502.5.
    EXPECT_EQ(progress.SpeedText(), "5.0 KB/S");
}

TEST(TransferProgress, RemainingTimeFormatsHoursMinutesSeconds)
{
    TransferProgress progress;
    progress.SetTotal(3725 + 2);
    progress.OnDocData(0, 0);
    progress.OnDocData(2, 2000); // one byte a second, 3725 bytes to go
    EXPECT_EQ(progress.RemainingText(), "01:02:05");
}

TEST(TransferProgress, NoEstimateWithoutTotalOrProgressAndNeverNegative)
{
    TransferProgress unknown;
    unknown.OnDocData(0, 0);
    unknown.OnDocData(4096, 2000);
    EXPECT_EQ(unknown.SpeedText(), "2.0 KB/S");
    EXPECT_EQ(unknown.RemainingText(), "");

    TransferProgress overshoot;
    overshoot.SetTotal(100);
    overshoot.OnDocData(0, 0);
    overshoot.OnDocData(5000, 2000);
    // More bytes than announced: the time left stops at zero and the share at 100.
    EXPECT_EQ(overshoot.RemainingText(), "00:00:00");
    EXPECT_EQ(overshoot.Percent(), 100);
}

// A huge announced size with a trickle: the estimate saturates instead of wrapping into
// negative garbage.
TEST(TransferProgress, RemainingTimeSaturates)
{
    constexpr std::int64_t Largest = std::numeric_limits<std::int64_t>::max();
    TransferProgress progress;
    progress.SetTotal(Largest);
    progress.OnDocData(0, 0);
    progress.OnDocData(1, 2000);
    // Half a byte a second would need about 2^64 seconds, so the estimate stops at the largest
    // 64-bit number of seconds, which is this many hours, 30 minutes and 7 seconds.
    EXPECT_EQ(progress.RemainingText(), "2562047788015215:30:07");
    EXPECT_EQ(progress.Percent(), 0);
    EXPECT_EQ(progress.ReceivedText(), "1 KB of 9,007,199,254,740,992 KB received");

    progress.OnDocData(Largest - 1, 4000);
    EXPECT_EQ(progress.RemainingText(), "00:00:00");
    // One byte is still missing; the share is rounded, so 100 does not prove completion.
    EXPECT_EQ(progress.Percent(), 100);
}

// Found by fuzzing: a negative total overflowed the bytes left.
TEST(TransferProgress, NegativeTotalCountsAsUnknown)
{
    TransferProgress progress;
    progress.SetTotal(-8065929271445549040);
    progress.OnDocData(0, 0);
    progress.OnDocData(8861671172664392442, 2000);
    // The negative total is dropped when set, so every text behaves as if none had been given.
    EXPECT_EQ(progress.Total(), std::nullopt);
    EXPECT_EQ(progress.Percent(), std::nullopt);
    EXPECT_EQ(progress.RemainingText(), "");
    EXPECT_EQ(progress.ReceivedText(), "8,653,975,754,555,071 KB of  received");
}

TEST(TransferProgress, StreamCountsSegmentsAndMarksTheEstimatedTotal)
{
    TransferProgress progress;
    progress.SetPartsDone(0, 3);
    progress.OnDocData(512 * 1024, 0);
    EXPECT_EQ(progress.ReceivedText(), "512 KB received"); // no estimate before a segment is whole
    EXPECT_EQ(progress.Percent(), 0);

    progress.SetPartsDone(1, 3);
    progress.SetEstimatedTotal(3 * 1024 * 1024 + 400 * 1024);
    EXPECT_EQ(progress.TotalText(), "about 3.4 MB");
    EXPECT_EQ(progress.ReceivedText(), "512 KB of about 3.4 MB received"); // at once, not at the next data
    progress.SetEstimatedTotal(3 * 1024 * 1024);
    progress.OnDocData(1024 * 1024, 2000);
    EXPECT_EQ(progress.ReceivedText(), "1,024 KB of about 3.0 MB received");
    // With parts set, the share counts parts, not bytes: 1 of 3 is 33, and 2 of 3 rounds to 67.
    EXPECT_EQ(progress.Percent(), 33);
    // 1 MB in 2 seconds leaves 2 MB of the estimate, thus 4 seconds.
    EXPECT_EQ(progress.RemainingText(), "00:00:04");

    progress.SetPartsDone(2, 3);
    EXPECT_EQ(progress.Percent(), 67);
    progress.SetPartsDone(3, 3);
    // An exact total replaces the estimate: "about" disappears and the size is given in KB again.
    progress.SetTotal(3 * 1024 * 1024);
    progress.OnDocData(3 * 1024 * 1024, 2500);
    EXPECT_EQ(progress.ReceivedText(), "3,072 KB of 3,072 KB received");
    EXPECT_EQ(progress.Percent(), 100);
}

// A recording has no end to measure against: its length and size, and the speed.
TEST(TransferProgress, RecordingTellsItsLengthInsteadOfAShare)
{
    TransferProgress progress;
    progress.SetRecorded(83.9);
    progress.OnDocData(0, 0);
    progress.OnDocData(1234 * 1024, 2000);
    // Fractions of a second are dropped, not rounded: 83.9 shows as 1:23. Hours run on past 24
    // instead of turning into days.
    EXPECT_EQ(progress.RecordedText(), "Recording 00:01:23");
    EXPECT_EQ(progress.ReceivedText(), "Recording 00:01:23, 1,234 KB");
    EXPECT_EQ(progress.Percent(), std::nullopt);
    EXPECT_EQ(progress.SpeedText(), "617.0 KB/S");
    EXPECT_EQ(progress.RemainingText(), "");
    EXPECT_EQ(progress.TotalText(), "");
    progress.SetRecorded(3600 * 25);
    EXPECT_EQ(progress.RecordedText(), "Recording 25:00:00");
}

// Bytes an earlier run kept are received, not arrived now: the speed after a resume is
// the server's, never the kept bytes spread over the first seconds.
TEST(TransferProgress, KeptBytesDoNotCountAsSpeed)
{
    TransferProgress progress;
    progress.SetTotal(20 * 1024 * 1024);
    // Sets the received bytes and starts the speed interval at this tick, so only later bytes are
    // measured: 400 KB in 2 seconds. The 9840 KB left at 200 KB a second take 49.2 seconds.
    progress.GoOnFrom(10 * 1024 * 1024, 5000);
    EXPECT_EQ(progress.Received(), 10 * 1024 * 1024);
    EXPECT_EQ(progress.Percent(), 50);
    progress.OnDocData(10 * 1024 * 1024 + 400 * 1024, 7000);
    EXPECT_EQ(progress.SpeedText(), "200.0 KB/S");
    EXPECT_EQ(progress.RemainingText(), "00:00:49");
}
