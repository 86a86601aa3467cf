#pragma once

#include <functional>
#include <string>
#include <string_view>

// The download window's two result slots: eDownloadUrl and eFileName. Empty means not
// found yet; both keep their contents from pass to pass.
struct ResultSlots
{
    std::string DownloadUrl;
    std::string FileName;
};

// What the page loader does after a rule set has looked at one snapshot.
enum class RuleOutcome {
    AnotherPass,  // the page is not complete yet: skip the rest of this pass
    EndOfAttempt, // give up on this load of the page
    GoOn,         // next rule set, then the loader's own test of DownloadUrl
    AgeGate       // show AgeGateMessage ("Quillmark", information icon), press Stop; the run ends
};

extern const std::string_view AgeGateMessage;

// quality is the TVideoQuality level 0..4; it picks the media format.
RuleOutcome ApplyYouTubeRules(std::string_view pageUrl, std::string_view page, int quality, ResultSlots &slots);

RuleOutcome ApplyMetacafeRules(std::string_view pageUrl, std::string_view page, ResultSlots &slots);

// randomByte gives a whole number 0..255 for the name of a page without a title.
RuleOutcome ApplyGoogleVideoRules(std::string_view pageUrl, std::string_view page, ResultSlots &slots,
                                  const std::function<int()> &randomByte);

// A whole number 0..255 from a generator seeded from the clock on every call.
int ClockSeededRandomByte();
