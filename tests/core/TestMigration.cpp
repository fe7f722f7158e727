// The first-start migration of an older installation's database: trainers
// merged in without case, booking rates copied only when the old file has
// none, the result replacing the working database in one step, and any
// failure leaving that file as it was. The older database is read as SQLite
// reads it (its journal played, its log read, checked first), and its folder
// is never written.
#include "core/cAppSettings.h"
#include "core/frmSplash.h"
#include "core/modDatabase.h"
#include "core/modGlobal.h"
#include "platform/Prompts.h"
#include "platform/VbError.h"
#include "support/AsAnotherUser.h"
#include "support/DbFixture.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace
{
QVariantMap trainer(const char* name, const char* location)
{
    return {{QStringLiteral("TrainerName"), QString::fromUtf8(name)},
            {QStringLiteral("TrainerLocation"), QString::fromUtf8(location)}};
}

using Outcome = modGlobal::TakeOverResult::Outcome;

// The take-over run by another user: its outcome as the status, with what it
// told (or its reason to try again) as the output.
AsAnotherUser importAsAnotherUser()
{
    return RunAsAnotherUser([](QByteArray& output) {
        Prompts::Script script;
        script.answerMsgBox(Prompts::vbOK);
        const modGlobal::TakeOverResult result = modGlobal::ImportOldInstallation();
        QStringList told;
        for (const Prompts::Record& m : script.messages())
            told << m.text;
        output = (result.outcome == Outcome::TryAgain ? result.reason : told.join(QLatin1Char('\n'))).toUtf8();
        return static_cast<int>(result.outcome);
    });
}

class MigrationTest : public ::testing::Test
{
protected:
    TestEnv env;
    DbFixture current{env}; // the program folder's database, also DBPath

    // The older installation's database, made from the template.
    DbFixture legacy() { return DbFixture(env.legacyDir(), false); }
    QString appFile(const char* name) const { return env.appDir() + QLatin1Char('/') + QLatin1String(name); }
};
} // namespace

TEST_F(MigrationTest, NothingHappensWithoutAnOlderDatabase)
{
    const QFileInfoList before = QDir(env.appDir()).entryInfoList(QDir::Files);
    const QByteArray hash = current.fileHash();
    modGlobal::ImportOldInstallation();
    const QFileInfoList after = QDir(env.appDir()).entryInfoList(QDir::Files);
    ASSERT_EQ(after.size(), before.size());
    for (int i = 0; i < after.size(); ++i) {
        EXPECT_EQ(after[i].fileName(), before[i].fileName());
        EXPECT_EQ(after[i].lastModified(), before[i].lastModified());
    }
    EXPECT_EQ(current.fileHash(), hash);
}

TEST_F(MigrationTest, MergesNewTrainersAndKeepsTheOlderOnes)
{
    {
        DbFixture old = legacy();
        old.insert(QStringLiteral("Trainer"), trainer("Smith", "A"));
        old.insert(QStringLiteral("Meeting"), {{QStringLiteral("MeetingCode"), QStringLiteral("OLD1")}});
        old.insert(QStringLiteral("BookRate"), {{QStringLiteral("State"), QStringLiteral("NSW")}, {QStringLiteral("BookingRate"), 40}});
    }
    // A trainer both hold, entered since with a mobile and a comment the
    // older record lacks.
    current.insert(QStringLiteral("Trainer"), {{QStringLiteral("TrainerName"), QStringLiteral("SMITH")},
                                               {QStringLiteral("TrainerLocation"), QStringLiteral("B")},
                                               {QStringLiteral("TrainerMobile"), QStringLiteral("0411 222 333")},
                                               {QStringLiteral("TrainerComments"), QStringLiteral("Rings early")}});
    current.insert(QStringLiteral("Trainer"), {{QStringLiteral("TrainerName"), QStringLiteral("Jones")},
                                               {QStringLiteral("TrainerLocation"), QStringLiteral("Caulfield")},
                                               {QStringLiteral("TrainerMobile"), QStringLiteral("0400")},
                                               {QStringLiteral("TrainerType"), QStringLiteral("Public")},
                                               {QStringLiteral("Phone"), QStringLiteral("9555")},
                                               {QStringLiteral("TrainerComments"), QStringLiteral("Calls back")},
                                               {QStringLiteral("IgnoreTrainer"), true}});
    current.insert(QStringLiteral("Trainer"), trainer("", "nowhere"));
    current.insert(QStringLiteral("BookRate"), {{QStringLiteral("State"), QStringLiteral("VIC")}, {QStringLiteral("BookingRate"), 55}});

    modGlobal::ImportOldInstallation();

    EXPECT_FALSE(QFileInfo::exists(appFile("oldTarrow.mdb")));
    DbFixture* result = &current; // same path: the program folder's Tarrow.mdb
    EXPECT_EQ(result->count(QStringLiteral("Meeting")), 1); // the older data
    EXPECT_EQ(result->count(QStringLiteral("Trainer")), 2);
    // A trainer both hold keeps every detail the user entered, under the
    // older spelling of the name.
    EXPECT_EQ(result->scalar(QStringLiteral("SELECT TrainerLocation FROM Trainer WHERE TrainerName = 'smith'")).toString(),
              QStringLiteral("B"));
    EXPECT_EQ(result->scalar(QStringLiteral("SELECT TrainerMobile FROM Trainer WHERE TrainerName = 'smith'")).toString(),
              QStringLiteral("0411 222 333"));
    EXPECT_EQ(result->scalar(QStringLiteral("SELECT TrainerComments FROM Trainer WHERE TrainerName = 'smith'")).toString(),
              QStringLiteral("Rings early"));
    EXPECT_EQ(result->scalar(QStringLiteral("SELECT TrainerName FROM Trainer WHERE TrainerName = 'smith'")).toString(),
              QStringLiteral("Smith"));
    const QList<QVariantMap> jones = result->rows(QStringLiteral("SELECT * FROM Trainer WHERE TrainerName = 'Jones'"));
    ASSERT_EQ(jones.size(), 1);
    EXPECT_EQ(jones[0].value(QStringLiteral("TrainerLocation")).toString(), QStringLiteral("Caulfield"));
    EXPECT_EQ(jones[0].value(QStringLiteral("TrainerMobile")).toString(), QStringLiteral("0400"));
    EXPECT_EQ(jones[0].value(QStringLiteral("TrainerType")).toString(), QStringLiteral("Public"));
    EXPECT_EQ(jones[0].value(QStringLiteral("Phone")).toString(), QStringLiteral("9555"));
    EXPECT_EQ(jones[0].value(QStringLiteral("TrainerComments")).toString(), QStringLiteral("Calls back"));
    EXPECT_TRUE(jones[0].value(QStringLiteral("IgnoreTrainer")).toBool());
    // The older file had booking rates: they stay, none are added.
    EXPECT_EQ(result->count(QStringLiteral("BookRate")), 1);
    EXPECT_EQ(result->scalar(QStringLiteral("SELECT State FROM BookRate")).toString(), QStringLiteral("NSW"));
    EXPECT_EQ(result->scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
}

TEST_F(MigrationTest, CopiesBookingRatesWhenTheOlderFileHasNone)
{
    {
        DbFixture old = legacy();
        old.exec(QStringLiteral("DROP VIEW qryJockeyInvoice; DROP TABLE BookRate"));
    }
    current.insert(QStringLiteral("BookRate"), {{QStringLiteral("State"), QStringLiteral("VIC")},
                                                {QStringLiteral("RaceType"), QStringLiteral("R")},
                                                {QStringLiteral("DateEffective"), QDate(2009, 1, 1)},
                                                {QStringLiteral("BookingRate"), 55.5}});
    current.insert(QStringLiteral("BookRate"), {{QStringLiteral("State"), QStringLiteral("QLD")}});
    const QString ddl = current.scalar(QStringLiteral("SELECT sql FROM sqlite_master WHERE name = 'BookRate'")).toString();

    modGlobal::ImportOldInstallation();

    EXPECT_EQ(current.count(QStringLiteral("BookRate")), 2);
    EXPECT_EQ(current.scalar(QStringLiteral("SELECT BookingRate FROM BookRate WHERE State = 'vic'")).toDouble(), 55.5);
    EXPECT_EQ(current.scalar(QStringLiteral("SELECT DateEffective || '' FROM BookRate WHERE State = 'VIC'")).toString(),
              QStringLiteral("2009-01-01"));
    // The same columns, types and collations as the current table.
    const QString copied = current.scalar(QStringLiteral("SELECT sql FROM sqlite_master WHERE name = 'BookRate'")).toString();
    EXPECT_EQ(copied.section(QLatin1Char('('), 1), ddl.section(QLatin1Char('('), 1));
    EXPECT_FALSE(QFileInfo::exists(appFile("oldTarrow.mdb")));
}

// An older database whose booking-rate table is empty, as in every database
// the older program made, has no rates of its own: the rates entered since
// stay.
TEST_F(MigrationTest, KeepsTheBookingRatesEnteredWhenTheOlderTableIsEmpty)
{
    DbFixture(env.legacyDir(), false).insert(QStringLiteral("Trainer"), trainer("Old Only", "X"));
    current.insert(QStringLiteral("BookRate"), {{QStringLiteral("State"), QStringLiteral("VIC")},
                                                {QStringLiteral("BookingRate"), 55.5}});
    current.insert(QStringLiteral("BookRate"), {{QStringLiteral("State"), QStringLiteral("QLD")},
                                                {QStringLiteral("BookingRate"), 60}});

    EXPECT_EQ(modGlobal::ImportOldInstallation().outcome, Outcome::Taken);

    EXPECT_EQ(current.count(QStringLiteral("Trainer"), QStringLiteral("TrainerName = 'Old Only'")), 1);
    EXPECT_EQ(current.count(QStringLiteral("BookRate")), 2);
    EXPECT_EQ(current.scalar(QStringLiteral("SELECT BookingRate FROM BookRate WHERE State = 'VIC'")).toDouble(), 55.5);
}

TEST_F(MigrationTest, TheOlderDataIsMergedIntoTheWorkingDatabaseInDbPath)
{
    {
        DbFixture old = legacy();
        old.insert(QStringLiteral("Trainer"), trainer("Old Only", "X"));
    }
    const QString dataDir = env.root() + QStringLiteral("/data");
    QDir().mkpath(dataDir);
    DbFixture elsewhere(dataDir, true); // DBPath now points here
    elsewhere.insert(QStringLiteral("Trainer"), trainer("Data Folder", "Y"));
    current.insert(QStringLiteral("Trainer"), trainer("Program Folder", "Z"));
    modDatabase::gDbEngine.CloseAll();
    const QByteArray programHash = current.fileHash();

    modGlobal::ImportOldInstallation();

    // The working database is the one taken over; the program folder's file
    // is not the user's database and stays as it was.
    const QList<QVariantMap> names = elsewhere.rows(QStringLiteral("SELECT TrainerName FROM Trainer ORDER BY 1"));
    ASSERT_EQ(names.size(), 2);
    EXPECT_EQ(names[0].value(QStringLiteral("TrainerName")).toString(), QStringLiteral("Data Folder"));
    EXPECT_EQ(names[1].value(QStringLiteral("TrainerName")).toString(), QStringLiteral("Old Only"));
    EXPECT_EQ(current.fileHash(), programHash);
    EXPECT_FALSE(QFileInfo::exists(dataDir + QStringLiteral("/oldTarrow.mdb")));
}

TEST_F(MigrationTest, ALinkedWorkingDatabaseTakesTheOlderDataWhereItLiesAndKeepsItsMode)
{
    {
        DbFixture old = legacy();
        old.insert(QStringLiteral("Trainer"), trainer("Old Only", "X"));
    }
    // The bookings are kept private in a folder of their own; the database
    // folder holds a link to them.
    const QString keptDir = env.root() + QStringLiteral("/kept");
    const QString linkDir = env.root() + QStringLiteral("/linked");
    ASSERT_TRUE(QDir().mkpath(keptDir));
    ASSERT_TRUE(QDir().mkpath(linkDir));
    DbFixture kept(keptDir, false);
    kept.insert(QStringLiteral("Trainer"), trainer("Kept", "Y"));
    modDatabase::gDbEngine.CloseAll();
    ASSERT_EQ(::chmod(QFile::encodeName(kept.path()).constData(), 0600), 0);
    const QString link = linkDir + QStringLiteral("/Tarrow.mdb");
    ASSERT_TRUE(QFile::link(QStringLiteral("../kept/Tarrow.mdb"), link));
    gAppSettings.DBPath = linkDir;

    modGlobal::ImportOldInstallation();

    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(QFileInfo(link).symLinkTarget(), kept.path());
    const QList<QVariantMap> names = kept.rows(QStringLiteral("SELECT TrainerName FROM Trainer ORDER BY 1"));
    ASSERT_EQ(names.size(), 2);
    EXPECT_EQ(names[0].value(QStringLiteral("TrainerName")).toString(), QStringLiteral("Kept"));
    EXPECT_EQ(names[1].value(QStringLiteral("TrainerName")).toString(), QStringLiteral("Old Only"));
    struct stat st{};
    ASSERT_EQ(::stat(QFile::encodeName(kept.path()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, mode_t(0600));
    EXPECT_FALSE(QFileInfo::exists(keptDir + QStringLiteral("/oldTarrow.mdb")));
    EXPECT_FALSE(QFileInfo::exists(linkDir + QStringLiteral("/oldTarrow.mdb")));
}

// The merged database takes the place of one shared through a group: it is
// in that group and, merged by root, the owner's; a user who is not in the
// group is told, and nothing changes.
TEST_F(MigrationTest, AWorkingDatabaseSharedThroughAGroupKeepsItOrIsLeftAsItIs)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "giving a file to another user and group needs root";
    {
        DbFixture old = legacy();
        old.insert(QStringLiteral("Trainer"), trainer("Old Only", "X"));
    }
    current.insert(QStringLiteral("Trainer"), trainer("Current", "Y"));
    modDatabase::gDbEngine.CloseAll();
    const QByteArray file = QFile::encodeName(current.path());
    const gid_t shared = 4242; // a group neither root nor "nobody" is in
    ASSERT_EQ(::chmod(QFile::encodeName(env.root()).constData(), 0755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(env.legacyDir()).constData(), 0755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(env.legacyDir() + QStringLiteral("/Tarrow.mdb")).constData(), 0644), 0);
    ASSERT_EQ(::chown(QFile::encodeName(env.appDir()).constData(), 65534, 65534), 0);
    ASSERT_EQ(::chown(file.constData(), 65534, shared), 0);
    ASSERT_EQ(::chmod(file.constData(), 0660), 0);
    const QByteArray hash = current.fileHash();

    const AsAnotherUser outsider = importAsAnotherUser();
    EXPECT_EQ(outsider.status, static_cast<int>(Outcome::Told));
    EXPECT_EQ(QString::fromUtf8(outsider.output),
              "The older installation's database " + env.legacyDir()
                  + "/Tarrow.mdb cannot be taken over: your database " + current.path()
                  + " cannot be replaced by the merged one, as a file put in its place could not be what it is (it "
                    "belongs to the group 4242, which you are not in). \rBoth databases have been left as they are, "
                    "and Velmora will not try again. To work on the older database instead, copy it as Tarrow.mdb "
                    "into a folder of your own and pick that folder as Database Path in System Defaults (its folder "
                  + QDir::cleanPath(env.legacyDir()) + " cannot be written to, so it cannot be picked).");
    EXPECT_EQ(current.fileHash(), hash);
    EXPECT_FALSE(QFileInfo::exists(appFile("oldTarrow.mdb")));

    modGlobal::ImportOldInstallation();
    struct stat st{};
    ASSERT_EQ(::stat(file.constData(), &st), 0);
    EXPECT_EQ(st.st_uid, uid_t(65534));
    EXPECT_EQ(st.st_gid, shared);
    EXPECT_EQ(st.st_mode & 07777, mode_t(0660));
    EXPECT_EQ(current.rows(QStringLiteral("SELECT TrainerName FROM Trainer")).size(), 2);

    ::chown(file.constData(), 0, 0);
    ::chown(QFile::encodeName(env.appDir()).constData(), 0, 0);
}

// A working database the user may only read is never taken over: told in
// the words of a file that cannot be written, and left as it is.
TEST_F(MigrationTest, AWorkingDatabaseTheUserCannotWriteIsLeftAsItIs)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "reading a database as another user than its owner needs root";
    DbFixture(env.legacyDir(), false).insert(QStringLiteral("Trainer"), trainer("Old Only", "X"));
    modDatabase::gDbEngine.CloseAll();
    const QByteArray file = QFile::encodeName(current.path());
    ASSERT_EQ(::chmod(QFile::encodeName(env.root()).constData(), 0755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(env.legacyDir()).constData(), 0755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(env.legacyDir() + QStringLiteral("/Tarrow.mdb")).constData(), 0644), 0);
    // The folder is the user's; only the file is another's, readable by all.
    ASSERT_EQ(::chown(QFile::encodeName(env.appDir()).constData(), 65534, 65534), 0);
    ASSERT_EQ(::chmod(file.constData(), 0644), 0);
    const QByteArray hash = current.fileHash();

    const AsAnotherUser reader = importAsAnotherUser();
    EXPECT_EQ(reader.status, static_cast<int>(Outcome::Told));
    EXPECT_EQ(QString::fromUtf8(reader.output),
              "The older installation's database " + env.legacyDir() + "/Tarrow.mdb cannot be taken over: The database file "
                  + current.path()
                  + " cannot be written to, so Velmora cannot work on it. \rBoth databases have been left as they "
                    "are, and Velmora will not try again. To work on the older database instead, copy it as "
                    "Tarrow.mdb into a folder of your own and pick that folder as Database Path in System Defaults "
                    "(its folder "
                  + QDir::cleanPath(env.legacyDir()) + " cannot be written to, so it cannot be picked).");
    EXPECT_EQ(current.fileHash(), hash);
    struct stat st{};
    ASSERT_EQ(::stat(file.constData(), &st), 0);
    EXPECT_EQ(st.st_uid, uid_t(0));
    EXPECT_EQ(st.st_mode & 07777, mode_t(0644));
    EXPECT_FALSE(QFileInfo::exists(appFile("oldTarrow.mdb")));
    ::chown(QFile::encodeName(env.appDir()).constData(), 0, 0);
}

TEST_F(MigrationTest, OlderFileThatIsNoDatabaseChangesNothing)
{
    current.insert(QStringLiteral("Trainer"), trainer("Keep", "Me"));
    modDatabase::gDbEngine.CloseAll();
    const QByteArray hash = current.fileHash();
    const QString legacyFile = env.legacyDir() + QStringLiteral("/Tarrow.mdb");
    const QList<QByteArray> contents = {
        QByteArray("this is not a database at all, only some text in a file"),
        QByteArray("\x00\x01\x00\x00Standard Jet DB\x00", 20) + QByteArray(4096, '\0'),
    };
    for (const QByteArray& bytes : contents) {
        QFile f(legacyFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        f.close();
        EXPECT_EQ(modGlobal::ImportOldInstallation().outcome, Outcome::TryAgain);
        EXPECT_EQ(current.fileHash(), hash);
        EXPECT_FALSE(QFileInfo::exists(appFile("oldTarrow.mdb")));
    }
    // An older database lacking a Trainer column the merge needs fails too.
    QFile::remove(legacyFile);
    {
        DbFixture old = legacy();
        old.exec(QStringLiteral("ALTER TABLE Trainer DROP COLUMN TrainerType"));
    }
    EXPECT_EQ(modGlobal::ImportOldInstallation().outcome, Outcome::TryAgain);
    EXPECT_EQ(current.fileHash(), hash);
    EXPECT_FALSE(QFileInfo::exists(appFile("oldTarrow.mdb")));
}

// The older database as the older program left it is read through SQLite at
// the program's start: a change it left unfinished undone, changes still in
// its log kept, a damaged one told and left, a large one taken whole; its
// folder is never written.
namespace
{
// A connection of the test's own to a database file, outside the program's
// engine: the older program at work.
struct OlderProgram
{
    sqlite3* db = nullptr;
    explicit OlderProgram(const QString& path) { sqlite3_open(QFile::encodeName(path).constData(), &db); }
    ~OlderProgram() { sqlite3_close(db); }
    int exec(const char* sql) const { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }
    // Adds `count` bookings of `width` characters each.
    int book(int count, int width) const
    {
        return exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                                   "INSERT INTO Bookings (Jockey, MeetingCode, Horse, BookingSelection) "
                                   "SELECT 'Jockey ' || i, 'M1', 'Horse ' || i, printf('%.%2c', 'b') FROM n")
                        .arg(count)
                        .arg(width)
                        .toUtf8()
                        .constData());
    }
};

QByteArray bytesOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class OlderDatabaseTest : public MigrationTest
{
protected:
    // The older program's own folder, where it worked until it stopped.
    QString olderProgramFile()
    {
        const QString folder = env.root() + QStringLiteral("/older-program");
        QDir().mkpath(folder);
        const QString file = folder + QStringLiteral("/Tarrow.mdb");
        DbFixture::copyTemplate(file);
        return file;
    }

public:
    QString legacyFile() const { return env.legacyDir() + QStringLiteral("/Tarrow.mdb"); }

protected:
    // Copies what lies in the older program's folder into the older
    // installation's folder, as a stopped program leaves it.
    void leaveAsStopped(const QString& file, const QStringList& suffixes) const
    {
        for (const QString& suffix : suffixes)
            ASSERT_TRUE(QFile::copy(file + suffix, legacyFile() + suffix)) << qPrintable(file + suffix);
    }
    // The program's start: the splash window's load, which takes over.
    static void start()
    {
        modDatabase::gDbEngine.CloseAll();
        gAppSettings = cAppSettings();
        frmSplash splash;
        splash.Form_Load();
    }
    static bool storedAsDone()
    {
        cAppSettings s;
        s.LoadSettings();
        return s.AlreadyUpgraded;
    }
    Prompts::Script script;
};
} // namespace

TEST_F(OlderDatabaseTest, AChangeTheOlderProgramLeftUnfinishedIsUndoneAndItsFolderLeftAlone)
{
    // The older program stopped in the middle of changing its 150 bookings:
    // part of the change is in the file, the journal beside it holds the
    // pages as they were.
    const QString file = olderProgramFile();
    {
        OlderProgram older(file);
        ASSERT_EQ(older.book(150, 200), SQLITE_OK);
        const QByteArray whole = bytesOf(file);
        ASSERT_EQ(older.exec("PRAGMA cache_size = 1; BEGIN; "
                             "UPDATE Bookings SET Jockey = 'Half Changed', BookingSelection = printf('%.250c', 'h')"),
                  SQLITE_OK);
        ASSERT_NE(bytesOf(file), whole); // the change reached the file
        leaveAsStopped(file, {QString(), QStringLiteral("-journal")});
        older.exec("ROLLBACK");
    }
    const QByteArray olderBytes = bytesOf(legacyFile());
    const QByteArray journalBytes = bytesOf(legacyFile() + QStringLiteral("-journal"));
    ASSERT_FALSE(journalBytes.isEmpty());

    start();

    EXPECT_TRUE(script.records().isEmpty());
    EXPECT_EQ(current.count(QStringLiteral("Bookings")), 150);
    EXPECT_EQ(current.count(QStringLiteral("Bookings"), QStringLiteral("Jockey = 'Half Changed'")), 0);
    EXPECT_EQ(current.scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
    EXPECT_EQ(bytesOf(legacyFile()), olderBytes);
    EXPECT_EQ(bytesOf(legacyFile() + QStringLiteral("-journal")), journalBytes);
    EXPECT_TRUE(storedAsDone());
}

TEST_F(OlderDatabaseTest, BookingsStillInTheOlderDatabasesLogAreTakenOverAndNoLogIsLeftBesideTheNewOne)
{
    // The older program worked in WAL mode and stopped before its bookings
    // were moved from the log into the file.
    const QString file = olderProgramFile();
    {
        OlderProgram older(file);
        ASSERT_EQ(older.exec("PRAGMA journal_mode = WAL; PRAGMA wal_autocheckpoint = 0"), SQLITE_OK);
        ASSERT_EQ(older.book(40, 20), SQLITE_OK);
        leaveAsStopped(file, {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")});
    }
    const QByteArray olderBytes = bytesOf(legacyFile());
    const QByteArray logBytes = bytesOf(legacyFile() + QStringLiteral("-wal"));
    ASSERT_FALSE(logBytes.isEmpty());

    start();

    EXPECT_TRUE(script.records().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(appFile("Tarrow.mdb-wal")));
    EXPECT_FALSE(QFileInfo::exists(appFile("Tarrow.mdb-shm")));
    // A database kept with a rollback journal, as the program keeps its own.
    const QByteArray header = bytesOf(current.path()).left(20);
    ASSERT_EQ(header.size(), 20);
    EXPECT_EQ(header[18], 1);
    EXPECT_EQ(header[19], 1);
    EXPECT_EQ(current.count(QStringLiteral("Bookings")), 40);
    EXPECT_EQ(bytesOf(legacyFile()), olderBytes);
    EXPECT_EQ(bytesOf(legacyFile() + QStringLiteral("-wal")), logBytes);
}

namespace
{
// An older database of 300 bookings with one page overwritten: page `page`
// (counted from 1), or, with 0, the last page of the database's own list of
// its tables. The file opens; its rows do not all read. Returns the damaged
// file's bytes.
QByteArray installDamagedOlderDatabase(const OlderDatabaseTest& test, const QString& file, int page)
{
    int pages = 0;
    {
        OlderProgram older(file);
        EXPECT_EQ(older.book(300, 200), SQLITE_OK);
        const auto number = [&](const char* sql) {
            sqlite3_stmt* st = nullptr;
            sqlite3_prepare_v2(older.db, sql, -1, &st, nullptr);
            EXPECT_EQ(sqlite3_step(st), SQLITE_ROW) << sql;
            const int n = sqlite3_column_int(st, 0);
            sqlite3_finalize(st);
            return n;
        };
        pages = number("PRAGMA page_count");
        if (page == 0)
            page = number("SELECT max(pageno) FROM dbstat WHERE name = 'sqlite_schema'");
    }
    QByteArray bytes = bytesOf(file);
    const int pageSize = 4096;
    EXPECT_EQ(bytes.size(), pages * pageSize);
    bytes.replace((page - 1) * pageSize, pageSize, QByteArray(pageSize, '\x55'));
    QFile damaged(test.legacyFile());
    EXPECT_TRUE(damaged.open(QIODevice::WriteOnly));
    EXPECT_EQ(damaged.write(bytes), bytes.size());
    return bytes;
}

// What SQLite's own check says of a file: its first finding, or, when the
// check cannot finish, SQLite's message; `rc` is how the check's first step
// ended.
QString quickCheckOf(const QString& path, int* rc)
{
    OlderProgram reader(path);
    sqlite3_stmt* st = nullptr;
    QString finding;
    *rc = sqlite3_prepare_v2(reader.db, "PRAGMA quick_check", -1, &st, nullptr);
    if (*rc == SQLITE_OK)
        *rc = sqlite3_step(st);
    if (*rc == SQLITE_ROW)
        finding = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))).simplified();
    else
        finding = QString::fromUtf8(sqlite3_errmsg(reader.db));
    sqlite3_finalize(st);
    return finding;
}

QString damagedMessage(const TestEnv& env, const QString& olderFile, const QString& finding)
{
    return QStringLiteral("The older installation's database ") + olderFile
           + QStringLiteral(" is damaged (SQLite's check found: ") + finding
           + QStringLiteral("), so it has not been taken over. \rYour database and the older one have been left as "
                            "they are, and Velmora will not try again. To work on the older database once it is "
                            "repaired, pick its folder ")
           + env.legacyDir() + QStringLiteral(" as Database Path in System Defaults.");
}
} // namespace

TEST_F(OlderDatabaseTest, ADamagedOlderDatabaseIsToldOnceAndNeverTaken)
{
    const QByteArray bytes = installDamagedOlderDatabase(*this, olderProgramFile(), 25);
    int rc = 0;
    const QString finding = quickCheckOf(legacyFile(), &rc);
    ASSERT_EQ(rc, SQLITE_ROW);
    ASSERT_NE(finding, QStringLiteral("ok"));
    current.insert(QStringLiteral("Trainer"), trainer("New Trainer", "Y"));
    modDatabase::gDbEngine.CloseAll();
    const QByteArray hash = current.fileHash();
    script.answerMsgBox(Prompts::vbOK);

    start();

    ASSERT_EQ(script.messages().size(), 1);
    EXPECT_EQ(script.messages().first().text, damagedMessage(env, legacyFile(), finding));
    EXPECT_EQ(current.fileHash(), hash);
    EXPECT_EQ(bytesOf(legacyFile()), bytes);
    EXPECT_FALSE(QFileInfo::exists(appFile("oldTarrow.mdb")));
    EXPECT_TRUE(storedAsDone());

    // The next start says nothing more.
    script.clear();
    start();
    EXPECT_TRUE(script.records().isEmpty());
    EXPECT_EQ(current.fileHash(), hash);
}

TEST_F(OlderDatabaseTest, AnOlderDatabaseTooDamagedForTheCheckToFinishIsToldTheSameWay)
{
    const QByteArray bytes = installDamagedOlderDatabase(*this, olderProgramFile(), 0);
    int rc = 0;
    const QString finding = quickCheckOf(legacyFile(), &rc);
    ASSERT_EQ(rc, SQLITE_CORRUPT);
    const QByteArray hash = current.fileHash();
    script.answerMsgBox(Prompts::vbOK);

    start();

    ASSERT_EQ(script.messages().size(), 1);
    EXPECT_EQ(script.messages().first().text, damagedMessage(env, legacyFile(), finding));
    EXPECT_EQ(current.fileHash(), hash);
    EXPECT_EQ(bytesOf(legacyFile()), bytes);
    EXPECT_TRUE(storedAsDone());
}

TEST_F(OlderDatabaseTest, AnOlderDatabaseOfSeveralMegabytesIsTakenOverWhole)
{
    const QString file = olderProgramFile();
    {
        OlderProgram older(file);
        ASSERT_EQ(older.book(10000, 250), SQLITE_OK);
    }
    ASSERT_GT(QFileInfo(file).size(), 3 << 20);
    ASSERT_TRUE(QFile::copy(file, legacyFile()));

    start();

    EXPECT_TRUE(script.records().isEmpty());
    EXPECT_EQ(current.count(QStringLiteral("Bookings")), 10000);
    EXPECT_EQ(current.count(QStringLiteral("Bookings"),
                            QStringLiteral("Horse = 'Horse 10000' AND length(BookingSelection) = 250")),
              1);
    EXPECT_EQ(current.scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
}

TEST_F(OlderDatabaseTest, AFailedTakeOverNamesTheOlderDatabaseItsReasonAndWhatTheNextStartDoes)
{
    {
        QFile notADatabase(legacyFile());
        ASSERT_TRUE(notADatabase.open(QIODevice::WriteOnly));
        notADatabase.write(QByteArray(8192, 'x'));
    }
    const QByteArray hash = current.fileHash();
    script.answerMsgBox(Prompts::vbOK);

    start();

    ASSERT_EQ(script.messages().size(), 1);
    EXPECT_EQ(script.messages().first().text,
              QStringLiteral("The older installation's database ") + legacyFile()
                  + QStringLiteral(" could not be taken over. \r\rSQLite cannot read it: file is not a database. "
                                   "\r\rYour database has been left as it is, and the next start of Velmora tries "
                                   "again."));
    EXPECT_EQ(current.fileHash(), hash);
    EXPECT_FALSE(storedAsDone());
}

TEST_F(OlderDatabaseTest, AnOlderDatabaseWithNoPrivatePlaceToBeReadIsNotTakenAndTriedAgain)
{
    {
        DbFixture older = legacy();
        older.insert(QStringLiteral("Bookings"), {{QStringLiteral("Jockey"), QStringLiteral("Older Jockey")}});
    }
    // The cache folder, where the older database would be read, is a file.
    const QString cache = env.root() + QStringLiteral("/cache");
    {
        QFile inTheWay(cache);
        ASSERT_TRUE(inTheWay.open(QIODevice::WriteOnly));
    }
    modDatabase::gDbEngine.CloseAll();
    const QByteArray hash = current.fileHash();
    script.answerMsgBox(Prompts::vbOK);

    start();

    ASSERT_EQ(script.messages().size(), 1);
    EXPECT_EQ(script.messages().first().text,
              QStringLiteral("The older installation's database ") + legacyFile()
                  + QStringLiteral(" could not be taken over. \r\rNo private copy of it can be made in ") + cache
                  + QStringLiteral("/Velmora: Not a directory. \r\rYour database has been left as it is, and the "
                                   "next start of Velmora tries again."));
    EXPECT_EQ(current.fileHash(), hash);
    EXPECT_FALSE(QFileInfo::exists(appFile("oldTarrow.mdb")));
    EXPECT_FALSE(storedAsDone());
}

// The older folder already picked as Database Path: the older database is
// the one in use, and there is nothing to take over. Recorded without a
// word.
TEST_F(OlderDatabaseTest, AnOlderDatabaseAlreadyInUseIsRecordedWithoutAWord)
{
    DbFixture(env.legacyDir(), false)
        .insert(QStringLiteral("Bookings"), {{QStringLiteral("Jockey"), QStringLiteral("Older Jockey")}});
    modDatabase::gDbEngine.CloseAll();
    cAppSettings s;
    s.LoadSettings();
    s.DBPath = env.legacyDir();
    ASSERT_TRUE(s.SaveSettings());
    const QByteArray olderBytes = bytesOf(legacyFile());

    start();

    EXPECT_TRUE(script.records().isEmpty()) << script.records().first().text.toStdString();
    EXPECT_TRUE(storedAsDone());
    EXPECT_EQ(bytesOf(legacyFile()), olderBytes);
}

// A take-over killed while it read the older database leaves its private
// copy of all the older data in the cache folder: the next one removes it.
TEST_F(OlderDatabaseTest, APrivateCopyLeftByATakeOverCutShortIsRemovedByTheNext)
{
    DbFixture(env.legacyDir(), false).insert(QStringLiteral("Trainer"), trainer("Old Only", "X"));
    const QString left = env.scratchDir() + QStringLiteral("/takeover-Ab12Cd");
    ASSERT_TRUE(QDir().mkpath(left));
    ASSERT_TRUE(QFile::copy(legacyFile(), left + QStringLiteral("/Tarrow.mdb")));

    start();

    EXPECT_TRUE(script.records().isEmpty());
    EXPECT_TRUE(storedAsDone());
    EXPECT_EQ(current.count(QStringLiteral("Trainer"), QStringLiteral("TrainerName = 'Old Only'")), 1);
    EXPECT_TRUE(QDir(env.scratchDir()).entryList({QStringLiteral("takeover-*")}, QDir::Dirs).isEmpty());
}

namespace
{
// An office member's start: the program folder's database is another
// account's (root's), which the member may read and write but a copy may
// not replace; the older installation's folder is the member's to read,
// not to write.
void shareTheWorkingDatabaseWithAnotherUser(const TestEnv& env, const QString& file)
{
    ASSERT_EQ(::chmod(QFile::encodeName(env.root()).constData(), 0755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(env.legacyDir()).constData(), 0755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(env.legacyDir() + QStringLiteral("/Tarrow.mdb")).constData(), 0644), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(env.appDir()).constData(), 0777), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0666), 0);
}
} // namespace

// A take-over this user can never do (the working database is another
// account's): told once, with a way that works, and recorded.
TEST_F(OlderDatabaseTest, ATakeOverThisUserCanNeverDoIsToldOnceAndRecorded)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "a database of another account needs root to be made";
    DbFixture(env.legacyDir(), false).insert(QStringLiteral("Trainer"), trainer("Old Only", "X"));
    modDatabase::gDbEngine.CloseAll();
    shareTheWorkingDatabaseWithAnotherUser(env, current.path());
    const QByteArray hash = current.fileHash();

    const QString settings = env.appDir() + QStringLiteral("/registry.json");
    const AsAnotherUser member = RunAsAnotherUser([&](QByteArray& output) {
        // The member's own settings, in a folder the member may write.
        qputenv("VELMORA_REGISTRY", QFile::encodeName(settings));
        Prompts::Script script;
        script.answerMsgBox(Prompts::vbOK);
        start();
        const bool recorded = storedAsDone();
        start(); // says nothing more
        QStringList told;
        for (const Prompts::Record& m : script.messages())
            told << m.text;
        output = told.join(QLatin1Char('\n')).toUtf8();
        return recorded ? 0 : 1;
    });
    ASSERT_NE(member.status, 101) << "no user 'nobody' to run as";
    EXPECT_EQ(member.status, 0) << member.output.toStdString();
    EXPECT_EQ(QString::fromUtf8(member.output),
              "The older installation's database " + legacyFile() + " cannot be taken over: your database "
                  + current.path()
                  + " cannot be replaced by the merged one, as a file put in its place could not be what it is (it "
                    "belongs to the user root, not to you). \rBoth databases have been left as they are, and Velmora "
                    "will not try again. To work on the older database instead, copy it as Tarrow.mdb into a folder "
                    "of your own and pick that folder as Database Path in System Defaults (its folder "
                  + QDir::cleanPath(env.legacyDir()) + " cannot be written to, so it cannot be picked).");
    EXPECT_EQ(current.fileHash(), hash);
}

// A working database that holds work is never replaced; where the older
// database's folder cannot be written, picking it would be refused, so the
// box says what works instead.
TEST_F(OlderDatabaseTest, WorkHeldIsToldWithAWayThatWorksWhenTheOlderFolderCannotBeWritten)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "an older folder this user may not write needs root to be made";
    DbFixture(env.legacyDir(), false).insert(QStringLiteral("Trainer"), trainer("Old Only", "X"));
    current.insert(QStringLiteral("Bookings"), {{QStringLiteral("Jockey"), QStringLiteral("Booked Since")}});
    modDatabase::gDbEngine.CloseAll();
    shareTheWorkingDatabaseWithAnotherUser(env, current.path());
    ASSERT_EQ(::chown(QFile::encodeName(current.path()).constData(), 65534, 65534), 0);
    const QByteArray hash = current.fileHash();

    const AsAnotherUser member = importAsAnotherUser();
    ASSERT_NE(member.status, 101) << "no user 'nobody' to run as";
    EXPECT_EQ(member.status, static_cast<int>(Outcome::Told)) << member.output.toStdString();
    EXPECT_EQ(QString::fromUtf8(member.output),
              "The older installation's database " + legacyFile() + " has not been taken over: your database "
                  + current.path()
                  + " already holds work of its own, which taking over the older one would replace. \rBoth databases "
                    "have been left as they are, and Velmora will not try again. To work on the older database "
                    "instead, copy it as Tarrow.mdb into a folder of your own and pick that folder as Database Path "
                    "in System Defaults (its folder "
                  + QDir::cleanPath(env.legacyDir()) + " cannot be written to, so it cannot be picked).");
    EXPECT_EQ(current.fileHash(), hash);
    ::chown(QFile::encodeName(current.path()).constData(), 0, 0);
}
