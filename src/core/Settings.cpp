#include "core/Settings.h"

#include "core/DownloadOptions.h"

#include "core/TransferRate.h"

// Byte strings in and out: no character conversion (the text is never decoded). The
// template bodies are compiled here (Debian's header keeps them behind
// SI_IMPLEMENTATION); this is the only file that uses SimpleIni.
#define SI_NO_CONVERSION
#define SI_IMPLEMENTATION
#include <SimpleIni.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <string_view>
#include <utility>

namespace fs = std::filesystem;

namespace {

constexpr const char *OutputSection = "Output";
constexpr const char *OutputFolderKey = "OutputDirectory";
constexpr const char *ModeSection = "Mode";
constexpr const char *DownloadModeKey = "Switch Mode";
constexpr const char *CopySection = "Copy";
constexpr const char *AutoCopyKey = "Enable";
constexpr const char *OptionsSection = "Options";
constexpr const char *QualityKey = "Quality";
constexpr const char *ConnectionsKey = "Connections";
constexpr const char *ProxyKey = "Proxy";
constexpr const char *SubtitlesKey = "Subtitles";
constexpr const char *SubtitlesBesideKey = "SubtitlesBeside";
constexpr const char *LimitRateKey = "LimitRate";
constexpr const char *EmbedMetadataKey = "EmbedMetadata";
constexpr const char *MaxDownloadsKey = "MaxDownloads";
constexpr const char *ListSubfoldersKey = "ListSubfolders";
constexpr const char *DeletePartKey = "DeletePart";
constexpr const char *KeepPart = "keep";
constexpr const char *RemovePart = "remove";
constexpr int MostConnections = 16;

constexpr int HighestQuality = vqSoundOnly;

void Configure(CSimpleIniA &ini)
{
    ini.SetUnicode(false); // bytes as they stand; never a byte-order mark on save
    ini.SetMultiKey(true); // a key repeated in the file is kept repeated
    ini.SetSpaces(false);  // "key=value", as the private-profile functions write it
}

// Decimal, or hexadecimal after "$", "0x" or "0X", with an optional sign; nothing when
// the text is not such a number or does not fit an int.
std::optional<int> ParseInteger(std::string_view text)
{
    const bool negative = !text.empty() && text.front() == '-';
    if (!text.empty() && (text.front() == '-' || text.front() == '+'))
        text.remove_prefix(1);
    int base = 10;
    if (text.starts_with('$')) {
        base = 16;
        text.remove_prefix(1);
    } else if (text.starts_with("0x") || text.starts_with("0X")) {
        base = 16;
        text.remove_prefix(2);
    }
    std::uint64_t magnitude = 0;
    const char *end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, magnitude, base);
    const std::uint64_t limit = std::uint64_t{std::numeric_limits<int>::max()} + (negative ? 1 : 0);
    if (text.empty() || error != std::errc() || stop != end || magnitude > limit)
        return std::nullopt;
    return static_cast<int>(negative ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude));
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

bool IsQuotePair(std::string_view value)
{
    return value.size() >= 2 && value.front() == value.back() && (value.front() == '"' || value.front() == '\'');
}

// A text value as written: its first line only, so no text can start lines (keys,
// sections) of its own; in double quotes when blanks at its ends would otherwise be
// trimmed on reading, or when reading would take its own quotes off.
std::string IniText(std::string_view value)
{
    value = value.substr(0, value.find_first_of("\r\n"));
    const bool quoted = !value.empty() && (IsBlank(value.front()) || IsBlank(value.back()) || IsQuotePair(value));
    return quoted ? "\"" + std::string(value) + "\"" : std::string(value);
}

// The private-profile reading of a text value: one pair of enclosing quotes is dropped.
std::string TextFromIni(std::string_view value)
{
    return std::string(IsQuotePair(value) ? value.substr(1, value.size() - 2) : value);
}

int ReadInteger(const CSimpleIniA &ini, const char *section, const char *key, int fallback)
{
    const char *value = ini.GetValue(section, key);
    return value ? ParseInteger(value).value_or(fallback) : fallback;
}

// False when the file cannot be read; a directory or other non-file counts as unreadable.
bool LoadFile(CSimpleIniA &ini, const fs::path &path)
{
    std::error_code error;
    if (!fs::is_regular_file(path, error))
        return false;
    return ini.LoadFile(path.c_str()) >= 0;
}

bool StoreValues(CSimpleIniA &ini, const SettingsValues &values)
{
    // Replacing keeps the place (and comment) of the first entry of each key.
    const auto store = [&ini](const char *section, const char *key, const std::string &value) {
        return ini.SetValue(section, key, value.c_str(), nullptr, true) >= 0;
    };
    // Written once the user changed them (in the window), so a first run adds no more keys.
    const auto storeChanged = [&ini, &store](const char *key, const std::string &value, bool isDefault) {
        return (isDefault && !ini.KeyExists(OptionsSection, key)) || store(OptionsSection, key, value);
    };
    const char *deletePart = values.DeletePart == PartOnDelete::Keep     ? KeepPart
                             : values.DeletePart == PartOnDelete::Remove ? RemovePart
                                                                         : "ask";
    return store(OutputSection, OutputFolderKey, IniText(values.OutputFolder))
        && store(ModeSection, DownloadModeKey, std::to_string(values.DownloadMode))
        && store(CopySection, AutoCopyKey, values.AutoCopy ? "1" : "0")
        && store(OptionsSection, QualityKey, std::to_string(values.Quality))
        && storeChanged(LimitRateKey, RateText(values.LimitRate), values.LimitRate == 0)
        && storeChanged(MaxDownloadsKey, std::to_string(values.MaxDownloads), values.MaxDownloads == 0)
        && storeChanged(DeletePartKey, deletePart, values.DeletePart == PartOnDelete::Ask)
        && storeChanged(EmbedMetadataKey, values.EmbedMetadata ? "1" : "0", values.EmbedMetadata);
}

// Read-only marking: no write permission for anyone. Honoured even where the process
// could write regardless (an administrator's run).
bool IsMarkedReadOnly(const fs::path &path)
{
    constexpr auto anyWrite = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    return !error && (status.permissions() & anyWrite) == fs::perms::none;
}

bool IsWritableFolder(const fs::path &folder)
{
    std::error_code error;
    if (!fs::is_directory(folder, error))
        return false;
#ifdef _WIN32
    // Windows ignores the read-only attribute of folders (Explorer sets it for its own use).
    return true;
#else
    return !IsMarkedReadOnly(folder);
#endif
}

bool IsWritableFile(const fs::path &path)
{
    if (IsMarkedReadOnly(path))
        return false;
    const std::fstream probe(path, std::ios::in | std::ios::out | std::ios::binary);
    return probe.is_open();
}

bool WriteNewFile(const fs::path &path, const std::string &text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.close();
    return !out.fail();
}

// The old file stays whole until the new one is complete: the text goes to a file beside
// it, which is then renamed over it.
bool ReplaceFile(const fs::path &path, const std::string &text)
{
    fs::path temporary = path;
    temporary += ".tmp";
    std::error_code error;
    if (fs::exists(temporary, error) && !fs::is_regular_file(temporary, error))
        return false;
    if (!WriteNewFile(temporary, text)) {
        fs::remove(temporary, error);
        return false;
    }
    if (const fs::file_status old = fs::status(path, error); !error)
        fs::permissions(temporary, old.permissions(), error);
    fs::rename(temporary, path, error);
    if (error) {
        fs::remove(temporary, error);
        return false;
    }
    return true;
}

fs::path FolderOf(const fs::path &path)
{
    return path.has_parent_path() ? path.parent_path() : fs::path(".");
}

} // namespace

Settings::Settings(std::string iniPath, std::string defaultOutputFolder)
    : m_iniPath(std::move(iniPath)), m_defaultOutputFolder(std::move(defaultOutputFolder))
{
}

SettingsValues Settings::Load() const
{
    CSimpleIniA ini;
    Configure(ini);
    LoadFile(ini, m_iniPath); // a missing or unreadable file leaves every default

    SettingsValues values;
    const char *folder = ini.GetValue(OutputSection, OutputFolderKey);
    values.OutputFolder = folder ? TextFromIni(folder) : m_defaultOutputFolder;
    values.DownloadMode = ReadInteger(ini, ModeSection, DownloadModeKey, 0);
    values.AutoCopy = ReadInteger(ini, CopySection, AutoCopyKey, 0) != 0;
    values.Quality = ReadInteger(ini, OptionsSection, QualityKey, 0);
    if (values.Quality < 0 || values.Quality > HighestQuality)
        values.Quality = 0;
    const int connections = ReadInteger(ini, OptionsSection, ConnectionsKey, values.Connections);
    values.Connections = connections < 1 ? values.Connections : std::min(connections, MostConnections);
    if (const char *proxy = ini.GetValue(OptionsSection, ProxyKey))
        values.Proxy = TextFromIni(proxy);
    if (const char *subtitles = ini.GetValue(OptionsSection, SubtitlesKey))
        values.Subtitles = ParseSubtitleChoice(TextFromIni(subtitles)).value_or(SubtitleChoice{});
    values.SubtitlesBeside = ReadInteger(ini, OptionsSection, SubtitlesBesideKey, 0) != 0;
    if (const char *rate = ini.GetValue(OptionsSection, LimitRateKey))
        values.LimitRate = ParseRate(rate).value_or(0);
    values.MaxDownloads = std::max(ReadInteger(ini, OptionsSection, MaxDownloadsKey, 0), 0);
    values.ListSubfolders = ReadInteger(ini, OptionsSection, ListSubfoldersKey, 0) != 0;
    values.EmbedMetadata = ReadInteger(ini, OptionsSection, EmbedMetadataKey, 1) != 0;
    if (const char *part = ini.GetValue(OptionsSection, DeletePartKey)) {
        const std::string answer = TextFromIni(part);
        values.DeletePart = answer == KeepPart ? PartOnDelete::Keep
                            : answer == RemovePart ? PartOnDelete::Remove
                                                   : PartOnDelete::Ask;
    }
    return values;
}

bool Settings::Save(const SettingsValues &values) const
{
    const fs::path path(m_iniPath);
    if (!IsWritableFolder(FolderOf(path)))
        return false;

    CSimpleIniA ini;
    Configure(ini);
    std::error_code error;
    // An existing file that cannot be read back would lose its other keys: leave it be.
    if (fs::exists(path, error) && !(IsWritableFile(path) && LoadFile(ini, path)))
        return false;

    std::string text;
    return StoreValues(ini, values) && ini.Save(text) >= 0 && ReplaceFile(path, text);
}
