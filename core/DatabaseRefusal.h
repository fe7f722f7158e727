#pragma once

#include <QString>

#include <functional>

/**
 * Why a database cannot be worked on: the one ordered list of refusals that
 * a start and a change of Database Path both ask, each said in the words of
 * the one that asks.
 */
namespace DatabaseRefusal
{
struct Refusal
{
    enum class Kind
    {
        None,
        LinkLoops,              // a link whose links lead round in a loop
        LinkLeadsNowhere,       // a link whose file cannot be found
        JournalWithoutDatabase, // no database, but the journal of a change to one of that name
        LockRefused,            // the lock could not be taken: the one asking has said why
        UnfinishedChange,       // a change left unfinished that this user may not finish
        Contents,               // the file is not a Velmora database this user can open
        NoRoomForNewFiles,      // its disk has no room for the lock
        FolderNotWritable,
        FileNotWritable,
    };
    Kind kind = Kind::None;
    QString atStart;  // the whole message of a start, which then offers the file window
    QString why;      // what is wrong, as a change of Database Path says it
    QString whatToDo; // and what the user can do about it
    explicit operator bool() const { return kind != Kind::None; }
};

/** How taking the database's lock went, as its taker tells it. */
struct Lock
{
    enum class State
    {
        Held,
        NotPossible, // no lock file can be made there (error: errno)
        Refused,     // held elsewhere or unusable: the taker has told it
    };
    State state = State::Held;
    int error = 0;
};

/**
 * Looks at the database `dbPath` in this order: a link that leads nowhere;
 * the journal of a database no longer there; the lock (`takeLock` takes it
 * now, after the checks that need none); a disk with no room for the lock;
 * a folder and then a file that cannot be written; a change another account
 * left unfinished that this user may not read; with `lookInside`, what the
 * file holds (modDatabase::CheckDatabaseFile: a start looks at that when it
 * compacts). The first that holds is returned; None when the database can
 * be worked on (or, without `lookInside`, is not there: a start makes it or
 * asks for one).
 */
Refusal Check(const QString& dbPath, bool lookInside, const std::function<Lock()>& takeLock);
} // namespace DatabaseRefusal
