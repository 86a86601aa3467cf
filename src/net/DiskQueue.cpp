/*
 * Runs posted work on one thread, with one mutex guarding the job list, the per-file counts and
 * the ending flag. Post counts a job before waking the thread, and Run lowers that count after the
 * work, which is what Settle waits for.
 */
#include "net/DiskQueue.h"

DiskQueue::DiskQueue()
    : m_thread([this] { Run(); })
{
}

DiskQueue::~DiskQueue()
{
    {
        const std::lock_guard lock(m_mutex);
        m_ending = true;
    }
    m_wake.notify_one();
    m_thread.join();
}

void DiskQueue::Post(const std::string &file, Work work, QObject *receiver, Done done)
{
    {
        const std::lock_guard lock(m_mutex);
        ++m_pending[file];
        m_jobs.push_back({file, std::move(work), receiver, std::move(done)});
    }
    m_wake.notify_one();
}

void DiskQueue::Settle(const std::string &file)
{
    std::unique_lock lock(m_mutex);
    m_ran.wait(lock, [this, &file] { return !m_pending.contains(file); });
}

void DiskQueue::Run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_ending || !m_jobs.empty(); });
        // Ending with jobs left still runs them; the thread leaves only at an empty list.
        if (m_jobs.empty())
            return;
        Job job = std::move(m_jobs.front());
        m_jobs.pop_front();
        // Unlocked during the work, so Post can add jobs while the disk is busy.
        lock.unlock();
        const int error = job.work();
        if (job.done)
            QMetaObject::invokeMethod(
                this,
                [receiver = job.receiver, done = std::move(job.done), error] {
                    if (receiver)
                        done(error);
                },
                Qt::QueuedConnection);
        lock.lock();
        // Erased at zero, since Settle looks for the key and not the count.
        if (--m_pending[job.file] == 0)
            m_pending.erase(job.file);
        m_ran.notify_all();
    }
}
