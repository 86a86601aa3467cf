#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

// A figure of /proc/<pid>/status in KiB ("VmRSS", "VmHWM"); -1 when it cannot be read.
inline qint64 MemoryKiB(qint64 pid, const QByteArray &field)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine()) {
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

// The peak resident size counts from now on where the system lets it be reset.
inline bool ResetPeakMemory(qint64 pid)
{
    QFile clearRefs(QStringLiteral("/proc/%1/clear_refs").arg(pid));
    return clearRefs.open(QIODevice::WriteOnly) && clearRefs.write("5") == 1;
}

// The resident size from which a later peak ("VmHWM") counts.
inline qint64 PeakBaseKiB(qint64 pid)
{
    return ResetPeakMemory(pid) ? MemoryKiB(pid, "VmRSS") : MemoryKiB(pid, "VmHWM");
}

// The address sanitizer keeps freed memory in quarantine (256 MiB by default): a tight
// bound holds in the optimised build; under it, only an unbounded reader fails.
constexpr qint64 SanitizerSlackKiB =
#if defined(__SANITIZE_ADDRESS__)
    368 * 1024;
#else
    0;
#endif
