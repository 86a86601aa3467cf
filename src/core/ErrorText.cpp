/*
 * Closes a text with a full stop: "Failed!" stays, an empty text becomes ".".
 */
#include "core/ErrorText.h"

std::string WithFullStop(std::string_view text)
{
    std::string shown(text);
    if (shown.empty() || static_cast<unsigned char>(shown.back()) > static_cast<unsigned char>('.'))
        shown += '.';
    return shown;
}
