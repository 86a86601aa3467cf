#pragma once

#include <atomic>
#include <string>

// Opens a file in the output folder for reading and writing without following a link,
// refusing anything but a regular file (a FIFO planted under the name neither hangs the
// open nor takes the data), and locks it for this writer alone, so two runs never write
// one file. Never truncates: the caller does, once the lock is held. -1 with errno set
// otherwise (EWOULDBLOCK: another writer holds it).
int OpenOutputFile(const std::string &path, bool create);

// Gives a complete .part its final name. Unless mayReplace (the user agreed to replace
// the file that stood there when asked), a file that appeared under that name meanwhile
// is never replaced: false with errno EEXIST.
bool GiveFinalName(const std::string &partPath, const std::string &path, bool mayReplace);

// What the disk queue does with a complete .part: flushes it through fd (a descriptor of
// its own, closed here once the name is given, so the lock holds until then), gives it its
// final name as GiveFinalName does, and flushes the folder so the name outlives a power
// cut. 0 when named; ECANCELED when stopped was set before the name was given.
int FlushAndName(int fd, const std::string &partPath, const std::string &path, bool mayReplace,
                 const std::atomic<bool> &stopped);

// A text file beside a download (a record of its progress) written whole: a new file of
// that content, flushed, then renamed over path, so a crash leaves the old text or the
// new one, never a link followed or half a text. errno tells why it failed.
bool ReplaceFileText(const std::string &path, const std::string &text);

// A file of ours beside a download (a subtitle track, a cover for the join) written whole,
// as a download is: never through a link, never into another writer's file; what could
// not be written whole goes.
bool WriteNewFile(const std::string &path, const std::string &bytes);
