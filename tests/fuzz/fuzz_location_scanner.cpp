// The cache-link answer scanner. The input is split into pieces (the first byte of each
// gives its length); the result must not depend on the split, must match a plain reading
// of the whole answer, and must stay within its caps.

#include "FuzzCheck.h"
#include "core/AsciiText.h"
#include "core/LocationScanner.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

struct Scan
{
    bool complete = false;
    bool refused = false;
    std::string location;
};

Scan ScanPieces(const std::vector<std::string_view> &pieces)
{
    LocationScanner scanner;
    for (const std::string_view piece : pieces)
        scanner.Feed(piece);
    FUZZ_CHECK(!(scanner.Complete() && scanner.Refused()));
    return {scanner.Complete(), scanner.Refused(), std::string(scanner.Location())};
}

// The whole answer read at once, as the scanner describes itself.
Scan Expected(std::string_view answer)
{
    constexpr std::size_t HeaderSize = 10; // "Location: "
    const auto header = answer.find("Location: ");
    if (header == std::string_view::npos)
        return {false, answer.size() > LocationScanner::AnswerCap, {}};
    const auto lineEnd = answer.find("\r\n", header + HeaderSize);
    if (lineEnd == std::string_view::npos) {
        // A '\r' at the very end may still become the line end.
        const std::size_t valueSoFar = answer.size() - header - HeaderSize - (answer.ends_with('\r') ? 1 : 0);
        return {false, valueSoFar > LocationScanner::ValueCap || answer.size() > LocationScanner::AnswerCap, {}};
    }
    const std::string_view value = answer.substr(header + HeaderSize, lineEnd - header - HeaderSize);
    if (value.size() > LocationScanner::ValueCap || lineEnd + 2 > LocationScanner::AnswerCap)
        return {false, true, {}};
    return {true, false, HasControlCharacter(value) ? std::string() : std::string(value)};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    std::vector<std::string_view> pieces;
    std::string answer;
    for (std::size_t at = 0; at < size;) {
        const std::size_t length = std::min<std::size_t>(data[at], size - at - 1);
        const std::string_view piece(reinterpret_cast<const char *>(data) + at + 1, length);
        pieces.push_back(piece);
        answer.append(piece);
        at += 1 + length;
    }

    const Scan split = ScanPieces(pieces);
    FUZZ_CHECK(split.location.size() <= LocationScanner::ValueCap);
    FUZZ_CHECK(!HasControlCharacter(split.location));
    FUZZ_CHECK(split.complete || split.location.empty());

    // Zero bytes cut their piece, so only an answer without them reads the same whole.
    if (answer.find('\0') == std::string::npos) {
        const Scan whole = ScanPieces({answer});
        const Scan expected = Expected(answer);
        FUZZ_CHECK(whole.complete == expected.complete && whole.refused == expected.refused);
        FUZZ_CHECK(whole.location == expected.location);
        FUZZ_CHECK(split.complete == whole.complete && split.refused == whole.refused);
        FUZZ_CHECK(split.location == whole.location);
    }
    return 0;
}
