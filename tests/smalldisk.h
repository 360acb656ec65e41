#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include "common/systemerrortext.h"

#include <cerrno>
#include <csignal>
#include <cstring>

#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>

// A small folder of the test's own that a test fills up, so that every later write into it
// fails as on a full disk: a tmpfs mounted in a private mount namespace of the calling thread
// (root), else the file size limit of the process (RLIMIT_FSIZE, with SIGXFSZ ignored), which
// fails writes the same way. Files written before fill() stay readable. Use from the test's
// main thread only: the mount is seen there alone.
class SmallDisk
{
public:
    SmallDisk()
    {
        if (m_dir.isValid() && privateMounts())
            m_mounted = ::mount("tmpfs", QFile::encodeName(m_dir.path()).constData(), "tmpfs", 0, "size=64k") == 0;
    }
    ~SmallDisk()
    {
        if (m_limited)
            setrlimit(RLIMIT_FSIZE, &m_oldLimit);
        if (m_mounted)
            ::umount2(QFile::encodeName(m_dir.path()).constData(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk &) = delete;
    SmallDisk &operator=(const SmallDisk &) = delete;

    bool isValid() const { return m_dir.isValid(); }
    QString path() const { return m_dir.path(); }
    QString filePath(const QString &name) const { return m_dir.filePath(name); }
    // Why a write fails once it is full, as the user is told.
    QString reason() const { return SystemErrorText::of(m_mounted ? ENOSPC : EFBIG); }

    // From here on not one more byte fits.
    bool fill()
    {
        if (m_mounted) {
            QFile ballast(filePath(QStringLiteral(".ballast")));
            if (!ballast.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
                return false;
            const QByteArray block(1024, 'b');
            while (ballast.write(block) == block.size()) {}
            return true;
        }
        std::signal(SIGXFSZ, SIG_IGN);
        if (getrlimit(RLIMIT_FSIZE, &m_oldLimit) != 0)
            return false;
        const rlimit none{0, m_oldLimit.rlim_max};
        m_limited = setrlimit(RLIMIT_FSIZE, &none) == 0;
        return m_limited;
    }

    // Room again, as after an administrator cleared the disk.
    bool empty()
    {
        if (m_mounted)
            return QFile::remove(filePath(QStringLiteral(".ballast")));
        m_limited = !(m_limited && setrlimit(RLIMIT_FSIZE, &m_oldLimit) == 0);
        return !m_limited;
    }

private:
    // Mounts made from here on stay in this thread's own namespace and go with the process.
    static bool privateMounts()
    {
        static const bool entered = ::unshare(CLONE_NEWNS) == 0
            && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
        return entered;
    }

    QTemporaryDir m_dir;
    bool m_mounted = false;
    bool m_limited = false;
    rlimit m_oldLimit{};
};
