#pragma once

#include "core/RangeRecord.h"
#include "net/WriteBehind.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

// The .part file of a media file fetched in parts: its full size reserved on disk at the
// start, each part written in place at its offset, and beside it "<path>.part.ranges",
// the record of which ranges are done, rewritten whenever a part's state changes (not
// per chunk: what arrived after the last record is fetched again after a crash).
class RangeFile final
{
public:
    explicit RangeFile(std::string path);
    ~RangeFile();
    RangeFile(const RangeFile &) = delete;
    RangeFile &operator=(const RangeFile &) = delete;

    static std::string RecordPathOf(const std::string &path);
    // The record of an earlier run whose .part file is still there, of the size it names.
    static std::optional<RangeRecord> EarlierRecord(const std::string &path);

    // Opens the .part file, keeping what it holds, and gives it exactly this size.
    bool Open(std::uint64_t size);
    bool WriteAt(std::uint64_t offset, const char *data, std::size_t size);
    bool SaveRecord(const RangeRecord &record);
    void Close();
    // Puts the data on disk, gives the file its final name and drops the record.
    bool Commit();
    // Why the last open, write or commit failed: "Disk full" or "Cannot write <name>".
    std::string FailureReason() const;

private:
    bool Failed();

    std::string m_path;
    int m_fd = -1;
    WriteBehind m_writeBehind;
    int m_error = 0;
};
