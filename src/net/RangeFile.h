#pragma once

#include "core/RangeRecord.h"
#include "net/WriteBehind.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <sys/types.h>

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
    // Removes the record of a .part that is to be written anew.
    static void DropRecord(const std::string &path);

    // Opens the .part file, keeping what it holds, and gives it exactly this size,
    // reserved on disk; a size the disk has no room for fails as "Disk full" before
    // anything is reserved.
    bool Open(std::uint64_t size);
    bool WriteAt(std::uint64_t offset, const char *data, std::size_t size);
    // False when the record could not be written: the transfer must not go on, or a later
    // run would trust an older one.
    bool SaveRecord(const RangeRecord &record);
    void Close();
    // Puts the data on disk, gives the file its final name (replacing a file standing
    // there only when mayReplace) and drops the record.
    bool Commit(bool mayReplace);
    // Why the last open, write or commit failed: "Disk full" or "Cannot write <name>".
    std::string FailureReason() const;

private:
    void GiveBack(off_t sizeBefore);
    bool Failed();

    std::string m_path;
    int m_fd = -1;
    WriteBehind m_writeBehind;
    int m_error = 0;
};
