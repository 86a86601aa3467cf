#pragma once

#include <optional>
#include <string>
#include <string_view>

// The part of a video to save, in seconds from its start.
struct TimeSection
{
    double from = 0;
    std::optional<double> to; // nothing: to the end

    bool operator==(const TimeSection &) const = default;
};

// "FROM-TO" or "FROM-", each time written "[h:]mm:ss[.fff]" or as seconds ("62.5"), blanks
// around them allowed; TO must lie after FROM. Nothing for anything else.
std::optional<TimeSection> ParseTimeSection(std::string_view text);

// The section as a file name shows it: "1m02s-1m05s", "1h02m10s-1h05m00s", "0m05s-end";
// whole seconds, FROM rounded down and TO up.
std::string TimeSectionLabel(const TimeSection &section);

// "Title.mp4" with the section: "Title [1m02s-1m05s].mp4".
std::string SectionFileName(const std::string &fileName, const TimeSection &section);

// A time as the note shows it: "1:02:08.4", "2:05.0".
std::string TimeText(double seconds);
