#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

class QIODevice;
class RawSqlite;

/**
 * Durable replacement of a database file: the new file is flushed to disk,
 * renamed over the old one in one step, and the folder flushed so the
 * rename itself survives a power cut.
 */
namespace FileSync
{
/** The file `path` reaches: `path` itself, or, for a symbolic link, the file
 *  at the end of it (through any further links), whether or not that file
 *  exists. Each link is followed as the system follows it: its target is
 *  read from the real place of the folder that holds it, so a `..` climbs
 *  out of the folder a linked folder leads to. Whatever replaces a file
 *  works on this path, in its folder, so that a link stays a link and the
 *  file it points to changes. Links that lead round in a loop reach no
 *  file: `loops` is then set, and the path returned is one of the loop's
 *  links, which does not exist as a file. */
QString realFile(const QString& path, bool* loops = nullptr);

/** Why a file named by links that loop was not written: said the same way
 *  wherever the program writes a file the user named or keeps. */
QString loopingLinkReason();

/** Flushes a file (or, with `directory`, a folder's entries) to disk; false
 *  when it cannot be opened or flushed. */
bool toDisk(const QString& path, bool directory = false);

/** Gives `replacement` the permissions of the file `replaced` that it is
 *  to take the place of (a database kept private stays private, a
 *  read-only one read-only), or the owner's alone (0600) when there is no
 *  such file. False when they cannot be set. Called just before the
 *  rename: until then the copy stays as createReplacement made it. */
bool takeModeOf(const QString& replaced, const QString& replacement);

/** How the making of a replacement went. */
enum class Made
{
    Yes,
    No,         // it could not be made: errno says why
    NotInGroup, // the replaced file's group (or, as root, owner) was refused to it
};

/** Makes `replacement`, new and empty, for its owner alone (0600) before a
 *  byte of the copy is in it, and never over a file that is there already.
 *  It is given the group of the file `replaced` it is to take the place
 *  of, and, run as root, that file's owner, as SQLite gives them to its
 *  journals: a database shared through a group stays shared, and root's
 *  work on another user's database leaves it that user's. NotInGroup when
 *  the system refuses that group or owner (replacementFor tells it before
 *  for a user not in the group; a file system may still refuse): nothing is
 *  left behind, and nothing may replace the file by rename. With no
 *  `replaced` file it is simply the user's, 0600. */
Made createReplacement(const QString& replacement, const QString& replaced);

/** How a copy may take the place of a database file. */
enum class Replacement
{
    ByRename, // a new file renamed over it can be that file in every way
    InPlace,  // only the file itself, written where it lies, stays what it is
};

/** Whether a copy renamed over `file` (the real file, not a link to it)
 *  could be that file in every way. Only where the user owns the file (or
 *  is root) and is in its group (or is root), the file has one name, no
 *  extended attributes (an access list is one) and no inode marks a backup
 *  tool or the file system reads (no-dump, no-atime, synchronous), and its
 *  folder gives new files no access list of their own: anything else a new
 *  file cannot carry over, and other names and other users would be left
 *  with the old file or locked out of the new one. InPlace otherwise, with `reason`
 *  saying why in words for the user ("it belongs to the group staff, which
 *  you are not in"). A file that is not there is ByRename. */
Replacement replacementFor(const QString& file, QString* reason = nullptr);

/** True when the user may write `file` where it lies: its mode allows it,
 *  it is not marked immutable or append-only, and its file system is not
 *  mounted read-only. */
bool canWrite(const QString& file);

/** The name of the group a file belongs to (its number when the group has
 *  no name). */
QString groupOf(const QString& path);

/** Whether a copy may take the place of the database file `file` (the real
 *  file, not a link to it): NotWritable when the user may not write it (the
 *  copy would be writable again, and the user's), NotTheSame (with
 *  `reason`) when a copy could not be that file in every way (see
 *  replacementFor), ByRename otherwise, also for a file that is not there. */
enum class MayReplace
{
    ByRename,
    NotWritable,
    NotTheSame,
};
MayReplace mayReplaceByCopy(const QString& file, QString* reason = nullptr);

/** How a replacement of a database file by a copy went. */
struct CopyOutcome
{
    enum class Kind
    {
        Done,
        NotWritable, // the file cannot be written: nothing may replace it
        NotTheSame,  // a copy could not be the file in every way (detail: why)
        NotMade,     // the private copy could not be made (error: errno)
        NotCopied,   // SQLite could not write the copy (sqliteCode, error, detail)
        StepFailed,  // the caller's own work on the copy failed (detail)
        Unsound,     // the copy failed SQLite's check (detail: its finding)
        NotFlushed,  // the copy could not be written to disk (error)
        NoMode,      // the copy could not be given the file's mode (error)
        Appeared,    // a file of that name appeared meanwhile and is never replaced
        NotRenamed,  // the copy could not take the file's place (error)
    };
    Kind kind = Kind::Done;
    int error = 0;      // errno for the steps on files; the system's reason behind an SQLite failure
    int sqliteCode = 0; // SQLite's extended code for NotCopied
    QString detail;
    bool done() const { return kind == Kind::Done; }
};

/** What replaceByCopy needs. */
struct CopyJob
{
    QString file;      // the real file to be replaced; when not there, the copy is simply put there
    QString copy;      // the private copy's name, beside `file`; a leftover of that name is removed first
    RawSqlite* source; // the connection whose main database is copied
    // Run on the whole copy before it is checked (the take-over's merge);
    // may throw, which fails the replacement with the exception's text.
    std::function<void(const QString& copy)> amend;
    // Told "copied" and "checked" as those steps end; may throw, as amend.
    std::function<void(const char* stage)> stage;
};

/**
 * Replaces the database file `job.file` by a copy of `job.source`, the one
 * way every whole-file replacement goes (compaction, first copy, take-over):
 * the file must be writable and a copy able to be it in every way; the copy
 * is made beside it for its owner alone and in its group (see
 * createReplacement), written by SQLite (VACUUM INTO), amended, checked by
 * SQLite and flushed to disk side by side, given the file's mode, and only
 * then renamed over it in one step. A file that was not there when the work
 * began and is there at the end is never replaced. On any failure the file
 * is as it was and the copy is gone; the outcome says which step failed.
 */
CopyOutcome replaceByCopy(const CopyJob& job);

/** Renames `from` over `to` in one step (readers see the old file or the
 *  new one, never neither) and flushes the folder; false when the rename
 *  fails. */
bool replace(const QString& from, const QString& to);

/** The journal SQLite keeps beside the database file `path` (its -journal,
 *  or its -wal) when one that is not empty lies there; empty when there is
 *  none. It belongs to that name's last database even when the file itself
 *  is gone. */
QString journalBeside(const QString& path);

/** Removes a database file and the rollback journal SQLite may have left
 *  beside it. */
void removeWithJournal(const QString& path);

/** Writes all of `data` to `device`, going on after a short write: a disk
 *  that is full (or a file at its size limit) then refuses the next write,
 *  and the device's errorString() gives that reason. False unless
 *  everything was written. */
bool writeAll(QIODevice& device, const QByteArray& data);
} // namespace FileSync
