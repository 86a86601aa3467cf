#pragma once

#include "core/SubtitleChoice.h"

#include <cstdint>
#include <optional>
#include <string>

enum class PartOnDelete { Ask, Keep, Remove };

// The four user settings kept between runs, and those only the file sets: the
// connections per host ([Options] Connections: 1..16, 1 fetches every file over one
// connection), the proxy ([Options] Proxy: an address such as
// "socks5h://user:password@host:1080" for every request instead of the environment's
// proxy variables; empty for none), the subtitles a saved file takes ([Options]
// Subtitles: empty for the locale's language, "none", "all", or tags such as "de,en"),
// the speed limit of all transfers together
// ([Options] LimitRate: bytes per second with K or M, "4M"; 0 or anything unreadable
// for none), how many batch rows run at once ([Options] MaxDownloads; 0, the
// default, for no cap), whether a list's items go into a folder named after the list
// ([Options] ListSubfolders, off by default) and what Delete does with a row's .part
// ([Options] DeletePart: "keep" or "remove"; anything else asks) and whether saved files
// take what their page says of them ([Options] EmbedMetadata, on by default).
struct SettingsValues
{
    std::string OutputFolder;
    int DownloadMode = 0;
    bool AutoCopy = false;
    int Quality = 0;
    int Connections = 4;
    std::optional<std::string> Proxy = std::nullopt; // nothing when the file has no such key
    SubtitleChoice Subtitles = {};
    bool SubtitlesBeside = false; // [Options] SubtitlesBeside: each track also as NAME.LANG.vtt
    std::int64_t LimitRate = 0;
    int MaxDownloads = 0;
    bool ListSubfolders = false;
    PartOnDelete DeletePart = PartOnDelete::Ask;
    bool EmbedMetadata = true;

    bool operator==(const SettingsValues &) const = default;
};

// settings.ini: read once at start, written when the window's settings change. Keys and sections the program
// does not know are left as they are in the file, in their order. Written as plain
// "key=value" lines (no byte-order mark), integers in decimal, the Boolean as "1"/"0".
// The folder is written as its first line only (a line break would start keys of its
// own), in double quotes when it begins or ends with blanks or is itself quoted; reading
// drops one pair of enclosing quotes, as the private-profile functions do.
//
// Load: a missing file, key or unparsable value gives the default (OutputFolder: the
// defaultOutputFolder given here). Integers are decimal or hexadecimal after "$", "0x" or
// "0X"; the Boolean is true for any integer but 0; Quality outside 0..5 becomes 0;
// Connections below 1 its default, above 16 16; DownloadMode and Proxy are kept as read;
// Subtitles that ParseSubtitleChoice does not read is the locale's language; a negative
// MaxDownloads counts as 0. Save leaves Connections, Proxy, Subtitles, SubtitlesBeside
// and ListSubfolders as the file has them; it writes LimitRate, MaxDownloads, DeletePart
// and EmbedMetadata where the file has them or they are not their default, so a first run
// still writes the four keys only.
class Settings final
{
public:
    Settings(std::string iniPath, std::string defaultOutputFolder);

    SettingsValues Load() const;
    // False when the file could not be written (missing or read-only folder, read-only or
    // unreadable file); the file is then left as it was. The new text is written beside
    // it and renamed over it, so a failure never leaves a part-written file.
    bool Save(const SettingsValues &values) const;

private:
    std::string m_iniPath;
    std::string m_defaultOutputFolder;
};
