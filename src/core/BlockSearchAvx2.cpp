// Built with AVX2 enabled (see CMakeLists.txt); called only when the processor has it.
#include "core/BlockSearch.h"

#include <immintrin.h>

namespace {

struct Avx2Lanes
{
    using Vector = __m256i;
    static constexpr std::size_t Width = 32;

    static Vector Splat(char c) { return _mm256_set1_epi8(c); }
    static Vector Load(const char *at) { return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(at)); }
    static Vector Or(Vector a, Vector b) { return _mm256_or_si256(a, b); }
    static Vector And(Vector a, Vector b) { return _mm256_and_si256(a, b); }
    static Vector Equal(Vector a, Vector b) { return _mm256_cmpeq_epi8(a, b); }
    static std::uint32_t Mask(Vector v) { return static_cast<std::uint32_t>(_mm256_movemask_epi8(v)); }
};

} // namespace

std::size_t FindByAvx2Blocks(std::string_view text, std::string_view needle, bool ignoreCase, std::size_t &pos)
{
    return ignoreCase ? FindByBlocks<Avx2Lanes, true>(text, needle, pos)
                      : FindByBlocks<Avx2Lanes, false>(text, needle, pos);
}
