#pragma once

#include "net/DiskQueue.h"
#include "net/WriteBehind.h"

#include <QFile>

#include <atomic>
#include <functional>
#include <memory>
#include <string>

// The target file of a media transfer. Its data go to "<path>.part", created (truncating
// an old one) only when the first body byte of a successful answer arrives, never through
// a link, and locked against another run writing it; the file
// takes its final name only through Commit, once the transfer is complete. A transfer
// that ends otherwise leaves the .part file, never a file under the final name. The
// flush before the name waits for the disk on the disk queue, never on the event loop.
class MediaFile final
{
public:
    // shownPath: the user's file that errors name, when this one is the program's own
    // (a track to be joined into it); path itself when empty.
    MediaFile(DiskQueue &disk, std::string path, std::string shownPath = {});

    static std::string PartPathOf(const std::string &path) { return path + ".part"; }
    std::string PartPath() const { return PartPathOf(m_path); }

    // Takes up the .part file a stopped transfer left, to go on after its first keep
    // bytes (all of them when keep is negative). False, and nothing taken up, when there
    // is no such file or it is shorter than keep.
    bool Resume(qint64 keep = -1);
    bool Write(const char *data, std::size_t size);
    // Bytes written so far.
    qint64 Size() const { return m_size; }
    // Drops what was written after the first size bytes, so a part can be written anew.
    bool TruncateTo(qint64 size);
    // Leaves the .part file as it is.
    void Close();
    // Queues the flush and the final name; a file standing there is replaced only when
    // mayReplace (the user agreed to it). The file is closed. done gets 0 once named (at
    // once when nothing was written: nothing to name), ECANCELED when StopCommit came
    // first, the system's reason otherwise; only while receiver, its owner, is there.
    void Commit(bool mayReplace, QObject *receiver, std::function<void(int error)> done);
    // Keeps a committing file's .part as it is, unless it is named already.
    void StopCommit();
    // Why the last write, truncation or commit failed: "Disk full" or "Cannot write <name>".
    std::string FailureReason() const;

private:
    bool OpenPart(bool create);
    bool Failed();

    DiskQueue &m_disk;
    std::string m_path;
    std::string m_shownPath;
    QFile m_file;
    WriteBehind m_writeBehind;
    bool m_created = false;
    qint64 m_size = 0;
    int m_error = 0;
    std::shared_ptr<std::atomic<bool>> m_commitStopped = std::make_shared<std::atomic<bool>>(false);
};
