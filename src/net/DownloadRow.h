#pragma once

#include <QMetaType>

#include <cstdint>
#include <optional>
#include <string>

// A row's own for as long as the program runs; never reused.
using RowId = std::uint64_t;

// What one row is at a moment: a copy, so a view never holds the transfer itself.
struct DownloadRow
{
    enum class State { Running, Queued, Paused, Failed };

    RowId id = 0;
    bool single = false;      // the transfer of a single-mode job: never a row of the batch list
    std::string name;
    std::string url;          // the media address; empty for a page that gave none
    std::string pageUrl;      // the page it came from; empty when added without one
    std::string path;         // the file written; empty for a page that gave no address
    std::string totalText;    // the size as shown: "about 12.4 MB" for an estimate, empty while unknown
    std::string recordedText; // "Recording 00:01:23" for a live stream being recorded; empty otherwise
    std::string recordedLength; // "00:01:23" of the same, which its end tells
    std::int64_t received = 0;
    std::string receivedText; // "977 KB of 4,883 KB received"
    std::optional<int> percent; // 0..100; nothing while the size is unknown
    std::string speedText;      // of the last sampling interval; empty before the first
    std::string remainingText;  // empty while there is no estimate
    State state = State::Running;
    std::string reason;       // why a failed row failed
    std::string note;         // in place of the speed: "Retrying (2 of 5)…"
};

Q_DECLARE_METATYPE(DownloadRow)
