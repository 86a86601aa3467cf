#pragma once

#include <string>

// The four user settings kept between runs.
struct SettingsValues
{
    std::string OutputFolder;
    int DownloadMode = 0;
    bool AutoCopy = false;
    int Quality = 0;
};

// settings.ini: read once at start, written once on close. Keys and sections the program
// does not know are left as they are in the file.
class Settings final
{
public:
    Settings(std::string iniPath, std::string defaultOutputFolder);

    SettingsValues Load() const;
    // False when the file could not be written; the file is then left as it was.
    bool Save(const SettingsValues &values) const;

private:
    std::string m_iniPath;
    std::string m_defaultOutputFolder;
};
