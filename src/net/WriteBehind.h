#pragma once

#include <cstddef>
#include <cstdint>

// Starts the kernel writing a file's data to disk while more of it arrives, so the flush
// before the file takes its final name finds little left to do and the disk works beside
// the network instead of after it.
class WriteBehind final
{
public:
    // After size more bytes were written to fd.
    void Wrote(int fd, std::size_t size);

private:
    std::uint64_t m_unstarted = 0;
};
