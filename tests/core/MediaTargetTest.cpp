/*
 * Covers how a title becomes a file on disk: the extension for the chosen quality, the cleaning
 * and shortening of the name, the folder for a list, and the join into a path. The last test
 * covers the opposite direction, where stored names and folders are accepted or refused as they
 * stand instead of being repaired.
 */
#include "core/MediaTarget.h"

#include "core/DownloadOptions.h"
#include "core/FileName.h"

#include <gtest/gtest.h>

TEST(MediaTarget, HigherQualitiesSaveAsMp4)
{
    // Quality 0 keeps the name's own extension; from 1 up it is replaced by mp4, or mp4 is added
    // where there is none.
    EXPECT_EQ(MediaFileName("Some title.flv", 0), "Some title.flv");
    EXPECT_EQ(MediaFileName("Some title.flv", 1), "Some title.mp4");
    EXPECT_EQ(MediaFileName("Clip.flv", 4), "Clip.mp4");
    EXPECT_EQ(MediaFileName("GoogleVideo17", 2), "GoogleVideo17.mp4");
}

TEST(MediaTarget, AnyOtherPagesFileKeepsItsExtensionAtEveryQuality)
{
    for (int quality = 0; quality <= 4; ++quality)
        EXPECT_EQ(MediaFileName("Storm footage.webm", quality, PageRoad::AnyPage), "Storm footage.webm");
}

TEST(MediaTarget, SoundAloneSavesAsM4aOnEveryRoad)
{
    // Sound alone overrides the rule that files from other pages keep their extension.
    EXPECT_EQ(MediaFileName("Talk.flv", vqSoundOnly), "Talk.m4a");
    EXPECT_EQ(MediaFileName("Storm footage.webm", vqSoundOnly, PageRoad::AnyPage), "Storm footage.m4a");
}

TEST(MediaTarget, NamesThatWouldLeaveTheFolderFallBackToTheDefault)
{
    EXPECT_EQ(MediaFileName("", 0), "get_video.flv");
    EXPECT_EQ(MediaFileName("..", 0), "get_video.flv");
    EXPECT_EQ(MediaFileName("..", 1), "get_video.mp4");
    // Without the invisible direction and zero-width characters nothing but dots is left, so the
    // fallback has to be decided on the cleaned name.
    EXPECT_EQ(MediaFileName(CleanFileName("\u202E.\u200B."), 0), "get_video.flv");
}

TEST(MediaTarget, PathJoinsFolderAndNameOnce)
{
    EXPECT_EQ(MediaTargetPath("/videos", "Some title.flv"), "/videos/Some title.flv");
    EXPECT_EQ(MediaTargetPath("/videos/", "Some title.flv"), "/videos/Some title.flv");
}

TEST(MediaTarget, TitlesThatAreNotUtf8AreReadAsWindows1252)
{
    EXPECT_EQ(MediaFileName("Caf\xe9.flv", 0), "Caf\xc3\xa9.flv");
    // Two titles differing in one such byte must stay two files; a common replacement character
    // would make them the same.
    EXPECT_NE(MediaFileName("Caf\xe9.flv", 0), MediaFileName("Caf\xe8.flv", 0));
    EXPECT_EQ(MediaFileName("\x80 sign.flv", 0), "\xe2\x82\xac sign.flv");
    EXPECT_EQ(MediaFileName("Caf\xc3\xa9.flv", 0), "Caf\xc3\xa9.flv"); // already UTF-8
}

TEST(MediaTarget, LongNamesAreCutOnACharacterBoundaryKeepingTheExtension)
{
    const std::string ascii(300, 'a');
    // 246 bytes and the four of the extension make 250. That leaves room for the five of .part
    // within the usual 255-byte limit for a file name.
    EXPECT_EQ(MediaFileName(ascii + ".flv", 0), std::string(246, 'a') + ".flv");
    EXPECT_EQ(MediaFileName(ascii + ".flv", 1), std::string(246, 'a') + ".mp4");

    std::string euros;
    for (int i = 0; i < 100; ++i)
        euros += "\xe2\x82\xac"; // three bytes each
    const std::string cut = MediaFileName(euros + ".flv", 0);
    // The limit counts bytes, not characters: 246 bytes are 82 whole signs of three bytes.
    EXPECT_EQ(cut, euros.substr(0, 246) + ".flv");
    EXPECT_LE(cut.size() + std::string(".part").size(), 255u);
    EXPECT_EQ(MediaFileName(std::string(255, 'b'), 0).size(), 250u);
}

TEST(MediaTarget, ListFolderNamesStayInsideTheOutputFolder)
{
    // Unlike a file name, an unusable title gives an empty folder name and no default. Dots and
    // blanks are trimmed at both ends, and slashes do not survive, so ../../etc becomes etc.
    const std::pair<std::string, std::string> cases[] = {
        {"Season 2: Rivers", "Season 2 Rivers"},
        {"  . Trailing dots... ", "Trailing dots"},
        {"..", ""},
        {"../../etc", "etc"},
        {"/", ""},
        {"", ""},
        {"Caf\xe9", "Caf\xc3\xa9"},
    };
    for (const auto &[title, folder] : cases)
        EXPECT_EQ(ListFolderName(title), folder) << title;
    EXPECT_EQ(ListFolderName(std::string(300, 'a')).size(), MaxMediaNameBytes);
}

// Names and folders read back from the batch list may have been written by anyone: only
// a plain name inside an absolute folder is taken.
TEST(MediaTarget, OnlyPlainNamesAndFoldersAreTakenBack)
{
    // Dots are refused only when they are the whole name; ..Film and .hidden are ordinary names.
    for (const char *name : {"Film.mp4", "..Film", "Ünïcode name.webm", ".hidden"})
        EXPECT_TRUE(IsPlainFileName(name)) << name;
    // The length 5 is needed to get the zero byte into the string; without it the text would end
    // at nul and be a plain name.
    for (const std::string &name : {std::string(), std::string("."), std::string(".."), std::string("../../escaped.mp4"),
                                   std::string("a/b.mp4"), std::string("a\\b.mp4"), std::string("line\nbreak"),
                                   std::string(256, 'x'), std::string("nul\0x", 5)})
        EXPECT_FALSE(IsPlainFileName(name)) << name;
    // A folder must begin and end with a slash and have no . or .. as a step; two dots inside a
    // longer name, as in a..b, are fine.
    for (const char *folder : {"/home/user/Videos/", "/", "/a..b/"})
        EXPECT_TRUE(IsPlainFolder(folder)) << folder;
    for (const char *folder : {"", "relative/", "/home/user/Videos", "/home/../etc/", "/home/./x/", "/tmp/..", "/a\tb/"})
        EXPECT_FALSE(IsPlainFolder(folder)) << folder;
}
