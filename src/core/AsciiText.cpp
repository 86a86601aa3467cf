#include "core/AsciiText.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

char FoldAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool IsControlOrBlank(char c)
{
    return static_cast<unsigned char>(c) <= 32;
}

template <bool IgnoreCase>
bool MatchesAt(const char *at, std::string_view needle)
{
    if constexpr (IgnoreCase)
        return std::equal(needle.begin(), needle.end(), at, [](char a, char b) { return FoldAscii(a) == FoldAscii(b); });
    else
        return std::memcmp(at, needle.data(), needle.size()) == 0;
}

#if defined(__SSE2__)
// Keeps only the positions where the needle's first and last bytes both match (ASCII case
// folded by setting bit 0x20 where the needle byte is a letter), 32 at a time.
template <bool IgnoreCase>
class EdgeFilter
{
public:
    explicit EdgeFilter(std::string_view needle)
        : first_(Lane(needle.front())), last_(Lane(needle.back())), tail_(needle.size() - 1)
    {
    }

    std::size_t Tail() const { return tail_; }

    unsigned Candidates(const char *at) const { return Half(at) | (Half(at + 16) << 16); }

private:
    struct Byte
    {
        __m128i value;
        __m128i fold;
    };

    static Byte Lane(char c)
    {
        const char folded = IgnoreCase ? FoldAscii(c) : c;
        const bool letter = IgnoreCase && folded >= 'a' && folded <= 'z';
        return {_mm_set1_epi8(folded), _mm_set1_epi8(letter ? 0x20 : 0)};
    }

    static __m128i Equal(const char *at, const Byte &byte)
    {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(at));
        return _mm_cmpeq_epi8(_mm_or_si128(bytes, byte.fold), byte.value);
    }

    unsigned Half(const char *at) const
    {
        return static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(Equal(at, first_), Equal(at + tail_, last_))));
    }

    Byte first_;
    Byte last_;
    std::size_t tail_;
};

// The first full match, or npos with pos left where the blocks ran out.
template <bool IgnoreCase>
std::size_t FindByBlocks(std::string_view text, std::string_view needle, std::size_t &pos)
{
    const EdgeFilter<IgnoreCase> filter(needle);
    for (; pos + 32 + filter.Tail() <= text.size(); pos += 32) {
        for (unsigned mask = filter.Candidates(text.data() + pos); mask != 0; mask &= mask - 1) {
            const std::size_t candidate = pos + static_cast<std::size_t>(std::countr_zero(mask));
            if (MatchesAt<IgnoreCase>(text.data() + candidate, needle))
                return candidate;
        }
    }
    return std::string_view::npos;
}
#endif

// Whole pages are searched many times per second, so the search must not copy them and
// must go faster than a byte at a time.
template <bool IgnoreCase>
std::size_t FindFrom(std::string_view text, std::string_view needle, std::size_t from)
{
    if (from > text.size() || text.size() - from < needle.size())
        return std::string_view::npos;
    if (needle.empty())
        return from;
    std::size_t pos = from;
#if defined(__SSE2__)
    if (const std::size_t found = FindByBlocks<IgnoreCase>(text, needle, pos); found != std::string_view::npos)
        return found;
#endif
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
    return a.size() == b.size() && FindNoCase(a, b) == 0;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && EqualsNoCase(text.substr(0, prefix.size()), prefix);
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
