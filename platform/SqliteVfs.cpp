#include "platform/SqliteVfs.h"

#include <sqlite3.h>

#include <cerrno>
#include <cstring>
#include <mutex>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
sqlite3_vfs* g_unix = nullptr;
sqlite3_vfs g_shared{};

bool endsWith(const char* text, const char* tail)
{
    const size_t n = std::strlen(text);
    const size_t m = std::strlen(tail);
    return n >= m && std::strcmp(text + n - m, tail) == 0;
}

// The file is SQLite's own: the unix layer opens it, and its methods are the
// unix layer's (the file is of the size the unix layer asks for). Only the
// journal's group is set after.
int sharedOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags)
{
    const int rc = g_unix->xOpen(g_unix, name, file, flags, outFlags);
    if (rc != SQLITE_OK || !name || (flags & (SQLITE_OPEN_MAIN_JOURNAL | SQLITE_OPEN_WAL)) == 0)
        return rc;
    struct stat database{};
    struct stat journal{};
    if (::stat(sqlite3_filename_database(name), &database) == 0 && ::stat(name, &journal) == 0
        && journal.st_gid != database.st_gid) {
        // Refused when the user is not in the database's group (or does not
        // own the journal): then nothing more can be done here, and the
        // journal stays as SQLite made it.
        (void)!::chown(name, static_cast<uid_t>(-1), database.st_gid);
    }
    return rc;
}

// Removing the journal is what finishes a change (a committed one, or one
// undone after a crash). Where this user may not remove it but may write it,
// emptying it finishes the change as well: SQLite never undoes anything from
// an empty journal. Only journals and logs are emptied so: a multi-database
// commit's own journal (named "-mj…") must really go for the commit to count.
//
// The journal mode TRUNCATE, which empties instead of removing, cannot stand
// in for this: the pragma that sets it first reads the database, which undoes
// the unfinished change under the default mode and then fails to remove the
// journal, before the new mode is ever in force.
int sharedDelete(sqlite3_vfs*, const char* path, int syncDir)
{
    const int rc = g_unix->xDelete(g_unix, path, syncDir);
    const int error = errno;
    if (rc != SQLITE_IOERR_DELETE || (error != EPERM && error != EACCES)
        || !(endsWith(path, "-journal") || endsWith(path, "-wal")))
        return rc;
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return rc;
    const bool emptied = ::ftruncate(fd, 0) == 0 && ::fsync(fd) == 0;
    ::close(fd);
    return emptied ? SQLITE_OK : rc;
}
} // namespace

namespace SqliteVfs
{
void Install()
{
    static std::once_flag once;
    std::call_once(once, [] {
        g_unix = sqlite3_vfs_find("unix");
        if (!g_unix)
            return;
        g_shared = *g_unix;
        g_shared.pNext = nullptr;
        g_shared.zName = "velmora-unix";
        g_shared.xOpen = sharedOpen;
        g_shared.xDelete = sharedDelete;
        sqlite3_vfs_register(&g_shared, 1);
    });
}
} // namespace SqliteVfs
