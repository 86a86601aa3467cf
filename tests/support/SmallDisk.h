#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <sys/mount.h>
#include <unistd.h>

// A file system of a few KiB or MiB (tmpfs) mounted on a temporary folder, so a test can
// fill a real disk. Only root may mount: elsewhere IsReady() is false and the test says
// it was skipped (QSKIP), never passes in silence.
class SmallDisk final
{
public:
    explicit SmallDisk(const QByteArray &size)
    {
        m_mounted = m_folder.isValid() && ::geteuid() == 0
                    && ::mount("tmpfs", m_folder.path().toLocal8Bit().constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                               ("size=" + size + ",mode=0700").constData())
                           == 0;
    }
    ~SmallDisk()
    {
        if (m_mounted)
            ::umount2(m_folder.path().toLocal8Bit().constData(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk &) = delete;
    SmallDisk &operator=(const SmallDisk &) = delete;

    bool IsReady() const { return m_mounted; }
    QString filePath(const QString &name) const { return m_folder.filePath(name); }

private:
    QTemporaryDir m_folder;
    bool m_mounted = false;
};
