#pragma once

#include <QByteArray>
#include <QHash>

// Valid MPEG transport stream for stream tests: MPEG-1 Layer II audio frames of
// silence (their ancillary bytes carry a pattern, so no two segments are alike), cut
// into segments that continue each other as an encoder cuts them: continuity counters
// and timestamps run on from one segment to the next.
class MpegTsWriter final
{
public:
    static constexpr int PacketSize = 188;
    static constexpr int PacketsPerBlock = 22; // one PES packet of seven frames

    // A PAT, a PMT and the given number of PES blocks: (2 + 22 * blocks) packets.
    QByteArray Segment(int blocks);
    // The fewest blocks that make a segment of at least the given size.
    static int BlocksFor(qint64 bytes);

private:
    QByteArray Packet(int pid, const QByteArray &payload, bool unitStart);
    QByteArray PesBlock();

    QHash<int, int> m_counters;
    qint64 m_pts = 90000;
    qint64 m_frames = 0;
};
