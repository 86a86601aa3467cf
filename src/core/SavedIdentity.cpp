#include "core/SavedIdentity.h"

#include <cmath>

namespace {

// Milliseconds: two sections that differ at all are two records.
std::string Milliseconds(double seconds)
{
    return std::to_string(std::llround(seconds * 1000));
}

} // namespace

std::string SavedIdentity(const std::string &identity, const std::optional<TimeSection> &section, bool soundOnly)
{
    if (!section && !soundOnly)
        return identity;
    std::string kept = identity;
    kept += '\0';
    if (soundOnly)
        kept += "sound";
    if (section)
        kept += (soundOnly ? " " : "") + std::string("section ") + Milliseconds(section->from) + "-"
                + (section->to ? Milliseconds(*section->to) : std::string("end"));
    return kept;
}
