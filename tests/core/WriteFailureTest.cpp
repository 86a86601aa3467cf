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

TEST_P(WriteFailureTest, NamesTheCause)
{
    EXPECT_EQ(WriteFailureReason(GetParam().error, "Clip.mp4"), GetParam().reason);
}

INSTANTIATE_TEST_SUITE_P(Errors, WriteFailureTest,
                         testing::Values(Case{ENOSPC, "Disk full"}, Case{EDQUOT, "Disk full"},
                                         Case{EWOULDBLOCK, "In use by another Quillmark"},
                                         Case{EEXIST, "Kept Clip.mp4: it appeared while downloading"},
                                         Case{EFBIG, "Cannot write Clip.mp4"}, Case{ENOENT, "Cannot write Clip.mp4"},
                                         Case{EROFS, "Cannot write Clip.mp4"}, Case{EIO, "Cannot write Clip.mp4"},
                                         Case{0, "Cannot write Clip.mp4"}));

} // namespace
