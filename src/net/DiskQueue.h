#pragma once

#include <QObject>
#include <QPointer>

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>

// Disk work that may wait on the device for long (flushes, records of what is on disk,
// final names) done on a thread of its own, so the event loop never waits for a disk.
// Jobs run one after another in the order they were posted: a record is never overtaken
// by an older one, and a file's final name always follows its flush.
class DiskQueue final : public QObject
{
    Q_OBJECT

public:
    // Runs on the queue's thread; the system's reason (errno), 0 when done.
    using Work = std::function<int()>;
    // Runs on this object's thread with what the work answered.
    using Done = std::function<void(int error)>;

    DiskQueue();
    // Runs what was posted before it ends.
    ~DiskQueue() override;
    DiskQueue(const DiskQueue &) = delete;
    DiskQueue &operator=(const DiskQueue &) = delete;

    // file: the download the work is for (its final path). done is dropped when receiver
    // has gone by the time the work ends.
    void Post(const std::string &file, Work work, QObject *receiver = nullptr, Done done = {});
    // Waits for the work posted so far for this file, so that what it leaves on disk is
    // there before the file is read, removed or opened anew. Returns at once when none
    // is waiting, as is the case except right after the file's transfer ended.
    void Settle(const std::string &file);

private:
    struct Job
    {
        std::string file;
        Work work;
        QPointer<QObject> receiver;
        Done done;
    };

    void Run();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_ran;
    std::deque<Job> m_jobs;
    std::map<std::string, int> m_pending; // jobs posted and not yet run, per file
    bool m_ending = false;
    std::thread m_thread;
};
