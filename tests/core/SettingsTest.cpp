#include "core/Settings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const std::string DefaultFolder = "/opt/quillmark/";

// A fresh folder per test, removed afterwards whatever its permissions became.
class SettingsFolder
{
public:
    SettingsFolder()
        : m_folder(fs::temp_directory_path() / ("quillmark-settings-" + std::to_string(std::random_device{}())))
    {
        fs::create_directories(m_folder);
    }

    ~SettingsFolder()
    {
        std::error_code error;
        fs::permissions(m_folder, fs::perms::owner_all, fs::perm_options::add, error);
        for (const auto &entry : fs::directory_iterator(m_folder, error))
            fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, error);
        fs::remove_all(m_folder, error);
    }

    const fs::path &Folder() const { return m_folder; }
    fs::path IniPath() const { return m_folder / "settings.ini"; }

    void Write(const std::string &text) const
    {
        std::ofstream(IniPath(), std::ios::binary) << text;
    }

    std::string Read() const
    {
        std::ifstream in(IniPath(), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    std::vector<std::string> Entries() const
    {
        std::vector<std::string> names;
        for (const auto &entry : fs::directory_iterator(m_folder))
            names.push_back(entry.path().filename().string());
        return names;
    }

    Settings Open() const { return Settings(IniPath().string(), DefaultFolder); }

private:
    fs::path m_folder;
};

void ExpectValues(const SettingsValues &actual, const SettingsValues &expected)
{
    EXPECT_EQ(actual.OutputFolder, expected.OutputFolder);
    EXPECT_EQ(actual.DownloadMode, expected.DownloadMode);
    EXPECT_EQ(actual.AutoCopy, expected.AutoCopy);
    EXPECT_EQ(actual.Quality, expected.Quality);
    EXPECT_EQ(actual.Connections, expected.Connections);
    EXPECT_EQ(actual.Proxy, expected.Proxy);
    EXPECT_EQ(actual.Subtitles, expected.Subtitles);
    EXPECT_EQ(actual.SubtitlesBeside, expected.SubtitlesBeside);
    EXPECT_EQ(actual.LimitRate, expected.LimitRate);
    EXPECT_EQ(actual.MaxDownloads, expected.MaxDownloads);
    EXPECT_EQ(actual.ListSubfolders, expected.ListSubfolders);
    EXPECT_EQ(actual.DeletePart, expected.DeletePart);
    EXPECT_EQ(actual.EmbedMetadata, expected.EmbedMetadata);
}

TEST(Settings, FirstRunLoadsDefaultsAndSaveCreatesTheFourKeys)
{
    const SettingsFolder folder;
    const Settings settings = folder.Open();
    ExpectValues(settings.Load(), {DefaultFolder, 0, false, 0});

    ASSERT_TRUE(settings.Save({DefaultFolder, 0, false, 0}));
    EXPECT_EQ(folder.Read(),
              "[Output]\nOutputDirectory=/opt/quillmark/\n\n\n"
              "[Mode]\nSwitch Mode=0\n\n\n"
              "[Copy]\nEnable=0\n\n\n"
              "[Options]\nQuality=0\n");
    EXPECT_EQ(folder.Entries(), std::vector<std::string>{"settings.ini"});
}

struct LoadCase
{
    std::string file;
    SettingsValues expected;
};

std::ostream &operator<<(std::ostream &out, const LoadCase &c)
{
    return out << '"' << c.file << '"';
}

class SettingsLoad : public testing::TestWithParam<LoadCase>
{
};

TEST_P(SettingsLoad, ReadsValuesWithTheirDefaults)
{
    const SettingsFolder folder;
    folder.Write(GetParam().file);
    ExpectValues(folder.Open().Load(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Table, SettingsLoad, testing::Values(
    LoadCase{"[Output]\nOutputDirectory=/home/a b/Videos/\n[Mode]\nSwitch Mode=1\n[Copy]\nEnable=1\n[Options]\nQuality=4\n",
             {"/home/a b/Videos/", 1, true, 4}},
    LoadCase{"[Mode]\nSwitch Mode=$1\n[Copy]\nEnable=0x0\n[Options]\nQuality=0x3\n", {DefaultFolder, 1, false, 3}},
    LoadCase{"[Mode]\nSwitch Mode=0X2\n[Copy]\nEnable=$a\n[Options]\nQuality=$2\n", {DefaultFolder, 2, true, 2}},
    LoadCase{"[Options]\nQuality=5\n", {DefaultFolder, 0, false, 5}},
    LoadCase{"[Options]\nQuality=7\n", {DefaultFolder, 0, false, 0}},
    LoadCase{"[Options]\nQuality=-1\n", {DefaultFolder, 0, false, 0}},
    LoadCase{"[Options]\nQuality=high\n", {DefaultFolder, 0, false, 0}},
    LoadCase{"[Options]\nQuality=2.5\n", {DefaultFolder, 0, false, 0}},
    LoadCase{"[Mode]\nSwitch Mode=2\n", {DefaultFolder, 2, false, 0}},
    LoadCase{"[Mode]\nSwitch Mode=-7\n", {DefaultFolder, -7, false, 0}},
    LoadCase{"[Mode]\nSwitch Mode=99999999999\n", {DefaultFolder, 0, false, 0}},
    LoadCase{"[Mode]\nSwitch Mode=0x\n", {DefaultFolder, 0, false, 0}},
    LoadCase{"[Copy]\nEnable=5\n", {DefaultFolder, 0, true, 0}},
    LoadCase{"[Copy]\nEnable=-1\n", {DefaultFolder, 0, true, 0}},
    LoadCase{"[Copy]\nEnable=yes\n", {DefaultFolder, 0, false, 0}},
    LoadCase{"[Output]\nOutputDirectory=\n", {"", 0, false, 0}},
    LoadCase{"[options]\nquality = 3\n[MODE]\nswitch mode=1\n", {DefaultFolder, 1, false, 3}},
    LoadCase{"\xEF\xBB\xBF[Output]\nOutputDirectory=/x/\n", {"/x/", 0, false, 0}},
    LoadCase{"[Options]\r\nQuality=1\r\n", {DefaultFolder, 0, false, 1}},
    LoadCase{"not an ini file at all", {DefaultFolder, 0, false, 0}},
    LoadCase{"[Options]\nConnections=8\n", {DefaultFolder, 0, false, 0, 8}},
    LoadCase{"[Options]\nConnections=1\n", {DefaultFolder, 0, false, 0, 1}},
    LoadCase{"[Options]\nConnections=0\n", {DefaultFolder, 0, false, 0, 4}},
    LoadCase{"[Options]\nConnections=17\n", {DefaultFolder, 0, false, 0, 16}},
    LoadCase{"[Options]\nConnections=many\n", {DefaultFolder, 0, false, 0, 4}},
    LoadCase{"[Options]\nProxy=socks5h://me:s%40cret@127.0.0.1:1080\n",
             {DefaultFolder, 0, false, 0, 4, "socks5h://me:s%40cret@127.0.0.1:1080"}},
    LoadCase{"[Options]\nProxy=\n", {DefaultFolder, 0, false, 0, 4, ""}},
    LoadCase{"[Options]\nProxy=\"\"\n", {DefaultFolder, 0, false, 0, 4, ""}},
    LoadCase{"[Options]\nSubtitles=de, en\n",
             {DefaultFolder, 0, false, 0, 4, std::nullopt, {SubtitleChoice::Mode::Languages, {"de", "en"}}}},
    LoadCase{"[Options]\nSubtitles=none\n", {DefaultFolder, 0, false, 0, 4, std::nullopt, {SubtitleChoice::Mode::None, {}}}},
    LoadCase{"[Options]\nSubtitles=de;en\n", {DefaultFolder, 0, false, 0, 4, std::nullopt, {}}},
    LoadCase{"[Options]\nSubtitlesBeside=1\n", {DefaultFolder, 0, false, 0, 4, std::nullopt, {}, true}},
    LoadCase{"[Options]\nLimitRate=4M\n", {DefaultFolder, 0, false, 0, 4, std::nullopt, {}, false, 4 * 1024 * 1024}},
    LoadCase{"[Options]\nLimitRate = 500k\n", {DefaultFolder, 0, false, 0, 4, std::nullopt, {}, false, 500 * 1024}},
    LoadCase{"[Options]\nLimitRate=0\n", {DefaultFolder, 0, false, 0, 4, std::nullopt, {}, false, 0}},
    LoadCase{"[Options]\nLimitRate=fast\n", {DefaultFolder, 0, false, 0, 4, std::nullopt, {}, false, 0}},
    LoadCase{"[Options]\nMaxDownloads=2\n", {DefaultFolder, 0, false, 0, 4, std::nullopt, {}, false, 0, 2}},
    LoadCase{"[Options]\nMaxDownloads=-3\n", {DefaultFolder, 0, false, 0, 4, std::nullopt, {}, false, 0, 0}},
    LoadCase{"[Options]\nMaxDownloads=some\n", {DefaultFolder, 0, false, 0, 4, std::nullopt, {}, false, 0, 0}},
    LoadCase{"[Options]\nListSubfolders=1\n", {DefaultFolder, 0, false, 0, 4, std::nullopt, {}, false, 0, 0, true}},
    LoadCase{"[Options]\nDeletePart=remove\n",
             {DefaultFolder, 0, false, 0, 4, std::nullopt, {}, false, 0, 0, false, PartOnDelete::Remove}},
    LoadCase{"[Options]\nDeletePart=keep\n",
             {DefaultFolder, 0, false, 0, 4, std::nullopt, {}, false, 0, 0, false, PartOnDelete::Keep}},
    LoadCase{"[Options]\nDeletePart=Remove it\n", {DefaultFolder, 0, false, 0, 4}}));

TEST(Settings, SaveWritesFieldsBackAndKeepsEverythingElseInOrder)
{
    const SettingsFolder folder;
    folder.Write("[General]\nTheme=dark\n"
                 "; about the folder\n"
                 "[Output]\nOutputDirectory=/old/\nExtra Key = keep me\n"
                 "[Mode]\nSwitch Mode=2\n"
                 "[Plugins]\na=1\na=2\n"
                 "[Options]\nQuality=9\nOther=x\nProxy=http://127.0.0.1:3128\n");
    const Settings settings = folder.Open();
    SettingsValues values = settings.Load();
    values.OutputFolder = "/home/j\xC3\xBCrgen/Videos/";
    values.AutoCopy = true;
    values.Quality = 3;

    ASSERT_TRUE(settings.Save(values));
    EXPECT_EQ(folder.Read(),
              "[General]\nTheme=dark\n\n\n"
              "; about the folder\n"
              "[Output]\nOutputDirectory=/home/j\xC3\xBCrgen/Videos/\nExtra Key=keep me\n\n\n"
              "[Mode]\nSwitch Mode=2\n\n\n"
              "[Plugins]\na=1\na=2\n\n\n"
              "[Options]\nQuality=3\nOther=x\nProxy=http://127.0.0.1:3128\n\n\n"
              "[Copy]\nEnable=1\n");
    ExpectValues(settings.Load(), values);
}

// The window's speed limit, cap and Delete answer: written once changed, and set back
// to their default where the file had them; a first run writes none of them.
TEST(Settings, QueueOptionsAreWrittenOnceTheyChange)
{
    const SettingsFolder folder;
    const Settings settings = folder.Open();
    SettingsValues values = settings.Load();
    ASSERT_TRUE(settings.Save(values));
    EXPECT_EQ(folder.Read().find("LimitRate"), std::string::npos);
    EXPECT_EQ(folder.Read().find("MaxDownloads"), std::string::npos);
    EXPECT_EQ(folder.Read().find("DeletePart"), std::string::npos);
    EXPECT_EQ(folder.Read().find("EmbedMetadata"), std::string::npos);

    values.LimitRate = 3 * 1024 * 1024;
    values.MaxDownloads = 2;
    values.DeletePart = PartOnDelete::Remove;
    values.EmbedMetadata = false;
    ASSERT_TRUE(settings.Save(values));
    EXPECT_NE(folder.Read().find("LimitRate=3M\n"), std::string::npos);
    EXPECT_NE(folder.Read().find("EmbedMetadata=0\n"), std::string::npos);
    ExpectValues(settings.Load(), values);

    values.LimitRate = 1500;
    values.MaxDownloads = 0;
    values.DeletePart = PartOnDelete::Ask;
    ASSERT_TRUE(settings.Save(values));
    EXPECT_NE(folder.Read().find("MaxDownloads=0\n"), std::string::npos);
    ExpectValues(settings.Load(), values);
}

TEST(Settings, NonZeroEnableIsWrittenBackAsOne)
{
    const SettingsFolder folder;
    folder.Write("[Copy]\nEnable=5\n");
    const Settings settings = folder.Open();
    ASSERT_TRUE(settings.Save(settings.Load()));
    EXPECT_NE(folder.Read().find("[Copy]\nEnable=1\n"), std::string::npos);
}

TEST(Settings, SaveDropsAByteOrderMark)
{
    const SettingsFolder folder;
    folder.Write("\xEF\xBB\xBF[Output]\nOutputDirectory=/x/\n");
    const Settings settings = folder.Open();
    ASSERT_TRUE(settings.Save(settings.Load()));
    EXPECT_EQ(folder.Read().rfind("[Output]\nOutputDirectory=/x/\n", 0), 0u);
}

// A folder text with line breaks (a pasted text, a server's cache link) must not add
// keys of its own: only its first line is written.
TEST(Settings, LineBreaksInTheFolderNeverReachTheFile)
{
    const SettingsFolder folder;
    const Settings settings = folder.Open();
    ASSERT_TRUE(settings.Save({"/x/\r\nQuality=3\n[Mode]\nSwitch Mode=7\rEnable=1", 0, false, 2}));
    ExpectValues(settings.Load(), {"/x/", 0, false, 2});
    EXPECT_EQ(folder.Read().find("Switch Mode=7"), std::string::npos);
}

class SettingsFolderRoundTrip : public testing::TestWithParam<std::string>
{
};

TEST_P(SettingsFolderRoundTrip, FolderComesBackAsItWasSaved)
{
    const SettingsFolder folder;
    const Settings settings = folder.Open();
    ASSERT_TRUE(settings.Save({GetParam(), 1, true, 3}));
    ExpectValues(settings.Load(), {GetParam(), 1, true, 3});
}

INSTANTIATE_TEST_SUITE_P(Table, SettingsFolderRoundTrip, testing::Values(
    " /leading blank/", "/trailing blank/ ", "\t/tabs/\t", "   ", "\"/quoted/\"", "'/quoted/'", "\"", "\"\"",
    "\"/half quoted/", "/x/\"", "C:\\Videos\\", ""));

enum class Obstacle { ReadOnlyFile, ReadOnlyFolder, FileIsAFolder };

std::ostream &operator<<(std::ostream &out, Obstacle obstacle)
{
    constexpr const char *names[] = {"read-only file", "read-only folder", "file is a folder"};
    return out << names[static_cast<int>(obstacle)];
}

class SettingsSaveRefused : public testing::TestWithParam<Obstacle>
{
};

TEST_P(SettingsSaveRefused, ReturnsFalseAndLeavesTheFileAsItWas)
{
    constexpr auto writeBits = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
    const SettingsFolder folder;
    const std::string old = "[Options]\nQuality=2\n[Other]\nkey=value\n";
    switch (GetParam()) {
    case Obstacle::ReadOnlyFile:
        folder.Write(old);
        fs::permissions(folder.IniPath(), writeBits, fs::perm_options::remove);
        break;
    case Obstacle::ReadOnlyFolder:
        folder.Write(old);
        fs::permissions(folder.Folder(), writeBits, fs::perm_options::remove);
        break;
    case Obstacle::FileIsAFolder:
        fs::create_directory(folder.IniPath());
        break;
    }

    EXPECT_FALSE(folder.Open().Save({"/new/", 1, true, 4}));

    EXPECT_EQ(folder.Entries(), std::vector<std::string>{"settings.ini"});
    if (GetParam() == Obstacle::FileIsAFolder)
        EXPECT_TRUE(fs::is_directory(folder.IniPath()));
    else
        EXPECT_EQ(folder.Read(), old);
}

INSTANTIATE_TEST_SUITE_P(Table, SettingsSaveRefused,
                         testing::Values(Obstacle::ReadOnlyFile, Obstacle::ReadOnlyFolder, Obstacle::FileIsAFolder));

TEST(Settings, SaveIntoAMissingFolderFailsAndCreatesNothing)
{
    const SettingsFolder folder;
    const fs::path missing = folder.Folder() / "missing";
    const Settings settings((missing / "settings.ini").string(), DefaultFolder);
    EXPECT_FALSE(settings.Save({"/new/", 0, false, 0}));
    EXPECT_FALSE(fs::exists(missing));
}

} // namespace
