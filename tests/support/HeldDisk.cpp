/*
 * Stands in for fsync and fdatasync: each call is counted for its thread, waits in Pass while a
 * hold lasts, then goes on to the real function. Hold sets a deadline and starts a timer thread
 * that wakes the waiters; Release clears the deadline and wakes them early. The mutex guards all
 * the state except timer, which Hold and Release join and replace without it.
 */
#include "support/HeldDisk.h"

#include <condition_variable>
#include <dlfcn.h>
#include <map>
#include <mutex>

namespace {

struct Disk
{
    std::mutex mutex;
    std::condition_variable released;
    std::chrono::steady_clock::time_point heldUntil{};
    int waiting = 0;
    std::map<std::thread::id, int> calls;
    std::thread timer;

    // Clearing heldUntil makes the timer thread's wait end early. The join is needed because
    // destroying a joinable std::thread terminates the process.
    ~Disk()
    {
        {
            const std::lock_guard lock(mutex);
            heldUntil = {};
        }
        released.notify_all();
        if (timer.joinable())
            timer.join();
    }
};

Disk &TheDisk()
{
    static Disk disk;
    return disk;
}

void Pass()
{
    Disk &disk = TheDisk();
    std::unique_lock lock(disk.mutex);
    ++disk.calls[std::this_thread::get_id()];
    ++disk.waiting;
    // With no hold, heldUntil is the clock's epoch, already past, so the call goes through without
    // waiting.
    disk.released.wait_until(lock, disk.heldUntil, [&disk] { return disk.heldUntil <= std::chrono::steady_clock::now(); });
    --disk.waiting;
}

using SyncCall = int (*)(int);

SyncCall Real(const char *name)
{
    // RTLD_NEXT searches after this object; a plain lookup could find the functions below and
    // recurse without end.
    return reinterpret_cast<SyncCall>(::dlsym(RTLD_NEXT, name));
}

} // namespace

// Every call of the process reaches these before the C library's.
extern "C" int fsync(int fd)
{
    static const SyncCall real = Real("fsync");
    Pass();
    return real(fd);
}

extern "C" int fdatasync(int fd)
{
    static const SyncCall real = Real("fdatasync");
    Pass();
    return real(fd);
}

namespace HeldDisk {

void Hold(std::chrono::milliseconds bound)
{
    Disk &disk = TheDisk();
    // Waits out an earlier hold that was not released, since a joinable thread cannot be assigned
    // over.
    if (disk.timer.joinable())
        disk.timer.join();
    const auto until = std::chrono::steady_clock::now() + bound;
    {
        const std::lock_guard lock(disk.mutex);
        disk.heldUntil = until;
    }
    disk.timer = std::thread([&disk, until] {
        std::unique_lock lock(disk.mutex);
        // Release changes heldUntil, so the timer ends then instead of sleeping out its bound.
        disk.released.wait_until(lock, until, [&disk, until] { return disk.heldUntil != until; });
        lock.unlock();
        disk.released.notify_all();
    });
}

void Release()
{
    Disk &disk = TheDisk();
    {
        const std::lock_guard lock(disk.mutex);
        disk.heldUntil = {};
    }
    disk.released.notify_all();
    if (disk.timer.joinable())
        disk.timer.join();
}

int Waiting()
{
    const std::lock_guard lock(TheDisk().mutex);
    return TheDisk().waiting;
}

int CallsOn(std::thread::id thread)
{
    const std::lock_guard lock(TheDisk().mutex);
    const auto found = TheDisk().calls.find(thread);
    return found == TheDisk().calls.end() ? 0 : found->second;
}

void Forget()
{
    const std::lock_guard lock(TheDisk().mutex);
    TheDisk().calls.clear();
}

} // namespace HeldDisk
