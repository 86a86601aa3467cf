// Extraction rules over any page text, and the dispatch of their result. Whatever the
// page holds: the file a result is saved under lies inside the output folder, a
// reported cache link holds no control character, a queued name is cleaned.

#include "FuzzCheck.h"
#include "core/AsciiText.h"
#include "core/ExtractionRules.h"
#include "core/FileName.h"
#include "core/MediaTarget.h"
#include "core/PageDispatch.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

const std::string Folder = "/home/user/Videos/";
const std::string PageUrls[] = {"http://www.youtube.com/watch?v=abc", "http://www.metacafe.com/watch/1/x/",
                                "http://video.google.com/videoplay?docid=1"};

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
    for (const int mode : {0, 1}) {
        ResultSlots slots = found;
        const DispatchAction action = DispatchPageResult(mode, false, pageUrl, slots);
        FUZZ_CHECK(!HasControlCharacter(action.link));
        if (action.kind == DispatchAction::Kind::QueueItem) {
            FUZZ_CHECK(CleanFileName(action.item.FileName) == action.item.FileName);
            CheckTarget(action.item.FileName, quality);
        }
        FUZZ_CHECK(!slots.FileName.empty());
        CheckTarget(slots.FileName, quality);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    const int quality = input.ConsumeIntegralInRange(0, 4);
    const int site = input.ConsumeIntegralInRange(0, 2);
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
    default:
        ApplyGoogleVideoRules(pageUrl, page, slots, [randomByte] { return randomByte; });
        break;
    }
    CheckDispatch(pageUrl, slots, quality);
    return 0;
}
