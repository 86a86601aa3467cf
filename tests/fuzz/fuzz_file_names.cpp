// File names: a title or a page's name for a file, cleaned (for any other page with its
// runs of spaces folded), and the path it is saved under. A cleaned name never holds a
// separator, a zero byte, or is "." or ".."; once it is UTF-8, no formatting character
// that makes it show as another name; the target path always lies inside the output
// folder. A free name in place of a taken one keeps all that.

#include "FuzzCheck.h"
#include "core/FileName.h"
#include "core/FreeName.h"
#include "core/MediaTarget.h"
#include "core/Utf8Text.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

bool HoldsNoSeparator(const std::string &name)
{
    return name.find_first_of(std::string("/\\:\0", 4)) == std::string::npos;
}

// Bidirectional marks, embeddings, overrides and isolates, zero widths, the byte order mark.
std::vector<std::string> FormattingCharacters()
{
    std::vector<std::string> encoded;
    for (const auto &[first, last] : {std::pair<char32_t, char32_t>{0x061C, 0x061C}, {0x200B, 0x200F},
                                      {0x202A, 0x202E}, {0x2066, 0x2069}, {0xFEFF, 0xFEFF}}) {
        for (char32_t code = first; code <= last; ++code)
            AppendUtf8(encoded.emplace_back(), code);
    }
    return encoded;
}

// In UTF-8 a character's bytes can only be found where the character is.
bool HoldsFormattingCharacter(const std::string &name)
{
    static const std::vector<std::string> formatting = FormattingCharacters();
    for (const std::string &character : formatting)
        if (name.find(character) != std::string::npos)
            return true;
    return false;
}

void CheckCleanedName(const std::string &name)
{
    FUZZ_CHECK(HoldsNoSeparator(name));
    for (const char c : name)
        FUZZ_CHECK(static_cast<unsigned char>(c) >= 32);
    FUZZ_CHECK(!IsValidUtf8(name) || !HoldsFormattingCharacter(name));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    const int quality = input.ConsumeIntegralInRange(-1, 5);
    const std::string folder = input.ConsumeRandomLengthString(64);
    const std::string pattern = input.ConsumeRandomLengthString(8);
    const std::string replacement = input.ConsumeRandomLengthString(8);
    const std::string title = input.ConsumeRemainingBytesAsString();

    const std::string fromTitle = TitleToFileName(title);
    CheckCleanedName(fromTitle);
    FUZZ_CHECK(fromTitle != "." && fromTitle != "..");

    const std::string cleaned = CleanFileName(title);
    CheckCleanedName(cleaned);
    FUZZ_CHECK(CleanFileName(cleaned) == cleaned);

    // Any other page's names: as clean, with no two spaces together.
    const std::string folded = CleanFoldedFileName(title);
    CheckCleanedName(folded);
    FUZZ_CHECK(folded.find("  ") == std::string::npos);
    FUZZ_CHECK(CleanFoldedFileName(folded) == folded);

    for (const std::string &name : {fromTitle, cleaned}) {
        const std::string mediaName = MediaFileName(name, quality);
        CheckCleanedName(mediaName);
        FUZZ_CHECK(IsValidUtf8(mediaName));
        FUZZ_CHECK(!mediaName.empty() && mediaName != "." && mediaName != "..");
        const std::string target = MediaTargetPath(folder, mediaName);
        const std::string inside = IncludeTrailingPathDelimiter(folder);
        FUZZ_CHECK(target.size() > inside.size() && target.compare(0, inside.size(), inside) == 0);
        FUZZ_CHECK(ExtractFileName(target) == mediaName);

        // Names that give way to a taken one are as clean, and fit as well.
        std::set<std::string> taken;
        std::string free = mediaName;
        for (int round = 0; round < 3; ++round) {
            taken.insert(free);
            free = FreeName(mediaName, [&](const std::string &candidate) { return taken.count(candidate) > 0; }, MaxMediaNameBytes);
            FUZZ_CHECK(taken.count(free) == 0);
            CheckCleanedName(free);
            FUZZ_CHECK(IsValidUtf8(free) && free.size() <= MaxMediaNameBytes);
            FUZZ_CHECK(free != "." && free != "..");
        }
    }

    // Replacing ends, and leaves no occurrence a shrinking replacement could form.
    const std::string replaced = ReplaceAll(title, pattern, replacement);
    if (!pattern.empty() && replacement.size() < pattern.size())
        FUZZ_CHECK(replaced.find(pattern) == std::string::npos);
    return 0;
}
