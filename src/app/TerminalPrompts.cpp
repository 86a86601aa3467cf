/*
 * Answers a session's questions with fixed replies, whatever path is asked about.
 */
#include "app/TerminalPrompts.h"

bool TerminalPrompts::ConfirmReplace(const std::string &)
{
    return false;
}

bool TerminalPrompts::ConfirmCreateFolder(const std::string &)
{
    return true;
}
