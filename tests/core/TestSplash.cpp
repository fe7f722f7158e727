// The start-up window: its load, the first-start migration flag (never over
// a database that holds work), and the one start of the main window however
// the timer and key presses interleave.
#include "core/cAppSettings.h"
#include "core/frmSplash.h"
#include "core/modDatabase.h"
#include "core/modGlobal.h"
#include "platform/Prompts.h"
#include "platform/Sound.h"
#include "platform/VbError.h"
#include "support/DbFixture.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace
{
QString labelText(const frmSplash& splash, const char* name)
{
    auto* label = splash.findChild<QLabel*>(QString::fromLatin1(name));
    return label ? label->text() : QStringLiteral("<missing>");
}

cAppSettings stored()
{
    cAppSettings s;
    s.LoadSettings();
    return s;
}

class SplashTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        env.installSounds();
        frmSplash::SetMainWindowFactory([this] { ++mainShown; });
    }
    void TearDown() override { frmSplash::SetMainWindowFactory({}); }

    TestEnv env;
    Prompts::Script script;
    int mainShown = 0;
};

TEST_F(SplashTest, FirstStartMigratesOnceAndRemembersIt)
{
    env.installTemplateDatabase();
    int migrations = 0;
    Sound::clearHistory();
    {
        frmSplash splash([&] {
        ++migrations;
        return modGlobal::TakeOverResult{};
    });
        splash.Form_Load();
        EXPECT_EQ(migrations, 1);
        EXPECT_EQ(labelText(splash, "lblVersion"), QStringLiteral("Version 2.6.18"));
        EXPECT_EQ(labelText(splash, "lblPlatform"), QString());
        EXPECT_EQ(labelText(splash, "lblStatus"), QStringLiteral("Loading Application Settings..."));
        EXPECT_EQ(labelText(splash, "Label3"), QStringLiteral("The Velmora 2"));
        EXPECT_TRUE(splash.isTimerActive());
        EXPECT_EQ(mainShown, 0);
    }
    ASSERT_FALSE(Sound::history().isEmpty());
    EXPECT_TRUE(Sound::history().first().endsWith(QStringLiteral("/horse-gallop.wav")));

    const cAppSettings after = stored();
    EXPECT_TRUE(after.AlreadyUpgraded);
    // The default folder in use is not stored as if the user had chosen it.
    EXPECT_EQ(after.DBPath, QString());

    // Second start: already taken over.
    gAppSettings = cAppSettings();
    frmSplash again([&] {
        ++migrations;
        return modGlobal::TakeOverResult{};
    });
    again.Form_Load();
    EXPECT_EQ(migrations, 1);
    EXPECT_TRUE(script.unexpected().isEmpty());
}

TEST_F(SplashTest, FirstStartWithoutAnOlderInstallationIsRecordedToo)
{
    const QString db = env.installTemplateDatabase();
    QFile f(db);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray before = f.readAll();
    f.close();
    frmSplash splash; // the program's own migration: nothing in the legacy folder
    splash.Form_Load();
    EXPECT_TRUE(stored().AlreadyUpgraded);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
    EXPECT_TRUE(script.records().isEmpty());
}

TEST_F(SplashTest, StoredDatabaseFolderIsKept)
{
    cAppSettings preset;
    preset.DBPath = QStringLiteral("/x");
    preset.AlreadyUpgraded = true;
    ASSERT_TRUE(preset.SaveSettings());
    int migrations = 0;
    frmSplash splash([&] {
        ++migrations;
        return modGlobal::TakeOverResult{};
    });
    splash.Form_Load();
    EXPECT_EQ(gAppSettings.DBPath, QStringLiteral("/x"));
    EXPECT_EQ(migrations, 0);
}

TEST_F(SplashTest, FailedMigrationIsReportedAndTriedAgainNextStart)
{
    env.installTemplateDatabase();
    script.answerMsgBox(Prompts::vbOK);
    frmSplash splash([] {
        return modGlobal::TakeOverResult{modGlobal::TakeOverResult::Outcome::TryAgain, QStringLiteral("File not found")};
    });
    splash.Form_Load();
    ASSERT_EQ(script.messages().size(), 1);
    EXPECT_TRUE(script.messages().first().text.contains(QStringLiteral("File not found")));
    EXPECT_FALSE(stored().AlreadyUpgraded);
    EXPECT_FALSE(gAppSettings.AlreadyUpgraded);
    EXPECT_TRUE(splash.isTimerActive());
    EXPECT_EQ(labelText(splash, "lblVersion"), QStringLiteral("Version 2.6.18"));
}

// A start with no database to work on (none in the program's own folder
// here; the main window asks for one) has nothing to take the older data
// into: no take-over, no second box, and the next start tries again.
TEST_F(SplashTest, AStartWithoutADatabaseLeavesTheTakeOverForALaterStart)
{
    int migrations = 0;
    frmSplash splash([&] {
        ++migrations;
        return modGlobal::TakeOverResult{};
    });
    splash.Form_Load();
    EXPECT_EQ(migrations, 0);
    EXPECT_FALSE(stored().AlreadyUpgraded);
    EXPECT_TRUE(script.messages().isEmpty());
    EXPECT_TRUE(splash.isTimerActive());
}

// The older installation's database is taken over only into a database that
// holds none of the user's work. Each start below finds one that does, by
// another way, and an older database that could replace it.
class SplashTakeOverTest : public SplashTest
{
protected:
    // An older installation's database with data of its own.
    void installOlderDatabase()
    {
        DbFixture older(env.legacyDir(), false);
        older.insert(QStringLiteral("Trainer"), {{QStringLiteral("TrainerName"), QStringLiteral("Older Trainer")}});
        older.insert(QStringLiteral("Bookings"), {{QStringLiteral("Jockey"), QStringLiteral("Older Jockey")}});
        modDatabase::gDbEngine.CloseAll();
    }
    static void addBookings(const DbFixture& db, int count)
    {
        for (int i = 1; i <= count; ++i)
            db.insert(QStringLiteral("Bookings"), {{QStringLiteral("Jockey"), QStringLiteral("J Office")},
                                                   {QStringLiteral("Horse"), QStringLiteral("Horse %1").arg(i)}});
        modDatabase::gDbEngine.CloseAll();
    }
    // A start of the program up to the main window.
    static void start()
    {
        gAppSettings = cAppSettings();
        frmSplash splash;
        splash.Form_Load();
    }
    // The one thing a start that found work says.
    QString leftAlone(const QString& database) const
    {
        return QStringLiteral("The older installation's database ") + env.legacyDir()
               + QStringLiteral("/Tarrow.mdb has not been taken over: your database ") + database
               + QStringLiteral(" already holds work of its own, which taking over the older one would replace. \rBoth "
                                "databases have been left as they are, and Velmora will not try again. To work on the "
                                "older database instead, pick its folder ")
               + env.legacyDir() + QStringLiteral(" as Database Path in System Defaults.");
    }
};

TEST_F(SplashTakeOverTest, WorkEnteredAfterAFailedTakeOverIsNeverReplaced)
{
    DbFixture current(env);
    const QString olderFile = env.legacyDir() + QStringLiteral("/Tarrow.mdb");
    {
        QFile unreadable(olderFile);
        ASSERT_TRUE(unreadable.open(QIODevice::WriteOnly));
        unreadable.write("half a file, not yet a database");
    }
    script.answerMsgBox(Prompts::vbOK);
    start();
    ASSERT_EQ(script.messages().size(), 1);
    ASSERT_FALSE(stored().AlreadyUpgraded);

    // The manager works on the new database; then the older file can be read.
    current.insert(QStringLiteral("Jockey"), {{QStringLiteral("Jockey"), QStringLiteral("K Interim")}});
    modDatabase::gDbEngine.CloseAll();
    ASSERT_TRUE(QFile::remove(olderFile));
    installOlderDatabase();
    const QByteArray hash = current.fileHash();
    script.clear();
    script.answerMsgBox(Prompts::vbOK);
    start();

    EXPECT_EQ(current.fileHash(), hash);
    EXPECT_EQ(current.count(QStringLiteral("Jockey"), QStringLiteral("Jockey = 'K Interim'")), 1);
    ASSERT_EQ(script.messages().size(), 1);
    EXPECT_EQ(script.messages().first().text, leftAlone(current.path()));
    EXPECT_TRUE(stored().AlreadyUpgraded);
    EXPECT_TRUE(script.unexpected().isEmpty());
}

TEST_F(SplashTakeOverTest, AnOfficesSharedDatabaseIsNeverReplacedAtANewMembersFirstStart)
{
    const QString office = env.root() + QStringLiteral("/office");
    ASSERT_TRUE(QDir().mkpath(office));
    DbFixture shared(office, false);
    addBookings(shared, 40);
    const QString link = env.appDir() + QStringLiteral("/Tarrow.mdb");
    ASSERT_TRUE(QFile::link(shared.path(), link));
    installOlderDatabase();
    const QByteArray hash = shared.fileHash();
    script.answerMsgBox(Prompts::vbOK);

    start();

    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(shared.fileHash(), hash);
    EXPECT_EQ(shared.count(QStringLiteral("Bookings")), 40);
    ASSERT_EQ(script.messages().size(), 1);
    EXPECT_EQ(script.messages().first().text, leftAlone(link));
    EXPECT_TRUE(stored().AlreadyUpgraded);
}

TEST_F(SplashTakeOverTest, ADatabaseWorkedInIsNeverReplacedWhenTheSettingsWereSetAside)
{
    DbFixture own(env);
    addBookings(own, 40);
    installOlderDatabase();
    {
        QFile damaged(env.registryFile());
        ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
        damaged.write("{ \"Upgraded\": \"True\", ");
    }
    const QByteArray hash = own.fileHash();
    script.answerMsgBox(Prompts::vbOK).answerMsgBox(Prompts::vbOK);

    start();

    EXPECT_EQ(own.fileHash(), hash);
    EXPECT_EQ(own.count(QStringLiteral("Bookings")), 40);
    ASSERT_EQ(script.messages().size(), 2);
    EXPECT_EQ(script.messages()[0].title, QStringLiteral("Settings Error"));
    EXPECT_EQ(script.messages()[1].text, leftAlone(own.path()));
    EXPECT_TRUE(stored().AlreadyUpgraded);
}

TEST_F(SplashTest, TimerShowsTheMainWindowAndClosesTheSplash)
{
    frmSplash splash([] { return modGlobal::TakeOverResult{}; });
    splash.Form_Load();
    splash.show();
    EXPECT_EQ(frmSplash::current(), &splash);
    ASSERT_TRUE(QTest::qWaitFor([&] { return mainShown > 0; }, 3000));
    EXPECT_FALSE(splash.isVisible());
    EXPECT_FALSE(splash.isTimerActive());
    EXPECT_EQ(frmSplash::current(), nullptr);
    QTest::qWait(800);
    EXPECT_EQ(mainShown, 1);
}

TEST_F(SplashTest, KeyAndTimerDuringTheMainLoadStartItOnce)
{
    // The fake main window's load reports steps like the real one: each
    // status line runs pending events, among them another key press and
    // (were it still running) the splash timer's tick.
    QPointer<frmSplash> splashPtr;
    QStringList statuses;
    frmSplash::SetMainWindowFactory([&] {
        ++mainShown;
        QKeyEvent again(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
        QCoreApplication::sendEvent(splashPtr, &again);
        for (int i = 0; i < 8; ++i) {
            modGlobal::ShowStatus(QStringLiteral("Step %1").arg(i));
            statuses << splashPtr->findChild<QLabel*>(QStringLiteral("lblStatus"))->text();
            QTest::qWait(100);
        }
        frmSplash::CloseSplash();
        modGlobal::ShowStatus(QStringLiteral("after close")); // the label is gone: nothing to write
    });
    frmSplash splash([] { return modGlobal::TakeOverResult{}; });
    splashPtr = &splash;
    splash.Form_Load();
    splash.show();
    QTest::keyClick(&splash, Qt::Key_A);
    QTest::qWait(900);
    EXPECT_EQ(mainShown, 1);
    EXPECT_EQ(statuses.first(), QStringLiteral("Step 0..."));
    EXPECT_EQ(statuses.last(), QStringLiteral("Step 7..."));
    EXPECT_EQ(labelText(splash, "lblStatus"), QStringLiteral("Step 7..."));
    EXPECT_FALSE(splash.isVisible());
}

TEST_F(SplashTest, StaysUpUntilTheMainWindowTakesOver)
{
    frmSplash splash([] { return modGlobal::TakeOverResult{}; });
    splash.Form_Load();
    splash.show();
    EXPECT_FALSE(splash.close());
    EXPECT_TRUE(splash.isVisible());
    QTest::keyClick(&splash, Qt::Key_Escape);
    EXPECT_EQ(mainShown, 1);
    EXPECT_FALSE(splash.isVisible());
}
} // namespace
