#pragma once

#include "core/RangeRecord.h"
#include "net/DiskQueue.h"
#include "net/WriteBehind.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>

// The .part file of a media file fetched in parts: its full size reserved on disk at the
// start, each part written in place at its offset, and beside it "<path>.part.ranges",
// the record of which ranges are done, rewritten whenever a part's state changes (not
// per chunk: what arrived after the last record is fetched again after a crash). What waits
// for the disk (the flush before each record, the flush before the final name) goes to the
// disk queue, in order, so the event loop never waits for it.
class RangeFile final
{
public:
    RangeFile(DiskQueue &disk, std::string path);
    ~RangeFile();
    RangeFile(const RangeFile &) = delete;
    RangeFile &operator=(const RangeFile &) = delete;

    static std::string RecordPathOf(const std::string &path);
    // The record of an earlier run whose .part file is still there, of the size it names.
    static std::optional<RangeRecord> EarlierRecord(DiskQueue &disk, const std::string &path);
    // Removes the record of a .part that is to be written anew, once what is queued for it is written.
    static void DropRecord(DiskQueue &disk, const std::string &path);

    // Opens the .part file, keeping what it holds, and gives it exactly this size,
    // reserved on disk; a size the disk has no room for fails as "Disk full" before
    // anything is reserved.
    bool Open(std::uint64_t size);
    bool WriteAt(std::uint64_t offset, const char *data, std::size_t size);
    // Queues the record, written once the bytes it names as done are on disk. False when
    // an earlier one could not be written: the transfer must not go on, or a later run
    // would trust an older one.
    bool SaveRecord(const RangeRecord &record);
    void Close();
    // Queues the flush and the final name (replacing a file standing there only when
    // mayReplace), then drops the record; the file is closed. done gets 0 once named,
    // ECANCELED when StopCommit came first, the system's reason otherwise (a record that
    // could not be written fails it too); only while receiver is there.
    void Commit(bool mayReplace, QObject *receiver, std::function<void(int error)> done);
    // Keeps a committing file's .part and record as they are, unless it is named already.
    void StopCommit();
    // Why the last open, write, record or commit failed: "Disk full" or "Cannot write <name>".
    std::string FailureReason() const;

private:
    void GiveBack(off_t sizeBefore);
    bool Failed();

    DiskQueue &m_disk;
    std::string m_path;
    int m_fd = -1;
    WriteBehind m_writeBehind;
    int m_error = 0;
    // Set on the disk's thread: why a queued record failed, and whether to stop a commit.
    std::shared_ptr<std::atomic<int>> m_recordError = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<std::atomic<bool>> m_commitStopped = std::make_shared<std::atomic<bool>>(false);
};
