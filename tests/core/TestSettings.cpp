// The settings object: defaults, the full round trip, conversions and the
// store's failure modes.
#include "core/cAppSettings.h"
#include "core/cRegistry.h"
#include "platform/Prompts.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <csignal>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
// Root key passed to every direct store call in these tests; with cAppSettings::kSection it names
// the place the tests expect SaveSettings to write and LoadSettings to read.
constexpr qint32 HKCU = RegistryStore::HKEY_CURRENT_USER;

// Plants a raw text straight into the store, bypassing cAppSettings, so a test can hand the loader
// texts that the settings object would never write itself. ASSERT_TRUE inside a void helper only
// returns from the helper: a failed write is recorded as a failure, but the calling test goes on.
void storeText(const QString& name, const QString& text)
{
    RegistryStore store;
    QByteArray data = text.toUtf8();
    // The stored bytes carry one terminating NUL after the UTF-8 text; storedText strips it again,
    // so a text written here reads back unchanged.
    data.append('\0');
    ASSERT_TRUE(store.writeValue(HKCU, cAppSettings::kSection, name, {RegistryStore::REG_SZ, data}));
}

// Reads one value's raw bytes and decodes them as UTF-8 whatever the value's type, so both plain
// and expandable texts come back as written. A missing value gives nullopt, which compares unequal
// to any expected QString.
std::optional<QString> storedText(const QString& name)
{
    RegistryStore store;
    auto v = store.readValue(HKCU, cAppSettings::kSection, name);
    if (!v)
        return std::nullopt;
    QByteArray d = v->data;
    // Only one trailing NUL is removed; a text that itself ended in NUL would keep the rest.
    if (d.endsWith('\0'))
        d.chop(1);
    return QString::fromUtf8(d);
}

// A settings object with a distinct value in every member.
cAppSettings distinctSettings()
{
    // Every member gets a value that differs from its default and from every other member. A save
    // or load that swaps two value names, skips one or leaves a default in place then shows up as
    // a mismatch in EXPECT_SAME_MEMBERS.
    cAppSettings s;
    int n = 0;
    // The shared counter is pre-incremented on each call, so each text is unique: text("db") gives
    // "db-1", then text("server") gives "server-2", and so on down the list.
    auto text = [&n](const char* what) { return QStringLiteral("%1-%2").arg(QLatin1String(what)).arg(++n); };
    s.DBPath = text("db");
    s.DataServer = text("server");
    s.AddDataPath = text("add");
    s.BackupPath = text("backup");
    s.DebugPath = text("debug");
    s.MainTrainerSortKey = QStringLiteral("2+");
    s.StatHorseSortKey = text("sh");
    s.StatTrainerSortKey = text("st");
    s.StatJockeySortKey = text("sj");
    s.MainTrainerOrder = QStringLiteral("3,4,2,1");
    s.MainTrainerWidth = QStringLiteral("100,200,300,400");
    s.MainNomsOrder = text("no");
    s.MainNomsWidth = text("nw");
    s.MainLeft = 11;
    s.MainTop = 12;
    s.MainWidth = 13;
    s.MainHeight = 14;
    s.MainMax = true;
    // Read back in the round-trip test, where the stored text must be exactly "2.617".
    s.AppVersion = 2.617f;
    s.AlreadyUpgraded = true;
    s.DefaultState = QStringLiteral("NSW");
    s.AllowGetData = true;
    s.ABN = text("abn");
    s.ApplyGST = true;
    s.Companyname = text("company");
    // The round-trip test expects this to be stored as the text "1001".
    s.NextInvoiceNumber = 1001;
    s.UserName = text("user");
    s.RegNo = text("pass");
    s.RaceRaceOrder = text("rro");
    s.RaceRaceWidth = text("rrw");
    s.RaceLeft = 21;
    s.RaceTop = 22;
    s.RaceWidth = 23;
    s.RaceHeight = 24;
    s.RaceMax = true;
    s.RaceResultsGridOrder = text("rgo");
    s.RaceResultsGridWidth = text("rgw");
    s.RaceResultsLeft = 31;
    s.RaceResultsTop = 32;
    s.RaceResultsWidth = 33;
    s.RaceResultsHeight = 34;
    s.RaceResultsMax = true;
    s.StatHorseOrder = text("sho");
    s.StatHorseWidth = text("shw");
    s.FrmHorseLeft = 41;
    s.FrmHorseTop = 42;
    s.FrmHorseWidth = 43;
    s.FrmHorseHeight = 44;
    s.FrmHorseMax = true;
    s.StatJockeyOrder = text("sjo");
    s.StatJockeyWidth = text("sjw");
    s.FrmJockeyLeft = 51;
    s.FrmJockeyTop = 52;
    s.FrmJockeyWidth = 53;
    s.FrmJockeyHeight = 54;
    s.FrmJockeyMax = true;
    s.StatTrainerOrder = text("sto");
    s.StatTrainerWidth = text("stw");
    s.FrmTrainerLeft = 61;
    s.FrmTrainerTop = 62;
    s.FrmTrainerWidth = 63;
    s.FrmTrainerHeight = 64;
    s.FrmTrainerMax = true;
    s.AlwCalcWeights = true;
    s.ExtChgText1 = text("x1");
    s.ExtChgText2 = text("x2");
    // Negative on purpose: the round-trip test checks that the sign survives as the stored text
    // "-5".
    s.ExtChgVal1 = -5;
    s.ExtChgVal2 = 75;
    return s;
}

// Compares the two objects member by member. EXPECT_EQ prints the expressions it was given, so
// each failure names the member that differs. A member added to cAppSettings must be added here
// and in distinctSettings, or the round trip never checks it. The do/while(false) wrapper makes
// the macro a single statement that takes a trailing semicolon.
#define EXPECT_SAME_MEMBERS(a, b)                                                                                      \
    do {                                                                                                               \
        EXPECT_EQ(a.DBPath, b.DBPath);                                                                                 \
        EXPECT_EQ(a.DataServer, b.DataServer);                                                                         \
        EXPECT_EQ(a.AddDataPath, b.AddDataPath);                                                                       \
        EXPECT_EQ(a.BackupPath, b.BackupPath);                                                                         \
        EXPECT_EQ(a.DebugPath, b.DebugPath);                                                                           \
        EXPECT_EQ(a.MainTrainerSortKey, b.MainTrainerSortKey);                                                         \
        EXPECT_EQ(a.StatHorseSortKey, b.StatHorseSortKey);                                                             \
        EXPECT_EQ(a.StatTrainerSortKey, b.StatTrainerSortKey);                                                         \
        EXPECT_EQ(a.StatJockeySortKey, b.StatJockeySortKey);                                                           \
        EXPECT_EQ(a.MainTrainerOrder, b.MainTrainerOrder);                                                             \
        EXPECT_EQ(a.MainTrainerWidth, b.MainTrainerWidth);                                                             \
        EXPECT_EQ(a.MainNomsOrder, b.MainNomsOrder);                                                                   \
        EXPECT_EQ(a.MainNomsWidth, b.MainNomsWidth);                                                                   \
        EXPECT_EQ(a.MainLeft, b.MainLeft);                                                                             \
        EXPECT_EQ(a.MainTop, b.MainTop);                                                                               \
        EXPECT_EQ(a.MainWidth, b.MainWidth);                                                                           \
        EXPECT_EQ(a.MainHeight, b.MainHeight);                                                                         \
        EXPECT_EQ(a.MainMax, b.MainMax);                                                                               \
        EXPECT_EQ(a.AppVersion, b.AppVersion);                                                                         \
        EXPECT_EQ(a.AlreadyUpgraded, b.AlreadyUpgraded);                                                               \
        EXPECT_EQ(a.DefaultState, b.DefaultState);                                                                     \
        EXPECT_EQ(a.AllowGetData, b.AllowGetData);                                                                     \
        EXPECT_EQ(a.ABN, b.ABN);                                                                                       \
        EXPECT_EQ(a.ApplyGST, b.ApplyGST);                                                                             \
        EXPECT_EQ(a.Companyname, b.Companyname);                                                                       \
        EXPECT_EQ(a.NextInvoiceNumber, b.NextInvoiceNumber);                                                           \
        EXPECT_EQ(a.UserName, b.UserName);                                                                             \
        EXPECT_EQ(a.RegNo, b.RegNo);                                                                                   \
        EXPECT_EQ(a.RaceRaceOrder, b.RaceRaceOrder);                                                                   \
        EXPECT_EQ(a.RaceRaceWidth, b.RaceRaceWidth);                                                                   \
        EXPECT_EQ(a.RaceLeft, b.RaceLeft);                                                                             \
        EXPECT_EQ(a.RaceTop, b.RaceTop);                                                                               \
        EXPECT_EQ(a.RaceWidth, b.RaceWidth);                                                                           \
        EXPECT_EQ(a.RaceHeight, b.RaceHeight);                                                                         \
        EXPECT_EQ(a.RaceMax, b.RaceMax);                                                                               \
        EXPECT_EQ(a.RaceResultsGridOrder, b.RaceResultsGridOrder);                                                     \
        EXPECT_EQ(a.RaceResultsGridWidth, b.RaceResultsGridWidth);                                                     \
        EXPECT_EQ(a.RaceResultsLeft, b.RaceResultsLeft);                                                               \
        EXPECT_EQ(a.RaceResultsTop, b.RaceResultsTop);                                                                 \
        EXPECT_EQ(a.RaceResultsWidth, b.RaceResultsWidth);                                                             \
        EXPECT_EQ(a.RaceResultsHeight, b.RaceResultsHeight);                                                           \
        EXPECT_EQ(a.RaceResultsMax, b.RaceResultsMax);                                                                 \
        EXPECT_EQ(a.StatHorseOrder, b.StatHorseOrder);                                                                 \
        EXPECT_EQ(a.StatHorseWidth, b.StatHorseWidth);                                                                 \
        EXPECT_EQ(a.FrmHorseLeft, b.FrmHorseLeft);                                                                     \
        EXPECT_EQ(a.FrmHorseTop, b.FrmHorseTop);                                                                       \
        EXPECT_EQ(a.FrmHorseWidth, b.FrmHorseWidth);                                                                   \
        EXPECT_EQ(a.FrmHorseHeight, b.FrmHorseHeight);                                                                 \
        EXPECT_EQ(a.FrmHorseMax, b.FrmHorseMax);                                                                       \
        EXPECT_EQ(a.StatJockeyOrder, b.StatJockeyOrder);                                                               \
        EXPECT_EQ(a.StatJockeyWidth, b.StatJockeyWidth);                                                               \
        EXPECT_EQ(a.FrmJockeyLeft, b.FrmJockeyLeft);                                                                   \
        EXPECT_EQ(a.FrmJockeyTop, b.FrmJockeyTop);                                                                     \
        EXPECT_EQ(a.FrmJockeyWidth, b.FrmJockeyWidth);                                                                 \
        EXPECT_EQ(a.FrmJockeyHeight, b.FrmJockeyHeight);                                                               \
        EXPECT_EQ(a.FrmJockeyMax, b.FrmJockeyMax);                                                                     \
        EXPECT_EQ(a.StatTrainerOrder, b.StatTrainerOrder);                                                             \
        EXPECT_EQ(a.StatTrainerWidth, b.StatTrainerWidth);                                                             \
        EXPECT_EQ(a.FrmTrainerLeft, b.FrmTrainerLeft);                                                                 \
        EXPECT_EQ(a.FrmTrainerTop, b.FrmTrainerTop);                                                                   \
        EXPECT_EQ(a.FrmTrainerWidth, b.FrmTrainerWidth);                                                               \
        EXPECT_EQ(a.FrmTrainerHeight, b.FrmTrainerHeight);                                                             \
        EXPECT_EQ(a.FrmTrainerMax, b.FrmTrainerMax);                                                                   \
        EXPECT_EQ(a.AlwCalcWeights, b.AlwCalcWeights);                                                                 \
        EXPECT_EQ(a.ExtChgText1, b.ExtChgText1);                                                                       \
        EXPECT_EQ(a.ExtChgText2, b.ExtChgText2);                                                                       \
        EXPECT_EQ(a.ExtChgVal1, b.ExtChgVal1);                                                                         \
        EXPECT_EQ(a.ExtChgVal2, b.ExtChgVal2);                                                                         \
    } while (false)
} // namespace

// On a fresh store, a load succeeds and leaves the defaults, and the first save writes every value
// name. Two stored names differ from their members: AlreadyUpgraded is stored as "Upgraded", and
// Companyname as "CompanyName".
TEST(Settings, FirstStartGivesDefaultsAndTheFirstSaveWritesAll68Values)
{
    TestEnv env;
    cAppSettings s;
    EXPECT_TRUE(s.LoadSettings());
    EXPECT_EQ(s.DataServer, cAppSettings::kDefaultDataServer);
    // Without this check, an empty kDefaultDataServer would make the check above pass for an
    // object that never set the server.
    EXPECT_FALSE(s.DataServer.isEmpty());
    EXPECT_EQ(s.DBPath, QString());
    EXPECT_EQ(s.MainLeft, 0);
    EXPECT_FALSE(s.MainMax);
    EXPECT_EQ(s.AppVersion, 0.0f);
    EXPECT_FALSE(s.AlreadyUpgraded);
    // Loading wrote nothing; the default server reaches the store with a save.
    EXPECT_FALSE(QFile::exists(env.registryFile()));

    ASSERT_TRUE(s.SaveSettings());
    RegistryStore store;
    const auto names = store.valueNames(HKCU, cAppSettings::kSection);
    ASSERT_TRUE(names.has_value());
    // 68 is the number of value names the save is expected to write, the same count that the
    // test's name gives.
    EXPECT_EQ(names->size(), 68);
    // The stored names must match cAppSettings::valueNames() exactly, so that list and what
    // SaveSettings writes have to change together.
    EXPECT_EQ(*names, cAppSettings::valueNames());
    EXPECT_TRUE(names->contains(QStringLiteral("Upgraded")));
    EXPECT_TRUE(names->contains(QStringLiteral("CompanyName")));
    EXPECT_FALSE(names->contains(QStringLiteral("AlreadyUpgraded")));
    EXPECT_FALSE(names->contains(QStringLiteral("Companyname")));
    EXPECT_EQ(storedText(QStringLiteral("DataServer")), cAppSettings::kDefaultDataServer);
    // Booleans are stored as words, "False" here and "True" for Upgraded in the round-trip test,
    // not as 0 and 1.
    EXPECT_EQ(storedText(QStringLiteral("MainMax")), QStringLiteral("False"));
}

TEST(Settings, EveryMemberSurvivesASaveAndALoad)
{
    TestEnv env;
    // written stays const as the reference copy; the save runs on a separate copy, and a third
    // object loads from the store.
    const cAppSettings written = distinctSettings();
    cAppSettings copy = written;
    ASSERT_TRUE(copy.SaveSettings());
    cAppSettings read;
    ASSERT_TRUE(read.LoadSettings());
    EXPECT_SAME_MEMBERS(written, read);

    // The float 2.617f must be stored as its short decimal "2.617", not as a longer expansion of
    // the nearest float.
    EXPECT_EQ(storedText(QStringLiteral("AppVersion")), QStringLiteral("2.617"));
    EXPECT_EQ(storedText(QStringLiteral("NextInvoiceNumber")), QStringLiteral("1001"));
    EXPECT_EQ(storedText(QStringLiteral("ExtChgVal1")), QStringLiteral("-5"));
    // AlreadyUpgraded is read back from the value named "Upgraded", as the first test showed.
    EXPECT_EQ(storedText(QStringLiteral("Upgraded")), QStringLiteral("True"));
    EXPECT_EQ(storedText(QStringLiteral("CompanyName")), written.Companyname);
    EXPECT_EQ(storedText(QStringLiteral("BackupPath")), written.BackupPath);
    EXPECT_EQ(storedText(QStringLiteral("DebugPath")), written.DebugPath);
}

// Texts planted with storeText must convert into the member types; a text that fits no type makes
// LoadSettings return false.
TEST(Settings, StoredTextsConvertIntoTheMembersTypes)
{
    TestEnv env;
    struct LongCase
    {
        const char* text;
        qint32 value;
    };
    // Cases for a qint32 member. Halves go to the even neighbour: 2.5 gives 2, 3.5 gives 4 and
    // -2.5 gives -2. Surrounding spaces are ignored, and exponent notation is accepted, so "1e3"
    // gives 1000.
    for (const LongCase& c : {LongCase{"2.5", 2}, LongCase{"3.5", 4}, LongCase{"-2.5", -2}, LongCase{" 7 ", 7},
                              LongCase{"1e3", 1000}}) {
        storeText(QStringLiteral("MainLeft"), QString::fromLatin1(c.text));
        // A new object for each case, so a member set by the previous load cannot hide a
        // conversion that failed.
        cAppSettings s;
        EXPECT_TRUE(s.LoadSettings()) << c.text;
        EXPECT_EQ(s.MainLeft, c.value) << c.text;
    }
    struct BoolCase
    {
        const char* text;
        bool value;
    };
    // Cases for a bool member. The words are matched without regard to case; of the numbers, 0 is
    // false and any other value, such as -1 or 2, is true.
    for (const BoolCase& c : {BoolCase{"true", true}, BoolCase{"FALSE", false}, BoolCase{"0", false},
                              BoolCase{"-1", true}, BoolCase{"2", true}}) {
        storeText(QStringLiteral("MainMax"), QString::fromLatin1(c.text));
        cAppSettings s;
        EXPECT_TRUE(s.LoadSettings()) << c.text;
        EXPECT_EQ(s.MainMax, c.value) << c.text;
    }
    // A Single written under a comma-decimal number format still reads.
    storeText(QStringLiteral("AppVersion"), QStringLiteral("2,618"));
    cAppSettings s;
    EXPECT_TRUE(s.LoadSettings());
    // EXPECT_FLOAT_EQ allows a few units of float rounding, so the parsed 2.618 need not equal the
    // literal bit for bit.
    EXPECT_FLOAT_EQ(s.AppVersion, 2.618f);

    // Texts that do not convert are failures of that one value.
    for (const auto& [name, text] : {std::pair{"MainTop", "3000000000"}, std::pair{"MainMax", "yes"},
                                     std::pair{"AppVersion", "1e40"}, std::pair{"MainWidth", ""}}) {
        // Each case starts from its own TestEnv, so the one planted text is the only bad value
        // that the load meets.
        TestEnv fresh;
        storeText(QString::fromLatin1(name), QString::fromLatin1(text));
        cAppSettings bad;
        EXPECT_FALSE(bad.LoadSettings()) << name << "=" << text;
    }
}

// One unconvertible value makes LoadSettings return false, but the load goes on past it. The
// failed member keeps what it held, and every other member still loads.
TEST(Settings, ABadValueInTheMiddleDoesNotBlockTheValuesAfterIt)
{
    TestEnv env;
    cAppSettings written = distinctSettings();
    ASSERT_TRUE(written.SaveSettings());
    storeText(QStringLiteral("MainLeft"), QStringLiteral("abc"));

    cAppSettings s;
    // 999 is a marker: after the failed conversion of "abc" the member must still be 999, not zero
    // or a default.
    s.MainLeft = 999; // what the member held before the load
    EXPECT_FALSE(s.LoadSettings());
    EXPECT_EQ(s.MainLeft, 999);
    EXPECT_EQ(s.DBPath, written.DBPath);
    EXPECT_EQ(s.MainNomsWidth, written.MainNomsWidth);
    // Values read after the bad one still load: the migration flag and the
    // account are not lost (a later save would otherwise wipe them).
    EXPECT_TRUE(s.AlreadyUpgraded);
    EXPECT_EQ(s.UserName, written.UserName);
    EXPECT_EQ(s.RegNo, written.RegNo);
    EXPECT_EQ(s.ExtChgVal2, written.ExtChgVal2);
    // MainTop sits next to the bad MainLeft and must still load.
    EXPECT_EQ(s.MainTop, written.MainTop);
}

// Assigning to a member changes only the object; the store keeps what the last SaveSettings wrote
// until the next save. Here the second object loads "/first", not "/changed".
TEST(Settings, NothingReachesTheStoreBeforeASave)
{
    TestEnv env;
    cAppSettings s;
    s.DBPath = QStringLiteral("/first");
    ASSERT_TRUE(s.SaveSettings());
    s.DBPath = QStringLiteral("/changed");
    cAppSettings other;
    // The return value is ignored; only the member that was read matters here.
    other.LoadSettings();
    EXPECT_EQ(other.DBPath, QStringLiteral("/first"));
}

// A path holding a %NAME% reference is stored as REG_EXPAND_SZ, while a plain text stays REG_SZ.
// On load the reference is replaced by the variable's value, so "%VELMORA_T%/data" reads back as
// "/srv/racing/data".
TEST(Settings, EnvironmentReferencesAreStoredExpandableAndReadExpanded)
{
    TestEnv env;
    // Set before both the save and the load, so the expansion on load can find it.
    qputenv("VELMORA_T", "/srv/racing");
    cAppSettings s;
    s.DBPath = QStringLiteral("%VELMORA_T%/data");
    ASSERT_TRUE(s.SaveSettings());
    RegistryStore store;
    EXPECT_EQ(store.readValue(HKCU, cAppSettings::kSection, QStringLiteral("DBPath"))->type,
              RegistryStore::REG_EXPAND_SZ);
    EXPECT_EQ(store.readValue(HKCU, cAppSettings::kSection, QStringLiteral("BackupPath"))->type,
              RegistryStore::REG_SZ);
    cAppSettings read;
    read.LoadSettings();
    EXPECT_EQ(read.DBPath, QStringLiteral("/srv/racing/data"));
    // Removed again at the end so that later tests do not see the variable.
    qunsetenv("VELMORA_T");
}

// Two failures must each leave the program running. A truncated store loads as defaults with
// success, and a store that cannot be written makes the save return false, with one message for
// the whole run.
TEST(Settings, DamagedOrUnwritableStoreLeavesTheProgramRunning)
{
    TestEnv env;
    cAppSettings written = distinctSettings();
    ASSERT_TRUE(written.SaveSettings());

    // A store file cut short: loading falls back to the defaults.
    QFile f(env.registryFile());
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    // Cuts the file to a third of its length, for example 3000 bytes down to 1000, which leaves
    // the file unreadable as a whole.
    f.resize(f.size() / 3);
    f.close();
    cAppSettings s;
    EXPECT_TRUE(s.LoadSettings());
    EXPECT_EQ(s.DBPath, QString());
    EXPECT_EQ(s.DataServer, cAppSettings::kDefaultDataServer);

    // A store that cannot be written (its folder is a plain file): the save
    // reports failure instead of pretending.
    QFile blocker(env.root() + QStringLiteral("/notafolder"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // VELMORA_REGISTRY chooses the store file. Here it points inside "notafolder", which is a
    // plain file, so no file can be created at that path.
    qputenv("VELMORA_REGISTRY", (env.root() + QStringLiteral("/notafolder/registry.json")).toUtf8());
    cAppSettings u = written;
    {
        // The script answers the message box with OK and records each message shown while it
        // exists; the test reads them back through messages().
        Prompts::Script script;
        script.answerMsgBox(Prompts::vbOK);
        EXPECT_FALSE(u.SaveSettings());
        ASSERT_EQ(script.messages().size(), 1);
        EXPECT_EQ(script.messages().first().title, QStringLiteral("Settings Error"));
        EXPECT_TRUE(script.messages().first().text.startsWith(QStringLiteral("The settings could not be saved to:")));
        // The program's own saves later in the run find the same store: the
        // user has been told already.
        EXPECT_FALSE(u.SaveSettings());
        // The third failing save still raises no second message; the count stays at one.
        EXPECT_FALSE(u.SaveSettings());
        EXPECT_EQ(script.messages().size(), 1);
    }
    // Points the store back at the test's own file for the tests that follow.
    qputenv("VELMORA_REGISTRY", env.registryFile().toUtf8());
}

// A save that the disk refuses part-way must leave the old store byte for byte, return false, and
// name both the file and the system's reason in its message.
TEST(Settings, ASaveOverTheFileSizeLimitKeepsTheOldStoreAndTellsWhy)
{
    TestEnv env;
    cAppSettings old = distinctSettings();
    ASSERT_TRUE(old.SaveSettings());
    const QByteArray before = [&env] {
        QFile f(env.registryFile());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    // The old store is well over the 1 KiB limit used in the child, so no write of a whole store
    // can succeed there; the old bytes can survive only if they are left untouched.
    ASSERT_GT(before.size(), 4096);

    // The disk refuses the write part-way: in a child process (the limit
    // must not reach this one) writes stop at 1 KiB and fail, as on a full
    // disk. The child reports through its exit code what it saw.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        // Soft and hard limits of 1024 bytes each.
        struct rlimit limit{1024, 1024};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        Prompts::Script script;
        script.answerMsgBox(Prompts::vbOK);
        cAppSettings changed = distinctSettings();
        // 8000 extra characters push the new store far past the 1024-byte limit, whatever size the
        // other values give it.
        changed.DBPath = QStringLiteral("/changed/") + QString(8000, QLatin1Char('x'));
        // Bit 1 marks a save that reported success; bit 2 marks a missing or incomplete message.
        // An exit code of 0 means the child saw what it expected.
        int code = 0;
        if (changed.SaveSettings())
            code |= 1; // claimed success
        const auto messages = script.messages();
        if (messages.size() != 1 || messages.first().title != QStringLiteral("Settings Error")
            || !messages.first().text.contains(QDir::toNativeSeparators(env.registryFile()))
            || !messages.first().text.contains(QStringLiteral("File too large")))
            code |= 2; // not told, or not why
        ::_exit(code);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Failing here means the child was killed, for example by SIGXFSZ had it not been ignored, and
    // its exit bits cannot be read.
    ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << WTERMSIG(status);
    // The two bits are checked on their own, so a failure names which expectation the child
    // missed.
    EXPECT_EQ(WEXITSTATUS(status) & 1, 0) << "the save claimed success";
    EXPECT_EQ(WEXITSTATUS(status) & 2, 0) << "the failure was not told with the file and the reason";

    // The old store is whole: same bytes, it loads, nothing moved aside.
    QFile f(env.registryFile());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
    // The failed save must not move the old store aside as a .bak copy.
    EXPECT_FALSE(QFile::exists(env.registryFile() + QStringLiteral(".bak")));
    cAppSettings loaded;
    EXPECT_TRUE(loaded.LoadSettings());
    EXPECT_EQ(loaded.DBPath, old.DBPath);
    EXPECT_EQ(loaded.UserName, old.UserName);
}

TEST(Settings, AStoreKeptAsALinkIsSavedIntoTheFileTheSystemReads)
{
    // A config folder that is a link into a dotfile folder, and in it the
    // store as a relative link, as link-farm tools make them: the system
    // reads "../../velmora-private" from the dotfile folder, not from the
    // home folder the path spells.
    TestEnv env;
    // Setup: home/.config is an absolute link to dotfiles/config, and the store is a relative link
    // inside it. The system resolves the relative link from the folder it actually reaches,
    // dotfiles/config/<subfolder>, so "../../" leads to dotfiles and the file is real. Read
    // lexically against the path as spelled, the same text would land on
    // home/velmora-private/registry.json, the decoy.
    const QString home = env.root() + QStringLiteral("/home");
    const QString dotfiles = env.root() + QStringLiteral("/dotfiles");
    ASSERT_TRUE(QDir().mkpath(dotfiles + QStringLiteral("/config/Velmora")));
    ASSERT_TRUE(QDir().mkpath(dotfiles + QStringLiteral("/velmora-private")));
    ASSERT_TRUE(QDir().mkpath(home + QStringLiteral("/velmora-private")));
    ASSERT_TRUE(QFile::link(dotfiles + QStringLiteral("/config"), home + QStringLiteral("/.config")));
    const QString store = home + QStringLiteral("/.config/Velmora/registry.json");
    ASSERT_EQ(::symlink("../../velmora-private/registry.json", QFile::encodeName(store).constData()), 0);
    const QString real = dotfiles + QStringLiteral("/velmora-private/registry.json");
    // The decoy holds another program's text. A save that resolved the link by its spelled path
    // would overwrite this file or change its mode.
    const QString decoy = home + QStringLiteral("/velmora-private/registry.json");
    {
        QFile f(decoy);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("another program's file\n");
    }
    // Mode 0644 sets the ReadOther bit; the check near the end expects the bit to still be set,
    // showing that the saves left the decoy's permissions alone.
    ASSERT_EQ(::chmod(QFile::encodeName(decoy).constData(), 0644), 0);
    qputenv("VELMORA_REGISTRY", store.toUtf8());

    // The link's file is missing at first: it is made at the link's end.
    cAppSettings saved = distinctSettings();
    // The link's end does not exist yet, so this first save must create the file there and leave
    // the link in place.
    ASSERT_TRUE(saved.SaveSettings());
    cAppSettings changed = saved;
    changed.DBPath = QStringLiteral("/srv/racing/kept");
    // The second save replaces an existing file through the link. Both saves must leave the store
    // path a link and not swap it for a plain file.
    ASSERT_TRUE(changed.SaveSettings());
    EXPECT_TRUE(QFileInfo(store).isSymLink());
    EXPECT_TRUE(QFileInfo(real).isFile());
    cAppSettings loaded;
    EXPECT_TRUE(loaded.LoadSettings());
    EXPECT_EQ(loaded.DBPath, QStringLiteral("/srv/racing/kept"));
    {
        QFile f(decoy);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), QByteArray("another program's file\n"));
        // Both the decoy's bytes and its ReadOther bit must be unchanged after the saves.
        EXPECT_EQ(QFileInfo(decoy).permissions() & QFileDevice::ReadOther, QFileDevice::ReadOther);
    }

    // A store whose link leads to itself: told once, left as it is, and the
    // run goes on.
    ASSERT_TRUE(QFile::remove(store));
    // A link whose target is its own path: following it loops, so the path reaches no file.
    ASSERT_TRUE(QFile::link(store, store));
    {
        Prompts::Script script;
        script.answerMsgBox(Prompts::vbOK);
        // Two failing saves, yet the checks below expect exactly one message, naming the path and
        // the loop.
        EXPECT_FALSE(changed.SaveSettings());
        EXPECT_FALSE(changed.SaveSettings());
        ASSERT_EQ(script.messages().size(), 1);
        EXPECT_EQ(script.messages().first().text,
                  QStringLiteral("The settings could not be saved to: \r") + store
                      + QStringLiteral(" \r\rThe file is a link that cannot be followed: its links lead round in a "
                                       "loop and reach no file. The link has been left as it is. \r\rThe settings "
                                       "saved before are kept unchanged."));
    }
    // The looping link is left exactly as it was, still pointing at itself.
    EXPECT_EQ(QFileInfo(store).symLinkTarget(), store);
    qputenv("VELMORA_REGISTRY", env.registryFile().toUtf8());
}

// A whole load parses the store file once, not once per value, and an open RegistryStore notices
// another writer's change on its next read while not parsing again when nothing has changed.
TEST(SettingsStore, OneLoadParsesTheFileOnceAndSeesOtherWritersChanges)
{
    TestEnv env;
    cAppSettings saved = distinctSettings();
    ASSERT_TRUE(saved.SaveSettings());

    // parseCount is a static counter shared by all RegistryStore objects, so counting across the
    // load includes every store the load uses.
    const quint64 before = RegistryStore::parseCount();
    cAppSettings loaded;
    EXPECT_TRUE(loaded.LoadSettings());
    EXPECT_EQ(loaded.DBPath, saved.DBPath);
    // With 68 values, a parse per value would show a difference of 68, not 1.
    EXPECT_EQ(RegistryStore::parseCount() - before, 1u); // not once per value

    // A store kept open still sees another program's write at once.
    RegistryStore mine;
    const auto read = [&mine](const QString& name) {
        // A missing value becomes an empty Value, so read gives an empty string instead of
        // failing.
        QByteArray d = mine.readValue(HKCU, cAppSettings::kSection, name).value_or(RegistryStore::Value{}).data;
        if (d.endsWith('\0'))
            d.chop(1);
        return QString::fromUtf8(d);
    };
    EXPECT_EQ(read(QStringLiteral("DBPath")), saved.DBPath);
    // storeText writes through its own RegistryStore, playing the part of another program changing
    // the file.
    storeText(QStringLiteral("DBPath"), QStringLiteral("/elsewhere"));
    EXPECT_EQ(read(QStringLiteral("DBPath")), QStringLiteral("/elsewhere"));
    const quint64 afterChange = RegistryStore::parseCount();
    EXPECT_EQ(read(QStringLiteral("DataServer")), saved.DataServer);
    // The file has not changed since the last parse, so this read must not parse it again.
    EXPECT_EQ(RegistryStore::parseCount(), afterChange);
}

// A store that cannot be read is set aside under a new name instead of being overwritten. The user
// is told about it once, and a later damaged file gets its own copy beside the first.
TEST(SettingsStore, ADamagedFileIsKeptToldOnceAndNeverOverwritten)
{
    TestEnv env;
    // Created before any damage, so it records every message box shown during the test.
    Prompts::Script prompts;
    ASSERT_TRUE(distinctSettings().SaveSettings());
    // ASSERT_TRUE inside the lambda only returns from the lambda; a failed open is still recorded
    // as a failure.
    const auto damage = [&](const QByteArray& bytes) {
        QFile f(env.registryFile());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    };
    const auto bytesOf = [](const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };

    // A store cut off in the middle of its JSON text.
    damage("{\"keys\": [ {\"root\": -2147483647, \"pa");
    cAppSettings s;
    s.LoadSettings();
    EXPECT_TRUE(s.DBPath.isEmpty()); // defaults
    const QString kept = env.registryFile() + QStringLiteral(".bak");
    // The damaged bytes are kept as registryFile + ".bak", exactly as they were.
    EXPECT_EQ(bytesOf(kept), QByteArray("{\"keys\": [ {\"root\": -2147483647, \"pa"));

    prompts.answerMsgBox(Prompts::vbOK);
    // The report returns true when it shows a message and false when there is nothing new to tell.
    EXPECT_TRUE(cAppSettings::ReportDamagedSettings());
    EXPECT_FALSE(cAppSettings::ReportDamagedSettings()); // told once
    ASSERT_EQ(prompts.messages().size(), 1);
    EXPECT_EQ(prompts.messages()[0].text,
              "The settings file was damaged and could not be read: \r" + env.registryFile()
                  + " \r\rThe damaged file has been kept as: \r" + kept
                  + " \r\rThe program is using default settings. Check the database folder and the other settings "
                    "in System Defaults.");
    EXPECT_EQ(prompts.messages()[0].title, "Settings Error");
    // Shown with the exclamation style and the same "Settings Error" title as the save failures.
    EXPECT_EQ(prompts.messages()[0].style, Prompts::vbExclamation);

    // Saved again, damaged again: the first kept copy stays as it was.
    ASSERT_TRUE(s.SaveSettings());
    damage("not json at all");
    s.LoadSettings();
    EXPECT_EQ(bytesOf(kept), QByteArray("{\"keys\": [ {\"root\": -2147483647, \"pa"));
    // ".bak" is taken, so the second copy goes to ".bak.2" and the first copy is never
    // overwritten.
    EXPECT_EQ(bytesOf(kept + QStringLiteral(".2")), QByteArray("not json at all"));
    const auto second = RegistryStore::takeDamage();
    ASSERT_TRUE(second.has_value());
    // takeDamage gives the record of the latest damage, naming the second copy.
    EXPECT_EQ(second->keptAs, kept + QStringLiteral(".2"));
}

// A store reached through a link into a dotfile folder: the damaged file is
// the one the link reaches, set aside beside itself; the link stays a link
// and the next save goes through it.
TEST(SettingsStore, ADamagedFileBehindALinkIsKeptBesideItselfAndTheLinkStays)
{
    TestEnv env;
    const QString dotfiles = env.root() + QStringLiteral("/dotfiles");
    ASSERT_TRUE(QDir().mkpath(dotfiles));
    const QString real = dotfiles + QStringLiteral("/registry.json");
    const QString store = env.root() + QStringLiteral("/linked-registry.json");
    // A relative link, resolved from env.root(), so it reaches dotfiles/registry.json.
    ASSERT_EQ(::symlink("dotfiles/registry.json", QFile::encodeName(store).constData()), 0);
    qputenv("VELMORA_REGISTRY", store.toUtf8());
    // The destructor points the store back at the test's own file even when an ASSERT leaves the
    // test early.
    struct Restore
    {
        QString file;
        ~Restore() { qputenv("VELMORA_REGISTRY", file.toUtf8()); }
    } restore{env.registryFile()};
    {
        QFile f(real);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not json at all");
    }

    cAppSettings s;
    s.LoadSettings();
    const auto damage = RegistryStore::takeDamage();
    ASSERT_TRUE(damage.has_value());
    // The copy is made beside the file the link reaches, not beside the link itself.
    EXPECT_EQ(damage->keptAs, real + QStringLiteral(".bak"));
    QFile kept(real + QStringLiteral(".bak"));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("not json at all"));
    // Setting the damaged file aside must not replace or remove the link.
    EXPECT_TRUE(QFileInfo(store).isSymLink());

    s.DBPath = QStringLiteral("/srv/racing/after");
    ASSERT_TRUE(s.SaveSettings());
    // The save goes through the link into the real file: the store path is still a link, and a
    // plain file exists at its end.
    EXPECT_TRUE(QFileInfo(store).isSymLink());
    EXPECT_TRUE(QFileInfo(real).isFile());
    cAppSettings loaded;
    EXPECT_TRUE(loaded.LoadSettings());
    EXPECT_EQ(loaded.DBPath, QStringLiteral("/srv/racing/after"));
}
