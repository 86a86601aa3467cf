#include "core/RangePlan.h"

#include <algorithm>

RangePlan::RangePlan(std::uint64_t total, const std::vector<ByteRange> &done)
    : m_total(total)
{
    for (ByteRange range : done) {
        range.end = std::min(range.end, total);
        if (range.first < range.end)
            MarkDone(range);
    }
}

std::optional<int> RangePlan::Assign(std::uint64_t minPart)
{
    if (const std::optional<ByteRange> gap = FirstGap()) {
        m_parts.emplace(m_nextId, *gap);
        return m_nextId++;
    }
    const auto largest = std::max_element(m_parts.begin(), m_parts.end(),
                                          [](const auto &a, const auto &b) { return a.second.Size() < b.second.Size(); });
    if (largest == m_parts.end() || largest->second.Size() < 2 * std::max<std::uint64_t>(minPart, 1))
        return std::nullopt;
    ByteRange &running = largest->second;
    const std::uint64_t middle = running.first + running.Size() / 2;
    m_parts.emplace(m_nextId, ByteRange{middle, running.end});
    running.end = middle;
    return m_nextId++;
}

ByteRange RangePlan::Part(int id) const
{
    const auto part = m_parts.find(id);
    return part == m_parts.end() ? ByteRange{} : part->second;
}

std::uint64_t RangePlan::Advance(int id, std::uint64_t count)
{
    const auto part = m_parts.find(id);
    if (part == m_parts.end())
        return 0;
    ByteRange &range = part->second;
    const std::uint64_t taken = std::min(count, range.Size());
    if (taken > 0)
        MarkDone({range.first, range.first + taken});
    range.first += taken;
    return taken;
}

void RangePlan::Release(int id)
{
    m_parts.erase(id);
}

// Merged with its neighbours, so a byte done twice counts once.
void RangePlan::MarkDone(ByteRange range)
{
    range.end = std::min(range.end, m_total);
    if (range.first >= range.end)
        return;
    auto at = std::lower_bound(m_done.begin(), m_done.end(), range,
                               [](const ByteRange &a, const ByteRange &b) { return a.end < b.first; });
    std::uint64_t merged = 0;
    auto last = at;
    while (last != m_done.end() && last->first <= range.end) {
        range.first = std::min(range.first, last->first);
        range.end = std::max(range.end, last->end);
        merged += last->Size();
        ++last;
    }
    at = m_done.erase(at, last);
    m_done.insert(at, range);
    m_doneBytes += range.Size() - merged;
}

std::optional<ByteRange> RangePlan::FirstGap() const
{
    // Everything taken, done or running, in order of its first byte.
    std::vector<ByteRange> taken = m_done;
    for (const auto &[id, part] : m_parts) {
        if (part.Size() > 0)
            taken.push_back(part);
    }
    std::sort(taken.begin(), taken.end(), [](const ByteRange &a, const ByteRange &b) { return a.first < b.first; });
    std::uint64_t next = 0;
    for (const ByteRange &range : taken) {
        if (range.first > next)
            return ByteRange{next, range.first};
        next = std::max(next, range.end);
    }
    if (next < m_total)
        return ByteRange{next, m_total};
    return std::nullopt;
}
