#include "platform/FileSync.h"

#include "platform/RawSqlite.h"
#include "platform/VbError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QStringList>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include <fcntl.h>
#include <grp.h>
#include <linux/fs.h>
#include <pwd.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <future>
#include <stdexcept>
#include <vector>

#include <sqlite3.h>

namespace FileSync
{
QString realFile(const QString& path, bool* loops)
{
    if (loops)
        *loops = false;
    const QByteArray name = QFile::encodeName(path);
    struct stat st{};
    if (::lstat(name.constData(), &st) != 0 || !S_ISLNK(st.st_mode))
        return path;
    // Where the file is there, the system's own answer.
    if (char* real = ::realpath(name.constData(), nullptr)) {
        const QString found = QFile::decodeName(real);
        std::free(real);
        return found;
    }
    // Otherwise one link at a time. A target is read from the real place of
    // the folder holding the link, never from the path as spelled: through a
    // linked folder, "../x" is beside the folder the link leads to.
    QString current = QDir::isAbsolutePath(path) ? path : QDir::currentPath() + QLatin1Char('/') + path;
    QString here;
    // As many links as the system itself follows before it calls it a loop.
    for (int hops = 0; hops <= 40; ++hops) {
        const qsizetype slash = current.lastIndexOf(QLatin1Char('/'));
        const QString folderAsSpelled = slash == 0 ? QStringLiteral("/") : current.left(slash);
        char* folder = ::realpath(QFile::encodeName(folderAsSpelled).constData(), nullptr);
        if (!folder) {
            // A folder on the way that is not there: nothing can be found
            // past it (or its own links loop).
            if (loops && errno == ELOOP)
                *loops = true;
            return QDir::cleanPath(current);
        }
        QString realFolder = QFile::decodeName(folder);
        std::free(folder);
        if (!realFolder.endsWith(QLatin1Char('/')))
            realFolder += QLatin1Char('/');
        here = realFolder + current.mid(slash + 1);
        const QByteArray hereName = QFile::encodeName(here);
        if (::lstat(hereName.constData(), &st) != 0 || !S_ISLNK(st.st_mode))
            return here;
        QByteArray target(PATH_MAX, Qt::Uninitialized);
        const ssize_t n = ::readlink(hereName.constData(), target.data(), target.size());
        if (n < 0 || n >= target.size())
            return here;
        target.truncate(n);
        const QString next = QFile::decodeName(target);
        current = QDir::isAbsolutePath(next) ? next : realFolder + next;
    }
    if (loops)
        *loops = true;
    return here;
}

QString loopingLinkReason()
{
    return QStringLiteral("The file is a link that cannot be followed: its links lead round in a loop and reach no "
                          "file. The link has been left as it is.");
}

bool toDisk(const QString& path, bool directory)
{
    const int fd = ::open(QFile::encodeName(path).constData(), directory ? O_RDONLY | O_DIRECTORY : O_RDONLY);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

bool replace(const QString& from, const QString& to)
{
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        return false;
    toDisk(QFileInfo(to).absolutePath(), true);
    return true;
}

bool takeModeOf(const QString& replaced, const QString& replacement)
{
    struct stat st{};
    const mode_t mode = ::stat(QFile::encodeName(replaced).constData(), &st) == 0 ? st.st_mode & 07777 : 0600;
    return ::chmod(QFile::encodeName(replacement).constData(), mode) == 0;
}

Made createReplacement(const QString& replacement, const QString& replaced)
{
    const QByteArray name = QFile::encodeName(replacement);
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return Made::No;
    // The umask can only take rights away; the owner keeps reading and
    // writing, nobody else gets any until the copy is whole.
    ::fchmod(fd, 0600);
    struct stat want{};
    struct stat got{};
    if (::stat(QFile::encodeName(replaced).constData(), &want) == 0 && ::fstat(fd, &got) == 0) {
        const uid_t owner = ::geteuid() == 0 ? want.st_uid : got.st_uid;
        // Asked only for a change, so that a file system without owners
        // (which refuses any) still takes a copy that needs none.
        if ((owner != got.st_uid || want.st_gid != got.st_gid) && ::fchown(fd, owner, want.st_gid) != 0) {
            const int error = errno;
            ::close(fd);
            ::unlink(name.constData());
            errno = error;
            return error == EPERM ? Made::NotInGroup : Made::No;
        }
    }
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(name.constData());
        errno = error;
        return Made::No;
    }
    return Made::Yes;
}

namespace
{
bool inGroup(gid_t gid)
{
    if (::getegid() == gid)
        return true;
    const int n = ::getgroups(0, nullptr);
    if (n <= 0)
        return false;
    std::vector<gid_t> groups(static_cast<size_t>(n));
    const int got = ::getgroups(n, groups.data());
    for (int i = 0; i < got; ++i) {
        if (groups[static_cast<size_t>(i)] == gid)
            return true;
    }
    return false;
}

// The inode marks (chattr) that a file made in its place would not carry.
QStringList marksOf(const QString& file)
{
    QStringList marks;
    const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return marks;
    int flags = 0;
    const bool known = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    ::close(fd);
    if (!known)
        return marks;
    if (flags & FS_NODUMP_FL)
        marks << QStringLiteral("no-dump");
    if (flags & FS_NOATIME_FL)
        marks << QStringLiteral("no-atime");
    if (flags & FS_SYNC_FL)
        marks << QStringLiteral("synchronous");
    return marks;
}

QString userName(uid_t uid)
{
    if (const struct passwd* p = ::getpwuid(uid))
        return QString::fromLocal8Bit(p->pw_name);
    return QString::number(uid);
}
} // namespace

Replacement replacementFor(const QString& file, QString* reason)
{
    const QByteArray name = QFile::encodeName(file);
    struct stat st{};
    if (::lstat(name.constData(), &st) != 0)
        return Replacement::ByRename;
    const auto inPlace = [reason](const QString& why) {
        if (reason)
            *reason = why;
        return Replacement::InPlace;
    };
    const uid_t me = ::geteuid();
    // A file renamed over it would be the user's, and its owner could no
    // longer write it. Owning the file also settles a folder with the
    // sticky bit, where only the file's owner (or the folder's, or root)
    // may rename over it.
    if (me != 0 && st.st_uid != me)
        return inPlace(QStringLiteral("it belongs to the user ") + userName(st.st_uid)
                       + QStringLiteral(", not to you"));
    // Its group could not be given to the copy: the group's other users
    // would be locked out.
    if (me != 0 && !inGroup(st.st_gid))
        return inPlace(QStringLiteral("it belongs to the group ") + groupOf(file)
                       + QStringLiteral(", which you are not in"));
    // Its other names would keep the old file, and never see later work.
    if (st.st_nlink > 1)
        return inPlace(QStringLiteral("it has %1 names (hard links), and the others would keep the old file")
                           .arg(st.st_nlink));
    // An access list, a backup tool's tag, a security label: a new file
    // carries none of them over.
    const ssize_t attributes = ::llistxattr(name.constData(), nullptr, 0);
    if (attributes > 0)
        return inPlace(QStringLiteral("it carries extended attributes (such as an access list) that a new file "
                                      "would not have"));
    // Marks a backup tool or the file system reads (no-dump, no-atime,
    // synchronous writes): a new file would carry none of them.
    if (const QStringList marks = marksOf(file); !marks.isEmpty())
        return inPlace(QStringLiteral("it is marked ") + marks.join(QStringLiteral(", "))
                       + QStringLiteral(", which a new file would not be"));
    // A new file would take the folder's default access list, and with it
    // rights the file itself never gave.
    const QByteArray folder = QFile::encodeName(QFileInfo(file).absolutePath());
    if (::lgetxattr(folder.constData(), "system.posix_acl_default", nullptr, 0) >= 0)
        return inPlace(QStringLiteral("its folder gives new files an access list of its own"));
    return Replacement::ByRename;
}

bool canWrite(const QString& file)
{
    const QByteArray name = QFile::encodeName(file);
    // The mode, a read-only mount and the immutable flag (which holds even
    // for root) all answer here.
    if (::access(name.constData(), W_OK) != 0)
        return false;
    // An append-only file lets a write through only at its end: nothing in
    // it can be changed.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return true; // what cannot be read is told by whoever reads it
    int flags = 0;
    const bool known = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    ::close(fd);
    return !known || (flags & (FS_IMMUTABLE_FL | FS_APPEND_FL)) == 0;
}

MayReplace mayReplaceByCopy(const QString& file, QString* reason)
{
    if (QFileInfo::exists(file) && !canWrite(file))
        return MayReplace::NotWritable;
    if (replacementFor(file, reason) == Replacement::InPlace)
        return MayReplace::NotTheSame;
    return MayReplace::ByRename;
}

CopyOutcome replaceByCopy(const CopyJob& job)
{
    using Kind = CopyOutcome::Kind;
    const auto failed = [](Kind kind, int error = 0, const QString& detail = QString()) {
        CopyOutcome out;
        out.kind = kind;
        out.error = error;
        out.detail = detail;
        return out;
    };
    const bool wasThere = QFileInfo::exists(job.file);
    QString why;
    switch (mayReplaceByCopy(job.file, &why)) {
    case MayReplace::NotWritable:
        return failed(Kind::NotWritable);
    case MayReplace::NotTheSame:
        return failed(Kind::NotTheSame, 0, why);
    case MayReplace::ByRename:
        break;
    }

    // A copy of that name is a leftover of work cut short: ours to replace.
    removeWithJournal(job.copy);
    switch (createReplacement(job.copy, job.file)) {
    case Made::Yes:
        break;
    case Made::NotInGroup:
        return failed(Kind::NotTheSame, 0,
                      QStringLiteral("it belongs to the group ") + groupOf(job.file)
                          + QStringLiteral(", which cannot be given to a new file"));
    case Made::No:
        return failed(Kind::NotMade, errno);
    }

    const CopyOutcome out = [&]() -> CopyOutcome {
        const int rc = job.source->vacuumInto(job.copy);
        if (rc != SQLITE_DONE) {
            CopyOutcome notCopied = failed(Kind::NotCopied, job.source->systemError(), job.source->error());
            notCopied.sqliteCode = job.source->code();
            return notCopied;
        }
        try {
            if (job.stage)
                job.stage("copied");
            if (job.amend)
                job.amend(job.copy);
        } catch (const std::exception& e) {
            return failed(Kind::StepFailed, 0, DescribeError(e));
        }

        // The flush waits on the device and the check on the processor:
        // they run side by side, and both must succeed before the copy may
        // take the file's place. (The future waits for the flush however
        // this is left.)
        std::future<int> flushed = std::async(std::launch::async, [path = job.copy] {
            return toDisk(path) ? 0 : (errno ? errno : EIO);
        });
        QString finding;
        {
            RawSqlite check;
            if (!check.open(job.copy, SQLITE_OPEN_READONLY)) {
                finding = check.error();
            } else {
                // A small page cache suits a check that reads every page once.
                check.exec("PRAGMA cache_size = -512");
                int notRun = SQLITE_OK;
                const QString found = check.quickCheck(&notRun);
                if (notRun != SQLITE_OK || found != QLatin1String("ok"))
                    finding = found;
            }
        }
        const int flushError = flushed.get();
        if (!finding.isEmpty())
            return failed(Kind::Unsound, 0, finding);
        if (flushError != 0)
            return failed(Kind::NotFlushed, flushError);
        try {
            if (job.stage)
                job.stage("checked");
        } catch (const std::exception& e) {
            return failed(Kind::StepFailed, 0, DescribeError(e));
        }
        // Until now the copy was its owner's alone; from here it is the
        // file, with the file's mode (its group and owner it has had since
        // it was made).
        if (!takeModeOf(job.file, job.copy))
            return failed(Kind::NoMode, errno);
        if (!wasThere && QFileInfo::exists(job.file))
            return failed(Kind::Appeared, EEXIST);
        if (!replace(job.copy, job.file))
            return failed(Kind::NotRenamed, errno);
        return CopyOutcome{};
    }();
    if (!out.done())
        removeWithJournal(job.copy);
    return out;
}

QString groupOf(const QString& path)
{
    struct stat st{};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return QString();
    if (const struct group* g = ::getgrgid(st.st_gid))
        return QString::fromLocal8Bit(g->gr_name);
    return QString::number(st.st_gid);
}

QString journalBeside(const QString& path)
{
    for (const QString& suffix : {QStringLiteral("-journal"), QStringLiteral("-wal")}) {
        // An empty one holds no change (one that another account's change
        // left in a sticky folder is emptied, as it cannot be removed).
        struct stat st{};
        if (::lstat(QFile::encodeName(path + suffix).constData(), &st) == 0 && (!S_ISREG(st.st_mode) || st.st_size > 0))
            return path + suffix;
    }
    return QString();
}

void removeWithJournal(const QString& path)
{
    QFile::remove(path);
    QFile::remove(path + QStringLiteral("-journal"));
}

bool writeAll(QIODevice& device, const QByteArray& data)
{
    qint64 done = 0;
    while (done < data.size()) {
        const qint64 n = device.write(data.constData() + done, data.size() - done);
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}
} // namespace FileSync
