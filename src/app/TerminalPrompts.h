#pragma once

#include "net/SessionPrompts.h"

#include <string>

// The session's questions with nobody to ask: a file that stands in the way is kept.
class TerminalPrompts final : public SessionPrompts
{
public:
    bool ConfirmReplace(const std::string &path) override;

    // The file last kept; empty while none was.
    const std::string &LastKept() const { return m_lastKept; }

private:
    std::string m_lastKept;
};
