#pragma once

#include "net/SessionPrompts.h"

#include <string>

// The session's questions with nobody to ask: a file that stands in the way is kept, a
// missing output folder is created.
class TerminalPrompts final : public SessionPrompts
{
public:
    bool ConfirmReplace(const std::string &path) override;
    bool ConfirmCreateFolder(const std::string &folder) override;
};
