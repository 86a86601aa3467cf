#pragma once

#include "core/TimeSection.h"

#include <optional>
#include <string>

// What a saved item is recorded under: the whole video under its own identity (so the
// records of earlier runs keep their meaning), a section or the sound alone under the
// identity with what was kept, so neither ever stands for the other. The part after the
// identity follows a zero byte, which no identity holds (addresses, feed ids and Atom ids
// are text).
std::string SavedIdentity(const std::string &identity, const std::optional<TimeSection> &section, bool soundOnly);
