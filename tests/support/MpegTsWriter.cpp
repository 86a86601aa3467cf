#include "support/MpegTsWriter.h"

#include "support/FixtureServer.h"

#include <algorithm>

namespace {

constexpr int AudioPid = 0x100;
constexpr int PmtPid = 0x1000;
constexpr int PayloadSize = MpegTsWriter::PacketSize - 4;
constexpr int FramesPerBlock = 7;
constexpr int FrameSize = 576;            // 192 kbit/s at 48 kHz
constexpr int TicksPerFrame = 1152 * 90000 / 48000;
constexpr int SilentHead = 64;            // header and zero bit allocations

// CRC-32 of MPEG-2 sections: polynomial 0x04C11DB7, no reflection, no final inversion.
quint32 SectionCrc(const QByteArray &bytes)
{
    quint32 crc = 0xFFFFFFFF;
    for (const char byte : bytes) {
        crc ^= quint32(quint8(byte)) << 24;
        for (int bit = 0; bit < 8; ++bit)
            crc = crc & 0x80000000 ? (crc << 1) ^ 0x04C11DB7 : crc << 1;
    }
    return crc;
}

// A section after its pointer field, with its CRC.
QByteArray Section(const QByteArray &body)
{
    QByteArray section = QByteArray(1, '\0') + body;
    const quint32 crc = SectionCrc(body);
    for (int shift = 24; shift >= 0; shift -= 8)
        section += char(crc >> shift);
    return section;
}

QByteArray Pts(qint64 pts)
{
    QByteArray bytes(5, Qt::Uninitialized);
    bytes[0] = char(0x21 | ((pts >> 29) & 0x0E));
    bytes[1] = char(pts >> 22);
    bytes[2] = char(0x01 | ((pts >> 14) & 0xFE));
    bytes[3] = char(pts >> 7);
    bytes[4] = char(0x01 | ((pts << 1) & 0xFE));
    return bytes;
}

} // namespace

int MpegTsWriter::BlocksFor(qint64 bytes)
{
    const qint64 packets = (bytes + PacketSize - 1) / PacketSize;
    return std::max<int>(1, int((packets - 2 + PacketsPerBlock - 1) / PacketsPerBlock));
}

QByteArray MpegTsWriter::Segment(int blocks)
{
    // PAT: program 1 in PID 0x1000. PMT: one MPEG-1 audio stream in PID 0x100, no PCR.
    QByteArray segment = Packet(0, Section(QByteArray::fromHex("00b00d0001c100000001f000")), true);
    segment += Packet(PmtPid, Section(QByteArray::fromHex("02b0120001c10000fffff00003e100f000")), true);
    segment.reserve(qsizetype(2 + blocks * PacketsPerBlock) * PacketSize);
    for (int i = 0; i < blocks; ++i) {
        const QByteArray pes = PesBlock();
        for (qsizetype at = 0; at < pes.size(); at += PayloadSize)
            segment += Packet(AudioPid, pes.mid(at, PayloadSize), at == 0);
    }
    return segment;
}

// Seven frames behind a PES header whose two stuffing bytes make it fill 22 packets.
QByteArray MpegTsWriter::PesBlock()
{
    QByteArray pes = QByteArray::fromHex("000001c00fca808007") + Pts(m_pts) + QByteArray(2, char(0xFF));
    for (int frame = 0; frame < FramesPerBlock; ++frame, ++m_frames) {
        pes += QByteArray::fromHex("fffda4c4") + QByteArray(SilentHead - 4, '\0');
        pes += FixtureServer::PatternBytes(m_frames * FrameSize, FrameSize - SilentHead);
    }
    m_pts += FramesPerBlock * TicksPerFrame;
    return pes;
}

QByteArray MpegTsWriter::Packet(int pid, const QByteArray &payload, bool unitStart)
{
    QByteArray packet(PacketSize, char(0xFF));
    packet[0] = 0x47;
    packet[1] = char((unitStart ? 0x40 : 0) | (pid >> 8));
    packet[2] = char(pid & 0xFF);
    packet[3] = char(0x10 | (m_counters[pid]++ & 0x0F));
    packet.replace(4, payload.size(), payload);
    return packet;
}
