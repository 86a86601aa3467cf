#pragma once

#include <string>
#include <string_view>

// Finds the value of the "Location: " header (exact case, up to the next CRLF) in an
// answer that arrives in pieces, wherever the pieces split it.
class LocationScanner final
{
public:
    // Adds one received piece, cut at its first zero byte as a zero-filled receive buffer
    // would be. True once the value is complete; later pieces are ignored.
    bool Feed(std::string_view piece);

    bool Complete() const { return complete_; }
    // The header's value once complete, otherwise empty.
    std::string_view Location() const { return complete_ ? std::string_view(text_) : std::string_view(); }

private:
    // Before the header: only a tail that may hold its start. After: the value so far.
    std::string text_;
    bool headerFound_ = false;
    bool complete_ = false;
};
