/*
 * Searches, compares, trims and parses byte strings, with ASCII case folding where asked. The
 * search functions meet in FindFrom, which runs over vector blocks first and finishes the rest a
 * byte at a time. The position is passed by reference between the two stages, so the second starts
 * where the first stopped. The case-blind comparisons are built on that same search.
 */
#include "core/AsciiText.h"

#include "core/BlockSearch.h"

#include <algorithm>
#include <charconv>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

bool IsControlOrBlank(char c)
{
    return static_cast<unsigned char>(c) <= 32;
}

#if defined(__SSE2__)
// The SSE2 operations EdgeFilter asks for. With 16 bytes a vector, the filter tests 32 positions a
// step.
struct Sse2Lanes
{
    using Vector = __m128i;
    static constexpr std::size_t Width = 16;

    static Vector Splat(char c) { return _mm_set1_epi8(c); }
    // The unaligned load is needed, since a search may start at any byte.
    static Vector Load(const char *at) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(at)); }
    static Vector Or(Vector a, Vector b) { return _mm_or_si128(a, b); }
    static Vector And(Vector a, Vector b) { return _mm_and_si128(a, b); }
    static Vector Equal(Vector a, Vector b) { return _mm_cmpeq_epi8(a, b); }
    // One bit for each byte, in the low 16 bits; EdgeFilter shifts the second vector's bits by 16
    // to join both in one mask.
    static std::uint32_t Mask(Vector v) { return static_cast<std::uint32_t>(_mm_movemask_epi8(v)); }
};
#endif

#if defined(QUILLMARK_AVX2_SEARCH)
bool HasAvx2()
{
    // The processor is asked once, at the first call; later searches read the kept answer.
    static const bool has = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));
    return has;
}
#endif

template <bool IgnoreCase>
std::size_t FindByWidestBlocks([[maybe_unused]] std::string_view text, [[maybe_unused]] std::string_view needle,
                               [[maybe_unused]] std::size_t &pos)
{
#if defined(QUILLMARK_AVX2_SEARCH)
    if (HasAvx2())
        return FindByAvx2Blocks(text, needle, IgnoreCase, pos);
#endif
#if defined(__SSE2__)
    return FindByBlocks<Sse2Lanes, IgnoreCase>(text, needle, pos);
#else
    // Without vectors pos stays as it was, and the byte loop in FindFrom does the whole search.
    return std::string_view::npos;
#endif
}

// Whole pages are searched many times per second, so the search must not copy them and
// must go faster than a byte at a time.
template <bool IgnoreCase>
std::size_t FindFrom(std::string_view text, std::string_view needle, std::size_t from)
{
    // The first test keeps the subtraction from wrapping below zero. In a 5-byte text, from 3
    // leaves 2 bytes, too few for a 3-byte needle.
    if (from > text.size() || text.size() - from < needle.size())
        return std::string_view::npos;
    // Must come before the block search, which reads the needle's first and last bytes.
    if (needle.empty())
        return from;
    std::size_t pos = from;
    if (const std::size_t found = FindByWidestBlocks<IgnoreCase>(text, needle, pos); found != std::string_view::npos)
        return found;
    // Takes up the positions the blocks could not reach without reading past the end. For 100
    // bytes and a 4-byte needle, SSE2 steps cover 0 to 95 and stop at 96, which is also the last
    // possible start.
    for (const std::size_t last = text.size() - needle.size(); pos <= last; ++pos) {
        if (MatchesAt<IgnoreCase>(text.data() + pos, needle))
            return pos;
    }
    return std::string_view::npos;
}

} // namespace

std::string AsciiLower(std::string_view text)
{
    std::string folded(text);
    std::transform(folded.begin(), folded.end(), folded.begin(), FoldAscii);
    return folded;
}

std::size_t FindNoCase(std::string_view text, std::string_view needle, std::size_t from)
{
    return FindFrom<true>(text, needle, from);
}

std::size_t Find(std::string_view text, std::string_view needle, std::size_t from)
{
    return FindFrom<false>(text, needle, from);
}

bool ContainsNoCase(std::string_view text, std::string_view needle)
{
    return FindNoCase(text, needle) != std::string_view::npos;
}

bool Contains(std::string_view text, std::string_view needle)
{
    return Find(text, needle) != std::string_view::npos;
}

bool EqualsNoCase(std::string_view a, std::string_view b)
{
    // With equal sizes the only possible match is at 0; two empty texts are equal.
    return a.size() == b.size() && FindNoCase(a, b) == 0;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

bool EndsWithNoCase(std::string_view text, std::string_view suffix)
{
    return text.size() >= suffix.size() && EqualsNoCase(text.substr(text.size() - suffix.size()), suffix);
}

std::string_view TrimControls(std::string_view text)
{
    while (!text.empty() && IsControlOrBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsControlOrBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

bool HasControlCharacter(std::string_view text)
{
    return std::any_of(text.begin(), text.end(), [](char c) {
        const auto code = static_cast<unsigned char>(c);
        return code < 32 || code == 127;
    });
}

std::optional<std::uint64_t> ParseUnsigned(std::string_view text)
{
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Requiring the end to be reached refuses "12a"; signs and blanks in front are refused by
    // from_chars, and a value over 64 bits comes back as an error.
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}
