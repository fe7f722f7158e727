/*
 * Keeps one SQLite connection for the object's lifetime and closes it in the destructor, whether
 * or not open() succeeded. open() installs the program's own file layer first, so the connection
 * uses it as SQLite's default. The query helpers each prepare, step and finalize their own
 * statement. error(), code() and systemError() read the connection's last failure, and fall back
 * to the open code when SQLite gave no handle at all.
 */
#include "platform/RawSqlite.h"

#include "platform/SqliteVfs.h"

#include <QFile>

#include <sqlite3.h>

RawSqlite::~RawSqlite()
{
    if (m_db)
        sqlite3_close_v2(m_db);
}

bool RawSqlite::open(const QString& path, int flags)
{
    SqliteVfs::Install();
    m_openCode = sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db, flags, nullptr);
    if (m_openCode != SQLITE_OK)
        return false;
    // Extended codes let code() tell apart failures such as the different I/O errors.
    sqlite3_extended_result_codes(m_db, 1);
    sqlite3_busy_timeout(m_db, 250);
    return true;
}

bool RawSqlite::exec(const char* sql)
{
    return sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

qint64 RawSqlite::value(const char* sql)
{
    sqlite3_stmt* st = nullptr;
    // Stays -1 when the statement fails to prepare or yields no row.
    qint64 result = -1;
    if (sqlite3_prepare_v2(m_db, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
        result = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    return result;
}

QString RawSqlite::quickCheck(int* failed)
{
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v2(m_db, "PRAGMA quick_check", -1, &st, nullptr);
    QString first;
    if (rc == SQLITE_OK) {
        rc = sqlite3_step(st);
        if (rc == SQLITE_ROW)
            first = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))).simplified();
    }
    if (rc != SQLITE_ROW) {
        // SQLITE_OK or SQLITE_DONE here means the check returned no row; it becomes SQLITE_ERROR
        // so that the caller still sees a failed check.
        rc = rc == SQLITE_OK || rc == SQLITE_DONE ? SQLITE_ERROR : rc;
        first = error();
    } else {
        rc = SQLITE_OK;
    }
    sqlite3_finalize(st);
    if (failed)
        *failed = rc;
    return first;
}

bool RawSqlite::sound()
{
    int failed = SQLITE_OK;
    return quickCheck(&failed) == QLatin1String("ok") && failed == SQLITE_OK;
}

int RawSqlite::vacuumInto(const QString& target)
{
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v2(m_db, "VACUUM INTO ?", -1, &st, nullptr);
    if (rc == SQLITE_OK) {
        const QByteArray into = QFile::encodeName(target);
        // SQLITE_TRANSIENT makes SQLite take its own copy of the name, since into ends with this
        // block.
        sqlite3_bind_text(st, 1, into.constData(), -1, SQLITE_TRANSIENT);
        rc = sqlite3_step(st);
    }
    sqlite3_finalize(st);
    return rc;
}

QString RawSqlite::error() const
{
    return m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QStringLiteral("out of memory");
}

int RawSqlite::code() const
{
    return m_db ? sqlite3_extended_errcode(m_db) : m_openCode;
}

int RawSqlite::systemError() const
{
    return m_db ? sqlite3_system_errno(m_db) : 0;
}
