#pragma once

#include <QString>

struct sqlite3;

/**
 * A plain SQLite connection of the program's own, for the work done below
 * the database layer: looking at a file before it is used, copying and
 * compacting it, reading an older installation's database. Closed when it
 * goes, however the work ended.
 */
class RawSqlite
{
public:
    RawSqlite() = default;
    ~RawSqlite();
    RawSqlite(const RawSqlite&) = delete;
    RawSqlite& operator=(const RawSqlite&) = delete;

    /** Opens `path` with SQLite's `flags` (SQLITE_OPEN_READONLY, ...). A
     *  lock held briefly by another connection is waited for a moment.
     *  False when SQLite cannot open it: error() and code() say why. */
    bool open(const QString& path, int flags);

    sqlite3* handle() const { return m_db; }

    /** Runs `sql`; false when SQLite refuses it. */
    bool exec(const char* sql);

    /** One number `sql` gives; -1 when it cannot be read. */
    qint64 value(const char* sql);

    /** What SQLite's quick check of the whole database says: "ok" when it
     *  is sound, else its first finding. `failed`, when given, is set to
     *  SQLite's code when the check could not run at all (the result is
     *  then SQLite's message), else to SQLITE_OK. */
    QString quickCheck(int* failed = nullptr);

    /** True when the quick check runs and finds nothing. */
    bool sound();

    /** Writes the database into the file `target` (VACUUM INTO): SQLite's
     *  code, SQLITE_DONE when the copy is whole. */
    int vacuumInto(const QString& target);

    /** SQLite's message for the last failure ("out of memory" without a
     *  connection). */
    QString error() const;
    /** SQLite's extended code for the last failure. */
    int code() const;
    /** The system's errno behind the last failure, 0 when none. */
    int systemError() const;

private:
    sqlite3* m_db = nullptr;
    int m_openCode = 0;
};
