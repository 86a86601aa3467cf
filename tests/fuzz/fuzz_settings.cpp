// settings.ini: whatever the file held before, saving the four values and loading them
// again gives the same four values (the folder as its first line, Quality outside 0..4
// as 0), and nothing a value holds can add keys of its own.

#include "FuzzCheck.h"
#include "core/DownloadOptions.h"
#include "core/Settings.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// A folder of this process's own for the file, made once and removed at exit.
class IniFolder
{
public:
    IniFolder()
    {
        char folder[] = "/tmp/quillmark-fuzz-settings-XXXXXX";
        if (mkdtemp(folder) == nullptr)
            std::abort();
        m_folder = folder;
    }
    ~IniFolder()
    {
        std::error_code error;
        std::filesystem::remove_all(m_folder, error);
    }

    std::string IniPath() const { return m_folder + "/settings.ini"; }

private:
    std::string m_folder;
};

std::string FirstLine(const std::string &text)
{
    return text.substr(0, text.find_first_of("\r\n"));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    SettingsValues values;
    values.OutputFolder = input.ConsumeRandomLengthString(256);
    values.DownloadMode = input.ConsumeIntegral<int>();
    values.AutoCopy = input.ConsumeBool();
    values.Quality = input.ConsumeIntegralInRange(-2, 6);
    const std::string oldFile = input.ConsumeRemainingBytesAsString();
    // A folder name never holds a zero byte.
    if (values.OutputFolder.find('\0') != std::string::npos)
        return 0;

    static const IniFolder folder;
    std::ofstream(folder.IniPath(), std::ios::binary | std::ios::trunc) << oldFile;
    const Settings settings(folder.IniPath(), "/default/");
    if (!settings.Save(values))
        return 0;
    const SettingsValues loaded = settings.Load();
    FUZZ_CHECK(loaded.OutputFolder == FirstLine(values.OutputFolder));
    FUZZ_CHECK(loaded.DownloadMode == values.DownloadMode);
    FUZZ_CHECK(loaded.AutoCopy == values.AutoCopy);
    FUZZ_CHECK(loaded.Quality == (values.Quality >= 0 && values.Quality <= vqSoundOnly ? values.Quality : 0));
    return 0;
}
