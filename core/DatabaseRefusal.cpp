#include "core/DatabaseRefusal.h"

#include "core/modDatabase.h"
#include "platform/FileSync.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
using Refusal = DatabaseRefusal::Refusal;
using Kind = Refusal::Kind;

QString native(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

Refusal refusal(Kind kind, const QString& atStart, const QString& why, const QString& whatToDo)
{
    return {kind, atStart, why, whatToDo};
}

// What a start says after what is wrong with a database it leaves as it is.
const QString kStartAgainOrPick =
    QStringLiteral(" and start Velmora again; or pick a database in the window that follows.");
const QString kLeftAsItIs = QStringLiteral(" \rThe database has been left as it is. ");

// The journal of a change left unfinished beside `file` that this user may
// not read or write, and so cannot undo: only its owner (or whoever looks
// after the computer) can. Empty when there is none.
QString journalOutOfReach(const QString& file)
{
    const QString journal = file + QStringLiteral("-journal");
    const QFileInfo info(journal);
    if (!info.isFile() || info.size() == 0)
        return QString();
    return ::access(QFile::encodeName(journal).constData(), R_OK | W_OK) == 0 ? QString() : journal;
}

QString ownerOf(const QString& path)
{
    struct stat st{};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return QString();
    if (const struct passwd* p = ::getpwuid(st.st_uid))
        return QString::fromLocal8Bit(p->pw_name);
    return QString::number(st.st_uid);
}

// Why a database file a change of Database Path names cannot be used, for
// the refusal.
QString unusableReason(const modDatabase::CompactionFailure& why)
{
    using Kind = modDatabase::CompactionFailure::Kind;
    const QString file = QDir::toNativeSeparators(why.path);
    switch (why.kind) {
    case Kind::Missing: {
        const QString folder = QFileInfo(why.path).absolutePath();
        // A folder of that name is no database at all.
        if (QFileInfo(why.path).isDir())
            return QStringLiteral("The Tarrow.mdb in ") + QDir::toNativeSeparators(folder)
                   + QStringLiteral(" is a folder, not a database file.");
        // A path typed to some other file names that file, not a folder.
        if (QFileInfo(folder).isFile())
            return QStringLiteral("There is no database in ") + QDir::toNativeSeparators(folder)
                   + QStringLiteral(": it is a file, not a folder.");
        return QStringLiteral("There is no database ") + file + QStringLiteral(": the folder ")
               + QDir::toNativeSeparators(folder)
               + (QFileInfo(folder).isDir() ? QStringLiteral(" holds no Velmora database (Tarrow.mdb).")
                                            : QStringLiteral(" does not exist."));
    }
    case Kind::Empty:
        return QStringLiteral("The database file ") + file
               + QStringLiteral(" is empty (0 bytes): it holds no Velmora data.");
    case Kind::AccessFile:
        return QStringLiteral("The database file ") + file
               + QStringLiteral(" is a Microsoft Access database, which this program cannot read.");
    case Kind::NotDatabase:
        return QStringLiteral("The file ") + file
               + QStringLiteral(" is not a database file: it is damaged or of another kind.");
    case Kind::NotOurs:
        return QStringLiteral("The database file ") + file
               + QStringLiteral(" is an SQLite database, but not a Velmora database: it lacks the tables ")
               + why.detail + QLatin1Char('.');
    case Kind::InUse:
        return QStringLiteral("The database file ") + file
               + QStringLiteral(" is in use by another program (perhaps another copy of Velmora).");
    case Kind::CannotRollBack:
        return QStringLiteral("The database file ") + file
               + QStringLiteral(" cannot be opened: a change to it was interrupted, and that change cannot be "
                                "undone because the file or its folder ")
               + QDir::toNativeSeparators(why.detail) + QStringLiteral(" cannot be written to.");
    case Kind::Damaged:
        return QStringLiteral("The database file ") + file + QStringLiteral(" is damaged")
               + (why.detail.isEmpty() ? QString() : QStringLiteral(" (") + why.detail + QLatin1Char(')'))
               + QLatin1Char('.');
    default:
        return QStringLiteral("The database file ") + file + QStringLiteral(" cannot be read")
               + (why.detail.isEmpty() ? QString() : QStringLiteral(": ") + why.detail) + QLatin1Char('.');
    }
}

// What the user can do about a database file refused for `why`.
QString whatToDo(const modDatabase::CompactionFailure& why)
{
    using Kind = modDatabase::CompactionFailure::Kind;
    if (why.kind == Kind::InUse)
        return QStringLiteral("Change the Database Path again once the other program has let the file go, or choose "
                              "another folder.");
    return QStringLiteral("Choose a folder that holds a Velmora database (Tarrow.mdb).");
}

} // namespace

namespace DatabaseRefusal
{
Refusal Check(const QString& dbPath, bool lookInside, const std::function<Lock()>& takeLock)
{
    // A link whose file cannot be found (a disk not connected, a folder not
    // synced), or whose links lead round in a loop, is left as it is, and
    // nothing is made in its place.
    bool loops = false;
    const QString real = FileSync::realFile(dbPath, &loops);
    const QString keptAsItIs =
        QStringLiteral(" \rThe link has been left as it is, and no database was made in its place. ");
    const QString orAnother = QStringLiteral("; or choose a folder that holds a Velmora database (Tarrow.mdb).");
    if (QFileInfo(dbPath).isSymLink() && !QFileInfo::exists(real)) {
        if (loops) {
            const QString why = QStringLiteral("The link ") + native(dbPath)
                                + QStringLiteral(" cannot be followed to a database: its links lead round in a "
                                                 "loop and reach no file.");
            return refusal(Kind::LinkLoops,
                           why + keptAsItIs + QStringLiteral("Point the link at the database file") + kStartAgainOrPick,
                           why, QStringLiteral("Point the link at the database file and change the Database Path again")
                                    + orAnother);
        }
        const QString why = QStringLiteral("The database ") + native(real) + QStringLiteral(" that the link ")
                            + native(dbPath) + QStringLiteral(" points to cannot be found.");
        const QString makeItAvailable =
            QStringLiteral("If that file is on a disk or in a folder that is not there now, make it available");
        return refusal(Kind::LinkLeadsNowhere, why + keptAsItIs + makeItAvailable + kStartAgainOrPick, why,
                       makeItAvailable + QStringLiteral(" and change the Database Path again") + orAnother);
    }
    // The journal of an interrupted change outlives a database moved away
    // from beside it. It is the only way back to that database's last whole
    // state, and SQLite would play it into any new file of that name,
    // damaging it at once: nothing is made there while it lies there.
    if (const QString journal = FileSync::journalBeside(real); !journal.isEmpty() && !QFileInfo::exists(real))
        return refusal(
            Kind::JournalWithoutDatabase,
            QStringLiteral("There is no database ") + native(real) + QStringLiteral(", but the journal ")
                + native(journal)
                + QStringLiteral(" of a change to a database of that name is still there: that change was "
                                 "interrupted (the program or the computer stopped in the middle of it). \rNo "
                                 "database was made in its place, and the journal has been left as it is. If you "
                                 "moved the database away, put that very database back beside the journal and start "
                                 "Velmora again: the change is then undone and the database is whole. Do not put a "
                                 "backup or any other file in its place: the journal would be played into it and "
                                 "damage it. To start afresh instead, move the journal away too. Or pick a database "
                                 "in the window that follows."),
            QStringLiteral("There is no database ") + native(dbPath) + QStringLiteral(", but the journal ")
                + native(journal)
                + QStringLiteral(" of an interrupted change to a database of that name is still there."),
            QStringLiteral("Put that very database back beside its journal and change the Database Path again; or "
                           "choose another folder. Do not put a backup or any other file in its place: the journal "
                           "would be played into it and damage it."));

    // From here on the database is this copy's to look at: another running
    // copy's work in progress is no unfinished change.
    const Lock lock = takeLock();
    if (lock.state == Lock::State::Refused)
        return refusal(Kind::LockRefused, QString(), QString(), QString());

    // A database whose folder cannot be written (a chosen folder made
    // read-only since, another user's shared folder) could be read, but never
    // compacted or booked into; so is one whose disk has no room for its
    // lock. Through a link, that is the folder of the file it points to,
    // where the lock, SQLite's journal and the compacted copy are made.
    const bool there = QFileInfo(real).isFile();
    const QString realFolder = QFileInfo(real).absolutePath();
    if (there && lock.state == Lock::State::NotPossible && lock.error == ENOSPC) {
        const QString why = modDatabase::NoRoomForNewFilesText(realFolder, real);
        const QString makeRoom = QStringLiteral("Make room on that disk (move or delete files you no longer need, "
                                                "or ask whoever looks after this computer to)");
        return refusal(Kind::NoRoomForNewFiles, why + kLeftAsItIs + makeRoom + kStartAgainOrPick, why,
                       makeRoom + QStringLiteral(", or choose another folder."));
    }
    const QString askWhoever = QStringLiteral(" (or ask whoever looks after this computer to)");
    const QString orAnotherFolder = QStringLiteral(", or choose another folder.");
    if (there && (lock.state == Lock::State::NotPossible || !QFileInfo(realFolder).isWritable())) {
        // An interrupted change waits in its journal until writing is
        // allowed: removing it would leave the database damaged.
        const QString journal = FileSync::journalBeside(real);
        const QString why = modDatabase::FolderNotWritableText(realFolder, real);
        return refusal(
            Kind::FolderNotWritable,
            why + kLeftAsItIs + QStringLiteral("Allow writing to that folder") + askWhoever + kStartAgainOrPick
                + (journal.isEmpty()
                       ? QString()
                       : QStringLiteral(" \rA change to the database was interrupted and is kept in ")
                             + native(journal)
                             + QStringLiteral(", to be undone once writing is allowed. Do not delete the journal "
                                              "file and do not restore a backup.")),
            why, QStringLiteral("Allow writing to that folder") + askWhoever + orAnotherFolder);
    }
    // So is a database file the user may not write (its mode, an immutable
    // or append-only mark): every booking would fail, and nothing may
    // replace it, neither a compaction nor a first copy.
    if (there && !FileSync::canWrite(real)) {
        const QString why = modDatabase::FileNotWritableText(real);
        const QString allow = QStringLiteral("Allow writing to that file") + askWhoever;
        return refusal(Kind::FileNotWritable, why + kLeftAsItIs + allow + kStartAgainOrPick, why,
                       allow + orAnotherFolder);
    }
    // A change another account's copy left unfinished, whose journal this
    // user may not read: SQLite cannot undo it, and the file cannot be
    // opened until its owner's copy (or whoever looks after the computer)
    // does. It is no damage: the data is whole once it is undone, and
    // removing the journal or restoring a backup would lose it.
    if (const QString journal = there ? journalOutOfReach(real) : QString(); !journal.isEmpty()) {
        const QString owner = ownerOf(journal);
        const QString why =
            QStringLiteral("A change to the database ") + native(real)
            + QStringLiteral(" was left unfinished (a copy of Velmora, or the computer, stopped in the middle of it), "
                             "and the journal ")
            + native(journal) + QStringLiteral(" that SQLite needs to undo it belongs to the user ") + owner
            + QStringLiteral(", so you may not read it. Your data is not damaged.");
        const QString finish = QStringLiteral("The change is undone at the next start of Velmora by ") + owner
                               + QStringLiteral(" (or ask whoever looks after this computer to let you read the "
                                                "journal). Do not delete the journal file and do not restore a "
                                                "backup.");
        return refusal(Kind::UnfinishedChange,
                       why + kLeftAsItIs + finish
                           + QStringLiteral(" Then start Velmora again; or pick a database in the window that "
                                            "follows."),
                       why, finish + QStringLiteral(" Then change the Database Path again, or choose another folder."));
    }

    if (lookInside) {
        const modDatabase::CompactionFailure inside = modDatabase::CheckDatabaseFile(dbPath);
        if (inside.kind != modDatabase::CompactionFailure::Kind::None) {
            const QString why = unusableReason(inside);
            return refusal(Kind::Contents, why, why, whatToDo(inside));
        }
    }

    return {};
}
} // namespace DatabaseRefusal
