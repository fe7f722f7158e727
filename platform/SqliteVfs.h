#pragma once

/**
 * The way every connection of the program reaches its files: SQLite's own
 * "unix" layer, with two changes for a database that several accounts share
 * through a group.
 *
 * SQLite gives a new rollback journal (or write-ahead log) the database's
 * mode, but, for an ordinary user, the user's own group: a change that this
 * user leaves unfinished (the program killed, the computer stopped) would
 * then lock every other account out of the database, since none of them may
 * read the journal to undo it. So the journal is given the database's group.
 * And where the journal may be written but not removed (another account's
 * journal in a folder with the sticky bit), it is emptied instead: an empty
 * journal holds no change, and the change counts as finished.
 */
namespace SqliteVfs
{
/** Makes this layer SQLite's default, for every connection opened after it.
 *  Called once before the first connection; later calls do nothing. */
void Install();
} // namespace SqliteVfs
