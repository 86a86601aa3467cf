#include "net/WriteBehind.h"

#include <fcntl.h>

namespace {

// Often enough that the disk keeps pace, seldom enough to cost one call per hundreds of
// chunks (each call is a millisecond at most: it only queues the pages).
constexpr std::uint64_t StartEvery = 8 * 1024 * 1024;

} // namespace

void WriteBehind::Wrote(int fd, std::size_t size)
{
    m_unstarted += size;
    if (m_unstarted < StartEvery)
        return;
    m_unstarted = 0;
    // Only starts the writing of pages not yet under way; a failure shows at the flush.
    (void)::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
}
