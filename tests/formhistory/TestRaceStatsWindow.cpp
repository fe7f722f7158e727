// The statistics window against the fixture form database: what it sends,
// what it shows, its layout per mode group, its sorting and its drill-down.
#include "core/HttpRequest.h"
#include "core/cAppSettings.h"
#include "core/modJockeyStats.h"
#include "core/modShared.h"
#include "formhistory/FormFixture.h"
#include "formhistory/FrmRaceStats.h"
#include "formhistory/StatsReply.h"
#include "platform/Grid.h"
#include "platform/Prompts.h"
#include "support/QtPrinters.h"
#include "support/TestEnv.h"

#include <QLabel>
#include <QPushButton>
#include <QDialog>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <ostream>

namespace
{
// Upper case, as the form data holds horse names; the selections set in the tests are in mixed
// case.
const QString kHorse = QStringLiteral("SUPER HORSE");

// SetUp resets shared state and the managed jockey list, then adds six races for SUPER HORSE,
// newest first. It finishes 1, 3, 2, 1 (a dead heat), 10 and 9, in fields of 3, 3, 3, 3, 4 and 4
// runners.
class RaceStatsWindow : public ::testing::Test
{
protected:
    TestEnv env;
    FixtureServer server;
    Prompts::Script script;

    void SetUp() override
    {
        ResetSharedState();
        modJockey::gJockeyInList.clear();
        server.connectProgram();
        modDatabase::SetHttpTimeLimit(3000);
        const QString h = kHorse;
        AddFormRace(server, QStringLiteral("2024-06-01"), QStringLiteral("FLEM"), 5, QStringLiteral("G"),
                    {{h, 1, QStringLiteral("J SMITH"), QStringLiteral("P MORAN"), 56.5},
                     {QStringLiteral("RED SKY"), 2},
                     {QStringLiteral("GREY DAWN"), 3}});
        AddFormRace(server, QStringLiteral("2024-05-15"), QStringLiteral("CAUL"), 3, QStringLiteral("S"),
                    {{QStringLiteral("RED SKY"), 1},
                     {QStringLiteral("GREY DAWN"), 2},
                     {h, 3, QStringLiteral("A BROWN"), QStringLiteral("P MORAN"), 58}});
        // The gap from 2024-05-15 back to this run is 71 days, and from here back to 2024-01-20 it
        // is 45 days.
        AddFormRace(server, QStringLiteral("2024-03-05"), QStringLiteral("FLEM"), 3, QStringLiteral("H"),
                    {{QStringLiteral("RED SKY"), 1},
                     {h, 2, QStringLiteral("J SMITH"), QStringLiteral("P MORAN"), 54},
                     {QStringLiteral("GREY DAWN"), 3}});
        // OTHER ONE also finishes 1 here, which makes the dead heat for first.
        AddFormRace(server, QStringLiteral("2024-01-20"), QStringLiteral("SAND"), 2, QStringLiteral("G"),
                    {{h, 1, QStringLiteral("J SMITH"), QStringLiteral("P MORAN"), 57},
                     {QStringLiteral("OTHER ONE"), 1},
                     {QStringLiteral("GREY DAWN"), 3}});
        AddFormRace(server, QStringLiteral("2023-12-30"), QStringLiteral("MOON"), 4, QStringLiteral("F"),
                    {{QStringLiteral("RED SKY"), 1},
                     {QStringLiteral("GREY DAWN"), 2},
                     {QStringLiteral("BLUE MOON"), 3},
                     {h, 10, QStringLiteral("J SMITH"), QStringLiteral("P MORAN"), 55}});
        AddFormRace(server, QStringLiteral("2023-12-09"), QStringLiteral("GEEL"), 6, QStringLiteral("D"),
                    {{QStringLiteral("RED SKY"), 1},
                     {QStringLiteral("GREY DAWN"), 2},
                     {QStringLiteral("BLUE MOON"), 3},
                     {h, 9, QStringLiteral("J SMITH"), QStringLiteral("P MORAN"), 59}});
    }
    void TearDown() override
    {
        // Clears the opener replaced in the double-click test, so later tests are not affected by
        // it.
        FrmRaceStats::SetResultOpener(nullptr);
        modDatabase::SetHttpTimeLimit(0);
        EXPECT_TRUE(script.unexpected().isEmpty());
        modJockey::gJockeyInList.clear();
    }

    // Maps a column heading to its grid column through FormStats, so the tests do not depend on
    // column numbers.
    static int col(const char* key) { return FormStats::ColumnOf(QLatin1String(key)); }
    static QStringList column(const Grid* g, const char* key)
    {
        QStringList out;
        for (int r = 1; r <= g->rows(); ++r)
            out << g->cellText(r, col(key));
        return out;
    }
    // Reads the ten cells of the summary grid's second row; the first row holds the labels, such
    // as "Fast" in column 6.
    static QStringList summary(const FrmRaceStats& w)
    {
        QStringList out;
        for (int c = 1; c <= 10; ++c)
            out << w.GrdSummary->cellText(2, c);
        return out;
    }
};

TEST_F(RaceStatsWindow, HorseModeShowsTheRunsSpellsAndSummary)
{
    gStatsMode = QStringLiteral("horse");
    gSelHorse = QStringLiteral("Super Horse (NZ)");
    FrmRaceStats w;
    w.Form_Load();

    ASSERT_EQ(server.sqlQueries().size(), 1);
    // The " (NZ)" suffix is stripped and the rest upper-cased, which leaves a trailing space
    // inside the quotes: 'SUPER HORSE '.
    EXPECT_EQ(server.sqlQueries()[0], FormStats::QueryText(QStringLiteral("A.WHorse= 'SUPER HORSE '")));
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Racing Statistics for Horse Super Horse (NZ)"));
    EXPECT_EQ(w.lblStatsDesc->text(), QStringLiteral("Horse : Super Horse (NZ)"));
    // Form_Load also rewrites gSelHorse to the stripped name, trailing space included.
    EXPECT_EQ(gSelHorse, QStringLiteral("Super Horse "));

    Grid* g = w.grdStats;
    ASSERT_EQ(g->rows(), 6);
    EXPECT_EQ(column(g, "Track"), (QStringList{"FLEM", "CAUL", "FLEM", "SAND", "MOON", "GEEL"}));
    // Each entry is the finish position and the field size, so 10-4 means tenth of four runners.
    EXPECT_EQ(column(g, "Finish position"), (QStringList{"1-3", "3-3", "2-3", "1-3", "10-4", "9-4"}));
    // CAUL's 71-day gap to the March run shows as 10 weeks (71 / 7 truncated), and the March run's
    // 45 days back to January stay in days.
    EXPECT_EQ(column(g, "Spell"), (QStringList{"", "Spell(10w)", "Freshen(45d)", "", "", ""}));
    // The dead heat for first is one row naming the other winner.
    const QStringList placed = {g->cellText(4, col("Winner")), g->cellText(4, col("2nd"))};
    EXPECT_TRUE(placed == (QStringList{"Super Horse", "=Other One"}) || placed == (QStringList{"Other One", "=Super Horse"}))
        << placed.join(QLatin1Char(';')).toStdString();
    // Spells are filled with 0xFFFFC4 and freshens with 65535, and a marked row is taller than an
    // unmarked one.
    EXPECT_EQ(g->cellBackColor(2, col("Spell")), 0xFFFFC4);
    EXPECT_EQ(g->cellBackColor(3, col("Spell")), 65535);
    EXPECT_GT(g->rowHeightAt(2), g->rowHeightAt(1));
    // Foreground colours follow the going: the March run on H gets 0x0000FF, the first run on G
    // gets 0xA00000, and the FP column keeps -1.
    EXPECT_EQ(g->cellForeColor(3, col("Track")), 0x0000FF); // heavy
    EXPECT_EQ(g->cellForeColor(1, col("Horse")), 0xA00000); // good
    EXPECT_EQ(g->cellForeColor(1, col("FP")), -1);
    // In horse mode the Horse and Trainer columns are hidden and Jockey stays visible.
    EXPECT_FALSE(g->colVisible(col("Horse")));
    EXPECT_FALSE(g->colVisible(col("Trainer")));
    EXPECT_TRUE(g->colVisible(col("Jockey")));
    EXPECT_TRUE(g->isVisibleTo(&w));

    // Each cell reads runs:wins-seconds-thirds. The first counts all places 1, 3, 2, 1, 10 and 9
    // as 6:2-1-1. The second covers the two runs since the spell, 1 and 3. The fourth is the
    // first-up run at CAUL, which came third.
    EXPECT_EQ(summary(w), (QStringList{"6:2-1-1", "2:1-0-1", "1st", "1:0-0-1", "1:1-0-0", "1:0-0-0", "2:2-0-0",
                                       "1:0-0-0", "1:0-0-1", "1:0-1-0"}));
    EXPECT_EQ(w.GrdSummary->cellText(1, 6), QStringLiteral("Fast"));
    EXPECT_EQ(w.GrdSummary->cellBackColor(1, 7), 0xA00000);
    EXPECT_EQ(w.GrdSummary->cellForeColor(1, 1), 0xFFFFFF);

    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    EXPECT_TRUE(SavePicture(&w, QStringLiteral("stats-horse.png")));
}

TEST_F(RaceStatsWindow, GapsAtTheSpellBoundariesGetTheirMarks)
{
    // Gaps between runs, newest first: 30 days (no mark), 31 (freshen),
    // 60 (still freshen, 2024 being a leap year) and 61 (a spell of 8 weeks).
    const QString h = QStringLiteral("GAP HORSE");
    // Each date is its own race at BALL, numbered 1 to 5, and the horse wins every one.
    const QStringList dates{"2024-06-01", "2024-05-02", "2024-04-01", "2024-02-01", "2023-12-02"};
    for (int i = 0; i < dates.size(); ++i)
        AddFormRace(server, dates[i], QStringLiteral("BALL"), i + 1, QStringLiteral("G"),
                    {{h, 1}, {QStringLiteral("RED SKY"), 2}, {QStringLiteral("GREY DAWN"), 3}});
    gStatsMode = QStringLiteral("horse");
    gSelHorse = QStringLiteral("Gap Horse");
    FrmRaceStats w;
    w.Form_Load();

    Grid* g = w.grdStats;
    // Five runs give five rows; the 61-day gap shows as 8 weeks because 61 / 7 is truncated.
    ASSERT_EQ(g->rows(), 5);
    // Each mark stands on the more recent run of its gap.
    EXPECT_EQ(column(g, "Spell"), (QStringList{"", "Freshen(31d)", "Freshen(60d)", "Spell(8w)", ""}));
    EXPECT_EQ(g->cellBackColor(2, col("Spell")), 65535);
    EXPECT_EQ(g->cellBackColor(3, col("Spell")), 65535);
    EXPECT_EQ(g->cellBackColor(4, col("Spell")), 0xFFFFC4);
    // Only the 61 days close this preparation: four runs in it, the fourth
    // (the run after the spell) first up, no second up before it was marked.
    const QStringList counts = summary(w);
    // Five wins from five runs, across every preparation.
    EXPECT_EQ(counts.value(0), QStringLiteral("5:5-0-0"));
    EXPECT_EQ(counts.value(1), QStringLiteral("4:4-0-0"));
    EXPECT_EQ(counts.value(3), QStringLiteral("1:1-0-0"));
}

// Quotes are doubled inside the SQL literal while & passes through unchanged, and names come back
// in title case.
TEST_F(RaceStatsWindow, NamesWithQuotesAndAmpersandsReachTheFormDatabaseIntact)
{
    AddFormRace(server, QStringLiteral("2024-04-04"), QStringLiteral("RAND"), 1, QStringLiteral("G"),
                {{QStringLiteral("FISH & CHIPS"), 1, QStringLiteral("B O'NEIL"), QStringLiteral("O'BRIEN & SONS")}});
    gStatsMode = QStringLiteral("trainer");
    gSelTrainer = QStringLiteral("O'Brien & Sons");
    gSelFormTrainer = QStringLiteral("O'BRIEN & SONS");
    {
        FrmRaceStats w;
        w.Form_Load();
        // Trainer mode queries on the upper-case gSelFormTrainer inside parentheses, and Form_Load
        // clears that global afterwards.
        EXPECT_EQ(server.sqlQueries().value(0),
                  FormStats::QueryText(QStringLiteral("(A.WTrainer = 'O''BRIEN & SONS')")));
        ASSERT_EQ(w.grdStats->rows(), 1);
        EXPECT_EQ(w.grdStats->cellText(1, col("Horse")), QStringLiteral("Fish & Chips"));
        EXPECT_TRUE(gSelFormTrainer.isEmpty());
    }
    gStatsMode = QStringLiteral("jockey");
    gSelJockey = QStringLiteral("B O'Neil");
    FrmRaceStats w;
    w.Form_Load();
    // Jockey mode upper-cases gSelJockey and doubles the quote in the same way.
    EXPECT_EQ(server.sqlQueries().value(1), FormStats::QueryText(QStringLiteral("A.WJockey= 'B O''NEIL'")));
    ASSERT_EQ(w.grdStats->rows(), 1);
    // Title casing lowercases the letter after the apostrophe, so O'BRIEN becomes O'brien.
    EXPECT_EQ(w.grdStats->cellText(1, col("Trainer")), QStringLiteral("O'brien & Sons"));
}

// With no managed jockeys, horse/jockey mode shows a message, sends no request and leaves no rows
// and a 0:0-0-0 summary. With a list, only rides by listed jockeys appear.
TEST_F(RaceStatsWindow, ManagedJockeyModesFilterOrSayThereAreNoManagedJockeys)
{
    gStatsMode = QStringLiteral("horse/jockey");
    gSelHorse = QStringLiteral("Super Horse");
    script.answerMsgBox(Prompts::vbOK);
    {
        FrmRaceStats w;
        w.Form_Load();
        EXPECT_EQ(server.requestCount(), 0);
        ASSERT_EQ(script.messages().size(), 1);
        EXPECT_EQ(script.messages()[0].text,
                  QStringLiteral("There are no managed jockeys in the jockey list, so there are no rides to show."));
        EXPECT_EQ(w.grdStats->rows(), 0);
        EXPECT_EQ(w.GrdSummary->cellText(2, 1), QStringLiteral("0:0-0-0"));
    }

    modJockey::gJockeyInList = QStringLiteral("( 'A BROWN')");
    gSelHorse = QStringLiteral("Super Horse");
    FrmRaceStats w;
    w.Form_Load();
    ASSERT_EQ(w.grdStats->rows(), 1);
    // Of the seeded rides, only the CAUL run had A BROWN aboard.
    EXPECT_EQ(w.grdStats->cellText(1, col("Track")), QStringLiteral("CAUL"));
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Racing Statistics for Horse Super Horse  &  Jockey : A BROWN"));
    // The Jockey column is hidden once rides are limited to managed jockeys.
    EXPECT_FALSE(w.grdStats->colVisible(col("Jockey")));
}

TEST_F(RaceStatsWindow, AManagedJockeyNamedWithABackslashFindsItsRides)
{
    // The form database reads a backslash in a text literal as an escape:
    // the managed jockeys' list must reach it with backslashes doubled.
    AddFormRace(server, QStringLiteral("2024-04-04"), QStringLiteral("RAND"), 1, QStringLiteral("G"),
                {{QStringLiteral("RED SKY"), 1},
                 {kHorse, 2, QStringLiteral("K O\\NEILL"), QStringLiteral("P MORAN"), 56}});
    // In C++ this is K O\NEILL with a single backslash; the query expects the list text after "in"
    // with that backslash doubled.
    modJockey::gJockeyInList = QStringLiteral("( 'A BROWN', 'K O\\NEILL')");
    gStatsMode = QStringLiteral("horse/jockey");
    gSelHorse = QStringLiteral("Super Horse");
    FrmRaceStats w;
    w.Form_Load();
    EXPECT_EQ(server.sqlQueries().value(0),
              FormStats::QueryText(
                  QStringLiteral("A.WHorse= 'SUPER HORSE'and A.WJockey in ( 'A BROWN', 'K O\\\\NEILL')")));
    EXPECT_EQ(column(w.grdStats, "Track"), (QStringList{QStringLiteral("CAUL"), QStringLiteral("RAND")}));
    // The backslash survives in the shown name, and title casing lowercases the letters after it.
    EXPECT_EQ(column(w.grdStats, "Jockey"),
              (QStringList{QStringLiteral("A Brown"), QStringLiteral("K O\\neill")}));
}

// A failed load leaves both grids empty and with redrawing switched on.
TEST_F(RaceStatsWindow, AnErrorReplyIsShownAndLeavesEmptyPaintedGrids)
{
    // The queued 500 answers the single stats query.
    server.enqueue(FixtureServer::Reply::withStatus(500, "Internal Server Error"));
    script.answerMsgBox(Prompts::vbOK);
    gStatsMode = QStringLiteral("horse");
    gSelHorse = QStringLiteral("Super Horse");
    FrmRaceStats w;
    w.Form_Load();
    ASSERT_EQ(script.messages().size(), 1);
    EXPECT_EQ(script.messages()[0].text, QStringLiteral("Error: 500 Internal Server Error"));
    EXPECT_EQ(script.messages()[0].title, QStringLiteral("Connection error"));
    EXPECT_EQ(script.messages()[0].style, int(Prompts::vbCritical));
    EXPECT_EQ(w.grdStats->rows(), 0);
    EXPECT_TRUE(w.GrdSummary->cellText(2, 1).isEmpty());
    EXPECT_TRUE(w.grdStats->redraw());
    EXPECT_TRUE(w.GrdSummary->redraw());
}

TEST_F(RaceStatsWindow, RepliesNotInTheServicesFormatShowNothingAndTooManyRowsAreNotTaken)
{
    gStatsMode = QStringLiteral("horse");
    gSelHorse = QStringLiteral("Super Horse");
    // A web page and random bytes sent with status 200: one message each and
    // no run shown.
    const QList<QByteArray> bodies = {
        "<!DOCTYPE html><html><head><title>Sign in</title></head><body>2024-06-01|5|x<br>Welcome</body></html>",
        QByteArray("\x89PNG\r\n\x1a\n\x00\x01|garbage\xff\xfe", 22),
    };
    for (const QByteArray& body : bodies) {
        SCOPED_TRACE(body.toStdString());
        server.enqueue(FixtureServer::Reply::withBody(body));
        script.answerMsgBox(Prompts::vbOK);
        FrmRaceStats w;
        w.Form_Load();
        ASSERT_EQ(script.messages().size(), 1);
        EXPECT_EQ(script.messages()[0].text, modDatabase::kMalformedReplyText);
        EXPECT_EQ(script.messages()[0].title, QStringLiteral("Connection error"));
        EXPECT_EQ(w.grdStats->rows(), 0);
        EXPECT_TRUE(w.GrdSummary->cellText(2, 1).isEmpty());
        // Clearing the script resets the message count for the next body.
        script.clear();
    }

    // Far more rows than the query asks for: only as many as it asks for.
    QList<StatsRun> runs;
    // 3000 runs, one per day back from 2024-06-01, far more than the query asks for.
    QDate day(2024, 6, 1);
    for (int i = 0; i < 3000; ++i, day = day.addDays(-1)) {
        const QString date = day.toString(Qt::ISODate);
        runs.append({date, 1, kHorse, QStringLiteral("FLEM"), QStringLiteral("2"), QStringLiteral("G"),
                     QStringLiteral("RED SKY"), kHorse, QStringLiteral("GREY DAWN")});
    }
    server.enqueue(FixtureServer::Reply::withBody(StatsReplyOf(runs).toUtf8()));
    FrmRaceStats w;
    w.Form_Load();
    EXPECT_TRUE(script.messages().isEmpty());
    // Only kMaxRows rows are taken. The third query ends with LIMIT 0,90, since the first two
    // queries belonged to the failed loads.
    EXPECT_EQ(w.grdStats->rows(), FormStats::kMaxRows);
    EXPECT_TRUE(server.sqlQueries().value(2).endsWith(QStringLiteral(" LIMIT 0,90")));
    // All 90 rows taken count as seconds, giving 90:0-90-0.
    EXPECT_EQ(w.GrdSummary->cellText(2, 1), QStringLiteral("90:0-90-0"));
}

// A second Open fired by a timer while the first load waits sends no query of its own.
TEST_F(RaceStatsWindow, AStatisticsCommandDuringTheLoadOpensNoSecondWindow)
{
    gStatsMode = QStringLiteral("horse");
    gSelHorse = QStringLiteral("Super Horse");
    server.enqueue(FixtureServer::Reply::serve(400));
    QTimer::singleShot(100, [] { FrmRaceStats::Open(); });
    int rows = -1;
    script.answerModal([&](QDialog* d) {
        // The handler sees the six runs loaded by the first Open.
        rows = static_cast<FrmRaceStats*>(d)->grdStats->rows();
        d->accept();
    });
    FrmRaceStats::Open();
    EXPECT_EQ(rows, 6);
    EXPECT_EQ(server.sqlQueries().size(), 1);
    // Closed, the layout of the horse group is kept.
    EXPECT_EQ(gAppSettings.StatHorseWidth.split(QLatin1Char(',')).size(), 29);
}

TEST_F(RaceStatsWindow, LayoutIsKeptPerModeGroup)
{
    gStatsMode = QStringLiteral("trainer");
    gSelTrainer = QStringLiteral("P Moran");
    {
        FrmRaceStats w;
        w.Form_Load();
        // First opening: the design size and the table's widths and order.
        EXPECT_EQ(w.size(), QSize(FrmRaceStats::kDesignWidth, FrmRaceStats::kDesignHeight));
        EXPECT_EQ(w.grdStats->colWidth(col("Horse")), w.grdStats->scaledWidth(130));
        int spanned = 0; // the row text spans the columns 2 to 26 as made
        for (int c = 2; c <= 26; ++c)
            spanned += w.grdStats->colWidth(c);
        EXPECT_EQ(w.grdStats->colWidth(col("Spell")), spanned);
        EXPECT_EQ(w.grdStats->colPosition(col("Winner")), col("Winner"));
        // Form_Unload saves the geometry and column changes made before it.
        w.setGeometry(40, 60, 900, 500);
        w.grdStats->setColWidth(col("Horse"), 170);
        w.grdStats->setColPosition(col("Winner"), 2);
        w.Form_Unload();
    }
    const cAppSettings& s = gAppSettings;
    EXPECT_FALSE(s.FrmTrainerMax);
    // Saved values are 15 times the pixels: 900 wide and 40 from the left.
    EXPECT_EQ(s.FrmTrainerWidth, 900 * 15);
    EXPECT_EQ(s.FrmTrainerLeft, 40 * 15);
    // 29 widths, one per column; the third entry holds the 170 set for Horse.
    EXPECT_EQ(s.StatTrainerWidth.split(QLatin1Char(',')).size(), 29);
    EXPECT_EQ(s.StatTrainerWidth.split(QLatin1Char(',')).value(2), QStringLiteral("170"));
    // The horse group's settings stay untouched.
    EXPECT_EQ(s.FrmHorseWidth, 0);
    EXPECT_TRUE(s.StatHorseWidth.isEmpty());

    // Trainer/jockey shares the trainer group; jockey mode has its own.
    modJockey::gJockeyInList = QStringLiteral("( 'J SMITH', 'A BROWN')");
    // With managed jockeys listed, trainer/jockey mode loads the trainer group's saved widths,
    // column order and place.
    gStatsMode = QStringLiteral("trainer/jockey");
    {
        FrmRaceStats w;
        w.Form_Load();
        EXPECT_EQ(w.grdStats->colWidth(col("Horse")), 170);
        EXPECT_EQ(w.grdStats->colPosition(col("Winner")), 2);
        EXPECT_EQ(w.geometry(), QRect(40, 60, 900, 500));
        // Closed maximised: the flag is stored, the place is left alone.
        w.setWindowState(Qt::WindowMaximized);
        w.Form_Unload();
    }
    EXPECT_TRUE(s.FrmTrainerMax);
    EXPECT_EQ(s.FrmTrainerWidth, 900 * 15);
    {
        FrmRaceStats w;
        // A fresh window in the same group reopens maximised.
        w.Form_Load();
        EXPECT_TRUE(w.isMaximized());
    }
    gStatsMode = QStringLiteral("jockey");
    gSelJockey = QStringLiteral("J Smith");
    FrmRaceStats w;
    w.Form_Load();
    // Jockey mode has its own group, still unsaved, so it opens at the design size, with design
    // widths and not maximised.
    EXPECT_EQ(w.grdStats->colWidth(col("Horse")), w.grdStats->scaledWidth(130));
    EXPECT_FALSE(w.isMaximized());
    EXPECT_EQ(w.size(), QSize(FrmRaceStats::kDesignWidth, FrmRaceStats::kDesignHeight));
}

// What is stored is the frame's place, and it is where the window opens
// again: under a window manager's frame it never creeps by the title bar.
TEST_F(RaceStatsWindow, ReopensWhereItWasLeftUnderAFrame)
{
    // Trainer mode, with a stored place of 150,100 and an inside of 1000 by 500, all times 15.
    gStatsMode = QStringLiteral("trainer");
    gSelTrainer = QStringLiteral("P Moran");
    gAppSettings.FrmTrainerMax = false;
    gAppSettings.FrmTrainerLeft = 150 * 15;
    gAppSettings.FrmTrainerTop = 100 * 15;
    gAppSettings.FrmTrainerWidth = 1000 * 15;
    gAppSettings.FrmTrainerHeight = 500 * 15;
    for (int opening = 1; opening <= 3; ++opening) {
        SCOPED_TRACE(opening);
        FrmRaceStats w;
        w.Form_Load();
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        ASSERT_NE(w.geometry().topLeft(), w.pos()); // the window has a frame
        // The frame's corner lands on the stored place, while width and height are the client
        // area's.
        EXPECT_EQ(w.frameGeometry().x(), 150);
        EXPECT_EQ(w.frameGeometry().y(), 100);
        EXPECT_EQ(w.width(), 1000);
        EXPECT_EQ(w.height(), 500);
        w.Form_Unload();
        // Form_Unload writes back the same values each time, so three openings show no drift.
        EXPECT_EQ(gAppSettings.FrmTrainerLeft, 150 * 15);
        EXPECT_EQ(gAppSettings.FrmTrainerTop, 100 * 15);
        EXPECT_EQ(gAppSettings.FrmTrainerWidth, 1000 * 15);
        EXPECT_EQ(gAppSettings.FrmTrainerHeight, 500 * 15);
    }
}

// Each column has its own first sort direction. The header image shows 0 for descending, 1 for
// ascending and -1 for columns not sorted.
TEST_F(RaceStatsWindow, HeaderClicksSortWithTheirOwnFirstDirection)
{
    gStatsMode = QStringLiteral("horse");
    gSelHorse = QStringLiteral("Super Horse");
    FrmRaceStats w;
    w.Form_Load();
    Grid* g = w.grdStats;
    ASSERT_EQ(g->rows(), 6);

    // "Wgt" starts descending, then ascending.
    w.grdStats_OnColumnClick(col("Weight carried"));
    // Weights sort as numbers, so 56.5 falls between 57 and 55.
    EXPECT_EQ(column(g, "Weight carried"), (QStringList{"59", "58", "57", "56.5", "55", "54"}));
    EXPECT_EQ(g->colHeaderImage(col("Weight carried")), 0);
    w.grdStats_OnColumnClick(col("Weight carried"));
    EXPECT_EQ(column(g, "Weight carried"), (QStringList{"54", "55", "56.5", "57", "58", "59"}));
    EXPECT_EQ(g->colHeaderImage(col("Weight carried")), 1);

    // "FP" sorts on the bare position, as a number, ascending first; the
    // arrow is on the clicked column only.
    w.grdStats_OnColumnClick(col("Finish position"));
    // Sorting by Finish position orders on the numeric FP, so 10 comes after 9 rather than after
    // 1.
    EXPECT_EQ(column(g, "FP"), (QStringList{"1", "1", "2", "3", "9", "10"}));
    EXPECT_EQ(g->colHeaderImage(col("Finish position")), 1);
    EXPECT_EQ(g->colHeaderImage(col("Weight carried")), -1);
    EXPECT_EQ(g->colHeaderImage(col("FP")), -1);
    w.grdStats_OnColumnClick(col("Finish position"));
    // The second click reverses to descending, shown by image 0.
    EXPECT_EQ(column(g, "FP"), (QStringList{"10", "9", "3", "2", "1", "1"}));
    EXPECT_EQ(g->colHeaderImage(col("Finish position")), 0);

    // Dates sort as dates, not as their dd/mm/yy text; spell rows keep their
    // marks and heights.
    w.grdStats_OnColumnClick(col("Race date"));
    EXPECT_EQ(column(g, "Race date"),
              (QStringList{"09/12/23", "30/12/23", "20/01/24", "05/03/24", "15/05/24", "01/06/24"}));
    // After the ascending date sort the CAUL run is fifth, and its Spell(10w) mark and taller
    // height have moved with it.
    EXPECT_EQ(g->cellText(5, col("Spell")), QStringLiteral("Spell(10w)"));
    EXPECT_GT(g->rowHeightAt(5), g->rowHeightAt(6));
}

// A double-click opens the selected row's race through the opener set by SetResultOpener.
TEST_F(RaceStatsWindow, DoubleClickOpensTheSelectedRunsRace)
{
    gStatsMode = QStringLiteral("horse");
    gSelHorse = QStringLiteral("Super Horse");
    FrmRaceStats w;
    w.Form_Load();
    QStringList calls;
    FrmRaceStats::SetResultOpener([&](const QString& d, const QString& t, const QString& r, const QString& h) {
        calls << (QStringList{d, t, r, h}).join(QLatin1Char(';'));
    });
    // With no selected cell and no current cell, a double-click opens nothing.
    w.grdStats->clearSelectedCells();
    w.grdStats->setCurrentCell(-1, -1);
    w.grdStats_OnDblClick(1, 1);
    EXPECT_TRUE(calls.isEmpty());

    w.grdStats->setSelectedCell(3, col("Track"));
    // The row and column given are ignored: the selected row counts.
    w.grdStats_OnDblClick(1, 1);
    // The opener gets the March run's date in slash form, its track and race number, and gSelHorse
    // as it was set.
    EXPECT_EQ(calls, QStringList{QStringLiteral("2024/03/05;FLEM;3;Super Horse")});
}

// The statistics window ignores Exit and the close box while a race result loads, and Exit works
// again once the result is closed.
TEST_F(RaceStatsWindow, TheWindowStaysOpenWhileTheRaceResultLoads)
{
    // The March meeting row gives the result window a header for the selected run.
    server.insert(QStringLiteral("MEETMAST"), {{QStringLiteral("MDate"), QStringLiteral("2024-03-05")},
                                               {QStringLiteral("MTrack"), QStringLiteral("FLEM")},
                                               {QStringLiteral("MState"), QStringLiteral("VIC")},
                                               {QStringLiteral("MClub"), QStringLiteral("VRC")},
                                               {QStringLiteral("MMetType"), QStringLiteral("M")}});
    gStatsMode = QStringLiteral("horse");
    gSelHorse = QStringLiteral("Super Horse");
    FrmRaceStats w;
    w.Form_Load();
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    w.grdStats->setSelectedCell(3, col("Track"));

    // Exit and the close box while the race's particulars are on their way.
    server.enqueue(FixtureServer::Reply::serve(400));
    // Exit and close fire 100 ms in, while the result's reply is still on its way.
    QTimer::singleShot(100, &w, [&w] {
        w.cmdExit->click();
        w.close();
    });
    QString result;
    bool statisticsOpen = false;
    script.answerModal([&](QDialog* d) {
        result = d->windowTitle();
        // Recorded inside the handler, this shows the statistics window was still open while the
        // result was up.
        statisticsOpen = w.isVisible();
        d->accept();
    });
    w.grdStats_OnDblClick(1, 1);
    EXPECT_EQ(result, QStringLiteral("Race Results"));
    EXPECT_TRUE(statisticsOpen);
    EXPECT_TRUE(w.isVisible());

    // Back from the result, Exit closes the window.
    w.cmdExit->click();
    EXPECT_FALSE(w.isVisible());
}
} // namespace
