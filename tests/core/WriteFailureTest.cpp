/*
 * Pins the exact wording WriteFailureReason gives for an errno value, a target path and the path
 * of the partial file. The table of cases varies only the error and shares one pair of paths; a
 * separate test passes bare names to cover a target without a folder.
 */
#include "core/WriteFailure.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace {

struct Case
{
    int error;
    const char *reason;
};

class WriteFailureTest : public testing::TestWithParam<Case>
{
};

// The user's file is named, never the track file the program writes for it.
TEST_P(WriteFailureTest, NamesTheFileAndTheCause)
{
    EXPECT_EQ(WriteFailureReason(GetParam().error, "/home/u/Videos/Clip.mp4", "/home/u/Videos/Clip.mp4.video.part"),
              GetParam().reason);
}

// The two disk-full errors name the partial file, since that is what the user may delete. With
// error 0 the message ends after the folder, without a colon or cause.
INSTANTIATE_TEST_SUITE_P(
    Errors, WriteFailureTest,
    testing::Values(
        Case{ENOSPC, "Disk full: Clip.mp4.video.part in /home/u/Videos holds what has arrived; delete it, or make room "
                     "and start again to go on"},
        Case{EDQUOT, "Disk full: Clip.mp4.video.part in /home/u/Videos holds what has arrived; delete it, or make room "
                     "and start again to go on"},
        Case{EWOULDBLOCK, "In use by another Quillmark"},
        Case{EEXIST, "Kept Clip.mp4: it appeared while downloading"},
        Case{EACCES, "Cannot write Clip.mp4 in /home/u/Videos: Permission denied"},
        Case{EROFS, "Cannot write Clip.mp4 in /home/u/Videos: Read-only file system"},
        Case{ENOENT, "Cannot write Clip.mp4 in /home/u/Videos: No such file or directory"},
        Case{EFBIG, "Cannot write Clip.mp4 in /home/u/Videos: File too large"},
        Case{0, "Cannot write Clip.mp4 in /home/u/Videos"}));

TEST(WriteFailure, AFileWithoutAFolderIsNamedAlone)
{
    EXPECT_EQ(WriteFailureReason(EACCES, "Clip.mp4", "Clip.mp4.part"), "Cannot write Clip.mp4: Permission denied");
}

} // namespace
