#include "core/modGlobal.h"

#include "core/DatabaseLock.h"
#include "core/DatabaseRefusal.h"
#include "core/WorkingDatabase.h"
#include "core/frmSplash.h"
#include "core/modDatabase.h"
#include "platform/AppPaths.h"
#include "platform/DaoConnection.h"
#include "platform/FileSync.h"
#include "platform/Prompts.h"
#include "platform/RawSqlite.h"
#include "platform/VbError.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>

namespace modGlobal
{
int RunProgram(QApplication& app)
{
    // The splash closes before the main window is shown, and a cancelled or
    // failed start-up leaves no window at all: the program decides itself when
    // to end until the main window has taken over.
    const bool quitOnLast = QApplication::quitOnLastWindowClosed();
    QApplication::setQuitOnLastWindowClosed(false);
    int code = 0;
    {
        frmSplash splash;
        splash.Form_Load();
        if (splash.startRefused()) {
            QApplication::setQuitOnLastWindowClosed(quitOnLast);
            return 1;
        }
        splash.show();
        splash.activateWindow();
        splash.setFocus();
        code = app.exec();
    }
    QApplication::setQuitOnLastWindowClosed(quitOnLast);
    return code;
}

namespace
{
QPointer<QLabel> g_statusLabel;
}

void ShowStatus(const QString& text)
{
    if (g_statusLabel)
        g_statusLabel->setText(text + QStringLiteral("..."));
    QCoreApplication::processEvents();
}

void SetStatusLabel(QLabel* label)
{
    g_statusLabel = label;
}

// ---------------------------------------------------------------------------
// First-start migration
// ---------------------------------------------------------------------------

namespace
{
const QString kMigrationSource = QStringLiteral("Velmora.modGlobal");

// Copies the file `from` into the new file `into`, which must not be there
// yet. False, with the system's reason in `why`, when not every byte arrived.
bool copyInto(const QString& from, const QString& into, QString* why)
{
    QFile in(from);
    QFile out(into);
    if (!in.open(QIODevice::ReadOnly)) {
        *why = QDir::toNativeSeparators(from) + QStringLiteral(" cannot be read: ") + in.errorString();
        return false;
    }
    if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered | QIODevice::NewOnly)) {
        *why = QDir::toNativeSeparators(into) + QStringLiteral(" cannot be written: ") + out.errorString();
        return false;
    }
    QByteArray chunk;
    while (!(chunk = in.read(1 << 20)).isEmpty()) {
        if (!FileSync::writeAll(out, chunk)) {
            *why = QDir::toNativeSeparators(into) + QStringLiteral(" cannot be written: ") + out.errorString();
            return false;
        }
    }
    if (in.error() != QFileDevice::NoError) {
        *why = QDir::toNativeSeparators(from) + QStringLiteral(" cannot be read: ") + in.errorString();
        return false;
    }
    return true;
}

// True when the database holds rows the take-over would not carry into the
// database that replaces it: anything beyond the trainers (merged in) and
// the booking rates (copied, or the older database's own kept in their
// place). A database just made from the template holds none; one the user
// has worked in (a booking, a jockey, a downloaded meeting) does, whatever
// the settings say about earlier starts.
bool holdsWork(DaoDatabase& db)
{
    for (const QString& table : db.TableNames()) {
        if (table.startsWith(QLatin1String("sqlite_"), Qt::CaseInsensitive)
            || table.compare(QLatin1String("Trainer"), Qt::CaseInsensitive) == 0
            || table.compare(QLatin1String("BookRate"), Qt::CaseInsensitive) == 0)
            continue;
        QString quoted = table;
        quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
        if (db.Scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM \"%1\")").arg(quoted)).toBool())
            return true;
    }
    return false;
}

// Adds to `old` the current database's trainers that it lacks, and gives
// the trainers both hold every detail the user filled in: nothing the user
// entered is lost. (Names are compared without regard to case; the older
// spelling of a name both hold is kept, as bookings may use it.)
void mergeTrainers(DaoDatabase& cur, DaoDatabase& old)
{
    static const char* const kDetails[] = {"TrainerLocation", "TrainerMobile",   "TrainerType",
                                           "Phone",           "TrainerComments", "IgnoreTrainer"};
    DaoRecordset rsCur = cur.OpenRecordset(QStringLiteral("Trainer"));
    DaoRecordset rsOld = old.OpenRecordset(QStringLiteral("Trainer"));
    // A detail left as a new row has it (empty, or not ignored) was not
    // entered.
    const auto entered = [](const QVariant& v) {
        if (!v.isValid() || v.isNull())
            return false;
        if (v.typeId() == QMetaType::Bool)
            return v.toBool();
        return !v.toString().isEmpty() && v.toString() != QLatin1String("0");
    };
    old.BeginTrans();
    try {
        for (; !rsCur.Eof(); rsCur.MoveNext()) {
            const QVariant name = rsCur.Fields(QStringLiteral("TrainerName"));
            if (!name.isValid() || name.toString().isEmpty())
                continue;
            const QVariant held =
                old.Scalar(QStringLiteral("SELECT TrainerName FROM Trainer WHERE TrainerName = ? COLLATE NOCASE"),
                           {name});
            if (held.isValid()) {
                for (const char* c : kDetails) {
                    const QString col = QString::fromLatin1(c);
                    const QVariant mine = rsCur.Fields(col);
                    if (entered(mine))
                        old.Execute(QStringLiteral("UPDATE Trainer SET %1 = ? WHERE TrainerName = ?")
                                        .arg(DaoConnection::quoteId(col)),
                                    {mine, held});
                }
                continue;
            }
            rsOld.AddNew();
            rsOld.SetField(QStringLiteral("TrainerName"), name);
            for (const char* c : kDetails) {
                const QString col = QString::fromLatin1(c);
                rsOld.SetField(col, rsCur.Fields(col));
            }
            rsOld.Update();
        }
        old.CommitTrans();
    } catch (...) {
        old.Rollback();
        throw;
    }
}

// Gives `old` a copy of the current BookRate table (same columns and rows).
void copyBookRates(DaoDatabase& old, const QString& currentPath, const DaoTableDef& bookRate)
{
    static const QRegularExpression head(QStringLiteral(R"(^\s*CREATE\s+TABLE\s+(?:"[^"]+"|\[[^\]]+\]|\w+))"),
                                         QRegularExpression::CaseInsensitiveOption);
    QString ddl = bookRate.CreateSql();
    const QRegularExpressionMatch m = head.match(ddl);
    if (!m.hasMatch())
        throw VbError(3000, kMigrationSource, QStringLiteral("The BookRate table's definition cannot be read."));
    ddl.replace(0, m.capturedLength(), QStringLiteral("CREATE TABLE main.\"BookRate\""));

    old.Execute(QStringLiteral("ATTACH DATABASE ? AS current_db"), {currentPath});
    try {
        old.BeginTrans();
        old.Execute(ddl);
        old.Execute(QStringLiteral("INSERT INTO main.\"BookRate\" SELECT * FROM current_db.\"BookRate\""));
        old.CommitTrans();
    } catch (...) {
        old.Rollback();
        old.Execute(QStringLiteral("DETACH DATABASE current_db"));
        throw;
    }
    old.Execute(QStringLiteral("DETACH DATABASE current_db"));
}
} // namespace

bool TakeDatabaseForThisRun(bool* workable, bool picked)
{
    if (workable)
        *workable = false;
    // The start-up window and the main window both look at the database the
    // start found, which is told once; one the user has just picked is
    // answered every time.
    const auto tell = [picked](const QString& text) {
        if (picked)
            Prompts::MsgBox(text, Prompts::vbExclamation);
        else
            Prompts::MsgBoxOncePerRun(text, Prompts::vbExclamation);
    };
    const QString folder = modDatabase::LocalDatabaseFolder();
    // The user's data folder holds the lock as well as the database: made at
    // the first start, for its owner only.
    if (!AppPaths::appDirIsSelfContained() && AppPaths::sameFolder(folder, AppPaths::dataDir())
        && !QFileInfo::exists(folder) && QDir().mkpath(folder))
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QString dbPath = modDatabase::LocalDatabasePath();
    // Refused before anything is made: whatever the start cannot work on is
    // told, left as it is, and the file window follows; only another running
    // copy, or a lock file that cannot be used, ends the start.
    bool stop = false;
    const DatabaseRefusal::Refusal refused = DatabaseRefusal::Check(dbPath, false, [&]() -> DatabaseRefusal::Lock {
        using State = DatabaseRefusal::Lock::State;
        QString reason;
        int lockError = 0;
        switch (DatabaseLock::TakeForRun(dbPath, &reason, &lockError)) {
        case DatabaseLock::Outcome::OpenElsewhere:
            Prompts::MsgBox(DatabaseLock::OpenElsewhereMessage(dbPath), Prompts::vbOKOnly + Prompts::vbCritical);
            stop = true;
            return {State::Refused, 0};
        case DatabaseLock::Outcome::Unusable:
            // On a disk that is read-only the lock file can be neither used
            // nor removed: the user can only make the disk writable or work
            // elsewhere, so the file window follows.
            if (lockError == EROFS) {
                tell(DatabaseLock::ReadOnlyDiskMessage(dbPath, reason));
                return {State::Refused, 0};
            }
            Prompts::MsgBox(DatabaseLock::UnusableMessage(dbPath, reason), Prompts::vbOKOnly + Prompts::vbCritical);
            stop = true;
            return {State::Refused, 0};
        case DatabaseLock::Outcome::NotPossible:
            return {State::NotPossible, lockError};
        case DatabaseLock::Outcome::Held:
            break;
        }
        return {State::Held, 0};
    });
    if (stop)
        return false;
    if (refused) {
        if (!refused.atStart.isEmpty())
            tell(refused.atStart);
        return true;
    }
    // A database that cannot be made is told, and the window its message
    // promises follows: whatever lies there is none to work on.
    QString error;
    if (!WorkingDatabase::Make(&error)) {
        tell(error);
        return true;
    }
    if (workable)
        *workable = QFileInfo(dbPath).isFile();
    return true;
}

QString OlderInstallationDatabase()
{
    return AppPaths::legacyDir() + QStringLiteral("Tarrow.mdb");
}

namespace
{
using Outcome = TakeOverResult::Outcome;

TakeOverResult tryAgain(const QString& reason)
{
    return {Outcome::TryAgain, reason};
}

// Tells why the older database is never taken over, and how the user can
// still work on it; the take-over is then done with.
TakeOverResult told(const QString& text, int icon = Prompts::vbInformation)
{
    Prompts::MsgBox(text, icon);
    return {Outcome::Told, QString()};
}

// How to work on the older database instead: pick its folder, where Velmora
// may work (write its lock, journal and compacted copy); otherwise a copy of
// it in a folder of the user's own (a program folder under /opt is not).
QString workOnItAdvice(const QString& legacy)
{
    const QString folder = QFileInfo(legacy).absolutePath();
    if (QFileInfo(folder).isWritable() && FileSync::canWrite(legacy))
        return QStringLiteral("pick its folder ") + QDir::toNativeSeparators(folder)
               + QStringLiteral(" as Database Path in System Defaults.");
    return QStringLiteral("copy it as Tarrow.mdb into a folder of your own and pick that folder as Database Path "
                          "in System Defaults (its folder ")
           + QDir::toNativeSeparators(folder) + QStringLiteral(" cannot be written to, so it cannot be picked).");
}

// The same file reached twice (its own name, a link, a second name).
bool sameFile(const QString& a, const QString& b)
{
    struct stat sa{}, sb{};
    return ::stat(QFile::encodeName(a).constData(), &sa) == 0 && ::stat(QFile::encodeName(b).constData(), &sb) == 0
           && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// The booking rates of the older database when it has rates of its own;
// otherwise (no table, or an empty one) the working database's.
void keepBookRates(DaoDatabase& cur, DaoDatabase& old)
{
    if (old.HasTable(QStringLiteral("BookRate"))) {
        if (old.Scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM BookRate)")).toBool())
            return;
        old.Execute(QStringLiteral("DROP TABLE BookRate"));
    }
    copyBookRates(old, cur.Name(), cur.TableDef(QStringLiteral("BookRate")));
}
} // namespace

TakeOverResult ImportOldInstallation()
{
    const QString legacy = OlderInstallationDatabase();
    if (!QFileInfo(legacy).isFile())
        return {};

    // The older data is merged into the working database, wherever it is;
    // through a link, beside the file it points to, which it replaces.
    const QString target = modDatabase::LocalDatabasePath();
    const QString real = FileSync::realFile(target);
    // The older database already the one in use (its folder picked as
    // Database Path): there is nothing to take over.
    if (sameFile(legacy, real))
        return {};
    const DatabaseLock::ReplaceLock replacing(target);
    if (replacing.refused())
        return tryAgain(QStringLiteral("The database '%1' is open in another copy of Velmora.").arg(target));

    QString why;
    const QString scratchRoot = AppPaths::scratchDir(&why);
    // A take-over cut short (the program killed while it read the older
    // database) leaves its private copy of all the older data behind.
    for (const QString& left :
         QDir(scratchRoot).entryList({QStringLiteral("takeover-*")}, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden))
        QDir(AppPaths::join(scratchRoot, left)).removeRecursively();

    const QString legacyNative = QDir::toNativeSeparators(legacy);
    const QString leftAlone = QStringLiteral(" \rBoth databases have been left as they are, and Velmora will not try "
                                             "again. ");

    // Only a database that holds nothing of the user's beyond what the
    // take-over carries over may be replaced: one worked in since (after a
    // take-over that failed, a settings store lost or set aside, an
    // office's shared database reached through a link) is the user's, and
    // the older database is left for the user to choose.
    try {
        DaoDatabase cur = modDatabase::OpenLocalDatabase();
        const bool worked = holdsWork(cur);
        cur.Close();
        if (worked)
            return told(QStringLiteral("The older installation's database ") + legacyNative
                        + QStringLiteral(" has not been taken over: your database ") + QDir::toNativeSeparators(target)
                        + QStringLiteral(" already holds work of its own, which taking over the older one would "
                                         "replace.")
                        + leftAlone + QStringLiteral("To work on the older database instead, ")
                        + workOnItAdvice(legacy));
    } catch (const std::exception& e) {
        return tryAgain(DescribeError(e));
    }

    // The merged copy can only take the working database's place by
    // rename: a file the user cannot write, or one a new file could not be
    // in every way (another owner, a second name, an access list...), is
    // left as it is, and will be so at every start.
    const auto cannotReplace = [&](const QString& because) {
        return told(QStringLiteral("The older installation's database ") + legacyNative
                        + QStringLiteral(" cannot be taken over: ") + because + leftAlone
                        + QStringLiteral("To work on the older database instead, ") + workOnItAdvice(legacy),
                    Prompts::vbExclamation);
    };
    const auto notTheSame = [&](const QString& because) {
        return cannotReplace(QStringLiteral("your database ") + QDir::toNativeSeparators(real)
                             + QStringLiteral(" cannot be replaced by the merged one, as a file put in its place "
                                              "could not be what it is (")
                             + because + QStringLiteral(")."));
    };
    QString notSame;
    switch (FileSync::mayReplaceByCopy(real, &notSame)) {
    case FileSync::MayReplace::NotWritable:
        return cannotReplace(modDatabase::FileNotWritableText(real));
    case FileSync::MayReplace::NotTheSame:
        return notTheSame(notSame);
    case FileSync::MayReplace::ByRename:
        break;
    }

    // The older database is read by SQLite, never taken byte for byte: it
    // and the journal or log beside it (a change the older program left
    // unfinished, changes not yet in the file) are copied into a private
    // folder, where SQLite undoes or reads them as it would have; the older
    // folder itself is never written. Its shared-memory index is left
    // behind: SQLite rebuilds it from the log.
    QTemporaryDir scratch(AppPaths::join(scratchRoot, QStringLiteral("takeover-XXXXXX")));
    if (why.isEmpty() && !scratch.isValid())
        why = scratch.errorString();
    if (!why.isEmpty())
        return tryAgain(QStringLiteral("No private copy of it can be made in %1: %2.")
                            .arg(QDir::toNativeSeparators(scratchRoot), why));
    const QString copy = scratch.filePath(QStringLiteral("Tarrow.mdb"));
    for (const QString& suffix : {QString(), QStringLiteral("-journal"), QStringLiteral("-wal")}) {
        const bool there = suffix.isEmpty() || QFileInfo::exists(legacy + suffix);
        if (there && !copyInto(legacy + suffix, copy + suffix, &why))
            return tryAgain(why + QLatin1Char('.'));
    }

    RawSqlite older;
    if (!older.open(copy, SQLITE_OPEN_READWRITE))
        return tryAgain(QStringLiteral("SQLite cannot open it: %1.").arg(older.error()));
    int notRun = SQLITE_OK;
    const QString check = older.quickCheck(&notRun);
    if (notRun != SQLITE_OK && (notRun & 0xff) != SQLITE_CORRUPT)
        return tryAgain(QStringLiteral("SQLite cannot read it: %1.").arg(check));
    if (notRun != SQLITE_OK || check != QLatin1String("ok")) {
        // A damaged database does not mend by itself: trying again at every
        // start would only tell it again. It is told once, and left where it
        // is for the user to repair or give up.
        return told(QStringLiteral("The older installation's database ") + legacyNative
                        + QStringLiteral(" is damaged (SQLite's check found: ") + check
                        + QStringLiteral("), so it has not been taken over. \rYour database and the older one have "
                                         "been left as they are, and Velmora will not try again. To work on the "
                                         "older database once it is repaired, ")
                        + workOnItAdvice(legacy),
                    Prompts::vbExclamation);
    }

    // The merged copy will hold the working database's bookings: it is made
    // for its owner alone, in the working database's group (and, as root,
    // for its owner), and replaces the working database in one step: there
    // is never a moment without a whole Tarrow.mdb.
    const QString work = AppPaths::join(QFileInfo(real).absolutePath(), QStringLiteral("oldTarrow.mdb"));
    const auto merge = [&](const QString& merged) {
        DaoDatabase cur = modDatabase::OpenLocalDatabase();
        DaoDatabase old = modDatabase::gDbEngine.OpenDatabase(merged);
        mergeTrainers(cur, old);
        keepBookRates(cur, old);
        cur.Close();
        old.Close();
        if (!modDatabase::gDbEngine.CloseDatabase(merged) || !modDatabase::gDbEngine.CloseDatabase(target))
            throw VbError(3000, kMigrationSource, QStringLiteral("The database is still in use."));
    };
    const FileSync::CopyOutcome out = FileSync::replaceByCopy({real, work, &older, merge, {}});
    modDatabase::gDbEngine.CloseDatabase(work);
    const QString workNative = QDir::toNativeSeparators(work);
    const QString systemReason = QString::fromLocal8Bit(std::strerror(out.error));
    using Kind = FileSync::CopyOutcome::Kind;
    switch (out.kind) {
    case Kind::Done:
        return {};
    case Kind::NotWritable:
        return cannotReplace(modDatabase::FileNotWritableText(real));
    case Kind::NotTheSame:
        return notTheSame(out.detail);
    case Kind::NotMade:
        return tryAgain(QStringLiteral("The merged database %1 cannot be made: %2.").arg(workNative, systemReason));
    case Kind::NotCopied:
        return tryAgain(QStringLiteral("It cannot be copied into %1: %2.").arg(workNative, out.detail));
    case Kind::StepFailed:
        return tryAgain(out.detail);
    case Kind::Unsound:
        return tryAgain(
            QStringLiteral("The merged database %1 failed SQLite's check (%2).").arg(workNative, out.detail));
    case Kind::NoMode:
        return tryAgain(QStringLiteral("'%1' cannot be given the working database's permissions: %2.")
                            .arg(work, systemReason));
    case Kind::NotFlushed:
        return tryAgain(QStringLiteral("'%1' cannot be written to disk: %2.").arg(work, systemReason));
    case Kind::Appeared:
    case Kind::NotRenamed:
        break;
    }
    return tryAgain(
        QStringLiteral("'%1' cannot be replaced by the migrated database: %2.").arg(target, systemReason));
}
} // namespace modGlobal
