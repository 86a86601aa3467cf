#include "core/LocationScanner.h"

namespace {

constexpr std::string_view Header = "Location: ";
constexpr std::string_view LineEnd = "\r\n";

} // namespace

bool LocationScanner::Feed(std::string_view piece)
{
    if (complete_)
        return true;
    piece = piece.substr(0, piece.find('\0'));

    // A line end may have been split between the last piece and this one.
    std::size_t lineSearchFrom = text_.empty() ? 0 : text_.size() - 1;
    text_.append(piece);
    if (!headerFound_) {
        const auto header = text_.find(Header);
        if (header == std::string::npos) {
            // Keep no more than a header's start could need, however long the answer.
            if (text_.size() >= Header.size())
                text_.erase(0, text_.size() - (Header.size() - 1));
            return false;
        }
        text_.erase(0, header + Header.size());
        headerFound_ = true;
        lineSearchFrom = 0;
    }
    const auto lineEnd = text_.find(LineEnd, lineSearchFrom);
    if (lineEnd == std::string::npos)
        return false;
    text_.resize(lineEnd);
    complete_ = true;
    return true;
}
