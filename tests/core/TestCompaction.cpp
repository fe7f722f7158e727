// Compacting the local database: it shrinks and keeps every row, and every
// failure (another program using the file, a failed copy or check, our own
// open transaction) leaves the original exactly as it was.
#include "core/cAppSettings.h"
#include "core/modDatabase.h"
#include "support/AsAnotherUser.h"
#include "support/DbFixture.h"
#include "support/TestEnv.h"
#include "support/InodeFlags.h"
#include "support/SmallDisk.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <linux/capability.h>
#include <linux/fs.h>
#include <sqlite3.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

using namespace modDatabase;

namespace
{
void fill(DbFixture& fx, int rows)
{
    DaoDatabase db = fx.db();
    db.BeginTrans();
    for (int i = 0; i < rows; ++i)
        db.Execute(QStringLiteral("INSERT INTO Noms (MeetingCode, RaceNumber, Horse, Owners) VALUES (?, ?, ?, ?)"),
                   {QStringLiteral("M%1").arg(i % 10), i, QStringLiteral("Horse %1").arg(i),
                    QString(300, QLatin1Char('o'))});
    db.CommitTrans();
}

// A child process that opens the database and holds a lock on it until the
// parent says so. `mode`: "read" holds a read transaction, "write" a pending
// write.
class LockHolder
{
public:
    LockHolder(const QString& path, const char* mode)
    {
        int toParent[2], toChild[2];
        if (::pipe(toParent) != 0 || ::pipe(toChild) != 0)
            return;
        const QByteArray p = QFile::encodeName(path);
        m_pid = ::fork();
        if (m_pid == 0) {
            sqlite3* db = nullptr;
            char ok = 'n';
            if (sqlite3_open_v2(p.constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
                const bool read = qstrcmp(mode, "read") == 0;
                const char* sql = read ? "BEGIN; SELECT COUNT(*) FROM Noms;"
                                       : "BEGIN IMMEDIATE; UPDATE Noms SET Weight = 1 WHERE rowid = 1;";
                if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK)
                    ok = 'y';
            }
            (void)!::write(toParent[1], &ok, 1);
            char c;
            (void)!::read(toChild[0], &c, 1);
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
            sqlite3_close(db);
            ::_exit(0);
        }
        m_release = toChild[1];
        char ok = 'n';
        (void)!::read(toParent[0], &ok, 1);
        m_locked = ok == 'y';
        ::close(toParent[0]);
        ::close(toParent[1]);
        ::close(toChild[0]);
    }
    ~LockHolder()
    {
        if (m_pid > 0) {
            (void)!::write(m_release, "x", 1);
            ::close(m_release);
            int status = 0;
            ::waitpid(m_pid, &status, 0);
        }
    }
    bool locked() const { return m_locked; }

private:
    pid_t m_pid = -1;
    int m_release = -1;
    bool m_locked = false;
};

// Leaves the rollback journal of a change killed half-way beside `path`.
bool leaveAnInterruptedChange(const QString& path)
{
    const pid_t writer = ::fork();
    if (writer == 0) {
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
            ::_exit(2);
        sqlite3_exec(db, "PRAGMA cache_size = 8", nullptr, nullptr, nullptr);
        if (sqlite3_exec(db, "BEGIN; UPDATE Noms SET Owners = 'changed';", nullptr, nullptr, nullptr) != SQLITE_OK)
            ::_exit(3);
        ::kill(::getpid(), SIGKILL);
        ::_exit(4);
    }
    int status = 0;
    return ::waitpid(writer, &status, 0) == writer && WIFSIGNALED(status)
           && QFileInfo(path + QStringLiteral("-journal")).size() > 0;
}

// What a compaction run by a user whom file permissions bind found: the
// test's own user, or "nobody" when the tests run as root (who may write
// anywhere, whatever the modes say).
struct CompactionAsUser
{
    int status = -1; // 100: compacted; else the failure's kind; 101: no such user
    QString message;
};

CompactionAsUser compactAsAUserBoundByPermissions()
{
    const AsAnotherUser ran = RunAsAnotherUser([](QByteArray& output) {
        CompactionFailure why;
        const bool done = CompactLocalDatabase(&why);
        output = CompactionFailureMessage(why).toUtf8();
        return done ? 100 : static_cast<int>(why.kind);
    });
    return {ran.status, QString::fromUtf8(ran.output)};
}

// Gives `path` to the user compactAsAUserBoundByPermissions() runs as (a
// no-op when that is the test's own user).
void handOver(const QString& path, bool toThatUser)
{
    if (::geteuid() == 0)
        (void)!::chown(QFile::encodeName(path).constData(), toThatUser ? 65534 : 0, toThatUser ? 65534 : 0);
}

// An access list as setfacl writes it: the owner rw, "nobody" rw, the
// group r, nothing for others.
QByteArray accessListGivingNobodyReadWrite()
{
    QByteArray bytes;
    const auto put32 = [&bytes](quint32 v) { bytes.append(reinterpret_cast<const char*>(&v), 4); };
    const auto entry = [&](quint16 tag, quint16 perm, quint32 id) {
        bytes.append(reinterpret_cast<const char*>(&tag), 2);
        bytes.append(reinterpret_cast<const char*>(&perm), 2);
        put32(id);
    };
    put32(2); // the format's version
    entry(0x01, 6, 0xffffffff); // the owner
    entry(0x02, 6, 65534);      // the user "nobody"
    entry(0x04, 4, 0xffffffff); // the group
    entry(0x10, 6, 0xffffffff); // the mask
    entry(0x20, 0, 0xffffffff); // others
    return bytes;
}

struct FileState
{
    ino_t inode = 0;
    off_t size = 0;
    uid_t owner = 0;
    gid_t group = 0;
    nlink_t names = 0;
};

FileState stateOf(const QString& path)
{
    struct stat st{};
    ::stat(QFile::encodeName(path).constData(), &st);
    return {st.st_ino, st.st_size, st.st_uid, st.st_gid, st.st_nlink};
}

class CompactionTest : public ::testing::Test
{
protected:
    TestEnv env;
    DbFixture fx{env};
    QString temp = env.appDir() + QStringLiteral("/temp.mdb");

    void TearDown() override { SetCompactionHook({}); }

    // Rows enough, half of them deleted, so that a compaction shrinks the
    // file; nothing of ours is left open on it.
    FileState withSpaceToReclaim()
    {
        fill(fx, 400);
        fx.exec(QStringLiteral("DELETE FROM Noms WHERE RaceNumber % 2 = 0"));
        gDbEngine.CloseAll();
        return stateOf(fx.path());
    }

    // Compacted where it lies: the same file, smaller, every row kept, no
    // copy beside it.
    void expectCompactedWhereItLies(const FileState& before)
    {
        const FileState after = stateOf(fx.path());
        EXPECT_EQ(after.inode, before.inode);
        EXPECT_LT(after.size, before.size);
        EXPECT_EQ(after.owner, before.owner);
        EXPECT_EQ(after.group, before.group);
        EXPECT_EQ(after.names, before.names);
        EXPECT_FALSE(QFileInfo::exists(temp));
        EXPECT_EQ(fx.count(QStringLiteral("Noms")), 200);
        EXPECT_EQ(fx.scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
        gDbEngine.CloseAll();
    }
};
} // namespace

TEST_F(CompactionTest, ShrinksAndKeepsEveryRow)
{
    fill(fx, 3000);
    fx.exec(QStringLiteral("DELETE FROM Noms WHERE RaceNumber % 4 <> 0"));
    const qint64 before = QFileInfo(fx.path()).size();
    const QVariant sum = fx.scalar(QStringLiteral("SELECT SUM(RaceNumber) FROM Noms"));
    DaoDatabase held = fx.db(); // a handle kept across the compaction

    ASSERT_TRUE(CompactLocalDatabase());
    EXPECT_TRUE(gDbEngine.IsConnected(fx.path())); // opened again, on the compacted file
    EXPECT_LT(QFileInfo(fx.path()).size(), before / 2);
    EXPECT_FALSE(QFileInfo::exists(temp));
    EXPECT_EQ(fx.count(QStringLiteral("Noms")), 750);
    EXPECT_EQ(held.Scalar(QStringLiteral("SELECT SUM(RaceNumber) FROM Noms")), sum);
    EXPECT_EQ(fx.scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
    // The handle writes to the compacted file.
    held.Execute(QStringLiteral("DELETE FROM Noms WHERE RaceNumber = ?"), {0});
    EXPECT_EQ(fx.count(QStringLiteral("Noms")), 749);
}

TEST_F(CompactionTest, StaleCopyIsReplacedButKeptWhenTheDatabaseIsMissing)
{
    {
        QFile f(temp);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("left over from an earlier run");
    }
    EXPECT_TRUE(CompactLocalDatabase());
    EXPECT_FALSE(QFileInfo::exists(temp));

    // Without Tarrow.mdb a temp.mdb may be the only copy left: untouched.
    ASSERT_TRUE(QFile::rename(fx.path(), temp));
    EXPECT_FALSE(CompactLocalDatabase());
    EXPECT_TRUE(QFileInfo::exists(temp));
    EXPECT_FALSE(QFileInfo::exists(fx.path()));
}

TEST_F(CompactionTest, EmptyDbPathUsesTheProgramFolder)
{
    gAppSettings.DBPath.clear();
    EXPECT_TRUE(CompactLocalDatabase());
    EXPECT_TRUE(QFileInfo::exists(env.appDir() + QStringLiteral("/Tarrow.mdb")));
}

TEST_F(CompactionTest, DatabaseInUseByAnotherProgramIsLeftUntouched)
{
    fill(fx, 200);
    fx.exec(QStringLiteral("DELETE FROM Noms WHERE RaceNumber > 50"));
    gDbEngine.CloseAll(); // nothing of ours is carried into the child
    const QByteArray hash = fx.fileHash();
    for (const char* mode : {"read", "write"}) {
        LockHolder holder(fx.path(), mode);
        ASSERT_TRUE(holder.locked()) << mode;
        EXPECT_FALSE(CompactLocalDatabase()) << mode;
        EXPECT_EQ(fx.fileHash(), hash) << mode;
        EXPECT_FALSE(QFileInfo::exists(temp)) << mode;
    }
    EXPECT_TRUE(CompactLocalDatabase());
    EXPECT_EQ(fx.count(QStringLiteral("Noms")), 51);
}

TEST_F(CompactionTest, OurOwnOpenTransactionFailsIt)
{
    DaoDatabase db = fx.db();
    db.BeginTrans();
    db.Execute(QStringLiteral("INSERT INTO Jockey (Jockey) VALUES ('A')"));
    EXPECT_FALSE(CompactLocalDatabase());
    db.CommitTrans();
    EXPECT_TRUE(CompactLocalDatabase());
    EXPECT_EQ(fx.count(QStringLiteral("Jockey")), 1);
}

TEST_F(CompactionTest, FailureAfterTheCopyKeepsTheOriginal)
{
    fill(fx, 300);
    fx.exec(QStringLiteral("DELETE FROM Noms WHERE RaceNumber >= 100"));
    gDbEngine.CloseAll();
    const QByteArray hash = fx.fileHash();
    for (const char* failAt : {"copied", "checked"}) {
        SetCompactionHook([failAt](const char* stage) {
            if (qstrcmp(stage, failAt) == 0)
                throw std::runtime_error("injected");
        });
        EXPECT_FALSE(CompactLocalDatabase()) << failAt;
        EXPECT_EQ(fx.fileHash(), hash) << failAt;
        EXPECT_FALSE(QFileInfo::exists(temp)) << failAt;
        EXPECT_EQ(fx.count(QStringLiteral("Noms")), 100);
        gDbEngine.CloseAll();
    }
    // A folder that cannot be written fails before anything changes.
    SetCompactionHook({});
    QFile::setPermissions(env.appDir(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    if (::access(QFile::encodeName(env.appDir()).constData(), W_OK) != 0) { // not when running as root
        EXPECT_FALSE(CompactLocalDatabase());
        EXPECT_EQ(fx.fileHash(), hash);
    }
    QFile::setPermissions(env.appDir(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

TEST_F(CompactionTest, TheCompactedFileKeepsItsPermissions)
{
    fill(fx, 50);
    gDbEngine.CloseAll();
    const QByteArray file = QFile::encodeName(fx.path());
    const auto modeOf = [&file] {
        struct stat st{};
        ::stat(file.constData(), &st);
        return st.st_mode & 07777;
    };
    // Until it takes the file's place, the copy of every booking is the
    // owner's alone, whatever the umask and the database's own mode.
    const mode_t umaskBefore = ::umask(022);
    mode_t copyMode = 0;
    SetCompactionHook([this, &copyMode](const char* stage) {
        struct stat st{};
        if (qstrcmp(stage, "copied") == 0 && ::stat(QFile::encodeName(temp).constData(), &st) == 0)
            copyMode = st.st_mode & 07777;
    });
    for (const mode_t mode : {mode_t(0600), mode_t(0640), mode_t(0644)}) {
        ASSERT_EQ(::chmod(file.constData(), mode), 0);
        copyMode = 0;
        EXPECT_TRUE(CompactLocalDatabase());
        EXPECT_EQ(modeOf(), mode) << std::oct << mode;
        EXPECT_EQ(copyMode, mode_t(0600)) << std::oct << mode;
        gDbEngine.CloseAll();
    }
    SetCompactionHook({});
    ::umask(umaskBefore);
    // A read-only database comes back read-only (compacted or not).
    ASSERT_EQ(::chmod(file.constData(), 0440), 0);
    CompactionFailure why;
    CompactLocalDatabase(&why);
    EXPECT_EQ(modeOf(), mode_t(0440));
    gDbEngine.CloseAll();
    ::chmod(file.constData(), 0600);
}

// A database shared through a group keeps its group and, compacted by root,
// its owner; a user who is not in its group compacts it where it lies, since
// a copy in the user's own group would lock the group's other users out.
TEST_F(CompactionTest, ADatabaseSharedThroughAGroupKeepsItsGroupAndOwnerOrIsCompactedWhereItLies)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "giving a file to another user and group needs root";
    fill(fx, 200);
    fx.exec(QStringLiteral("DELETE FROM Noms WHERE RaceNumber % 2 = 0"));
    gDbEngine.CloseAll();
    const QByteArray file = QFile::encodeName(fx.path());
    const gid_t shared = 4242; // a group neither root nor "nobody" is in
    const auto statOf = [&file] {
        struct stat st{};
        ::stat(file.constData(), &st);
        return st;
    };

    // "nobody", not in the group, works in a folder of its own.
    ASSERT_EQ(::chmod(QFile::encodeName(env.root()).constData(), 0755), 0);
    ASSERT_EQ(::chown(QFile::encodeName(env.appDir()).constData(), 65534, 65534), 0);
    ASSERT_EQ(::chown(file.constData(), 65534, shared), 0);
    ASSERT_EQ(::chmod(file.constData(), 0660), 0);
    const ino_t inode = statOf().st_ino;
    const off_t size = statOf().st_size;
    const CompactionAsUser outsider = compactAsAUserBoundByPermissions();
    EXPECT_EQ(outsider.status, 100) << outsider.message.toStdString();
    EXPECT_EQ(statOf().st_ino, inode);
    EXPECT_LT(statOf().st_size, size);
    EXPECT_EQ(statOf().st_uid, uid_t(65534));
    EXPECT_EQ(statOf().st_gid, shared);
    EXPECT_EQ(statOf().st_mode & 07777, mode_t(0660));
    EXPECT_FALSE(QFileInfo::exists(temp));
    EXPECT_EQ(fx.scalar(QStringLiteral("SELECT COUNT(*) FROM Noms")).toInt(), 100);
    gDbEngine.CloseAll();

    // Root compacts it for its owner and group, with its mode.
    fill(fx, 200);
    fx.exec(QStringLiteral("DELETE FROM Noms WHERE RaceNumber % 2 = 0"));
    gDbEngine.CloseAll();
    const ino_t before = statOf().st_ino;
    ASSERT_TRUE(CompactLocalDatabase());
    gDbEngine.CloseAll();
    const struct stat after = statOf();
    EXPECT_NE(after.st_ino, before);
    EXPECT_EQ(after.st_uid, uid_t(65534));
    EXPECT_EQ(after.st_gid, shared);
    EXPECT_EQ(after.st_mode & 07777, mode_t(0660));
    EXPECT_EQ(fx.scalar(QStringLiteral("SELECT COUNT(*) FROM Noms")).toInt(), 200);

    ::chown(file.constData(), 0, 0);
    ::chown(QFile::encodeName(env.appDir()).constData(), 0, 0);
}

TEST_F(CompactionTest, AFailureNamesItsCause)
{
    gDbEngine.CloseAll();
    CompactionFailure why;

    // Another program holds the file.
    {
        LockHolder holder(fx.path(), "write");
        ASSERT_TRUE(holder.locked());
        EXPECT_FALSE(CompactLocalDatabase(&why));
        EXPECT_EQ(why.kind, CompactionFailure::Kind::InUse);
        EXPECT_EQ(CompactionFailureMessage(why),
                  "Database damaged or being used by another program, please contact Hallard Support. \r\rThe file "
                      + fx.path() + " is in use by another program (perhaps another copy of Velmora).");
    }

    // A folder that cannot be written (to a user it binds: the file is that
    // user's, its folder read-only) is no damage.
    {
        const QByteArray before = fx.fileHash();
        ASSERT_EQ(::chmod(QFile::encodeName(env.root()).constData(), 0755), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(env.appDir()).constData(), 0555), 0);
        handOver(fx.path(), true);
        const CompactionAsUser readOnlyFolder = compactAsAUserBoundByPermissions();
        ::chmod(QFile::encodeName(env.appDir()).constData(), 0700);
        handOver(fx.path(), false);
        EXPECT_EQ(readOnlyFolder.status, static_cast<int>(CompactionFailure::Kind::FolderNotWritable));
        EXPECT_TRUE(readOnlyFolder.message.startsWith(
            "The folder " + env.appDir() + " cannot be written to, so the database cannot be compacted there. \r"
            "Your data is intact"))
            << readOnlyFolder.message.toStdString();
        EXPECT_FALSE(readOnlyFolder.message.contains(QLatin1String("Database damaged")));
        EXPECT_EQ(fx.fileHash(), before);
    }

    // No room for the copy: in a child process whose files may not grow past
    // 256 KB (as on a full disk), a database of about 1 MB cannot be copied.
    fill(fx, 3000);
    gDbEngine.CloseAll();
    ASSERT_GT(QFileInfo(fx.path()).size(), 768 * 1024);
    const QByteArray hash = fx.fileHash();
    const pid_t child = ::fork();
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit{256 * 1024, 256 * 1024};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        CompactionFailure inChild;
        const bool done = CompactLocalDatabase(&inChild);
        ::_exit(done ? 100 : static_cast<int>(inChild.kind));
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), static_cast<int>(CompactionFailure::Kind::DiskFull));
    EXPECT_EQ(fx.fileHash(), hash);
    EXPECT_FALSE(QFileInfo::exists(temp));
    why.kind = CompactionFailure::Kind::DiskFull;
    why.path = fx.path();
    // A full disk is no damage: the message says what is wrong, what room
    // the copy needs (at most the file's size, in whole megabytes), that the
    // data is intact and what to do.
    const qint64 megabytes = (QFileInfo(fx.path()).size() + (1 << 20) - 1) >> 20;
    EXPECT_EQ(CompactionFailureMessage(why),
              "The disk holding " + fx.path() + " is full: there is no room for the compacted copy (up to "
                  + QString::number(megabytes) + " MB). \rYour data is intact: the database has been "
                    "left as it is. \rMake room on that disk (move or delete files you no longer need), then try "
                    "again.");

    EXPECT_TRUE(CompactLocalDatabase(&why));
    EXPECT_EQ(why.kind, CompactionFailure::Kind::None);
}

TEST_F(CompactionTest, ASecondCopyOfTheProgramLeavesTheFirstOnesCopyAlone)
{
    fill(fx, 200);
    gDbEngine.CloseAll();
    // The first copy of the program is writing its temp.mdb: it holds the
    // database and the copy is there.
    {
        QFile f(temp);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("the first copy's compaction in progress");
    }
    LockHolder first(fx.path(), "write");
    ASSERT_TRUE(first.locked());
    CompactionFailure why;
    EXPECT_FALSE(CompactLocalDatabase(&why));
    EXPECT_EQ(why.kind, CompactionFailure::Kind::InUse);
    QFile f(temp);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("the first copy's compaction in progress"));
}

TEST_F(CompactionTest, AnInterruptedChangeInAReadOnlyPlaceIsNoDamage)
{
    fill(fx, 3000);
    gDbEngine.CloseAll(); // the children must not inherit our connection
    // A change killed half-way leaves its rollback journal beside the file.
    ASSERT_TRUE(leaveAnInterruptedChange(fx.path()));
    const QString journal = fx.path() + QStringLiteral("-journal");
    int status = 0;
    const QByteArray hash = fx.fileHash();

    // The file, its journal and its folder become read-only to the program
    // (run as another user when the test runs as root, who may write anyway).
    ASSERT_EQ(::chmod(QFile::encodeName(env.root()).constData(), 0755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(env.appDir()).constData(), 0555), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(fx.path()).constData(), 0444), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(journal).constData(), 0444), 0);
    const pid_t start = ::fork();
    if (start == 0) {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(101);
        CompactionFailure inChild;
        const bool done = CompactLocalDatabase(&inChild);
        ::_exit(done ? 100 : static_cast<int>(inChild.kind));
    }
    ASSERT_EQ(::waitpid(start, &status, 0), start);
    ::chmod(QFile::encodeName(env.appDir()).constData(), 0700);
    ::chmod(QFile::encodeName(fx.path()).constData(), 0600);
    ::chmod(QFile::encodeName(journal).constData(), 0600);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), static_cast<int>(CompactionFailure::Kind::CannotRollBack));
    EXPECT_EQ(fx.fileHash(), hash);
    EXPECT_GT(QFileInfo(journal).size(), 0);

    CompactionFailure why;
    why.kind = CompactionFailure::Kind::CannotRollBack;
    why.path = fx.path();
    why.detail = env.appDir();
    EXPECT_EQ(CompactionFailureMessage(why),
              "The database file " + fx.path()
                  + " cannot be opened: a change to it was interrupted (the program or the computer stopped in the "
                    "middle of it), and that change cannot be undone because the file or its folder "
                  + env.appDir()
                  + " cannot be written to. \rYour data is intact: the database has been left as it is. The "
                    "unfinished change is kept beside it in "
                  + fx.path()
                  + "-journal and is undone once writing is allowed. \rAllow writing to the file and its folder (or "
                    "ask whoever looks after this computer to), then start Velmora again. Do not delete the journal "
                    "file and do not restore a backup.");

    // Once writing is allowed again the change is undone and the start goes on.
    EXPECT_TRUE(CompactLocalDatabase(&why)) << CompactionFailureMessage(why).toStdString();
    EXPECT_FALSE(QFileInfo::exists(journal));
    EXPECT_EQ(fx.count(QStringLiteral("Noms")), 3000);
    EXPECT_EQ(fx.scalar(QStringLiteral("SELECT COUNT(*) FROM Noms WHERE Owners = 'changed'")).toInt(), 0);
}

TEST_F(CompactionTest, AnInterruptedChangeInAFolderThatCannotBeWrittenIsNoDamage)
{
    fill(fx, 3000);
    gDbEngine.CloseAll(); // the children must not inherit our connection
    ASSERT_TRUE(leaveAnInterruptedChange(fx.path()));
    const QString journal = fx.path() + QStringLiteral("-journal");

    // The file and its journal may be written, their folder may not: SQLite
    // undoes the change in the file but cannot remove the journal after, so
    // the journal is emptied instead, which finishes the change as well. Only
    // the folder is then in the way, and the data is whole.
    ASSERT_EQ(::chmod(QFile::encodeName(env.root()).constData(), 0755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(env.appDir()).constData(), 0555), 0);
    handOver(fx.path(), true);
    handOver(journal, true);
    const CompactionAsUser start = compactAsAUserBoundByPermissions();
    ::chmod(QFile::encodeName(env.appDir()).constData(), 0700);
    handOver(fx.path(), false);
    handOver(journal, false);

    EXPECT_EQ(start.status, static_cast<int>(CompactionFailure::Kind::FolderNotWritable))
        << start.message.toStdString();
    EXPECT_FALSE(start.message.contains(QLatin1String("Database damaged"))) << start.message.toStdString();
    EXPECT_TRUE(start.message.startsWith("The folder " + env.appDir() + " cannot be written to"))
        << start.message.toStdString();
    EXPECT_EQ(QFileInfo(journal).size(), 0);
    EXPECT_EQ(fx.count(QStringLiteral("Noms")), 3000);
    EXPECT_EQ(fx.scalar(QStringLiteral("SELECT COUNT(*) FROM Noms WHERE Owners = 'changed'")).toInt(), 0);
    gDbEngine.CloseAll();

    // Once writing is allowed again the start goes on.
    CompactionFailure why;
    EXPECT_TRUE(CompactLocalDatabase(&why)) << CompactionFailureMessage(why).toStdString();
    EXPECT_EQ(QFileInfo(journal).size(), 0);
    EXPECT_EQ(fx.count(QStringLiteral("Noms")), 3000);
    EXPECT_EQ(fx.scalar(QStringLiteral("SELECT COUNT(*) FROM Noms WHERE Owners = 'changed'")).toInt(), 0);
}

TEST_F(CompactionTest, ADatabaseWhoseLockAnotherCopyHoldsIsLeftAsItIs)
{
    fill(fx, 300);
    fx.exec(QStringLiteral("DELETE FROM Noms WHERE RaceNumber >= 100"));
    gDbEngine.CloseAll();
    const QByteArray hash = fx.fileHash();
    struct stat before{};
    ASSERT_EQ(::stat(QFile::encodeName(fx.path()).constData(), &before), 0);
    {
        // Another copy of the program runs on this database: it holds the
        // lock beside it, but no transaction SQLite could see.
        QLockFile otherCopy(QFileInfo(env.appDir()).canonicalFilePath() + QStringLiteral("/Tarrow.mdb.lock"));
        ASSERT_TRUE(otherCopy.tryLock(0));
        CompactionFailure why;
        EXPECT_FALSE(CompactLocalDatabase(&why));
        EXPECT_EQ(why.kind, CompactionFailure::Kind::InUse);
        struct stat after{};
        ASSERT_EQ(::stat(QFile::encodeName(fx.path()).constData(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino); // not replaced
        EXPECT_EQ(fx.fileHash(), hash);
        EXPECT_FALSE(QFileInfo::exists(temp));
    }
    // Once that copy has gone, the same file is compacted.
    EXPECT_TRUE(CompactLocalDatabase());
    EXPECT_NE(fx.fileHash(), hash);
    EXPECT_EQ(fx.count(QStringLiteral("Noms")), 100);
}

// What a copy renamed over the database could not be, the database keeps:
// each of these is compacted where it lies, by SQLite's own VACUUM.
TEST_F(CompactionTest, ADatabaseWithASecondNameIsCompactedWhereItLiesAndBothNamesSeeIt)
{
    const QString second = env.root() + QStringLiteral("/second-name.mdb");
    ASSERT_EQ(::link(QFile::encodeName(fx.path()).constData(), QFile::encodeName(second).constData()), 0);
    const FileState before = withSpaceToReclaim();
    ASSERT_EQ(before.names, nlink_t(2));
    ASSERT_TRUE(CompactLocalDatabase());
    gDbEngine.CloseAll();
    expectCompactedWhereItLies(before);
    EXPECT_EQ(stateOf(second).inode, before.inode);
}

// Through a link, it is the file the link reaches that a copy could not be:
// the link itself has one name of its own.
TEST_F(CompactionTest, ALinkedDatabaseWhoseFileHasASecondNameIsCompactedWhereItLiesAndBothNamesSeeIt)
{
    const QString store = env.root() + QStringLiteral("/store");
    ASSERT_TRUE(QDir().mkpath(store));
    const QString real = store + QStringLiteral("/Tarrow.mdb");
    const QString second = store + QStringLiteral("/second-name.mdb");
    gDbEngine.CloseAll();
    ASSERT_TRUE(QFile::rename(fx.path(), real));
    ASSERT_TRUE(QFile::link(real, fx.path()));
    ASSERT_EQ(::link(QFile::encodeName(real).constData(), QFile::encodeName(second).constData()), 0);
    const FileState before = withSpaceToReclaim();
    ASSERT_EQ(before.names, nlink_t(2));
    ASSERT_TRUE(CompactLocalDatabase());
    gDbEngine.CloseAll();
    EXPECT_TRUE(QFileInfo(fx.path()).isSymLink());
    expectCompactedWhereItLies(before);
    EXPECT_EQ(stateOf(second).inode, before.inode);
    EXPECT_EQ(stateOf(second).size, stateOf(real).size);
    EXPECT_FALSE(QFileInfo::exists(store + QStringLiteral("/temp.mdb")));
}

TEST_F(CompactionTest, ADatabaseCarryingAnExtendedAttributeIsCompactedWhereItLiesAndKeepsIt)
{
    const QByteArray file = QFile::encodeName(fx.path());
    if (::setxattr(file.constData(), "user.backup-tag", "kept", 4, 0) != 0)
        GTEST_SKIP() << "the test folder's file system takes no user attributes: " << std::strerror(errno);
    const FileState before = withSpaceToReclaim();
    ASSERT_TRUE(CompactLocalDatabase());
    gDbEngine.CloseAll();
    expectCompactedWhereItLies(before);
    char value[16] = {};
    EXPECT_EQ(::getxattr(file.constData(), "user.backup-tag", value, sizeof value), 4);
    EXPECT_STREQ(value, "kept");
}

TEST_F(CompactionTest, ADatabaseWithAnAccessListIsCompactedWhereItLiesAndKeepsIt)
{
    const QByteArray file = QFile::encodeName(fx.path());
    const QByteArray list = accessListGivingNobodyReadWrite();
    if (::setxattr(file.constData(), "system.posix_acl_access", list.constData(), list.size(), 0) != 0)
        GTEST_SKIP() << "the test folder's file system takes no access lists: " << std::strerror(errno);
    const FileState before = withSpaceToReclaim();
    ASSERT_TRUE(CompactLocalDatabase());
    gDbEngine.CloseAll();
    expectCompactedWhereItLies(before);
    QByteArray after(256, '\0');
    const ssize_t n = ::getxattr(file.constData(), "system.posix_acl_access", after.data(), after.size());
    ASSERT_GT(n, 0);
    after.truncate(n);
    EXPECT_EQ(after, list);
}

// An inode mark a backup tool or the file system reads (chattr's no-dump,
// no-atime, synchronous) is part of the file: a new file would not carry
// it, so a marked database is compacted where it lies and keeps its mark.
class MarkedDatabaseTest : public CompactionTest, public ::testing::WithParamInterface<int>
{
};

TEST_P(MarkedDatabaseTest, IsCompactedWhereItLiesAndKeepsItsMark)
{
    const FileState before = withSpaceToReclaim();
    if (!markFile(fx.path(), GetParam(), true))
        GTEST_SKIP() << "the test folder's file system takes no such mark: " << std::strerror(errno);
    ASSERT_TRUE(CompactLocalDatabase());
    gDbEngine.CloseAll();
    expectCompactedWhereItLies(before);
    const int fd = ::open(QFile::encodeName(fx.path()).constData(), O_RDONLY);
    int flags = 0;
    EXPECT_EQ(::ioctl(fd, FS_IOC_GETFLAGS, &flags), 0);
    ::close(fd);
    EXPECT_TRUE(flags & GetParam());
    markFile(fx.path(), GetParam(), false);
}

INSTANTIATE_TEST_SUITE_P(Marks, MarkedDatabaseTest, ::testing::Values(FS_NODUMP_FL, FS_NOATIME_FL, FS_SYNC_FL));

namespace
{
// A database, with room to reclaim, that is compacted where it lies (it has
// a second name), in a folder of its own on `disk`.
QString secondNamedDatabaseOn(const DbFixture& fx, const QString& disk)
{
    const QString file = disk + QStringLiteral("/Tarrow.mdb");
    EXPECT_TRUE(QFile::copy(fx.path(), file));
    EXPECT_EQ(::link(QFile::encodeName(file).constData(),
                     QFile::encodeName(disk + QStringLiteral("/Second.mdb")).constData()),
              0);
    gAppSettings.DBPath = disk;
    return file;
}
} // namespace

// Compacting where it lies needs room for the compacted copy: it is made
// beside the database, as a copy renamed over it is, and never in SQLite's
// temporary folder, often a small disk of its own (/tmp kept in memory).
TEST_F(CompactionTest, ACompactionWhereItLiesNeedsNoRoomInSQLitesTemporaryFolder)
{
    const SmallDisk temporary(env.root() + QStringLiteral("/tmp"), "size=64k");
    if (!temporary.mounted())
        GTEST_SKIP() << temporary.why();
    fill(fx, 3000);
    fx.exec(QStringLiteral("DELETE FROM Noms WHERE RaceNumber % 2 = 0"));
    gDbEngine.CloseAll();
    const QString folder = env.root() + QStringLiteral("/kept");
    QDir().mkpath(folder);
    const QString file = secondNamedDatabaseOn(fx, folder);
    const FileState before = stateOf(file);
    ASSERT_GT(before.size, 256 * 1024);

    char* const saved = sqlite3_temp_directory;
    sqlite3_temp_directory = sqlite3_mprintf("%s", QFile::encodeName(env.root() + QStringLiteral("/tmp")).constData());
    CompactionFailure why;
    const bool done = CompactLocalDatabase(&why);
    sqlite3_free(sqlite3_temp_directory);
    sqlite3_temp_directory = saved;

    EXPECT_TRUE(done) << CompactionFailureMessage(why).toStdString();
    const FileState after = stateOf(file);
    EXPECT_EQ(after.inode, before.inode);
    EXPECT_LT(after.size, before.size);
    gDbEngine.CloseAll();
}

// A disk too full to compact a database where it lies: the message names
// what needs the room (the compacted copy and SQLite's journal, both beside
// the database) and how much, and says the data is intact.
TEST_F(CompactionTest, ADiskTooFullToCompactWhereItLiesNamesTheRoomItNeeds)
{
    const QString folder = env.root() + QStringLiteral("/disk");
    const SmallDisk disk(folder, "size=2m");
    if (!disk.mounted())
        GTEST_SKIP() << disk.why();
    fill(fx, 3000);
    fx.exec(QStringLiteral("DELETE FROM Noms WHERE RaceNumber % 2 = 0"));
    gDbEngine.CloseAll();
    const QString file = secondNamedDatabaseOn(fx, folder);
    disk.fillUp();
    const QByteArray hash = fx.fileHash();

    CompactionFailure why;
    ASSERT_FALSE(CompactLocalDatabase(&why));
    EXPECT_EQ(why.kind, CompactionFailure::Kind::DiskFull);
    const qint64 megabytes = (2 * QFileInfo(file).size() + (1 << 20) - 1) >> 20;
    EXPECT_EQ(CompactionFailureMessage(why),
              "The disk holding " + file
                  + " is full: there is no room for the compacted copy and the journal that compacting it where it "
                    "lies needs beside it (up to "
                  + QString::number(megabytes)
                  + " MB). \rYour data is intact: the database has been left as it is. \rMake room on that disk "
                    "(move or delete files you no longer need), then try again.");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256), hash);
    gDbEngine.CloseAll();
}

TEST_F(CompactionTest, ADatabaseInAFolderWithADefaultAccessListIsCompactedWhereItLies)
{
    const QByteArray folder = QFile::encodeName(env.appDir());
    const QByteArray list = accessListGivingNobodyReadWrite();
    if (::setxattr(folder.constData(), "system.posix_acl_default", list.constData(), list.size(), 0) != 0)
        GTEST_SKIP() << "the test folder's file system takes no access lists: " << std::strerror(errno);
    const FileState before = withSpaceToReclaim();
    ASSERT_TRUE(CompactLocalDatabase());
    gDbEngine.CloseAll();
    ::removexattr(folder.constData(), "system.posix_acl_default");
    expectCompactedWhereItLies(before);
    // The folder's list never reached the file.
    EXPECT_LT(::getxattr(QFile::encodeName(fx.path()).constData(), "system.posix_acl_access", nullptr, 0), 0);
}

// A system that will not give the copy the file's group (some network file
// systems; here root without the right to give files away) leaves the file
// to be compacted where it lies, once the hold taken for the copy is let go.
TEST_F(CompactionTest, ADatabaseWhoseGroupTheCopyCannotTakeIsCompactedWhereItLies)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "a system that refuses the copy the file's group is played by root giving up the right to "
                        "give files away, which needs root";
    withSpaceToReclaim();
    // Root's file, in a group root is not in.
    ASSERT_EQ(::chown(QFile::encodeName(fx.path()).constData(), 0, 65534), 0);
    const FileState before = stateOf(fx.path());
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(out[0]);
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct caps[_LINUX_CAPABILITY_U32S_3] = {};
        if (::syscall(SYS_capget, &header, caps) != 0)
            ::_exit(102);
        caps[CAP_TO_INDEX(CAP_CHOWN)].effective &= ~CAP_TO_MASK(CAP_CHOWN);
        if (::syscall(SYS_capset, &header, caps) != 0)
            ::_exit(102);
        CompactionFailure why;
        const bool done = CompactLocalDatabase(&why);
        const QByteArray message = CompactionFailureMessage(why).toUtf8();
        (void)!::write(out[1], message.constData(), static_cast<size_t>(message.size()));
        ::_exit(done ? 100 : static_cast<int>(why.kind));
    }
    ::close(out[1]);
    QByteArray message;
    char buffer[4096];
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;)
        message.append(buffer, n);
    ::close(out[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_NE(WEXITSTATUS(status), 102) << "the right to give files away could not be given up";
    EXPECT_EQ(WEXITSTATUS(status), 100) << message.toStdString();
    expectCompactedWhereItLies(before);
    ::chown(QFile::encodeName(fx.path()).constData(), 0, 0);
}

TEST_F(CompactionTest, AnotherUsersDatabaseThatTheUserMayWriteIsCompactedWhereItLies)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "giving a file to another user needs root";
    withSpaceToReclaim();
    // Root's file, in the group of "nobody", who may write it and its folder.
    ASSERT_EQ(::chmod(QFile::encodeName(env.root()).constData(), 0755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(env.appDir()).constData(), 0777), 0);
    ASSERT_EQ(::chown(QFile::encodeName(fx.path()).constData(), 0, 65534), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(fx.path()).constData(), 0660), 0);
    const FileState before = stateOf(fx.path());
    const CompactionAsUser member = compactAsAUserBoundByPermissions();
    ASSERT_NE(member.status, 101) << "no user 'nobody' to run as";
    EXPECT_EQ(member.status, 100) << member.message.toStdString();
    expectCompactedWhereItLies(before);
    ::chmod(QFile::encodeName(env.appDir()).constData(), 0700);
}

// A database file the user may not write is never replaced: a copy renamed
// over it would be the user's and writable. It is told, and left as it is.
TEST_F(CompactionTest, ADatabaseFileWhoseModeRefusesWritingIsLeftAsItIs)
{
    withSpaceToReclaim();
    // The file and its folder are the user's; only the file is read-only.
    ASSERT_EQ(::chmod(QFile::encodeName(env.root()).constData(), 0755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(fx.path()).constData(), 0444), 0);
    handOver(env.appDir(), true);
    handOver(fx.path(), true);
    const QByteArray hash = fx.fileHash();
    const FileState before = stateOf(fx.path());
    const CompactionAsUser owner = compactAsAUserBoundByPermissions();
    handOver(fx.path(), false);
    handOver(env.appDir(), false);
    ::chmod(QFile::encodeName(fx.path()).constData(), 0600);
    ASSERT_NE(owner.status, 101) << "no user 'nobody' to run as";
    EXPECT_EQ(owner.status, static_cast<int>(CompactionFailure::Kind::FileNotWritable));
    EXPECT_EQ(owner.message, "The database file " + fx.path()
                                 + " cannot be written to, so Velmora cannot work on it. \rYour data is intact: the "
                                   "database has been left as it is. \rAllow writing to that file (or ask whoever "
                                   "looks after this computer to), then try again.");
    EXPECT_EQ(stateOf(fx.path()).inode, before.inode);
    EXPECT_EQ(fx.fileHash(), hash);
    EXPECT_FALSE(QFileInfo::exists(temp));
}

TEST_F(CompactionTest, AnImmutableOrAppendOnlyDatabaseFileIsLeftAsItIs)
{
    withSpaceToReclaim();
    for (const int flag : {int(FS_IMMUTABLE_FL), int(FS_APPEND_FL)}) {
        if (!markFile(fx.path(), flag, true))
            GTEST_SKIP() << "marking a file immutable or append-only needs root on a file system that has the "
                            "marks: "
                         << std::strerror(errno);
        const QByteArray hash = fx.fileHash();
        const FileState before = stateOf(fx.path());
        CompactionFailure why;
        const bool done = CompactLocalDatabase(&why);
        gDbEngine.CloseAll();
        markFile(fx.path(), flag, false);
        EXPECT_FALSE(done) << flag;
        EXPECT_EQ(why.kind, CompactionFailure::Kind::FileNotWritable) << CompactionFailureMessage(why).toStdString();
        EXPECT_EQ(stateOf(fx.path()).inode, before.inode);
        EXPECT_EQ(fx.fileHash(), hash);
        EXPECT_FALSE(QFileInfo::exists(temp));
    }
}
