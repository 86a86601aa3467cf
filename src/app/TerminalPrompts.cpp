#include "app/TerminalPrompts.h"

bool TerminalPrompts::ConfirmReplace(const std::string &path)
{
    m_lastKept = path;
    return false;
}
