// Extraction rules over any page text (the three sites, any other page, a media answer's
// header lines), and the dispatch of their result. Whatever the page holds: the file a
// result is saved under lies inside the output folder, a reported cache link holds no
// control character, a queued name is cleaned, a media address found is an absolute
// web address, and any other page's name holds no two spaces together.

#include "FuzzCheck.h"
#include "core/AsciiText.h"
#include "core/ExtractionRules.h"
#include "core/FileName.h"
#include "core/GenericPageRules.h"
#include "core/MediaTarget.h"
#include "core/PageDispatch.h"
#include "core/TextLines.h"
#include "core/WebAddress.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

const std::string Folder = "/home/user/Videos/";
const std::string PageUrls[] = {"http://www.youtube.com/watch?v=abc", "http://www.metacafe.com/watch/1/x/",
                                "http://video.google.com/videoplay?docid=1", "https://news.example/a/b/story.html",
                                "https://files.example/get?id=7"};

void CheckTarget(const std::string &fileName, int quality)
{
    const std::string name = MediaFileName(CleanFileName(fileName), quality);
    const std::string target = MediaTargetPath(Folder, name);
    FUZZ_CHECK(target.compare(0, Folder.size(), Folder) == 0);
    FUZZ_CHECK(ExtractFileName(target) == target.substr(Folder.size()));
    FUZZ_CHECK(name != "." && name != ".." && !name.empty());
}

void CheckDispatch(const std::string &pageUrl, const ResultSlots &found, int quality)
{
    for (const TDownloadMode mode : {TDownloadMode::Single, TDownloadMode::Batch}) {
        const DispatchAction action = DispatchPageResult(mode, false, pageUrl, found);
        FUZZ_CHECK(!HasControlCharacter(action.link));
        if (action.kind == DispatchAction::Kind::QueueItem) {
            FUZZ_CHECK(CleanFileName(action.item.FileName) == action.item.FileName);
            CheckTarget(action.item.FileName, quality);
        }
        FUZZ_CHECK(!action.result.FileName.empty());
        CheckTarget(action.result.FileName, quality);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    const int quality = input.ConsumeIntegralInRange(0, 4);
    const int site = input.ConsumeIntegralInRange(0, 4);
    const int randomByte = input.ConsumeIntegral<std::uint8_t>();
    const std::string page = input.ConsumeRemainingBytesAsString();
    const std::string &pageUrl = PageUrls[site];

    ResultSlots slots;
    switch (site) {
    case 0:
        ApplyYouTubeRules(pageUrl, page, quality, slots);
        // The YouTube rules clean the title themselves.
        if (!slots.FileName.empty())
            FUZZ_CHECK(CleanFileName(slots.FileName) == slots.FileName);
        break;
    case 1:
        ApplyMetacafeRules(pageUrl, page, slots);
        break;
    case 2:
        ApplyGoogleVideoRules(pageUrl, page, slots, [randomByte] { return randomByte; });
        break;
    case 3:
        if (ApplyGenericPageRules(pageUrl, page, (randomByte & 1) != 0, quality, slots) == RuleOutcome::GoOn)
            FUZZ_CHECK(IsWebAddress(slots.DownloadUrl));
        FUZZ_CHECK(slots.FileName.find("  ") == std::string::npos);
        break;
    default:
        // The "page" is the header lines of an answer that is a media file.
        slots = MediaAnswerResult(pageUrl, pageUrl, SplitLines(page));
        FUZZ_CHECK(slots.DownloadUrl == pageUrl);
        FUZZ_CHECK(slots.FileName.find("  ") == std::string::npos);
        break;
    }
    CheckDispatch(pageUrl, slots, quality);
    return 0;
}
