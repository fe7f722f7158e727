// The race view window: opening in both modes, headers, race list,
// navigation, layout, and every rule of the field grid.
#include "RaceViewFixture.h"

#include "core/modJockeyStats.h"
#include "platform/ComboEx.h"
#include "platform/ImageList.h"
#include "platform/PopMenu.h"
#include "platform/Prompts.h"
#include "platform/WindowFit.h"
#include "raceview/MeetingReport.h"
#include "support/QtPrinters.h"

#include <QApplication>
#include <QScreen>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTextEdit>

#include <algorithm>

namespace
{
// FLEM is seeded at the weights stage and SAND at nominations. A test that switches between them
// therefore also switches every column that depends on the meeting's stage.
const QString FLEM = QStringLiteral("0712FLEM");
const QString SAND = QStringLiteral("0812SAND");

using F = FrmRace;

// Every test starts from the same two meetings. Each test may add races, runners, jockeys and
// bookings before calling open. After open is called again, a test reads the newly built window
// through form.
class FrmRaceTest : public RaceViewTest
{
protected:
    // Flemington at weights: races 1 to 3 (race 3 at 2:35 pm with
    // apprentices), runners in races 1 and 3; Sandown with race 1 only.
    void SetUp() override
    {
        RaceViewTest::SetUp();
        // No name is passed for this meeting, yet the titles and details checked below read
        // Flemington, so that name comes from the fixture's default meeting name.
        addMeeting(FLEM, QStringLiteral("WGT"));
        addMeeting(SAND, QStringLiteral("NOM"), QStringLiteral("Sandown"));
        // Race 1 is given 00:01, which the header treats as having no time. Race 2 keeps the
        // fixture's default time until a test clears it.
        addRace(FLEM, 1, QStringLiteral("1200 MDN"), QStringLiteral("00:01:00"));
        addRace(FLEM, 2, QStringLiteral("1400 BM70"));
        // Race 3 carries a real time, the apprentice flag and a long description, which together
        // fill both lines of the header that the single-race test checks.
        addRace(FLEM, 3, QStringLiteral("1600 BM70"), QStringLiteral("14:35:00"), true,
                QStringLiteral("Benchmark 70 Handicap"));
        addRace(SAND, 1, QStringLiteral("1000 2YO"));
        addRunner(FLEM, 1, 1, QStringLiteral("Alpha"), QStringLiteral("Tom Hill"));
        // Race 3's entries are added with entry 2 before entry 1. This lets the single-race test
        // see the field ordered by entry number, with Charlie ahead of Bravo.
        addRunner(FLEM, 3, 2, QStringLiteral("Bravo"), QStringLiteral("Tom Hill"));
        addRunner(FLEM, 3, 1, QStringLiteral("Charlie"), QStringLiteral("Ann Lee"));
        addRunner(SAND, 1, 1, QStringLiteral("Sandy"), QStringLiteral("Ann Lee"));
    }
};

// ---- Opening ---------------------------------------------------------------------

TEST_F(FrmRaceTest, SingleRaceModeShowsHeadersAndOffersRatings)
{
    // A non-zero race number opens the window in single-race mode. Compare the whole-meeting test
    // below, which opens with 0.
    FrmRace& f = open(FLEM, 3);
    EXPECT_FALSE(f.WholeMeeting);
    EXPECT_EQ(f.RaceNumber, 3);
    EXPECT_TRUE(f.cmdRating->isEnabled());
    EXPECT_EQ(f.txtMeeting->text(), FLEM);
    // The details line joins the meeting name, the meeting's day and its draw status, all of them
    // taken from the fixture's meeting row.
    EXPECT_EQ(f.txtMeetingDetails->text(), QStringLiteral("Flemington, Saturday 7 Dec Barriers drawn"));
    EXPECT_EQ(f.txtMeetingType->text(), QStringLiteral("WGT"));
    EXPECT_EQ(f.lblState->text(), QStringLiteral("VIC"));
    EXPECT_EQ(f.lblMetro->text(), QStringLiteral("M"));
    // The race code 1600 BM70 loses its first four characters and keeps the blank that follows
    // them, which gives " BM70".
    EXPECT_EQ(f.lblRaceTxt->text(), QStringLiteral(" BM70")); // from the fifth character
    // The title is the meeting name, then "- Race :", then the number, with no blank before the
    // hyphen. In whole-meeting mode the name stands alone.
    EXPECT_EQ(f.windowTitle(), QStringLiteral("Flemington- Race :3"));
    // The first line of the header holds the label and number, the time in 12-hour form and the
    // apprentice note. The second line holds the race's description, and a newline ends the text.
    EXPECT_EQ(f.txtRace->toPlainText(),
              QStringLiteral("Race :3     02:35 PM           Apprentices can claim.\nBenchmark 70 Handicap\n"));
    // With one race shown there is no race-label column to group on, so it is hidden and the group
    // column is 0.
    EXPECT_FALSE(f.grdRace->colVisible(F::ColRaceLabel));
    EXPECT_EQ(f.grdRace->groupColumn(), 0);
    // Only race 3's runners, by entry number.
    ASSERT_EQ(f.grdRace->rows(), 2);
    // Grid rows count from 1. Entry 1 (Charlie) comes first even though it was added after Bravo.
    EXPECT_EQ(f.grdRace->cellText(1, F::ColHorse), QStringLiteral("Charlie"));
    EXPECT_EQ(f.grdRace->cellText(2, F::ColHorse), QStringLiteral("Bravo"));

    // Captions are compared exactly as the form sets them, with the ampersand before each mnemonic
    // letter.
    EXPECT_EQ(f.cmdExit->text(), QStringLiteral("E&xit"));
    EXPECT_EQ(f.cmdRating->text(), QStringLiteral("Update &Ratings"));
    EXPECT_EQ(f.cmdCalcWgts->text(), QStringLiteral("Caculate &Weights"));
    EXPECT_EQ(f.CmdUpdExtra->text(), QStringLiteral("Update &Extras"));
    EXPECT_EQ(f.cmdPrint->text(), QStringLiteral("&Print Meeting"));
    EXPECT_EQ(f.lblJockey->text(), QStringLiteral("Jockey for Drag drop"));
    // The drag-and-drop jockey controls exist on the form but start hidden, together with the
    // colour label and the booking-text list.
    EXPECT_TRUE(f.lblJockey->isHidden());
    EXPECT_TRUE(f.lblBackColor->isHidden());
    EXPECT_TRUE(f.cmbJockey->isHidden());
    EXPECT_TRUE(f.cmbBookText->isHidden());
}

TEST_F(FrmRaceTest, WholeMeetingModeGroupsAndRefusesRatings)
{
    // Race number 0 selects the whole meeting.
    FrmRace& f = open(FLEM, 0);
    EXPECT_TRUE(f.WholeMeeting);
    // Updating ratings works on one race, so the button is disabled while the whole meeting is
    // shown.
    EXPECT_FALSE(f.cmdRating->isEnabled());
    EXPECT_EQ(f.windowTitle(), QStringLiteral("Flemington"));
    // No single race is chosen, so the race header stays empty and the title is the meeting name
    // alone.
    EXPECT_TRUE(f.txtRace->toPlainText().isEmpty());
    EXPECT_TRUE(f.grdRace->colVisible(F::ColRaceLabel));
    // The field grid groups by the race-label column, which is now shown, so each race gets its
    // own group row.
    EXPECT_EQ(f.grdRace->groupColumn(), int(F::ColRaceLabel));
    // The race list has three columns. The third is hidden and keyed RaceRow, and only its key and
    // visibility are checked here.
    EXPECT_EQ(f.grdRaces->columns(), 3);
    EXPECT_FALSE(f.grdRaces->colVisible(3));
    EXPECT_EQ(f.grdRaces->colKey(3), QStringLiteral("RaceRow"));
}

TEST_F(FrmRaceTest, PopMenusAreBuiltWithTheirItems)
{
    // The form's pop-up menu keeps named sets of items. restore swaps one set in, and count then
    // reports the items in that set alone.
    FrmRace& f = open(FLEM, 3);
    PopMenu* m = f.popMenu();
    ASSERT_TRUE(m->restore(QStringLiteral("Race")));
    ASSERT_EQ(m->count(), 6);
    const QStringList keys{QStringLiteral("Horse Form"), QStringLiteral("Rego"), QStringLiteral("Rating"),
                           QStringLiteral("Jockey"), QStringLiteral("Trainer"), QStringLiteral("Video")};
    // These are image-list indexes, one per item and in the same order as the keys.
    const QList<int> icons{9, 2, 8, 4, 3, 10};
    for (int i = 0; i < 6; ++i) {
        // Menu items count from 1, hence i + 1. Only the sixth item, Video, is disabled, which is
        // what i != 5 encodes.
        EXPECT_EQ(m->item(i + 1).key, keys[i]);
        EXPECT_EQ(m->item(i + 1).icon, icons[i]);
        EXPECT_EQ(m->item(i + 1).enabled, i != 5);
    }
    // Captions and help texts are compared literally, spelling included.
    EXPECT_EQ(m->item(2).caption, QStringLiteral("&Rego Seach"));
    EXPECT_EQ(m->item(3).helpText, QStringLiteral("Display Horse Racting(Vic)"));
    // Restoring the Jockey set replaces the Race set, so the count drops to two and item 2 is the
    // entry for choosing jockey icons.
    ASSERT_TRUE(m->restore(QStringLiteral("Jockey")));
    ASSERT_EQ(m->count(), 2);
    EXPECT_EQ(m->item(2).caption, QStringLiteral("Select Jockey for Icons"));
    EXPECT_EQ(m->item(2).key, QStringLiteral("SelJockeyIcon"));
}

// ---- Race header -------------------------------------------------------------------------

TEST_F(FrmRaceTest, RaceHeaderWithoutTimeAndWithoutApprentices)
{
    FrmRace& f = open(FLEM, 1); // 00:01 AM stands for no time
    // With no time, blanks take the place of the time. Without the apprentice flag the header says
    // that no allowances apply, and the second line shows the description stored for race 1.
    EXPECT_EQ(f.txtRace->toPlainText(),
              QStringLiteral("Race :1         No Allowances for apprentices.\nHandicap 1200m\n"));
    // "Race :" and the number: bold, 12 points, blue; the line after it 9.25 points.
    QTextCursor c(f.txtRace->document());
    // Position 2 falls inside the "Race :" label, which must be bold, 12 points and the colour 0,
    // 0, 255.
    c.setPosition(2);
    EXPECT_TRUE(c.charFormat().font().bold());
    EXPECT_DOUBLE_EQ(c.charFormat().fontPointSize(), 12);
    EXPECT_EQ(c.charFormat().foreground().color(), QColor(0, 0, 255));
    // Position 12 lies past the label and the race number but is still on the first line, where
    // the text is bold at 9.25 points.
    c.setPosition(12);
    EXPECT_TRUE(c.charFormat().font().bold());
    EXPECT_DOUBLE_EQ(c.charFormat().fontPointSize(), 9.25);
    // The end of the document is in the description line, which is not bold.
    c.movePosition(QTextCursor::End);
    EXPECT_FALSE(c.charFormat().font().bold());

    // A race with no time at all, and a race without a row.
    db.exec(QStringLiteral("UPDATE Race SET RaceTime = NULL WHERE RaceNumber = 2"));
    // A NULL race time is treated like 00:01, giving the same run of blanks before the apprentice
    // note.
    open(FLEM, 2);
    EXPECT_TRUE(form->txtRace->toPlainText().startsWith(QStringLiteral("Race :2         No Allowances")));
    // Race 7 has no row in the Race table. The header stays empty, but the title still uses the
    // number that was asked for.
    open(FLEM, 7);
    EXPECT_TRUE(form->txtRace->toPlainText().isEmpty());
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Flemington- Race :7"));
}

// ---- Race list and navigation ---------------------------------------------------------------

TEST_F(FrmRaceTest, RaceListSkipsRace99AndForgetsAnEarlierMeeting)
{
    // Race 99 is stored for the meeting but must stay out of both the race list and RaceTable, so
    // the list still holds races 1 to 3.
    addRace(FLEM, 99, QStringLiteral("SCRATCHINGS"));
    FrmRace& f = open(FLEM, 1);
    ASSERT_EQ(f.grdRaces->rows(), 3);
    // Column 1 of the race list holds the race number as text and column 2 holds the race code.
    EXPECT_EQ(f.grdRaces->cellText(3, 1), QStringLiteral("3"));
    EXPECT_EQ(f.grdRaces->cellText(3, 2), QStringLiteral("1600 BM70"));
    // RaceCodeOf looks the code up in RaceTable by race number and gives an empty string when the
    // race is absent.
    EXPECT_EQ(f.RaceCodeOf(2), QStringLiteral("1400 BM70"));
    EXPECT_FALSE(f.RaceTable.contains(99));

    // Sandown has race 1 only: race 2's code of Flemington must not survive.
    f.grdMeeting->setSelectedCell(gridRow(f.grdMeeting, SAND), 1);
    // Button 1 on the meeting grid switches to the selected meeting. In single-race mode the new
    // meeting opens at its race 1.
    f.grdMeeting_OnMouseUp(1, 0, 0, 0);
    EXPECT_EQ(f.MeetingCode, SAND);
    EXPECT_EQ(f.RaceNumber, 1);
    EXPECT_EQ(f.RaceCodeOf(1), QStringLiteral("1000 2YO"));
    // RaceTable is rebuilt for the new meeting rather than merged, so Flemington's race 2 entry is
    // gone once Sandown loads.
    EXPECT_TRUE(f.RaceCodeOf(2).isEmpty());
    EXPECT_EQ(f.grdRaces->rows(), 1);
    EXPECT_EQ(f.windowTitle(), QStringLiteral("Sandown- Race :1"));
    ASSERT_EQ(f.grdRace->rows(), 1);
    EXPECT_EQ(f.grdRace->cellText(1, F::ColHorse), QStringLiteral("Sandy"));
}

TEST_F(FrmRaceTest, SingleRaceNavigationAndRightButtonChangesNothing)
{
    FrmRace& f = open(FLEM, 3);
    f.grdRaces->setSelectedCell(1, 2);
    // The handler acts only on button 1. With race row 1 selected, a button-2 mouse-up leaves race
    // 3 and its two runners in place.
    f.grdRaces_OnMouseUp(2, 0, 0, 0); // right button
    EXPECT_EQ(f.RaceNumber, 3);
    EXPECT_EQ(f.grdRace->rows(), 2);
    // The same selection applied with button 1 switches to race 1: the title and the field both
    // follow.
    f.grdRaces_OnMouseUp(1, 0, 0, 0);
    EXPECT_EQ(f.RaceNumber, 1);
    EXPECT_EQ(f.windowTitle(), QStringLiteral("Flemington- Race :1"));
    ASSERT_EQ(f.grdRace->rows(), 1);
    EXPECT_EQ(f.grdRace->cellText(1, F::ColHorse), QStringLiteral("Alpha"));

    // Another meeting always starts at its race 1; a right click does nothing.
    f.grdRaces->setSelectedCell(3, 1);
    // Race 3 is chosen first, so the meeting switch below shows that the new meeting resets to
    // race 1 instead of keeping 3.
    f.grdRaces_OnMouseUp(1, 0, 0, 0);
    f.grdMeeting->setSelectedCell(gridRow(f.grdMeeting, SAND), 1);
    // Button 2 on the meeting grid changes nothing, even with Sandown's row selected.
    f.grdMeeting_OnMouseUp(2, 0, 0, 0);
    EXPECT_EQ(f.MeetingCode, FLEM);
    f.grdMeeting_OnMouseUp(1, 0, 0, 0);
    EXPECT_EQ(f.MeetingCode, SAND);
    EXPECT_EQ(f.RaceNumber, 1);
    // The main window's members are read at load only, never written.
    EXPECT_EQ(gMainState.strMeetingCur, FLEM);
    // open stored FLEM and race 3 in gMainState before the load. None of the navigation since then
    // has changed them.
    EXPECT_EQ(gMainState.IntRace, 3);
}

TEST_F(FrmRaceTest, WholeMeetingNavigationScrollsToTheRaceAndMarksIt)
{
    // Twelve runners in race 2 push race 3's group row well down the field, below race 2's group
    // and its runners.
    for (int i = 0; i < 12; ++i)
        addRunner(FLEM, 2, i + 1, QStringLiteral("Filler %1").arg(i), QStringLiteral("Tom Hill"));
    FrmRace& f = open(FLEM, 0);
    // GroupRowOf gives the grid row of a race's group header, or 0 when the field has no group for
    // that race.
    const int group3 = f.GroupRowOf(3);
    ASSERT_GT(group3, 0);
    EXPECT_TRUE(f.grdRace->isGroupRow(group3));

    f.grdRaces->setSelectedCell(3, 1);
    f.grdRaces_OnMouseUp(1, 0, 0, 0);
    EXPECT_EQ(f.RaceNumber, 3);
    // Whole-meeting navigation selects the race's group row and sets the selection colour to
    // 0xFFFF as its marker.
    EXPECT_EQ(f.grdRace->selectedRow(), group3);
    EXPECT_EQ(f.grdRace->selectionColor(), 0xFFFF);
    // Race 1 has one runner, race 2 twelve and race 3 two, plus a group row for each of the three
    // races: 1 + 12 + 2 + 3 = 18 rows.
    EXPECT_EQ(f.grdRace->rows(), 3 + 1 + 12 + 2); // runners and three group rows
    // A click on the field brings the usual highlight back.
    emit f.grdRace->mouseUp(1, 0, 5, 5);
    // Any mouse-up on the field sets the selection colour back to 0x8000000D.
    EXPECT_EQ(f.grdRace->selectionColor(), 0x8000000D);

    // Another meeting keeps the mode and the race number; its race 3 has no
    // row, so the header stays empty.
    f.grdMeeting->setSelectedCell(gridRow(f.grdMeeting, SAND), 1);
    // Whole-meeting mode and RaceNumber 3 both survive the switch, although Sandown has only race
    // 1.
    f.grdMeeting_OnMouseUp(1, 0, 0, 0);
    EXPECT_EQ(f.RaceNumber, 3);
    EXPECT_TRUE(f.WholeMeeting);
    EXPECT_EQ(f.windowTitle(), QStringLiteral("Sandown- Race :3"));
    // Sandown's field is one group row plus its single runner, Sandy.
    EXPECT_EQ(f.grdRace->rows(), 2);
    // Sandown has no group for race 3, so GroupRowOf gives 0.
    EXPECT_EQ(f.GroupRowOf(3), 0);
    // Race 3 is not in this meeting: picking a race row that has no group does nothing.
    f.RaceTable[5].raceCode = QStringLiteral("1000 X");
    f.grdRaces->setRows(2);
    f.grdRaces->setCellText(2, 1, QStringLiteral("5"));
    f.grdRaces->setSelectedCell(2, 1);
    // No group row is found for race 5, so the selection colour stays at its default instead of
    // switching to the marker colour.
    f.grdRaces_OnMouseUp(1, 0, 0, 0);
    EXPECT_EQ(f.grdRace->selectionColor(), 0x8000000D);
}

// ---- Layout ---------------------------------------------------------------------------------------

TEST_F(FrmRaceTest, LayoutRoundTripKeepsOrderWidthsAndGeometry)
{
    FrmRace& f = open(FLEM, 3);
    // Moving Trainer to position 1 and widening Horse to 177 make the saved order and widths
    // differ from the set-up ones.
    f.grdRace->setColPosition(F::ColTrainer, 1);
    f.grdRace->setColWidth(F::ColHorse, 177);
    f.move(40, 60);
    f.resize(1100, 700);
    // The order is captured before unload so that it can be compared with the stored value
    // afterwards.
    const QString order = f.grdRace->colOrderList();
    // Form_Unload writes the column order, the widths, the maximised flag and the size into
    // gAppSettings.
    f.Form_Unload();
    EXPECT_EQ(gAppSettings.RaceRaceOrder, order);
    // There is one entry per column, so 31 comma-separated widths are saved.
    EXPECT_EQ(gAppSettings.RaceRaceWidth.split(QLatin1Char(',')).size(), 31);
    // Index 3 is the fourth entry, which belongs to column 4 (ColHorse). The widths are therefore
    // stored in column order, starting at column 1.
    EXPECT_EQ(gAppSettings.RaceRaceWidth.split(QLatin1Char(','))[3], QStringLiteral("177"));
    EXPECT_FALSE(gAppSettings.RaceMax);
    // Sizes are stored at 15 units per pixel: a window 1100 pixels wide is stored as 16500, and
    // 700 pixels high as 10500.
    EXPECT_EQ(gAppSettings.RaceWidth, 1100 * 15);
    EXPECT_EQ(gAppSettings.RaceHeight, 700 * 15);
    // Saved to the registry store, not only in memory.
    cAppSettings reread;
    // A fresh cAppSettings that loads from the store shows that the values were written out, not
    // merely kept in gAppSettings.
    reread.LoadSettings();
    EXPECT_EQ(reread.RaceRaceOrder, order);

    // A new window reads its meeting and race from gMainState during Form_Load, so both are set
    // before the load.
    gMainState.strMeetingCur = FLEM;
    gMainState.IntRace = 1;
    FrmRace again;
    again.Form_Load();
    // Form_Load reapplies the saved order and widths and divides the stored size by 15 to get
    // pixels again.
    EXPECT_EQ(again.grdRace->colPosition(F::ColTrainer), 1);
    EXPECT_EQ(again.grdRace->colOrderList(), order);
    EXPECT_EQ(again.grdRace->colWidth(F::ColHorse), 177);
    EXPECT_EQ(again.width(), 1100);
    EXPECT_EQ(again.height(), 700);
}

// A window with a frame (the test platform draws one, as a window manager
// does) opens again and again where it was left: its frame's corner at the
// stored Left and Top, its inside at the stored size, and nothing creeps by
// the frame's height at each opening.
TEST_F(FrmRaceTest, ReopensWhereItWasLeftUnderAFrame)
{
    // The stored values use the 15-units-per-pixel scale: left 150, top 100, and a size of 1100 by
    // 700 pixels.
    gAppSettings.RaceMax = false;
    gAppSettings.RaceLeft = 150 * 15;
    gAppSettings.RaceTop = 100 * 15;
    gAppSettings.RaceWidth = 1100 * 15;
    gAppSettings.RaceHeight = 700 * 15;
    // The window is opened and closed three times in a row. If load and unload disagreed about
    // frame and inside, the stored Left and Top would shift on each pass and the second pass would
    // fail.
    for (int opening = 1; opening <= 3; ++opening) {
        SCOPED_TRACE(opening);
        FrmRace& f = open(FLEM, 3);
        f.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
        // pos() is the frame's corner and geometry() is the inside's. Their differing proves there
        // is a frame, without which the checks below could not tell the two apart.
        ASSERT_NE(f.geometry().topLeft(), f.pos()); // the window has a frame
        EXPECT_EQ(f.frameGeometry().x(), 150);
        EXPECT_EQ(f.frameGeometry().y(), 100);
        EXPECT_EQ(f.width(), 1100);
        EXPECT_EQ(f.height(), 700);
        // Unload must store the frame's corner and the inner size unchanged, so the next opening
        // starts from the same values.
        f.Form_Unload();
        EXPECT_EQ(gAppSettings.RaceLeft, 150 * 15);
        EXPECT_EQ(gAppSettings.RaceTop, 100 * 15);
        EXPECT_EQ(gAppSettings.RaceWidth, 1100 * 15);
        EXPECT_EQ(gAppSettings.RaceHeight, 700 * 15);
    }
}

// With no stored size (the first time the window opens, or after the stored
// values were cleared) the window must still be big enough to work in: the
// field grid needs room for a full field, not two rows.
TEST_F(FrmRaceTest, FirstOpenWithoutStoredSizeLeavesRoomForAField)
{
    // Opened as the main window opens it: with a parent.
    QWidget main;
    // The meeting and race come from gMainState, which Form_Load reads.
    gMainState.strMeetingCur = FLEM;
    gMainState.IntRace = 3;
    // The window is built with a parent, as the main window builds it, so the sizing path used
    // when there is a parent is the one tested.
    FrmRace f(&main);
    f.Form_Load();
    f.show();
    QApplication::processEvents();
    // The expected minimum is 1100 by 700 pixels, cut down to the screen's available area when
    // that area is smaller.
    const QSize room = f.screen()->availableSize();
    EXPECT_GE(f.width(), std::min(1100, room.width()));
    EXPECT_GE(f.height(), std::min(700, room.height()));
    // The field grid must be at least 14 rows of 18 pixels, which is 252 pixels tall.
    EXPECT_GE(f.grdRace->height(), 14 * 18);
}

TEST_F(FrmRaceTest, MaximisedLayoutAndShortWidthLists)
{
    // The window is maximised. Unload must then keep the stored Left and Width as they were, which
    // the checks after Form_Unload confirm.
    gAppSettings.RaceMax = true;
    gAppSettings.RaceLeft = 3000;
    gAppSettings.RaceWidth = 9000;
    // This width list is short and holds an empty entry, 0, -5 and 120. Only the fourth entry, for
    // ColHorse, is applied. Columns whose entry is empty, zero or negative keep their set-up
    // width.
    gAppSettings.RaceRaceWidth = QStringLiteral(",0,-5,120");
    FrmRace& f = open(FLEM, 3);
    EXPECT_TRUE(f.windowState() & Qt::WindowMaximized);
    EXPECT_EQ(f.grdRace->colWidth(F::ColHorse), 120);
    // The set-up widths: the layout's widths made for the font in use.
    const auto made = [&](int col, int design) {
        Grid probe;
        probe.setFont(f.grdRace->font());
        return probe.colWidth(probe.addColumn(QString(), f.grdRace->colHeader(col), design));
    };
    EXPECT_EQ(f.grdRace->colWidth(F::ColNbr), made(F::ColNbr, 20));
    EXPECT_EQ(f.grdRace->colWidth(F::ColRace), made(F::ColRace, 20));
    EXPECT_EQ(f.grdRace->colWidth(F::ColForm), made(F::ColForm, 55));
    f.Form_Unload();
    EXPECT_TRUE(gAppSettings.RaceMax);
    EXPECT_EQ(gAppSettings.RaceLeft, 3000);
    EXPECT_EQ(gAppSettings.RaceWidth, 9000);
}

TEST_F(FrmRaceTest, FirstStartShowsTheWholeFieldAndASavedWidthStays)
{
    // The numbers below depend on an available area of exactly 1920 by 1080, and this assertion
    // makes that requirement explicit.
    const QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    ASSERT_EQ(screen->availableGeometry().size(), QSize(1920, 1080));
    // The cap is 95 percent of the width: 1920 × 0.95 = 1824 pixels.
    const int most = static_cast<int>(screen->availableGeometry().width() * 0.95);
    for (int race : {3, 0}) { // one race, then the whole meeting with its race column
        SCOPED_TRACE(race);
        gAppSettings.RaceMax = false;
        // All stored geometry is set to zero, so Form_Load sees no saved size and must size the
        // window itself.
        gAppSettings.RaceLeft = gAppSettings.RaceTop = gAppSettings.RaceWidth = gAppSettings.RaceHeight = 0;
        gMainState.strMeetingCur = FLEM;
        gMainState.IntRace = static_cast<qint16>(race);
        FrmRace first;
        // Starting at 1000 by 700 lets the test show that load widened the window past that size.
        first.resize(1000, 700); // the size a window takes before anything is saved
        first.Form_Load();
        EXPECT_LE(first.width(), most);
        first.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&first));
        // As wide as the whole field needs, or as the screen allows.
        Grid* g = first.grdRace;
        // WidthShowingColumns gives the width the window is expected to reach for this grid. The
        // window must take that width, capped at 1824.
        const int needed = WindowFit::WidthShowingColumns(&first, g);
        EXPECT_EQ(first.width(), std::min(needed, most));
        // The width needed exceeds the window's non-grid width plus 1000 pixels of grid, so
        // widening beyond 1000 is a real requirement here.
        EXPECT_GT(needed, first.width() - g->width() + 1000); // the field alone is wider than the old window
        // The columns a booking is made from are in view without scrolling
        // sideways; with the screen wide enough, every column is.
        std::vector<int> inView{F::ColHorse, F::ColTrainer, F::ColJockey, F::ColBooking, F::ColLastJockey};
        // In whole-meeting mode the race-label column is shown and must also be in view.
        if (race == 0)
            inView.push_back(F::ColRaceLabel);
        // When the whole field fits, the horizontal scroll bar has no range and every visible
        // column joins the in-view checks.
        if (needed <= most) {
            EXPECT_EQ(g->horizontalScrollBar()->maximum(), 0);
            for (int c = 1; c <= g->columns(); ++c) {
                if (g->colVisible(c))
                    inView.push_back(c);
            }
        }
        for (int c : inView) {
            EXPECT_TRUE(g->colVisible(c)) << g->colKey(c).toStdString();
            // A column counts as in view when the right edge of its cell in row 1 lies within the
            // viewport's width.
            EXPECT_LE(g->cellRect(1, c).right(), g->viewport()->width()) << g->colKey(c).toStdString();
        }
        EXPECT_GT(first.width(), 1000);
        first.Form_Unload();
    }

    // A saved width is applied as saved, however narrow for the field.
    gAppSettings.RaceWidth = 900 * 15;
    // A saved size of 900 by 600 pixels (13500 and 9000 stored) is applied as it is, even though
    // the field would need more width.
    gAppSettings.RaceHeight = 600 * 15;
    // Race 3 means single-race mode. The meeting is still FLEM, left there by the loop above.
    gMainState.IntRace = 3;
    FrmRace saved;
    saved.Form_Load();
    EXPECT_EQ(saved.width(), 900);
    EXPECT_EQ(saved.height(), 600);
}

// ---- Columns ---------------------------------------------------------------------------------------

TEST_F(FrmRaceTest, FieldColumnsAndTheStageColumn)
{
    FrmRace& f = open(FLEM, 3); // weights
    Grid* g = f.grdRace;
    // There are 31 columns at every stage. The stage changes only column 18's key, caption, sort
    // type and visibility.
    ASSERT_EQ(g->columns(), 31);
    EXPECT_EQ(g->colKey(1), QStringLiteral("Nbr"));
    EXPECT_EQ(g->colHeader(11), QStringLiteral("Bmk "));
    // scaledWidth turns a design width into a width for the grid's font. Column 14, the jockey
    // column, is designed at 120.
    EXPECT_EQ(g->colWidth(14), g->scaledWidth(120));
    EXPECT_EQ(g->colKey(21), QStringLiteral("Last Ride Days"));
    EXPECT_EQ(g->colHeader(29), QStringLiteral("600"));
    // Column 23, the last race's class, sorts by its item data (the class rank). Column 5 sorts by
    // its icon.
    EXPECT_EQ(g->colSortType(23), Grid::SortItemData);
    EXPECT_EQ(g->colSortType(5), Grid::SortIcon);
    // Columns 2, 19 and 30 are hidden. Column 2 holds the padded race number, 19 the ballot or
    // barrier sort key, and 30 the trainer in upper case.
    EXPECT_FALSE(g->colVisible(2));
    EXPECT_FALSE(g->colVisible(19));
    EXPECT_FALSE(g->colVisible(30));
    EXPECT_EQ(g->colHeaderAlignment(12), Qt::AlignRight);
    for (int c : {5, 6, 8, 9, 10, 11, 25, 26, 29})
        EXPECT_EQ(g->colTag(c), QStringLiteral("Desc")) << c;
    for (int c : {1, 4, 7, 14, 16, 18, 20, 23})
        EXPECT_TRUE(g->colTag(c).isEmpty()) << c;
    // At the weights stage column 18 is the ballot, captioned Bllt, shown and sorted as text.
    EXPECT_EQ(g->colKey(18), QStringLiteral("Ballot"));
    EXPECT_EQ(g->colHeader(18), QStringLiteral("Bllt"));
    EXPECT_TRUE(g->colVisible(18));
    EXPECT_EQ(g->colSortType(18), Grid::SortText);

    // At acceptances (ACP) column 18 becomes the barrier column, captioned Bar and sorted
    // numerically.
    db.exec(QStringLiteral("UPDATE Meeting SET MeetingLevel = 'ACP' WHERE MeetingCode = ?"), {FLEM});
    open(FLEM, 3);
    EXPECT_EQ(form->grdRace->colKey(18), QStringLiteral("Barr"));
    EXPECT_EQ(form->grdRace->colHeader(18), QStringLiteral("Bar"));
    // Scaled to the font like every other column, and never narrower than
    // its caption.
    EXPECT_EQ(form->grdRace->colWidth(18), std::max(form->grdRace->scaledWidth(25),
                                                    form->grdRace->horizontalHeader()->sectionSizeHint(17)));
    // The width must differ from the raw design value of 25, which shows that scaling was applied
    // to this column too.
    EXPECT_NE(form->grdRace->colWidth(18), 25);
    EXPECT_EQ(form->grdRace->colSortType(18), Grid::SortNumeric);

    // NOM, N/A and an unknown stage all give column 18 the key N/A and hide it. Column 20 keeps
    // the key LastJockey, so no later column shifts.
    for (const char* stage : {"NOM", "N/A", "XYZ"}) {
        db.exec(QStringLiteral("UPDATE Meeting SET MeetingLevel = ? WHERE MeetingCode = ?"),
                {QString::fromLatin1(stage), FLEM});
        open(FLEM, 3);
        ASSERT_EQ(form->grdRace->columns(), 31) << stage;
        EXPECT_EQ(form->grdRace->colKey(18), QStringLiteral("N/A")) << stage;
        EXPECT_FALSE(form->grdRace->colVisible(18)) << stage;
        EXPECT_EQ(form->grdRace->colKey(20), QStringLiteral("LastJockey")) << stage;
    }
    // A meeting without its row: no stage at all, still 31 columns, and the
    // last rider lands in its own column.
    open(QStringLiteral("0101NONE"), 1);
    // The runner is added after the window opened, so LoadRaceField is called to read the field
    // again.
    addRunner(QStringLiteral("0101NONE"), 1, 1, QStringLiteral("Lonely"), QStringLiteral("Tom Hill"),
              {{QStringLiteral("LastJockey"), QStringLiteral("K Ray")}, {QStringLiteral("FormTrainer"), QStringLiteral("X")}});
    form->LoadRaceField();
    ASSERT_EQ(form->grdRace->columns(), 31);
    // The last jockey and the form trainer each land in their own column, which shows that no
    // column was dropped when there was no stage.
    EXPECT_EQ(form->grdRace->cellText(1, F::ColLastJockey), QStringLiteral("K Ray"));
    EXPECT_EQ(form->grdRace->cellText(1, F::ColFormTrainer), QStringLiteral("X"));
}

TEST_F(FrmRaceTest, StageColumnFollowsTheMeetingShown)
{
    // Opened on a nominations meeting, then switched to a weights meeting:
    // the ballots are shown under the weights caption.
    addRunner(FLEM, 1, 2, QStringLiteral("Delta"), QStringLiteral("Tom Hill"),
              {{QStringLiteral("Ballot"), QStringLiteral("4=")}});
    // Opened at Sandown, a nominations meeting, column 18 is hidden.
    FrmRace& f = open(SAND, 1);
    EXPECT_FALSE(f.grdRace->colVisible(18));
    f.grdMeeting->setSelectedCell(gridRow(f.grdMeeting, FLEM), 1);
    // Switching meetings rebuilds column 18 for the weights stage, so Delta's ballot of 4= shows
    // under Bllt.
    f.grdMeeting_OnMouseUp(1, 0, 0, 0);
    EXPECT_EQ(f.grdRace->colHeader(18), QStringLiteral("Bllt"));
    EXPECT_TRUE(f.grdRace->colVisible(18));
    EXPECT_EQ(f.grdRace->cellText(rowOf(QStringLiteral("Delta")), 18), QStringLiteral("4="));
}

// ---- Cells ----------------------------------------------------------------------------------------------

TEST_F(FrmRaceTest, BookingLooksForPlannedConfirmedColourlessAndNone)
{
    // Jockey colours are stored as text with a leading blank. Pale Rider is stored with a NULL
    // colour.
    addJockey(QStringLiteral("John Smith"), QStringLiteral(" 255"));
    addJockey(QStringLiteral("Pale Rider"), QVariant());
    addJockey(QStringLiteral("Kay Ray"), QStringLiteral(" 65280"));
    // Planned One's published jockey is Pub Lished, and its last jockey, Kay Ray, has a colour of
    // her own.
    addRunner(FLEM, 2, 1, QStringLiteral("Planned One"), QStringLiteral("Tom Hill"),
              {{QStringLiteral("Jockey"), QStringLiteral("Pub Lished")}, {QStringLiteral("LastJockey"), QStringLiteral("Kay Ray")}});
    // Confirmed One's form is padded with blanks, and its last jockey has no row in the jockey
    // table.
    addRunner(FLEM, 2, 2, QStringLiteral("Confirmed One"), QStringLiteral("Tom Hill"),
              {{QStringLiteral("Form"), QStringLiteral(" 1x2 ")}, {QStringLiteral("Class"), QStringLiteral("BM70")},
               {QStringLiteral("TrainerLocation"), QStringLiteral("Caulfield")},
               {QStringLiteral("LastJockey"), QStringLiteral("Nobody Known")}});
    addRunner(FLEM, 2, 3, QStringLiteral("Colourless"), QStringLiteral("Tom Hill"),
              {{QStringLiteral("Jockey"), QStringLiteral("Pub Lished")}});
    addRunner(FLEM, 2, 4, QStringLiteral("Unbooked"), QStringLiteral("Tom Hill"),
              {{QStringLiteral("Jockey"), QStringLiteral("Pub Lished")}});
    addBooking(FLEM, QStringLiteral("Planned One"), QStringLiteral("John Smith"), QStringLiteral("Planned"));
    addBooking(FLEM, QStringLiteral("Confirmed One"), QStringLiteral("John Smith"), QStringLiteral("Confirmed"), true);
    addBooking(FLEM, QStringLiteral("Colourless"), QStringLiteral("Pale Rider"), QStringLiteral("Confirmed"), true);
    // The published rider is coloured only when strMeetingType is not nominations; it is ACP here.
    gMainState.strMeetingType = QStringLiteral("ACP");

    FrmRace& f = open(FLEM, 2);
    Grid* g = f.grdRace;
    const int planned = rowOf(QStringLiteral("Planned One"));
    const int confirmed = rowOf(QStringLiteral("Confirmed One"));
    const int colourless = rowOf(QStringLiteral("Colourless"));
    const int unbooked = rowOf(QStringLiteral("Unbooked"));

    // Planned: the jockey cell alone takes the colour; the published rider
    // shows blue because the last file imported was not nominations.
    EXPECT_EQ(g->cellText(planned, 14), QStringLiteral("John Smith"));
    // A planned booking colours only the jockey cell (column 14), using the jockey's colour, 255.
    // The horse cell stays at -1, meaning no colour.
    EXPECT_EQ(g->cellBackColor(planned, 14), 255);
    EXPECT_EQ(g->cellForeColor(planned, 14), 16711680);
    EXPECT_EQ(g->cellBackColor(planned, 4), -1);
    // Column 16 shows the booking status Planned, with no icon (-1).
    EXPECT_EQ(g->cellText(planned, 16), QStringLiteral("Planned"));
    EXPECT_EQ(g->cellIcon(planned, 16), -1);
    EXPECT_EQ(g->cellBackColor(planned, 20), 65280); // the last rider's own colour

    // Confirmed: every written cell takes the colour but the race label,
    // location and sort key; the last rider without a colour takes the row's.
    for (int c : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 16, 20, 21, 22, 23, 24, 29, 30})
        EXPECT_EQ(g->cellBackColor(confirmed, c), 255) << c;
    // Column 17, the trainer location, is written but keeps no background even on a confirmed row.
    EXPECT_EQ(g->cellBackColor(confirmed, 17), -1);
    EXPECT_EQ(g->cellText(confirmed, 17), QStringLiteral("Caulfield"));
    EXPECT_EQ(g->cellIcon(confirmed, 16), ImageList::IconConfirmed);
    // The form " 1x2 " is trimmed to 1x2. Column 3 and column 13 are indented by 3, and the horse
    // cell by 5.
    EXPECT_EQ(g->cellText(confirmed, 3), QStringLiteral("1x2"));
    EXPECT_EQ(g->cellIndent(confirmed, 3), 3);
    EXPECT_EQ(g->cellIndent(confirmed, 13), 3);
    EXPECT_EQ(g->cellIndent(confirmed, 4), 5);
    EXPECT_EQ(g->cellForeColor(confirmed, 14), -1); // no published rider

    // A jockey without a colour: name, status and icon, no colours.
    EXPECT_EQ(g->cellText(colourless, 14), QStringLiteral("Pale Rider"));
    // A jockey with a NULL colour still shows its name, status and icon, but no background on the
    // jockey or horse cell.
    EXPECT_EQ(g->cellBackColor(colourless, 14), -1);
    EXPECT_EQ(g->cellBackColor(colourless, 4), -1);
    EXPECT_EQ(g->cellText(colourless, 16), QStringLiteral("Confirmed"));
    EXPECT_EQ(g->cellIcon(colourless, 16), ImageList::IconConfirmed);

    // No booking: the published rider, no status.
    EXPECT_EQ(g->cellText(unbooked, 14), QStringLiteral("Pub Lished"));
    EXPECT_EQ(g->cellBackColor(unbooked, 14), -1);
    // With no booking, column 14 falls back to the published rider and the status cell is empty.
    EXPECT_TRUE(g->cellText(unbooked, 16).isEmpty());

    // At nominations the published rider is not blue.
    gMainState.strMeetingType = QStringLiteral("NOM");
    // LoadRaceField reads strMeetingType again, so at NOM the published rider loses its foreground
    // colour.
    f.LoadRaceField();
    EXPECT_EQ(g->cellForeColor(rowOf(QStringLiteral("Unbooked")), 14), -1);
}

TEST_F(FrmRaceTest, TwoBookingsDifferingByTrailingBlanksShowTheRunnerOnceWithTheLatest)
{
    // An older file: the field file padded the runner's name, the booking on
    // the plain name stayed hidden, and the manager booked the horse again.
    addJockey(QStringLiteral("Old Rider"), QStringLiteral(" 65280"));
    addJockey(QStringLiteral("John Smith"), QStringLiteral(" 255"));
    // The runner's stored name ends in a blank. One booking uses the trimmed, mixed-case name and
    // the other uses the exact padded name.
    addRunner(FLEM, 2, 1, QStringLiteral("OCEAN BREEZE "), QStringLiteral("Tom Hill"));
    addRunner(FLEM, 2, 2, QStringLiteral("Unbooked"), QStringLiteral("Tom Hill"));
    // The planned booking on the plain name is added first, and the confirmed booking on the
    // padded name second.
    addBooking(FLEM, QStringLiteral("Ocean Breeze"), QStringLiteral("Old Rider"), QStringLiteral("Planned"));
    addBooking(FLEM, QStringLiteral("OCEAN BREEZE "), QStringLiteral("John Smith"), QStringLiteral("Confirmed"), true);

    FrmRace& f = open(FLEM, 2);
    Grid* g = f.grdRace;
    // There are only two rows: two bookings do not duplicate the runner.
    ASSERT_EQ(g->rows(), 2);
    // Row order depends on the field's sort, so the row is found by ruling out the Unbooked row.
    const int ocean = g->cellText(1, F::ColHorse) == QLatin1String("Unbooked") ? 2 : 1;
    // The booking added second wins: its jockey, its status and the confirmed icon are what show.
    EXPECT_EQ(g->cellText(ocean, F::ColJockey), QStringLiteral("John Smith"));
    EXPECT_EQ(g->cellText(ocean, F::ColBooking), QStringLiteral("Confirmed"));
    EXPECT_EQ(g->cellIcon(ocean, F::ColBooking), ImageList::IconConfirmed);

    // The meeting report shows the same booking once.
    QStringList jockeys;
    // MeetingReport::Rows for the weights stage gives one row per runner of race 2. The unbooked
    // runner contributes an empty jockey name.
    for (const ReportRow& row : MeetingReport::Rows(FLEM, QStringLiteral("WGT")))
        if (row.value(QStringLiteral("RaceNumber")).toInt() == 2)
            jockeys << row.value(QStringLiteral("JockeyName")).toString();
    // Sorting puts the empty name first, so the comparison does not depend on the report's row
    // order.
    std::sort(jockeys.begin(), jockeys.end());
    EXPECT_EQ(jockeys, (QStringList{QString(), QStringLiteral("John Smith")}));

    // Both bookings stay stored.
    EXPECT_EQ(db.count(QStringLiteral("Bookings")), 2);
}

TEST_F(FrmRaceTest, HorseTrainerWeightAndLastStartCells)
{
    addRunner(FLEM, 2, 1, QStringLiteral("Early"), QStringLiteral("Tom Hill"),
              {{QStringLiteral("EorB"), QStringLiteral("E")}, {QStringLiteral("Weight"), 545},
               {QStringLiteral("Rating"), QStringLiteral("72")}, {QStringLiteral("HorseType"), QStringLiteral("m 5")},
               {QStringLiteral("LastJockey"), QStringLiteral("K Ray")}, {QStringLiteral("LastRode"), QDate(2024, 11, 25)},
               {QStringLiteral("LastWeight"), 57.5}, {QStringLiteral("LastRaceClass"), QStringLiteral("78BM")},
               {QStringLiteral("LastRaceValue"), 50000}, {QStringLiteral("LastMargin"), 1.7},
               {QStringLiteral("WgtRat"), 88}, {QStringLiteral("AvgWin"), 12500.5},
               {QStringLiteral("W800400"), QStringLiteral("46.2")}, {QStringLiteral("RSecTime"), 34.81}});
    addRunner(FLEM, 2, 2, QStringLiteral("Back"), QStringLiteral("Ignored Trainer"),
              {{QStringLiteral("EorB"), QStringLiteral("B")}, {QStringLiteral("Weight"), 560},
               {QStringLiteral("LastRode"), QDate(2024, 11, 25)}, {QStringLiteral("LastRaceClass"), QStringLiteral("G1 VRC")}});
    addRunner(FLEM, 2, 3, QStringLiteral("Plain"), QStringLiteral("Tom Hill"),
              {{QStringLiteral("EorB"), QStringLiteral("X")}});
    // The trainer is stored in lower case with IgnoreTrainer set. The match ignores case, so
    // Back's trainer cell (column 7) takes the colour.
    db.insert(QStringLiteral("Trainer"), {{QStringLiteral("TrainerName"), QStringLiteral("ignored trainer")},
                                          {QStringLiteral("IgnoreTrainer"), true}});
    FrmRace& f = open(FLEM, 2);
    Grid* g = f.grdRace;
    const int early = rowOf(QStringLiteral("Early"));
    const int back = rowOf(QStringLiteral("Back"));
    const int plain = rowOf(QStringLiteral("Plain"));

    // E colours the horse name 16711680 and B colours it 255. Any other mark, such as X, leaves it
    // uncoloured.
    EXPECT_EQ(g->cellForeColor(early, 4), 16711680);
    EXPECT_EQ(g->cellForeColor(back, 4), 255);
    EXPECT_EQ(g->cellForeColor(plain, 4), -1);
    EXPECT_EQ(g->cellForeColor(back, 7), 255); // ignored trainer (case ignored)
    EXPECT_EQ(g->cellForeColor(early, 7), -1);

    // Weights are stored in tenths: 545 shows as 54.5 and 560 as 56, with no trailing .0. Plain,
    // given no weight, shows nothing.
    EXPECT_EQ(g->cellText(early, 10), QStringLiteral("54.5"));
    EXPECT_EQ(g->cellText(back, 10), QStringLiteral("56"));
    EXPECT_TRUE(g->cellText(plain, 10).isEmpty());
    EXPECT_EQ(g->cellText(early, 1), QStringLiteral("1"));
    // Column 2 holds the race number padded to two characters, " 2" for race 2. Column 1 holds the
    // entry number.
    EXPECT_EQ(g->cellText(early, 2), QStringLiteral(" 2"));
    EXPECT_EQ(g->cellText(early, 11), QStringLiteral("72"));
    EXPECT_EQ(g->cellText(early, 12), QStringLiteral("m 5"));
    EXPECT_EQ(g->cellAlignment(early, 12) & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    // The weight is right-aligned and the horse type is centred.
    EXPECT_EQ(g->cellAlignment(early, 10) & Qt::AlignHorizontal_Mask, Qt::AlignRight);

    EXPECT_EQ(g->cellText(early, 20), QStringLiteral("K Ray"));
    EXPECT_EQ(g->cellText(early, 21), QStringLiteral("12")); // 25 Nov to 7 Dec
    EXPECT_EQ(g->cellAlignment(early, 21) & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    EXPECT_TRUE(g->cellText(back, 21).isEmpty()); // a date but no last rider
    EXPECT_TRUE(g->cellText(plain, 21).isEmpty());
    EXPECT_EQ(g->cellText(early, 22), QStringLiteral("57.5"));
    EXPECT_EQ(g->cellText(early, 23), QStringLiteral("78BM"));
    // Column 23's item data ranks the last class for sorting: 78BM gives 33, G1 VRC gives 1, and
    // no class gives 999, which sorts last.
    EXPECT_EQ(g->cellItemData(early, 23).toInt(), 33);  // benchmark 78
    EXPECT_EQ(g->cellItemData(back, 23).toInt(), 1);    // group 1
    EXPECT_EQ(g->cellItemData(plain, 23).toInt(), 999); // no class
    EXPECT_EQ(g->cellText(early, 24), QStringLiteral("50000"));
    EXPECT_EQ(g->cellText(early, 25), QStringLiteral("1.7"));
    EXPECT_EQ(g->cellText(early, 26), QStringLiteral("88"));
    EXPECT_EQ(g->cellText(early, 27), QStringLiteral("12500.5"));
    EXPECT_EQ(g->cellText(early, 28), QStringLiteral("46.2"));
    EXPECT_EQ(g->cellText(early, 29), QStringLiteral("34.81"));
    // Column 30 holds the trainer's name in upper case.
    EXPECT_EQ(g->cellText(early, 30), QStringLiteral("TOM HILL"));
    EXPECT_TRUE(g->cellText(plain, 22).isEmpty());
}

TEST_F(FrmRaceTest, BallotAndBarrierTextsWithTheirSortKeys)
{
    addRunner(FLEM, 2, 1, QStringLiteral("Zero"), QStringLiteral("T"),
              {{QStringLiteral("Ballot"), QStringLiteral("0")}, {QStringLiteral("EorB"), QStringLiteral("E")},
               {QStringLiteral("Barrier"), 0}});
    addRunner(FLEM, 2, 2, QStringLiteral("Equal"), QStringLiteral("T"),
              {{QStringLiteral("Ballot"), QStringLiteral("4=")}, {QStringLiteral("Barrier"), 7},
               {QStringLiteral("EorB"), QStringLiteral("B")}});
    addRunner(FLEM, 2, 3, QStringLiteral("Empty"), QStringLiteral("T"));
    addRunner(FLEM, 2, 4, QStringLiteral("Odd"), QStringLiteral("T"),
              {{QStringLiteral("Ballot"), QStringLiteral("x7")}});
    FrmRace& f = open(FLEM, 2);
    Grid* g = f.grdRace;
    // At the weights stage a ballot of 0 shows only its E mark, and its sort key in column 19 is
    // 999, so it sorts last.
    EXPECT_EQ(g->cellText(rowOf(QStringLiteral("Zero")), 18), QStringLiteral("E"));
    EXPECT_EQ(g->cellText(rowOf(QStringLiteral("Zero")), 19), QStringLiteral("999"));
    // The ballot 4= with a B mark shows as 4=B, and its sort key is the number 4.
    EXPECT_EQ(g->cellText(rowOf(QStringLiteral("Equal")), 18), QStringLiteral("4=B"));
    EXPECT_EQ(g->cellText(rowOf(QStringLiteral("Equal")), 19), QStringLiteral("4"));
    EXPECT_TRUE(g->cellText(rowOf(QStringLiteral("Empty")), 18).isEmpty());
    EXPECT_TRUE(g->cellText(rowOf(QStringLiteral("Empty")), 19).isEmpty());
    // Not a number: numerically 0, so like a 0 it shows only its E/B mark
    // (none here) and sorts last.
    EXPECT_TRUE(g->cellText(rowOf(QStringLiteral("Odd")), 18).isEmpty());
    EXPECT_EQ(g->cellText(rowOf(QStringLiteral("Odd")), 19), QStringLiteral("999"));

    db.exec(QStringLiteral("UPDATE Meeting SET MeetingLevel = 'ACP' WHERE MeetingCode = ?"), {FLEM});
    open(FLEM, 2);
    g = form->grdRace;
    // At acceptances the barrier replaces the ballot: barrier 7 with B shows as 7B with key 7, and
    // barrier 0 gets key 999.
    EXPECT_EQ(g->cellText(rowOf(QStringLiteral("Equal")), 18), QStringLiteral("7B"));
    EXPECT_EQ(g->cellText(rowOf(QStringLiteral("Equal")), 19), QStringLiteral("7"));
    EXPECT_EQ(g->cellText(rowOf(QStringLiteral("Zero")), 19), QStringLiteral("999"));
    EXPECT_TRUE(g->cellText(rowOf(QStringLiteral("Empty")), 18).isEmpty());

    // At nominations both the stage column and its sort key stay empty.
    db.exec(QStringLiteral("UPDATE Meeting SET MeetingLevel = 'NOM' WHERE MeetingCode = ?"), {FLEM});
    open(FLEM, 2);
    EXPECT_TRUE(form->grdRace->cellText(rowOf(QStringLiteral("Equal")), 18).isEmpty());
    EXPECT_TRUE(form->grdRace->cellText(rowOf(QStringLiteral("Equal")), 19).isEmpty());
}

TEST_F(FrmRaceTest, BestPositionsIgnoreCaseAndZeroShowsNoIcon)
{
    addRunner(FLEM, 2, 1, QStringLiteral("Silver Lining (NZ)"), QStringLiteral("Tom Hill"));
    addRunner(FLEM, 2, 2, QStringLiteral("Placed Only"), QStringLiteral("Ann Lee"));
    addRunner(FLEM, 2, 3, QStringLiteral("Never Ridden"), QStringLiteral("Nobody"));
    // Rides are stored in upper case without the "(NZ)" suffix. The best position on Silver Lining
    // is 1, from the second ride.
    addRide(QStringLiteral("JOHN SMITH"), QStringLiteral("SILVER LINING"), 3, QStringLiteral("ANN LEE"));
    addRide(QStringLiteral("JOHN SMITH"), QStringLiteral("SILVER LINING"), 1, QStringLiteral("TOM HILL"));
    addRide(QStringLiteral("JOHN SMITH"), QStringLiteral("PLACED ONLY"), 4);
    // Never Ridden's ride belongs to a jockey outside the managed list, so it earns no icon.
    addRide(QStringLiteral("OTHER RIDER"), QStringLiteral("NEVER RIDDEN"), 1, QStringLiteral("NOBODY"));
    // Only John Smith is managed, and the best-position queries count only his rides.
    modJockey::gJockeyInList = modJockey::BuildJockeyInList({QStringLiteral("John Smith")});

    FrmRace& f = open(FLEM, 2);
    Grid* g = f.grdRace;
    const int silver = rowOf(QStringLiteral("Silver Lining (NZ)"));
    const int placed = rowOf(QStringLiteral("Placed Only"));
    const int never = rowOf(QStringLiteral("Never Ridden"));
    // Column 5 takes the horse's best position: a win gives IconBestWin, and Placed Only's fourth
    // gives IconBestPlaced.
    EXPECT_EQ(g->cellIcon(silver, 5), ImageList::IconBestWin);
    EXPECT_EQ(g->cellIcon(placed, 5), ImageList::IconBestPlaced);
    EXPECT_EQ(g->cellIcon(never, 5), -1);
    // Column 8 ranks the trainer over the managed jockey's rides. Tom Hill's best is the win and
    // Ann Lee's the third, so Placed Only, trained by Ann Lee, gets the placed icon.
    EXPECT_EQ(g->cellIcon(silver, 8), ImageList::IconBestWin);    // TOM HILL
    EXPECT_EQ(g->cellIcon(placed, 8), ImageList::IconBestPlaced); // ANN LEE
    EXPECT_EQ(g->cellIcon(never, 8), -1);

    // No managed jockeys: the queries give 0, which is no placing.
    modJockey::gJockeyInList.clear();
    // With the managed list cleared, every query returns 0, which maps to no icon in both columns.
    f.LoadRaceField();
    for (int r = 1; r <= g->rows(); ++r) {
        EXPECT_EQ(g->cellIcon(r, 5), -1);
        EXPECT_EQ(g->cellIcon(r, 8), -1);
    }
}

TEST_F(FrmRaceTest, NamesWithApostrophes)
{
    // Apostrophes appear in the meeting code, the meeting name, the race code, the trainer, the
    // jockey and the horse, so every lookup must carry them through.
    addMeeting(QStringLiteral("0912O'RE"), QStringLiteral("NOM"), QStringLiteral("O'Reilly Park"));
    addRace(QStringLiteral("0912O'RE"), 1, QStringLiteral("1000 O'BRIEN PLATE"));
    addRunner(QStringLiteral("0912O'RE"), 1, 1, QStringLiteral("Baxter's Boy"), QStringLiteral("D O'Brien"));
    addJockey(QStringLiteral("M O'Neil"), QStringLiteral(" 255"));
    addBooking(QStringLiteral("0912O'RE"), QStringLiteral("Baxter's Boy"), QStringLiteral("M O'Neil"),
               QStringLiteral("Planned"));
    addRide(QStringLiteral("M O'NEIL"), QStringLiteral("BAXTER'S BOY"), 2);
    modJockey::gJockeyInList = modJockey::BuildJockeyInList({QStringLiteral("M O'Neil")});
    FrmRace& f = open(QStringLiteral("0912O'RE"), 0);
    EXPECT_EQ(f.windowTitle(), QStringLiteral("O'Reilly Park"));
    const int row = rowOf(QStringLiteral("Baxter's Boy"));
    ASSERT_GT(row, 0);
    EXPECT_EQ(f.grdRace->cellText(row, 14), QStringLiteral("M O'Neil"));
    EXPECT_EQ(f.grdRace->cellBackColor(row, 14), 255);
    // The ride position of 2 gives the placed icon for Baxter's Boy.
    EXPECT_EQ(f.grdRace->cellIcon(row, 5), ImageList::IconBestPlaced);
    // A row's race label is the race number padded to two characters, followed by the race code.
    EXPECT_EQ(f.grdRace->cellText(row, 15), QStringLiteral(" 1 1000 O'BRIEN PLATE"));
}

// ---- Weight controls -------------------------------------------------------------------------------------

TEST_F(FrmRaceTest, WeightControlsOfferedOnlyForVictorianRacesWithoutSW)
{
    // Race 4's code contains SW, which turns the weight controls off for that race.
    addRace(FLEM, 4, QStringLiteral("1000 2YO SW"));
    gAppSettings.AlwCalcWeights = true;
    FrmRace& f = open(FLEM, 3);
    EXPECT_TRUE(f.cmdCalcWgts->isEnabled());
    EXPECT_FALSE(f.cmbRaceType->isHidden());
    EXPECT_TRUE(f.cmbRaceType->isEnabled());
    for (QLabel* l : {f.lblRaceTxt, f.lblState, f.lblMetro, f.lblRaceType})
        EXPECT_FALSE(l->isHidden()) << l->objectName().toStdString();

    // Row 4 of the race list is race 4.
    f.grdRaces->setSelectedCell(4, 1); // the SW race
    f.grdRaces_OnMouseUp(1, 0, 0, 0);
    EXPECT_FALSE(f.cmdCalcWgts->isEnabled());
    EXPECT_TRUE(f.cmbRaceType->isHidden());
    EXPECT_FALSE(f.cmbRaceType->isEnabled());
    for (QLabel* l : {f.lblRaceTxt, f.lblState, f.lblMetro, f.lblRaceType})
        EXPECT_TRUE(l->isHidden()) << l->objectName().toStdString();

    // With AlwCalcWeights off the button is disabled, even for a Victorian race without SW.
    gAppSettings.AlwCalcWeights = false;
    open(FLEM, 3);
    EXPECT_FALSE(form->cmdCalcWgts->isEnabled());

    gAppSettings.AlwCalcWeights = true;
    // At an NSW meeting the weight controls stay off and the race type list stays hidden, even
    // with the setting on.
    db.exec(QStringLiteral("UPDATE Meeting SET State = 'NSW' WHERE MeetingCode = ?"), {FLEM});
    open(FLEM, 3);
    EXPECT_FALSE(form->cmdCalcWgts->isEnabled());
    EXPECT_TRUE(form->cmbRaceType->isHidden());
}

TEST_F(FrmRaceTest, RaceTypesListedForVictorianMeetings)
{
    db.insert(QStringLiteral("RaceType"), {{QStringLiteral("RaceType"), QStringLiteral("BM70")},
                                           {QStringLiteral("MetroOrder"), 1},
                                           {QStringLiteral("ProvOrder"), 0}});
    db.insert(QStringLiteral("RaceType"), {{QStringLiteral("RaceType"), QStringLiteral("MDN")},
                                           {QStringLiteral("MetroOrder"), 2},
                                           {QStringLiteral("ProvOrder"), 1}});
    // Race 3 is set to MDN, which is second in the metro order, so the list must select it rather
    // than the first entry.
    db.exec(QStringLiteral("UPDATE Race SET RaceType = 'MDN' WHERE RaceNumber = 3"));
    FrmRace& f = open(FLEM, 3);
    EXPECT_EQ(f.cmbRaceType->count(), 2);
    // The race's own type, which is not the first of the list.
    EXPECT_EQ(f.cmbRaceType->currentText(), QStringLiteral("MDN"));
    // Race 2 has no race type: the list shows none, not race 3's.
    f.grdRaces->setSelectedCell(2, 1);
    // Race 2 has no type, and the list must not keep showing MDN from race 3.
    f.grdRaces_OnMouseUp(1, 0, 0, 0);
    ASSERT_EQ(f.RaceNumber, 2);
    EXPECT_TRUE(f.cmbRaceType->currentText().isEmpty());
    // Outside Victoria the race types are not listed: the list holds only
    // the race's own stored type.
    db.exec(QStringLiteral("UPDATE Meeting SET State = 'NSW'"));
    // Outside Victoria the list holds only the race's stored type, MDN.
    open(FLEM, 3);
    EXPECT_EQ(form->cmbRaceType->count(), 1);
    EXPECT_EQ(form->cmbRaceType->currentText(), QStringLiteral("MDN"));
}

// ---- Whole meeting -----------------------------------------------------------------------------------------

TEST_F(FrmRaceTest, WholeMeetingGroupsRacesInsertedOutOfOrder)
{
    // Races and runners go in out of order, and two runners share entry 1 in race 1.
    addMeeting(QStringLiteral("1012CAUL"), QStringLiteral("ACP"), QStringLiteral("Caulfield"));
    const QString c = QStringLiteral("1012CAUL");
    addRace(c, 2, QStringLiteral("1400 HCP"));
    addRace(c, 1, QStringLiteral("1000 MDN"));
    addRunner(c, 2, 2, QStringLiteral("Two B"), QStringLiteral("T"));
    addRunner(c, 2, 1, QStringLiteral("Two A"), QStringLiteral("T"));
    addRunner(c, 1, 3, QStringLiteral("One C"), QStringLiteral("T"));
    addRunner(c, 1, 1, QStringLiteral("One Z"), QStringLiteral("T"));
    addRunner(c, 1, 1, QStringLiteral("One A"), QStringLiteral("T"));
    FrmRace& f = open(c, 0);
    Grid* g = f.grdRace;
    // Five runners plus a group row for each of the two races make 7 rows.
    ASSERT_EQ(g->rows(), 7);
    EXPECT_TRUE(g->isGroupRow(1));
    EXPECT_EQ(g->cellText(1, 15), QStringLiteral(" 1 1000 MDN"));
    // Within race 1 the two entry-1 runners come first, One A before One Z although added after
    // it, and entry 3 follows.
    EXPECT_EQ(g->cellText(2, 4), QStringLiteral("One A"));
    EXPECT_EQ(g->cellText(3, 4), QStringLiteral("One Z"));
    EXPECT_EQ(g->cellText(4, 4), QStringLiteral("One C"));
    EXPECT_TRUE(g->isGroupRow(5));
    EXPECT_EQ(g->cellText(5, 15), QStringLiteral(" 2 1400 HCP"));
    EXPECT_EQ(g->cellText(6, 4), QStringLiteral("Two A"));
    EXPECT_EQ(g->cellText(7, 4), QStringLiteral("Two B"));
    // Runner rows carry the same race label as their group row in column 15.
    EXPECT_EQ(g->cellText(7, 15), QStringLiteral(" 2 1400 HCP"));
    EXPECT_EQ(f.GroupRowOf(1), 1);
    EXPECT_EQ(f.GroupRowOf(2), 5);
    // RaceOfRow gives 0 for a group row and the race number for a runner row.
    EXPECT_EQ(f.RaceOfRow(5), 0);
    EXPECT_EQ(f.RaceOfRow(6), 2);
}

TEST_F(FrmRaceTest, MeetingWithRaces31And99OpensGroupsAndNavigates)
{
    const QString c = QStringLiteral("1112BIG");
    addMeeting(c, QStringLiteral("NOM"), QStringLiteral("Big Day"));
    // Races 30, 31 and 99 test two-digit numbers and the excluded race 99 together.
    addRace(c, 30, QStringLiteral("1000 THIRTY"));
    addRace(c, 31, QStringLiteral("1100 THIRTYONE"));
    addRace(c, 99, QStringLiteral("SCRATCHED"));
    addRunner(c, 30, 1, QStringLiteral("Thirty"), QStringLiteral("T"));
    addRunner(c, 31, 1, QStringLiteral("Thirty One"), QStringLiteral("T"));
    addRunner(c, 99, 1, QStringLiteral("Ninety Nine"), QStringLiteral("T"));
    FrmRace& f = open(c, 0);
    Grid* g = f.grdRace;
    // Three runners plus three group rows make 6. Race 99 keeps its group in the field even though
    // the race list leaves it out.
    ASSERT_EQ(g->rows(), 6);
    EXPECT_EQ(f.grdRaces->rows(), 2);
    EXPECT_EQ(f.RaceCodeOf(31), QStringLiteral("1100 THIRTYONE"));
    const int g31 = f.GroupRowOf(31);
    const int g99 = f.GroupRowOf(99);
    ASSERT_GT(g31, 0);
    ASSERT_GT(g99, 0);
    // A two-digit number fills the label's width, so there is no leading blank.
    EXPECT_EQ(g->cellText(g31, 15), QStringLiteral("31 1100 THIRTYONE"));
    // Race 99 is not listed: its group carries the number alone.
    EXPECT_EQ(g->cellText(g99, 15), QStringLiteral("99"));
    EXPECT_TRUE(f.RaceCodeOf(99).isEmpty());

    f.grdRaces->setSelectedCell(2, 1);
    // Row 2 of the race list is race 31, and navigating to it selects that race's group row.
    f.grdRaces_OnMouseUp(1, 0, 0, 0);
    EXPECT_EQ(f.RaceNumber, 31);
    EXPECT_EQ(g->selectedRow(), g31);

    // Single-race mode on race 31 and on race 99.
    open(c, 31);
    EXPECT_EQ(form->grdRace->rows(), 1);
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Big Day- Race :31"));
    // Race 99 can still be opened on its own, and it shows its runner.
    open(c, 99);
    EXPECT_EQ(form->grdRace->cellText(1, 4), QStringLiteral("Ninety Nine"));
}
} // namespace

// ---- What the booking manager sees --------------------------------------------------------------

namespace
{
// Builds a fuller acceptances meeting with three races of seven runners each, so that rendered
// screenshots show every booking state, best placings and last starts.
class RaceViewRender : public RaceViewTest
{
protected:
    // A Caulfield acceptances meeting: three races with a field each, bookings
    // in every state, best placings and last starts.
    void SetUp() override
    {
        RaceViewTest::SetUp();
        const QString c = QStringLiteral("1412CAUL");
        addMeeting(c, QStringLiteral("ACP"), QStringLiteral("Caulfield"));
        // The two extra meetings give the meeting list more than one row.
        addMeeting(QStringLiteral("1512MORN"), QStringLiteral("NOM"), QStringLiteral("Mornington"));
        addMeeting(QStringLiteral("1612SAND"), QStringLiteral("WGT"), QStringLiteral("Sandown"));
        addRace(c, 1, QStringLiteral("1100 MDN"), QStringLiteral("12:30:00"), true, QStringLiteral("Maiden Plate 1100m"));
        addRace(c, 2, QStringLiteral("1400 BM70"), QStringLiteral("13:05:00"), false,
                QStringLiteral("Benchmark 70 Handicap 1400m  $50,000"));
        addRace(c, 3, QStringLiteral("1600 G3 CAULFIELD"), QStringLiteral("13:40:00"), false,
                QStringLiteral("Group 3 Set Weights and Penalties 1600m  $200,000"));
        addJockey(QStringLiteral("John Smith"), QStringLiteral(" 8454143"));  // light yellow
        addJockey(QStringLiteral("Kate Ray"), QStringLiteral(" 16764057")); // light blue
        addJockey(QStringLiteral("Liam Doyle"), QStringLiteral(" 13434828"));
        // All three jockeys are managed, so their rides count toward the best-placing icons.
        modJockey::gJockeyInList = modJockey::BuildJockeyInList(
            {QStringLiteral("John Smith"), QStringLiteral("Kate Ray"), QStringLiteral("Liam Doyle")});
        const QStringList horses{QStringLiteral("Silver Lining (NZ)"), QStringLiteral("Baxter's Boy"),
                                 QStringLiteral("Red Centre"), QStringLiteral("Quiet Storm"),
                                 QStringLiteral("Golden Mile"), QStringLiteral("Night Shift"),
                                 QStringLiteral("Coastal Breeze"), QStringLiteral("Harbour Lights")};
        const QStringList trainers{QStringLiteral("Tom Hill"), QStringLiteral("D O'Brien"), QStringLiteral("Ann Lee"),
                                   QStringLiteral("C Waller")};
        // n counts runners across all races and drives which horse and trainer each runner gets.
        int n = 0;
        for (int race = 1; race <= 3; ++race) {
            for (int e = 1; e <= 7; ++e, ++n) {
                // Horses rotate by n + race, with the race number appended after race 1 to keep
                // names unique. For example, race 2, entry 1 has n = 7, so it takes horses[(7 + 2)
                // % 8] = horses[1], giving Baxter's Boy 2.
                const QString horse = horses[(n + race) % horses.size()] + (race > 1 ? QStringLiteral(" %1").arg(race) : QString());
                addRunner(c, race, e, horse, trainers[n % trainers.size()],
                          {{QStringLiteral("Form"), QStringLiteral(" x21%1 ").arg(e)},
                           {QStringLiteral("Weight"), 540 + 5 * (e % 4)},
                           {QStringLiteral("Rating"), QString::number(60 + e)},
                           {QStringLiteral("HorseType"), e % 2 ? QStringLiteral("g 4") : QStringLiteral("m 5")},
                           {QStringLiteral("Class"), race == 3 ? QStringLiteral("G3") : QStringLiteral("BM70")},
                           {QStringLiteral("Jockey"), e % 3 ? QStringLiteral("B Rider") : QString()},
                           {QStringLiteral("EorB"), e == 2 ? QStringLiteral("E") : (e == 6 ? QStringLiteral("B") : QString())},
                           {QStringLiteral("Barrier"), (e * 3) % 8},
                           {QStringLiteral("TrainerLocation"), QStringLiteral("Flemington")},
                           {QStringLiteral("LastJockey"), e % 2 ? QStringLiteral("Kate Ray") : QStringLiteral("J Bowman")},
                           {QStringLiteral("LastRode"), QDate(2024, 11, 20).addDays(e)},
                           {QStringLiteral("LastWeight"), 56.5},
                           {QStringLiteral("LastRaceClass"), QStringLiteral("70BM")},
                           {QStringLiteral("LastRaceValue"), 45000},
                           {QStringLiteral("LastMargin"), 1.5 + e / 10.0},
                           {QStringLiteral("WgtRat"), 80 + e},
                           {QStringLiteral("AvgWin"), 12000 + e * 100},
                           {QStringLiteral("W800400"), QStringLiteral("46.1")},
                           {QStringLiteral("RSecTime"), 34.5}});
                // In each race, entry 1 is confirmed with John Smith, entry 3 is planned with Kate
                // Ray, and entry 5 holds a note with no jockey.
                if (e == 1)
                    addBooking(c, horse, QStringLiteral("John Smith"), QStringLiteral("Confirmed"), true);
                else if (e == 3)
                    addBooking(c, horse, QStringLiteral("Kate Ray"), QStringLiteral("Planned"));
                else if (e == 5)
                    addBooking(c, horse, QVariant(), QStringLiteral("Ring trainer Tuesday"));
                // Entries 1 and 2 get a John Smith ride under the name upper-cased and cut before
                // any "(". The position equals the entry number, so entry 1 shows a win and entry
                // 2 a placing.
                if (e <= 2)
                    addRide(QStringLiteral("JOHN SMITH"), horse.left(horse.indexOf(QLatin1Char('(')) > 0 ? horse.indexOf(QLatin1Char('(')) : horse.size()).trimmed().toUpper(), e);
            }
        }
        // ACP is not nominations, so published riders are coloured in the render.
        gMainState.strMeetingType = QStringLiteral("ACP");
    }

    // Shows the form, lets pending events lay it out, then grabs and saves it. The width check
    // catches a window that did not widen for the field.
    void render(const QString& file)
    {
        form->show();
        QApplication::processEvents();
        const QImage image = form->grab().toImage();
        ASSERT_TRUE(image.save(outputDir() + QStringLiteral("/") + file));
        EXPECT_GT(image.width(), 1000);
    }
};

TEST_F(RaceViewRender, SingleRaceAndWholeMeeting)
{
    // Race 2 of Caulfield alone has seven runners.
    FrmRace& f = open(QStringLiteral("1412CAUL"), 2);
    EXPECT_EQ(f.grdRace->rows(), 7);
    render(QStringLiteral("raceview-race.png"));
    // Entry 1 carries the confirmed booking and sits in row 1.
    EXPECT_EQ(f.grdRace->cellIcon(1, 16), ImageList::IconConfirmed);

    FrmRace& m = open(QStringLiteral("1412CAUL"), 0);
    // Twenty-one runners plus three group rows make 24 rows.
    EXPECT_EQ(m.grdRace->rows(), 24);
    // As the manager leaves it: sorted by weight, a runner of race 2 clicked.
    emit m.grdRace->columnClick(F::ColWeight);
    m.show();
    QApplication::processEvents();
    // The click point is the centre of the horse cell two rows below race 2's group row, a row the
    // test expects to hold a race 2 runner.
    const QRect cell = m.grdRace->cellRect(m.GroupRowOf(2) + 2, F::ColHorse);
    emit m.grdRace->mouseUp(1, 0, cell.center().x(), cell.center().y());
    // A mouse-up on a runner row sets RaceNumber to that runner's race.
    EXPECT_EQ(m.RaceNumber, 2);
    render(QStringLiteral("raceview-meeting.png"));
}
} // namespace
