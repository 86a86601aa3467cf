/*
 * Walks the top-level boxes from the file's start until it meets the index, the media or the end
 * of the bytes at hand. No position is kept between calls, so after NeedMore the caller passes a
 * longer head that again begins at the file's first byte.
 */
#include "core/Mp4Boxes.h"

#include <cstddef>

namespace {

constexpr std::uint64_t MaxFileSize = std::uint64_t(1) << 56;

std::uint64_t BigEndian(std::string_view bytes)
{
    std::uint64_t value = 0;
    for (const char byte : bytes)
        value = value << 8 | static_cast<unsigned char>(byte);
    return value;
}

// Box types are four printable characters.
bool IsBoxType(std::string_view type)
{
    for (const char c : type)
        if (c < 0x20 || c > 0x7e)
            return false;
    return true;
}

} // namespace

Mp4Head FindMp4Index(std::string_view head, std::uint64_t fileSize)
{
    using Kind = Mp4Head::Kind;
    // No file is that large; the sums below stay far from overflowing.
    if (fileSize > MaxFileSize)
        return {Kind::NotMp4, 0};
    std::uint64_t at = 0;
    bool first = true;
    while (true) {
        // Every box needs its 8-byte header, a large one 16 bytes.
        if (at + 16 > head.size() && at + 16 <= fileSize)
            return {Kind::NeedMore, at + 16};
        // Reached only when fewer than 16 bytes of the file remain.
        if (at + 8 > head.size())
            return {first ? Kind::NotMp4 : Kind::IndexLast, 0};
        std::uint64_t size = BigEndian(head.substr(at, 4));
        const std::string_view type = head.substr(at + 4, 4);
        std::uint64_t header = 8;
        if (size == 1) {
            if (at + 16 > head.size())
                return {Kind::NotMp4, 0};
            size = BigEndian(head.substr(at + 8, 8));
            header = 16;
        } else if (size == 0) {
            size = fileSize - at; // to the end of the file
        }
        // Comparing with what is left of the file, rather than adding to the position, keeps a
        // huge 64-bit size from overflowing. A size no smaller than its header makes each round
        // move forward.
        if (!IsBoxType(type) || (first && type != "ftyp") || size < header || size > fileSize - at)
            return {Kind::NotMp4, 0};
        first = false;
        // A 32-byte "ftyp" and a 5000-byte "moov" end at 5032: a head of 4096 bytes gives NeedMore
        // with 5032.
        if (type == "moov")
            return {at + size <= head.size() ? Kind::IndexFirst : Kind::NeedMore, at + size};
        if (type == "mdat" || type == "moof")
            return {Kind::IndexLast, 0};
        at += size;
        if (at >= fileSize)
            return {Kind::IndexLast, 0};
    }
}
