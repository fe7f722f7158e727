/*
 * Wraps one SQLite connection to a single database file, opened lazily on the first db() call and
 * checked byte by byte before SQLite sees it, so that Access files, other files and damaged ones
 * fail with a VbError of their own. Statements come through acquire and giveBack, which the
 * Statement class calls on construction and destruction; up to 256 prepared statements are kept,
 * keyed by their SQL text. loadSchema turns sqlite_master and table_info into DaoTableDef entries
 * and rereads them only when the schema version changes. bindValue, readColumn and normaliseFor
 * convert between QVariant and SQLite values; dates are stored as text, and a bare time is stored
 * on 1899-12-30. close refuses while a transaction is open, and fileReplaced compares the device
 * and inode recorded at open.
 */
#include "platform/DaoConnection.h"

#include "platform/Currency.h"
#include "platform/SqliteVfs.h"
#include "platform/VbError.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>

#include <sqlite3.h>
#include <sys/stat.h>

#include <string>

namespace
{
// Named as the source of every VbError this file throws.
const QString kSource = QStringLiteral("Velmora.Database");

// A cap on kept statements: the program's texts embed quoted values, so the
// set of distinct texts grows without bound; beyond this they are not kept.
constexpr int kMaxCachedStatements = 256;

/** The local date and time of a day and time of day. Building a local time
 *  asks the C library for the zone, which reads the zone file's status on
 *  every call: a list of a year's meetings paid more for that than for its
 *  query. The same few hundred dates recur, so the results are kept. */
QDateTime localDateTime(const QDate& d, const QTime& tm)
{
    constexpr int kMaxKept = 4096;
    // Each thread has its own table, so no lock is needed.
    thread_local QHash<qint64, QDateTime> kept;
    // Milliseconds since Julian day zero; the time part is always under 86400000, so every date
    // and time gets a distinct key. For example, 14:30:00 adds 52200000 to the day's 86400000
    // multiple.
    const qint64 key = d.toJulianDay() * 86400000 + tm.msecsSinceStartOfDay();
    if (const auto it = kept.constFind(key); it != kept.constEnd())
        return *it;
    // At 4096 entries the whole table is dropped rather than one entry evicted.
    if (kept.size() >= kMaxKept)
        kept.clear();
    const QDateTime dt(d, tm);
    kept.insert(key, dt);
    return dt;
}

/** The number of `n` ASCII digits at `at`, or -1. */
int digitsAt(const QString& t, qsizetype at, int n)
{
    // Callers check the text's size first, since no bounds are tested here. Digits accumulate left
    // to right: "2024" gives 2, 20, 202, 2024.
    int v = 0;
    for (int i = 0; i < n; ++i) {
        const char16_t c = t.at(at + i).unicode();
        if (c < u'0' || c > u'9')
            return -1;
        v = v * 10 + (c - u'0');
    }
    return v;
}

QDateTime parseDateText(const QString& text, bool* ok)
{
    *ok = true;
    // Surrounding blanks are accepted in every form below.
    const QString t = text.trimmed();
    // The form the program writes ("2024-03-05" or "2024-03-05 14:30:00")
    // is read without the patterns below; anything else goes through them.
    if ((t.size() == 10 || (t.size() == 19 && (t.at(10) == u' ' || t.at(10) == u'T') && t.at(13) == u':' &&
                            t.at(16) == u':')) &&
        t.at(4) == u'-' && t.at(7) == u'-') {
        // A field that is not all digits gives -1, which fails the test below and sends the text
        // on to the patterns. A date such as "2024-02-30" passes the digit test but is an invalid
        // QDate, so it falls through as well.
        const int y = digitsAt(t, 0, 4), mo = digitsAt(t, 5, 2), da = digitsAt(t, 8, 2);
        int h = 0, mi = 0, se = 0;
        if (t.size() == 19) {
            h = digitsAt(t, 11, 2);
            mi = digitsAt(t, 14, 2);
            se = digitsAt(t, 17, 2);
        }
        const QDate d(y, mo, da);
        const QTime tm(h, mi, se);
        if (y >= 0 && mo >= 0 && da >= 0 && h >= 0 && mi >= 0 && se >= 0 && d.isValid() && tm.isValid())
            return localDateTime(d, tm);
    }
    // Dashes or slashes, a one- or two-digit month and day, and an optional time with optional
    // seconds; fractional seconds are matched but dropped. For example, "2024/3/5 9:05" gives
    // 2024-03-05 09:05:00, and a missing seconds capture reads as 0.
    static const QRegularExpression full(
        QStringLiteral(R"(^(\d{4})[-/](\d{1,2})[-/](\d{1,2})(?:[ T](\d{1,2}):(\d{2})(?::(\d{2}))?(?:\.\d+)?)?$)"));
    static const QRegularExpression timeOnly(QStringLiteral(R"(^(\d{1,2}):(\d{2})(?::(\d{2}))?$)"));
    static const QRegularExpression dmy(QStringLiteral(R"(^(\d{1,2})/(\d{1,2})/(\d{4})$)"));
    QRegularExpressionMatch m = full.match(t);
    if (m.hasMatch()) {
        const QDate d(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
        QTime tm(0, 0);
        if (m.capturedLength(4))
            tm = QTime(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
        if (d.isValid() && tm.isValid())
            return localDateTime(d, tm);
    }
    // A time alone is put on 1899-12-30, the day that dateText writes back as a bare time.
    m = timeOnly.match(t);
    if (m.hasMatch()) {
        const QTime tm(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
        if (tm.isValid())
            return localDateTime(QDate(1899, 12, 30), tm);
    }
    // Day first: "05/03/2024" is read as 5 March 2024, hence the reversed captures below.
    m = dmy.match(t);
    if (m.hasMatch()) {
        const QDate d(m.captured(3).toInt(), m.captured(2).toInt(), m.captured(1).toInt());
        if (d.isValid())
            return localDateTime(d, QTime(0, 0));
    }
    *ok = false;
    // Nothing matched: ok is false and the result is an invalid QDateTime.
    return {};
}

QString cutText(const QString& s, int size)
{
    // A size of 0 or below means no limit.
    return (size > 0 && s.size() > size) ? s.left(size) : s;
}

// Binds a text (cut to `cutTo` characters when above 0) as UTF-8. Most texts
// are plain ASCII: those are copied into a buffer kept for the purpose
// rather than converted into a new allocation each time (SQLite copies the
// bytes it is given).
int bindText(sqlite3_stmt* s, int index, const QString& text, int cutTo)
{
    // n counts UTF-16 units of the QString, not bytes.
    const qsizetype n = (cutTo > 0 && text.size() > cutTo) ? cutTo : text.size();
    thread_local std::string ascii;
    ascii.resize(static_cast<size_t>(n));
    const QChar* from = text.constData();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = from[i].unicode();
        // At the first non-ASCII unit, the partly filled buffer is abandoned and the whole cut
        // text is converted to UTF-8 instead.
        if (c >= 0x80) {
            const QByteArray utf8 = QStringView(text).left(n).toUtf8();
            return sqlite3_bind_text(s, index, utf8.constData(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT);
        }
        ascii[static_cast<size_t>(i)] = static_cast<char>(c);
    }
    // SQLITE_TRANSIENT makes SQLite take its own copy, so the same buffer can be refilled by the
    // next bind.
    return sqlite3_bind_text(s, index, ascii.data(), static_cast<int>(n), SQLITE_TRANSIENT);
}
} // namespace

// Nothing is opened here; the installer is run on the fresh handle inside open().
DaoConnection::DaoConnection(QString path, std::function<void(sqlite3*)> installer)
    : m_path(std::move(path))
    , m_installer(std::move(installer))
{
}

// Cached statements are finalised first, so the close is not left waiting on them.
DaoConnection::~DaoConnection()
{
    dropStatements();
    if (m_db)
        sqlite3_close_v2(m_db);
}

// Throws whatever open() throws; returns the handle once it is open.
sqlite3* DaoConnection::db()
{
    if (!m_db)
        open();
    return m_db;
}

// Checks run in order: the file exists, it can be read, its header is right, and its schema can be
// read. Each failure throws its own VbError number.
void DaoConnection::open()
{
    if (m_db)
        return;
    const QFileInfo fi(m_path);
    if (!fi.exists() || !fi.isFile())
        throw VbError(3024, kSource, QStringLiteral("Could not find the database file '%1'.").arg(m_path));

    QFile f(m_path);
    if (!f.open(QIODevice::ReadOnly))
        throw VbError(3051, kSource, QStringLiteral("The database file '%1' cannot be opened: %2.")
                                         .arg(m_path, f.errorString()));
    // Access files carry "Standard Jet DB" or "Standard ACE DB" at offset 4, and an SQLite file
    // starts with the 16 bytes "SQLite format 3\0". A file shorter than that, including an empty
    // one, fails the second test.
    const QByteArray head = f.read(32);
    f.close();
    if (head.mid(4, 15) == "Standard Jet DB" || head.mid(4, 15) == "Standard ACE DB")
        throw VbError(3343, kSource,
                      QStringLiteral("'%1' is a Microsoft Access database. This program keeps its data in an "
                                     "SQLite database file and cannot read Access files; convert the file to "
                                     "SQLite first.")
                          .arg(m_path));
    if (!head.startsWith(QByteArray("SQLite format 3\0", 16)))
        throw VbError(3343, kSource, QStringLiteral("'%1' is not a database file.").arg(m_path));

    // Installed by main() already; here too for any program that opens a
    // database without it, so that its journals can be finished by everyone
    // who shares the file.
    SqliteVfs::Install();
    sqlite3* db = nullptr;
    // The connection is used by the one thread that runs the program's
    // handlers, so SQLite need not lock it around every call.
    const int rc =
        sqlite3_open_v2(m_path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        // SQLite may return a handle even on failure, so it is closed either way.
        const QString msg = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_close_v2(db);
        throw VbError(3000 + rc, kSource, QStringLiteral("The database file '%1' cannot be opened: %2.").arg(m_path, msg));
    }
    // Primary result codes only, so codes read from this handle stay small.
    sqlite3_extended_result_codes(db, 0);
    // Another program briefly holding the file makes a statement wait, not fail.
    sqlite3_busy_timeout(db, 3000);
    // Read the schema now, so a damaged file fails here and not later.
    char* err = nullptr;
    // Running this forces the schema to be read, so a damaged file fails during open.
    const int rc2 = sqlite3_exec(db, "PRAGMA schema_version", nullptr, nullptr, &err);
    if (rc2 != SQLITE_OK) {
        const QString msg = QString::fromUtf8(err ? err : sqlite3_errstr(rc2));
        sqlite3_free(err);
        sqlite3_close_v2(db);
        throw VbError(3343, kSource, QStringLiteral("'%1' is not a usable database: %2.").arg(m_path, msg));
    }
    if (m_installer)
        m_installer(db);
    // The device and inode are kept for fileReplaced; if stat fails, they are left as they were.
    struct stat st{};
    if (::stat(QFile::encodeName(m_path).constData(), &st) == 0) {
        m_dev = st.st_dev;
        m_ino = st.st_ino;
    }
    m_db = db;
    // -1 makes the first loadSchema read the tables.
    m_schemaVersion = -1;
}

// Returns false and leaves everything open while a transaction is pending. Otherwise statements,
// handle and table definitions all go, so a later db() opens afresh.
bool DaoConnection::close()
{
    if (!m_db)
        return true;
    if (inTransaction())
        return false;
    dropStatements();
    sqlite3_close_v2(m_db);
    m_db = nullptr;
    m_schemaVersion = -1;
    m_tables.clear();
    m_tableOrder.clear();
    return true;
}

bool DaoConnection::inTransaction() const
{
    // Autocommit is off only between a BEGIN and its COMMIT or ROLLBACK.
    return m_db && !sqlite3_get_autocommit(m_db);
}

// True when the path no longer names the file opened: it was deleted, renamed away or replaced by
// another file. A failing stat counts as replaced. Always false while closed.
bool DaoConnection::fileReplaced() const
{
    if (!m_db)
        return false;
    struct stat st{};
    if (::stat(QFile::encodeName(m_path).constData(), &st) != 0)
        return true;
    return st.st_dev != m_dev || st.st_ino != m_ino;
}

void DaoConnection::dropStatements()
{
    for (auto& [sql, c] : m_stmts)
        sqlite3_finalize(c.stmt);
    m_stmts.clear();
}

// Always throws. Extended code bits are masked off: for example, 517 (0x205) becomes 5, and so
// error 3005. The SQL is cut to 300 characters.
void DaoConnection::fail(int rc, const QString& context) const
{
    QString msg = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QString::fromUtf8(sqlite3_errstr(rc));
    if (!context.isEmpty())
        msg += QStringLiteral(" (in: %1)").arg(context.left(300));
    throw VbError(3000 + (rc & 0xff), kSource, msg);
}

// A cached statement is reused only while no other Statement holds it. When it is busy, as when
// the same SQL runs nested, a one-off statement is prepared and not kept. busy comes back pointing
// at the cache flag, or null for a one-off.
sqlite3_stmt* DaoConnection::acquire(const QString& sql, bool*& busy)
{
    sqlite3* h = db();
    auto it = m_stmts.find(sql);
    if (it != m_stmts.end() && !it->second.busy) {
        it->second.busy = true;
        busy = &it->second.busy;
        return it->second.stmt;
    }
    sqlite3_stmt* s = nullptr;
    const QByteArray utf8 = sql.toUtf8();
    const char* tail = nullptr;
    // Kept only when the text is new and the cache holds fewer than 256 statements; otherwise the
    // statement is prepared on each use and finalised at giveBack.
    const bool keep = it == m_stmts.end() && m_stmts.size() < kMaxCachedStatements;
    const int rc = sqlite3_prepare_v3(h, utf8.constData(), static_cast<int>(utf8.size()),
                                      keep ? SQLITE_PREPARE_PERSISTENT : 0, &s, &tail);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(s);
        fail(rc, sql);
    }
    // SQLite returns no statement for text that is only blanks or a comment.
    if (!s) // only blanks or a comment
        throw VbError(3000 + SQLITE_MISUSE, kSource, QStringLiteral("Empty SQL statement."));
    // Text after the first statement may only be blanks and semicolons: "SELECT 1;" passes, but
    // "SELECT 1; SELECT 2" is refused. execScript runs several statements.
    if (tail && QString::fromUtf8(tail).trimmed().remove(QLatin1Char(';')).trimmed().size()) {
        sqlite3_finalize(s);
        throw VbError(3000 + SQLITE_MISUSE, kSource,
                      QStringLiteral("Only one statement can be run with parameters (in: %1)").arg(sql.left(300)));
    }
    busy = nullptr;
    if (keep) {
        Cached& c = m_stmts[sql];
        c.stmt = s;
        c.busy = true;
        busy = &c.busy;
    }
    return s;
}

// One-off statements are finalised; kept ones are reset, optionally cleared of their bindings, and
// marked free for the next acquire.
void DaoConnection::giveBack(sqlite3_stmt* s, bool* busy, bool clearBindings)
{
    if (!busy) {
        sqlite3_finalize(s);
        return;
    }
    sqlite3_reset(s);
    if (clearBindings)
        sqlite3_clear_bindings(s);
    *busy = false;
}

// Acquires on construction and gives back in the destructor, so a statement is released even when
// step or bind throws.
DaoConnection::Statement::Statement(DaoConnection& c, const QString& sql)
    : m_conn(c)
    , m_sql(sql)
{
    m_stmt = c.acquire(sql, m_busy);
}

DaoConnection::Statement::~Statement()
{
    if (m_stmt)
        giveBack(m_stmt, m_busy, !m_keepBindings);
}

// The number of values must equal the statement's parameters exactly; values are bound to
// parameters 1 to n in order.
void DaoConnection::Statement::bind(const QVariantList& params)
{
    const int n = sqlite3_bind_parameter_count(m_stmt);
    if (params.size() != n)
        throw VbError(3000 + SQLITE_RANGE, kSource,
                      QStringLiteral("The statement takes %1 parameter(s), %2 given (in: %3)")
                          .arg(n)
                          .arg(params.size())
                          .arg(m_sql.left(300)));
    for (int i = 0; i < n; ++i)
        bindValue(m_stmt, i + 1, params.at(i));
}

void DaoConnection::Statement::bind(int index, const QVariant& value, int cutTo)
{
    bindValue(m_stmt, index, value, cutTo);
}

// true for a row, false when done. Any other code resets the statement and throws with the SQL
// text.
bool DaoConnection::Statement::step()
{
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    sqlite3_reset(m_stmt);
    m_conn.fail(rc, m_sql);
}

QVariant DaoConnection::Statement::column(int index) const
{
    return readColumn(m_stmt, index);
}

// Steps through every row and discards them. sqlite3_changes64 gives the count from the
// connection's most recent INSERT, UPDATE or DELETE.
qint64 DaoConnection::exec(const QString& sql, const QVariantList& params)
{
    Statement st(*this, sql);
    st.bind(params);
    while (st.step()) {
    }
    return sqlite3_changes64(m_db);
}

// Several statements, no parameters and no caching; errors are numbered as in fail.
void DaoConnection::execScript(const QString& sql)
{
    char* err = nullptr;
    const int rc = sqlite3_exec(db(), sql.toUtf8().constData(), nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
        QString msg = QString::fromUtf8(err ? err : sqlite3_errstr(rc));
        sqlite3_free(err);
        msg += QStringLiteral(" (in: %1)").arg(sql.left(300));
        throw VbError(3000 + (rc & 0xff), kSource, msg);
    }
}

// schema_version changes with every schema change, so an unchanged number skips the reread. The
// table list is read completely before each table_info statement runs.
void DaoConnection::loadSchema()
{
    int version = 0;
    {
        Statement v(*this, QStringLiteral("PRAGMA schema_version"));
        if (v.step())
            version = sqlite3_column_int(v, 0);
    }
    if (version == m_schemaVersion)
        return;
    m_tables.clear();
    m_tableOrder.clear();
    QList<QPair<QString, QString>> tables;
    {
        // The escaped underscore keeps LIKE from treating it as a wildcard, so only SQLite's
        // internal sqlite_ tables are left out.
        Statement t(*this, QStringLiteral("SELECT name, sql FROM sqlite_master WHERE type = 'table' "
                                          "AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY rowid"));
        while (t.step())
            tables.append({t.column(0).toString(), t.column(1).toString()});
    }
    for (const auto& [name, sql] : tables) {
        QList<DaoField> fields;
        Statement info(*this, QStringLiteral("PRAGMA table_info(%1)").arg(quoteId(name)));
        while (info.step()) {
            // table_info columns: 1 name, 2 declared type, 3 not-null flag, 4 default, 5
            // primary-key position.
            DaoField f(info.column(1).toString(), info.column(2).toString());
            f.setNotNull(sqlite3_column_int(info, 3) != 0);
            f.setDefaultValue(info.column(4).toString());
            f.setPrimaryKey(sqlite3_column_int(info, 5) != 0);
            const char* coll = nullptr;
            // Collation is not in table_info, so it is asked for column by column.
            if (sqlite3_table_column_metadata(m_db, "main", name.toUtf8().constData(),
                                              f.Name().toUtf8().constData(), nullptr, &coll, nullptr, nullptr,
                                              nullptr)
                    == SQLITE_OK
                && coll)
                f.setCollation(QString::fromUtf8(coll));
            // Yes/No columns are declared INTEGER NOT NULL DEFAULT 0.
            if (f.Type() == DaoType::Long && f.NotNull() && f.DefaultValue().trimmed() == QLatin1String("0"))
                f.setType(DaoType::Boolean);
            f.setSource(name, f.Name());
            fields.append(f);
        }
        // Keyed in lower case so that lookups ignore case; m_tableOrder keeps the stored spelling
        // and order.
        m_tables.insert(name.toLower(), DaoTableDef(name, fields, sql));
        m_tableOrder.append(name);
    }
    m_schemaVersion = version;
}

// Surrounding brackets are stripped, so "[Runners]" finds "runners". The pointer is into m_tables
// and lasts until the next reread or close.
const DaoTableDef* DaoConnection::tableDef(const QString& name)
{
    loadSchema();
    QString key = name.trimmed();
    if (key.startsWith(QLatin1Char('[')) && key.endsWith(QLatin1Char(']')))
        key = key.mid(1, key.size() - 2);
    auto it = m_tables.constFind(key.toLower());
    return it == m_tables.constEnd() ? nullptr : &it.value();
}

QStringList DaoConnection::tableNames()
{
    loadSchema();
    return m_tableOrder;
}

// Only Date fields are parsed; text that does not parse is returned as it is.
QVariant DaoConnection::readText(const DaoField& field, const QString& text)
{
    if (field.Type() != DaoType::Date)
        return text;
    bool ok = false;
    const QDateTime dt = parseDateText(text, &ok);
    return ok ? QVariant(dt) : QVariant(text);
}

// 1899-12-30 gives a bare time ("14:30:00"), midnight gives a bare date ("2024-03-05"), and
// anything else gives both.
QString DaoConnection::dateText(const QDateTime& dt)
{
    if (dt.date() == QDate(1899, 12, 30))
        return dt.time().toString(QStringLiteral("HH:mm:ss"));
    const QTime t = dt.time();
    if (t.hour() == 0 && t.minute() == 0 && t.second() == 0)
        return dt.date().toString(QStringLiteral("yyyy-MM-dd"));
    return dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// Embedded double quotes are doubled: ab"c becomes "ab""c".
QString DaoConnection::quoteId(const QString& name)
{
    QString n = name;
    n.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + n + QLatin1Char('"');
}

void DaoConnection::bindValue(sqlite3_stmt* s, int index, const QVariant& value, int cutTo)
{
    int rc = SQLITE_OK;
    // Both an invalid variant and a null pointer bind as SQL NULL.
    if (!value.isValid() || value.typeId() == QMetaType::Nullptr) {
        rc = sqlite3_bind_null(s, index);
    } else {
        switch (value.typeId()) {
        case QMetaType::Bool:
            rc = sqlite3_bind_int(s, index, value.toBool() ? 1 : 0);
            break;
        case QMetaType::Int:
            // The int is read straight from the variant's storage.
            rc = sqlite3_bind_int(s, index, *static_cast<const int*>(value.constData()));
            break;
        case QMetaType::UInt:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Char:
        case QMetaType::SChar:
        case QMetaType::UChar:
        case QMetaType::Long:
        case QMetaType::LongLong:
        case QMetaType::ULong:
        case QMetaType::ULongLong:
            rc = sqlite3_bind_int64(s, index, value.toLongLong());
            break;
        case QMetaType::Float:
            // Store the single-precision number as the decimal it was meant
            // to be (2.618f as 2.618, not 2.6180000305…).
            rc = sqlite3_bind_double(s, index, QString::number(value.toFloat(), 'g', 7).toDouble());
            break;
        case QMetaType::Double:
            rc = sqlite3_bind_double(s, index, value.toDouble());
            break;
        case QMetaType::QDate:
            // A length of -1 lets SQLite read up to the terminator.
            rc = sqlite3_bind_text16(s, index, value.toDate().toString(QStringLiteral("yyyy-MM-dd")).utf16(), -1,
                                     SQLITE_TRANSIENT);
            break;
        case QMetaType::QDateTime:
            rc = sqlite3_bind_text16(s, index, dateText(value.toDateTime()).utf16(), -1, SQLITE_TRANSIENT);
            break;
        case QMetaType::QTime:
            rc = sqlite3_bind_text16(s, index, value.toTime().toString(QStringLiteral("HH:mm:ss")).utf16(), -1,
                                     SQLITE_TRANSIENT);
            break;
        case QMetaType::QByteArray: {
            const QByteArray b = value.toByteArray();
            rc = sqlite3_bind_blob(s, index, b.constData(), static_cast<int>(b.size()), SQLITE_TRANSIENT);
            break;
        }
        default:
            if (value.typeId() == qMetaTypeId<Currency>()) {
                // Currency is stored as a double.
                rc = sqlite3_bind_double(s, index, value.value<Currency>().toDouble());
            } else if (value.typeId() == QMetaType::QString) {
                // The text as it is held, without a copy of the variant's string.
                rc = bindText(s, index, *static_cast<const QString*>(value.constData()), cutTo);
            } else {
                rc = bindText(s, index, value.toString(), cutTo);
            }
            break;
        }
    }
    if (rc != SQLITE_OK)
        throw VbError(3000 + rc, kSource, QStringLiteral("Cannot bind parameter %1: %2").arg(index).arg(
                                              QString::fromUtf8(sqlite3_errstr(rc))));
}

// SQL NULL comes back as an invalid QVariant; otherwise the column's declared type picks the
// conversion.
QVariant DaoConnection::readColumn(sqlite3_stmt* s, int index)
{
    if (sqlite3_column_type(s, index) == SQLITE_NULL)
        return {};
    return readColumn(s, index, DaoField::TypeOfDeclared(sqlite3_column_decltype(s, index)));
}

// kind decides first; when it does not settle the value, the storage class does. whole() returns
// int when the value fits, else qlonglong.
QVariant DaoConnection::readColumn(sqlite3_stmt* s, int index, DaoType kind)
{
    const int type = sqlite3_column_type(s, index);
    if (type == SQLITE_NULL)
        return {};
    // The texts are stored as UTF-8: Qt's decoder is quicker than having
    // SQLite convert each value to UTF-16 first.
    auto text = [&]() {
        const auto* utf8 = reinterpret_cast<const char*>(sqlite3_column_text(s, index));
        return QString::fromUtf8(utf8, sqlite3_column_bytes(s, index));
    };
    auto whole = [&]() -> QVariant {
        const sqlite3_int64 v = sqlite3_column_int64(s, index);
        if (v >= INT_MIN && v <= INT_MAX)
            return QVariant(static_cast<int>(v));
        return QVariant(static_cast<qlonglong>(v));
    };
    switch (kind) {
    case DaoType::Boolean:
        // Text "true", "false" and empty text are read by name; other text goes through SQLite's
        // numeric conversion, so "1" is true and "yes" is false.
        if (type == SQLITE_TEXT) {
            const QString t = text().trimmed();
            if (!t.compare(QLatin1String("true"), Qt::CaseInsensitive))
                return true;
            if (!t.compare(QLatin1String("false"), Qt::CaseInsensitive) || t.isEmpty())
                return false;
        }
        return sqlite3_column_double(s, index) != 0.0;
    case DaoType::Date:
        // Unparseable text is returned raw; a non-text date value falls through to the storage
        // class.
        if (type == SQLITE_TEXT) {
            bool ok = false;
            const QString t = text();
            const QDateTime dt = parseDateText(t, &ok);
            return ok ? QVariant(dt) : QVariant(t);
        }
        break;
    case DaoType::Single:
    case DaoType::Double:
    case DaoType::Currency:
        // Integer storage is read as double too. Currency fields come back as double, not
        // Currency.
        if (type == SQLITE_INTEGER || type == SQLITE_FLOAT)
            return sqlite3_column_double(s, index);
        break;
    case DaoType::Text:
    case DaoType::Memo:
        // Any storage but a blob is read as text: the integer 42 gives "42".
        if (type != SQLITE_BLOB)
            return text();
        break;
    default:
        break;
    }
    switch (type) {
    case SQLITE_INTEGER:
        return whole();
    case SQLITE_FLOAT:
        return sqlite3_column_double(s, index);
    case SQLITE_BLOB:
        return QByteArray(static_cast<const char*>(sqlite3_column_blob(s, index)), sqlite3_column_bytes(s, index));
    default:
        return text();
    }
}

// The fast path for normaliseFor: Null is never kept, so that Boolean can turn it into false.
// Boolean, Date and Currency always go through conversion, and a text is kept only as a QString
// that fits the field's size.
bool DaoConnection::keptAsIs(const DaoField& field, const QVariant& value)
{
    if (!value.isValid() || value.typeId() == QMetaType::Nullptr)
        return false;
    switch (field.Type()) {
    case DaoType::Boolean:
    case DaoType::Date:
    case DaoType::Currency:
        return false;
    case DaoType::Text:
    case DaoType::Memo:
        // A text that fits is stored as it is.
        return value.typeId() == QMetaType::QString
               && (field.Type() == DaoType::Memo || field.Size() <= 0
                   || static_cast<const QString*>(value.constData())->size() <= field.Size());
    default:
        return true;
    }
}

// Shapes a value into what the field stores: for example, true into a Text field gives "True", a
// double gives up to 15 significant digits, and date text is rewritten in the stored form.
QVariant DaoConnection::normaliseFor(const DaoField& field, const QVariant& value)
{
    if (keptAsIs(field, value))
        return value;
    if (!value.isValid() || value.typeId() == QMetaType::Nullptr) {
        if (field.Type() == DaoType::Boolean)
            return false; // a Yes/No column is never Null
        return {};
    }
    const bool isText = value.typeId() == QMetaType::QString;
    switch (field.Type()) {
    case DaoType::Boolean:
        if (isText) {
            const QString t = value.toString().trimmed();
            if (!t.compare(QLatin1String("true"), Qt::CaseInsensitive))
                return true;
            if (!t.compare(QLatin1String("false"), Qt::CaseInsensitive) || t.isEmpty())
                return false;
            return t.toDouble() != 0.0;
        }
        if (value.typeId() == QMetaType::Bool)
            return value;
        return value.toDouble() != 0.0;
    case DaoType::Date:
        // Readable date text is rewritten: "5/3/2024" becomes "2024-03-05".
        if (isText) {
            bool ok = false;
            const QDateTime dt = parseDateText(value.toString(), &ok);
            if (ok)
                return dateText(dt);
        }
        // Non-text values and unparseable text go on unchanged.
        return value;
    case DaoType::Text:
    case DaoType::Memo: {
        QString t;
        switch (value.typeId()) {
        case QMetaType::QDate:
            t = value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
            break;
        case QMetaType::QDateTime:
            t = dateText(value.toDateTime());
            break;
        case QMetaType::Bool:
            t = value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
            break;
        case QMetaType::Float:
            t = QString::number(value.toFloat(), 'g', 7);
            break;
        case QMetaType::Double:
            t = QString::number(value.toDouble(), 'g', 15);
            break;
        default:
            if (value.typeId() == qMetaTypeId<Currency>())
                t = QString::number(value.value<Currency>().toDouble(), 'g', 15);
            else
                t = value.toString();
        }
        // Text fields are cut to their size; Memo passes 0, so it is never cut.
        return cutText(t, field.Type() == DaoType::Text ? field.Size() : 0);
    }
    case DaoType::Currency:
        if (value.typeId() == qMetaTypeId<Currency>())
            return value;
        if (isText)
            return value; // stored as given when it is not a number
        // Any other number becomes a Currency through a double.
        return QVariant::fromValue(Currency::fromDouble(value.toDouble()));
    default:
        return value;
    }
}
