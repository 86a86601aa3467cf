#pragma once

// The search behind Find and FindNoCase on long texts: positions where the needle's first
// and last bytes both match (ASCII case folded by setting bit 0x20 where the needle byte
// is a letter) are picked out two vectors at a time, and only those are compared in full. Lanes names one instruction set's vector operations.
//
// Each source file that includes this is built for its own instruction set: everything
// here has internal linkage, so no code built for a wider set is shared with the others.

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace {

char FoldAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

template <bool IgnoreCase>
bool MatchesAt(const char *at, std::string_view needle)
{
    if constexpr (IgnoreCase)
        return std::equal(needle.begin(), needle.end(), at, [](char a, char b) { return FoldAscii(a) == FoldAscii(b); });
    else
        return std::memcmp(at, needle.data(), needle.size()) == 0;
}

template <class Lanes, bool IgnoreCase>
class EdgeFilter
{
public:
    static constexpr std::size_t Step = 2 * Lanes::Width;

    explicit EdgeFilter(std::string_view needle)
        : m_first(Lane(needle.front())), m_last(Lane(needle.back())), m_tail(needle.size() - 1)
    {
    }

    std::size_t Tail() const { return m_tail; }

    // Bit i set: the edges match at position at + i.
    std::uint64_t Candidates(const char *at) const
    {
        std::uint64_t mask = 0;
        for (std::size_t offset = 0; offset < Step; offset += Lanes::Width)
            mask |= std::uint64_t{Lanes::Mask(Lanes::And(Equal(at + offset, m_first), Equal(at + offset + m_tail, m_last)))}
                << offset;
        return mask;
    }

private:
    using Vector = typename Lanes::Vector;

    struct Byte
    {
        Vector value;
        Vector fold;
    };

    static Byte Lane(char c)
    {
        const char folded = IgnoreCase ? FoldAscii(c) : c;
        const bool letter = IgnoreCase && folded >= 'a' && folded <= 'z';
        return {Lanes::Splat(folded), Lanes::Splat(letter ? 0x20 : 0)};
    }

    static Vector Equal(const char *at, const Byte &byte)
    {
        return Lanes::Equal(Lanes::Or(Lanes::Load(at), byte.fold), byte.value);
    }

    Byte m_first;
    Byte m_last;
    std::size_t m_tail;
};

// The step at or after pos holding a candidate, its mask; 0 when the steps ran out. Free
// of calls, so the needle's edges stay in registers.
template <class Lanes, bool IgnoreCase>
std::uint64_t NextCandidates(const EdgeFilter<Lanes, IgnoreCase> &filter, std::string_view text, std::size_t &pos)
{
    constexpr std::size_t Step = EdgeFilter<Lanes, IgnoreCase>::Step;
    for (; pos + Step + filter.Tail() <= text.size(); pos += Step)
        if (const std::uint64_t mask = filter.Candidates(text.data() + pos); mask != 0)
            return mask;
    return 0;
}

// The first full match, or npos with pos left where the steps ran out.
template <class Lanes, bool IgnoreCase>
std::size_t FindByBlocks(std::string_view text, std::string_view needle, std::size_t &pos)
{
    constexpr std::size_t Step = EdgeFilter<Lanes, IgnoreCase>::Step;
    const EdgeFilter<Lanes, IgnoreCase> filter(needle);
    for (std::uint64_t mask; (mask = NextCandidates(filter, text, pos)) != 0; pos += Step) {
        for (; mask != 0; mask &= mask - 1) {
            const std::size_t candidate = pos + static_cast<std::size_t>(std::countr_zero(mask));
            if (MatchesAt<IgnoreCase>(text.data() + candidate, needle))
                return candidate;
        }
    }
    return std::string_view::npos;
}

} // namespace

// The same search with AVX2, in its own source file; only to be called where the
// processor has it.
std::size_t FindByAvx2Blocks(std::string_view text, std::string_view needle, bool ignoreCase, std::size_t &pos);
