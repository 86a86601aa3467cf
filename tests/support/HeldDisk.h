#pragma once

#include <chrono>
#include <thread>

// A slow disk for the process that links it: while held, every fsync and fdatasync waits
// until the hold ends (at the latest after its bound), as on a USB stick behind a fast
// link. It also tells which threads waited on the disk.
namespace HeldDisk {

// Holds for at most bound; a thread of its own ends the hold then.
void Hold(std::chrono::milliseconds bound);
void Release();
// Flushes waiting for the hold to end, now.
int Waiting();
// Flushes made on this thread since Forget.
int CallsOn(std::thread::id thread);
void Forget();

} // namespace HeldDisk
