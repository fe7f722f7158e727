#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <cerrno>
#include <cstring>
#include <string>

#include <sys/mount.h>
#include <unistd.h>

// A small file system of its own at `folder` (a tmpfs mounted with
// `options`, such as "size=1m,nr_inodes=4"), which only root may mount;
// gone again when the object goes. A test that cannot have it skips with
// why().
class SmallDisk
{
public:
    SmallDisk(const QString& folder, const char* options)
        : m_folder(folder)
        , m_path(QFile::encodeName(folder))
    {
        QDir().mkpath(folder);
        if (::geteuid() != 0)
            m_why = "mounting a small file system needs root";
        else if (::mount("tmpfs", m_path.constData(), "tmpfs", 0, options) != 0)
            m_why = std::string("a small file system cannot be mounted here: ") + std::strerror(errno);
        else
            m_mounted = true;
    }
    ~SmallDisk()
    {
        if (m_mounted)
            ::umount2(m_path.constData(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool mounted() const { return m_mounted; }
    std::string why() const { return m_why; }

    // Remounts it read-only; false, with errno saying why, when that fails.
    bool makeReadOnly() const
    {
        return ::mount(nullptr, m_path.constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }

    // Makes empty files in it ("filler0", "filler1", ...) until it takes no
    // more: false when it still took `most` of them, as a disk with room to
    // spare would.
    bool fill(int most = 16) const
    {
        for (int n = 0; n < most; ++n) {
            QFile filler(m_folder + QStringLiteral("/filler") + QString::number(n));
            if (!filler.open(QIODevice::WriteOnly))
                return true;
        }
        return false;
    }

    // Fills it with data in one file ("filler") until it takes no more
    // block: an empty file still fits, a copy of anything does not.
    void fillUp() const
    {
        QFile filler(m_folder + QStringLiteral("/filler"));
        if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            return;
        const QByteArray block(4096, 'f');
        while (filler.write(block) == block.size()) {
        }
    }

private:
    QString m_folder;
    QByteArray m_path;
    bool m_mounted = false;
    std::string m_why;
};
