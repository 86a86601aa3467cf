#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// What the identifiers of a DASH SegmentTemplate stand for; a number and a time only for
// media segments.
struct DashTemplateValues
{
    std::string_view representationId;
    std::uint64_t bandwidth = 0;
    std::optional<std::uint64_t> number;
    std::optional<std::uint64_t> time;
};

// The template with "$RepresentationID$", "$Number$", "$Bandwidth$" and "$Time$" (the last
// three with an optional width, "%05d") replaced and "$$" made "$". Nothing when it is
// malformed, names a value not given, or would grow past a sane address length.
std::optional<std::string> ExpandDashTemplate(std::string_view text, const DashTemplateValues &values);
