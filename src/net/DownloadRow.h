#pragma once

#include <cstdint>
#include <optional>
#include <string>

// What one batch row is at a moment: a copy, so a view never holds the transfer itself.
struct DownloadRow
{
    enum class State { Running, Failed };

    std::string name;
    std::string url;          // the media address; empty for a page that gave none
    std::string totalText;    // the size as shown: "about 12.4 MB" for an estimate, empty while unknown
    std::int64_t received = 0;
    std::optional<int> percent; // 0..100; nothing while the size is unknown
    State state = State::Running;
    std::string reason;       // why a failed row failed
    std::string note;         // in place of the speed: "Retrying (2 of 5)…"
};
