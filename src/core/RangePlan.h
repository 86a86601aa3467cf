#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

// The bytes [first, end) of a file.
struct ByteRange
{
    std::uint64_t first = 0;
    std::uint64_t end = 0;

    std::uint64_t Size() const { return end - first; }
    bool operator==(const ByteRange &) const = default;
};

// Which bytes of a file are on disk, which ones each connection is fetching, and what a
// connection takes next: a stretch nobody fetches, else the back half of the running
// part with the most left (work stealing), so every connection stays busy to the end.
class RangePlan final
{
public:
    // A split leaves neither half smaller than this.
    static constexpr std::uint64_t MinPartSize = 1024 * 1024;

    // done: ranges already on disk, in any order; clipped to the file and merged.
    explicit RangePlan(std::uint64_t total, const std::vector<ByteRange> &done = {});

    // A part for one more connection, by its id; nothing when all that is left runs
    // already and no running part has twice minPart left.
    std::optional<int> Assign(std::uint64_t minPart = MinPartSize);
    // What the part has still to fetch: from its next byte to its end.
    ByteRange Part(int id) const;
    // count bytes arrived for the part at its next byte; returns how many lie inside it
    // (the rest belongs to a part split off meanwhile and is not taken).
    std::uint64_t Advance(int id, std::uint64_t count);
    // The part's connection ends: what it did not fetch is free again.
    void Release(int id);
    // Bytes that arrived outside any part (the whole file over one connection).
    void MarkDone(ByteRange range);
    int Running() const { return static_cast<int>(m_parts.size()); }

    std::uint64_t Total() const { return m_total; }
    // Merged and in order.
    const std::vector<ByteRange> &Done() const { return m_done; }
    std::uint64_t DoneBytes() const { return m_doneBytes; }
    bool IsComplete() const { return m_doneBytes == m_total; }

private:
    std::optional<ByteRange> FirstGap() const;

    std::uint64_t m_total;
    std::vector<ByteRange> m_done;
    std::uint64_t m_doneBytes = 0;
    std::map<int, ByteRange> m_parts; // id -> [next byte, end)
    int m_nextId = 0;
};
