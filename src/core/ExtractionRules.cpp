/*
 * Pulls a media address and a file name out of a web page's text, with one rule set for each of
 * three video sites. A caller passes successive snapshots of a loading page with the same
 * ResultSlots; a rule set fills what it finds and returns a RuleOutcome telling whether another
 * snapshot is needed. The YouTube rules keep an address found earlier, while the other two search
 * again on each call. File names are looked for before addresses, so a call that asks for another
 * pass may already have changed FileName.
 */
#include "core/ExtractionRules.h"

#include "core/AsciiText.h"
#include "core/FileName.h"
#include "core/SiteConstants.h"

#include <algorithm>
#include <chrono>
#include <random>

const std::string_view AgeGateMessage =
    "This video may contain content that is inappropriate for some users, as flagged by YouTube\"s user commnunity. "
    "To view this video, please verify you are 18 or older by logging in or signing up."
    "\r\n\r\n"
    "Please log in your account on Internet Explorer firstly. You need to check the option \"Stay signed in\". "
    "It\"s better to change the YouTube show languages to English. Then download the video again.";

namespace {

constexpr auto npos = std::string_view::npos;

// The text after the first occurrence of marker, or nothing when there is none.
std::string_view AfterMarker(std::string_view text, std::size_t markerPos, std::string_view marker)
{
    return markerPos == npos ? std::string_view() : text.substr(markerPos + marker.size());
}

bool IsAgeGate(std::string_view page)
{
    // The bare word "verify_age" is not enough; the page must also show "18" somewhere.
    return ContainsNoCase(page, "confirm birth date") || ContainsNoCase(page, "please verify you are 18 or older")
        || (ContainsNoCase(page, "verify_age") && Contains(page, "18"));
}

// Every backslash in front of a slash goes, however many stand in a row: the same result
// as removing the backslash of "\/" again and again, in one walk.
std::string UnescapeSlashes(std::string_view address)
{
    std::string plain;
    plain.reserve(address.size());
    std::size_t i = 0;
    while (i < address.size()) {
        const std::size_t runEnd = address.find_first_not_of('\\', i);
        // An empty run means an ordinary character, slashes included, which is copied as it
        // stands.
        if (runEnd == i) {
            plain += address[i++];
            continue;
        }
        const bool beforeSlash = runEnd != npos && address[runEnd] == '/';
        if (!beforeSlash)
            plain.append(address.substr(i, runEnd - i));
        // Stops on the character after the run, so the slash itself is copied by the next round.
        i = runEnd == npos ? address.size() : runEnd;
    }
    return plain;
}

// Tries three markers from the most specific to the plainest. A later one is used only while
// FileName holds no ".flv", so a name with it from an earlier pass also keeps the fallbacks away.
void StoreYouTubeTitle(std::string_view page, ResultSlots &slots)
{
    constexpr std::string_view titleMarker = "<title>YouTube - ";
    constexpr std::string_view metaTitleMarker = "meta name=\"title\" content=\"";
    constexpr std::string_view plainTitleMarker = "<title>";
    constexpr std::string_view titleEnd = "</title>";

    if (const auto pos = Find(page, titleMarker); pos != npos) {
        const std::string_view rest = AfterMarker(page, pos, titleMarker);
        // The character right before the closing tag is left out. An end of 0 is handled apart,
        // because 0 - 1 would wrap round and take in the rest of the page.
        if (const auto end = Find(rest, titleEnd); end != npos)
            slots.FileName = TitleToFileName(rest.substr(0, end == 0 ? 0 : end - 1));
    }
    if (!Contains(slots.FileName, ".flv")) {
        if (const auto pos = Find(page, metaTitleMarker); pos != npos) {
            const std::string_view rest = AfterMarker(page, pos, metaTitleMarker);
            if (const auto quote = rest.find('"'); quote != npos)
                slots.FileName = TitleToFileName(rest.substr(0, quote));
            else if (!rest.empty())
                slots.FileName = TitleToFileName(rest);
        }
    }
    if (!Contains(slots.FileName, ".flv")) {
        if (const auto pos = Find(page, plainTitleMarker); pos != npos) {
            const std::string_view rest = AfterMarker(page, pos, plainTitleMarker);
            if (const auto end = Find(rest, titleEnd); end != npos)
                slots.FileName = TitleToFileName(rest.substr(0, end));
        }
    }
}

// Level 0: the address of the player's image request. Nothing when the page has no such
// request; AnotherPass when the request is not complete yet.
RuleOutcome StoreNormalQualityAddress(std::string_view page, ResultSlots &slots)
{
    constexpr std::string_view marker = "img.src = ";
    const auto pos = Find(page, marker);
    if (pos == npos)
        return RuleOutcome::GoOn;
    // The character after the marker is the opening quotation mark.
    const std::size_t start = std::min(pos + marker.size() + 1, page.size());
    const auto end = page.find('\'', start);
    // The address has begun but its closing quotation mark has not arrived, so a cut-off address
    // is never stored.
    if (end == npos)
        return RuleOutcome::AnotherPass;
    std::string address = UnescapeSlashes(page.substr(start, end - start));
    constexpr std::string_view probe = "generate_204";
    // Only the first probe name is exchanged; an address without one is stored as it is.
    if (const auto probePos = Find(address, probe); probePos != npos)
        address.replace(probePos, probe.size(), "videoplayback");
    slots.DownloadUrl = std::move(address);
    return RuleOutcome::GoOn;
}

// Falls back one step at a time: level 3 on a page with "itag=22" but no "itag=37" gets "itag=22",
// and level 1 gets "itag=18" whatever the page lists.
std::string_view ChooseFormatKey(std::string_view page, int quality)
{
    if (quality >= 3 && Contains(page, "itag=37"))
        return "itag=37";
    if (quality >= 2 && Contains(page, "itag=22"))
        return "itag=22";
    return "itag=18";
}

// Levels 1 to 4: the address listed for the chosen format in the page's format map.
RuleOutcome StoreFormatAddress(std::string_view page, int quality, ResultSlots &slots)
{
    // "itag=18" is the sign that the format list has arrived; until then a choice could miss a
    // better format.
    if (!Contains(page, "itag=18"))
        return RuleOutcome::AnotherPass;
    const std::string_view formatKey = ChooseFormatKey(page, quality);
    // The last two characters of the key lead the map entry: "itag=22" is looked up as "22|http:".
    // The address then starts 3 characters on, past the two digits and the bar.
    const std::string searchKey = std::string(formatKey.substr(formatKey.size() - 2)) + "|http:";
    const auto pos = Find(page, searchKey);
    // The format is named but has no address in this form. DownloadUrl stays empty and the caller
    // goes on to its completeness test.
    if (pos == npos)
        return RuleOutcome::GoOn;
    const std::size_t start = pos + 3; // at "http:"
    auto end = page.find(',', start);
    if (end == npos)
        end = page.find('|', start);
    if (end == npos)
        return RuleOutcome::AnotherPass;
    slots.DownloadUrl = UnescapeSlashes(page.substr(start, end - start));
    return RuleOutcome::GoOn;
}

RuleOutcome StoreYouTubeAddress(std::string_view page, int quality, ResultSlots &slots)
{
    // Only level 0 reads the image request; any other value goes through the format map.
    return quality == 0 ? StoreNormalQualityAddress(page, slots) : StoreFormatAddress(page, quality, slots);
}

std::string MetacafeTitleName(std::string_view page)
{
    constexpr std::string_view marker = "<title>";
    // A missing marker gives an empty rest, in which the next search fails too, so both cases end
    // in the empty name.
    const std::string_view rest = AfterMarker(page, FindNoCase(page, marker), marker);
    const auto end = FindNoCase(rest, "- Video");
    if (end == npos)
        return {};
    return std::string(TrimControls(rest.substr(0, end))) + ".flv";
}

// The media file's part of the page: after the last "%2520" in front of the first ".flv",
// up to and including that ".flv"; nothing when the page does not show it yet.
std::string_view MetacafeFilePart(std::string_view page)
{
    constexpr std::string_view separator = "%2520";
    constexpr std::string_view extension = ".flv";
    const auto flv = FindNoCase(page, extension);
    if (flv == npos)
        return {};
    auto cut = Find(page, separator);
    // A separator that first appears behind the extension belongs to something else on the page.
    if (cut == npos || cut > flv)
        return {};
    // Moves cut forward to the last separator in front of the extension: in "a%2520b%2520c.flv" it
    // ends at the second one, and the part is "c.flv".
    for (auto next = Find(page, separator, cut + 1); next != npos && next <= flv; next = Find(page, separator, cut + 1))
        cut = next;
    // The separator holds no ".", so it cannot overlap the extension; start never passes flv and
    // the length below cannot wrap.
    const std::size_t start = cut + separator.size();
    return page.substr(start, flv + extension.size() - start);
}

void StoreGoogleVideoTitle(std::string_view page, ResultSlots &slots)
{
    constexpr std::string_view marker = "<title>";
    const auto pos = FindNoCase(page, marker);
    if (pos == npos)
        return;
    const std::string_view rest = AfterMarker(page, pos, marker);
    // Without the closing tag FileName is left alone, so a half-loaded title is not stored.
    if (const auto end = FindNoCase(rest, "</title>"); end != npos)
        slots.FileName = std::string(TrimControls(rest.substr(0, end))) + ".mp4";
}

} // namespace

RuleOutcome ApplyYouTubeRules(std::string_view /*pageUrl*/, std::string_view page, int quality, ResultSlots &slots)
{
    // Both refusals come before the slots are touched, so such a page leaves earlier results
    // unchanged.
    if (IsAgeGate(page))
        return RuleOutcome::AgeGate;
    if (Contains(page, "This functionality is not available right now."))
        return RuleOutcome::EndOfAttempt;
    StoreYouTubeTitle(page, slots);
    // An address kept from an earlier pass is not searched for again; the title above is still
    // read on every pass.
    if (slots.DownloadUrl.empty() && StoreYouTubeAddress(page, quality, slots) == RuleOutcome::AnotherPass)
        return RuleOutcome::AnotherPass;
    // Only a page that has come as far as this flag counts as complete.
    return Contains(page, "IS_HD_AVAILABLE") ? RuleOutcome::GoOn : RuleOutcome::AnotherPass;
}

RuleOutcome ApplyMetacafeRules(std::string_view /*pageUrl*/, std::string_view page, ResultSlots &slots)
{
    // Overwrites the name of the last pass, even with an empty one, so the name matches the
    // current snapshot.
    slots.FileName = MetacafeTitleName(page);
    const std::string_view filePart = MetacafeFilePart(page);
    if (filePart.empty())
        return RuleOutcome::AnotherPass;
    // Without a title the media file's own name serves, such as "c.flv".
    if (slots.FileName.empty())
        slots.FileName = filePart;
    slots.DownloadUrl = std::string(MetacafeMediaPrefix) + std::string(filePart);
    return RuleOutcome::GoOn;
}

RuleOutcome ApplyGoogleVideoRules(std::string_view /*pageUrl*/, std::string_view page, ResultSlots &slots,
                                  const std::function<int()> &randomByte)
{
    StoreGoogleVideoTitle(page, slots);
    // The made-up name, such as "GoogleVideo137", is drawn once and then stays in the slot, unless
    // a later snapshot brings a title.
    if (slots.FileName.empty())
        slots.FileName = "GoogleVideo" + std::to_string(randomByte());

    constexpr std::string_view linkStart = "href=\"";
    // The origin is part of the search but not of linkStart, so skipping linkStart alone leaves
    // the address complete from its origin on.
    const auto pos = FindNoCase(page, std::string(linkStart) + std::string(GoogleVideoPlayerOrigin));
    if (pos == npos)
        return RuleOutcome::AnotherPass;
    const std::size_t start = pos + linkStart.size();
    // The address ends at a quotation mark directly followed by ">"; a quotation mark alone does
    // not end it.
    const auto end = Find(page, "\">", start);
    if (end == npos)
        return RuleOutcome::AnotherPass;
    slots.DownloadUrl = page.substr(start, end - start);
    return RuleOutcome::GoOn;
}

int ClockSeededRandomByte()
{
    const auto seed = std::chrono::system_clock::now().time_since_epoch().count();
    // The clock count is narrowed to the generator's own type. Two calls that read the same clock
    // value return the same number.
    std::minstd_rand generator(static_cast<std::minstd_rand::result_type>(seed));
    return std::uniform_int_distribution<int>(0, 255)(generator);
}
