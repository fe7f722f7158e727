// The race result window against the fixture form database.
#include "core/HttpRequest.h"
#include "core/cAppSettings.h"
#include "formhistory/FormFixture.h"
#include "formhistory/frmRaceResult.h"
#include "platform/Grid.h"
#include "platform/Prompts.h"
#include "support/QtPrinters.h"
#include "support/TestEnv.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <ostream>

namespace
{
// The date in the slash form that OpenResult takes. The fixture rows hold 2024-06-01, but the
// header query must quote the date exactly as it was passed, as the endsWith check shows.
const QString kDate = QStringLiteral("2024/06/01");

// Each test starts with a fresh environment, fixture server and prompt script. SetUp adds one
// meeting, race 5 with three finishers, and horse master rows for only the first two finishers, so
// the third finisher covers the case with no row.
class RaceResult : public ::testing::Test
{
protected:
    TestEnv env;
    // Answers the program's SQL requests from the rows inserted in SetUp, unless a reply queued
    // with enqueue takes the next request.
    FixtureServer server;
    // Answers message boxes and modal dialogs with the handlers queued by answerMsgBox and
    // answerModal, and records each prompt; TearDown requires that no prompt went unanswered.
    Prompts::Script script;

    void SetUp() override
    {
        server.connectProgram();
        // Limits the HTTP wait to 3000 during each test; TearDown puts 0 back so the limit does
        // not carry into later tests.
        modDatabase::SetHttpTimeLimit(3000);
        // Meeting type M reads back as " Metro" and club VRC ends txtMeetDesc, as the first test
        // checks.
        server.insert(QStringLiteral("MEETMAST"), {{QStringLiteral("MDate"), QStringLiteral("2024-06-01")},
                                                   {QStringLiteral("MTrack"), QStringLiteral("FLEM")},
                                                   {QStringLiteral("MState"), QStringLiteral("VIC")},
                                                   {QStringLiteral("MClub"), QStringLiteral("VRC")},
                                                   {QStringLiteral("MMetType"), QStringLiteral("M")}});
        // Race 5 on going G, named WINTER HANDICAP, with a value of 12.5; RED SKY's sixth field
        // "WON" reappears in the grid as "Won".
        AddFormRace(server, QStringLiteral("2024-06-01"), QStringLiteral("FLEM"), 5, QStringLiteral("G"),
                    {{QStringLiteral("RED SKY"), 1, QStringLiteral("A BROWN"), QStringLiteral("J HAWKES"), 57,
                      QStringLiteral("WON")},
                     {QStringLiteral("SUPER HORSE"), 2, QStringLiteral("J SMITH"), QStringLiteral("P MORAN"), 56.5},
                     {QStringLiteral("NO PAPERS"), 3, QStringLiteral("C LEE"), QStringLiteral("P MORAN"), 54,
                      QStringLiteral("2.3")}},
                    QStringLiteral("WINTER HANDICAP"), 12.5);
        // The grid's last two columns come from these rows: age and sex as "5 M", sire and dam as
        // "Red Sire/Sky Dam". NO PAPERS gets no row.
        server.insert(QStringLiteral("HORSMAST"), {{QStringLiteral("HHorse"), QStringLiteral("RED SKY")},
                                                   {QStringLiteral("HWinAge"), 5},
                                                   {QStringLiteral("HWinSex"), QStringLiteral("M")},
                                                   {QStringLiteral("HSireWin"), QStringLiteral("RED SIRE")},
                                                   {QStringLiteral("HDamWin"), QStringLiteral("SKY DAM")}});
        server.insert(QStringLiteral("HORSMAST"), {{QStringLiteral("HHorse"), QStringLiteral("SUPER HORSE")},
                                                   {QStringLiteral("HWinAge"), 4},
                                                   {QStringLiteral("HWinSex"), QStringLiteral("G")},
                                                   {QStringLiteral("HSireWin"), QStringLiteral("SUPER SIRE")},
                                                   {QStringLiteral("HDamWin"), QStringLiteral("FINE DAM")}});
    }
    void TearDown() override
    {
        modDatabase::SetHttpTimeLimit(0);
        // Any prompt the program raised with no queued answer fails the test here, after the test
        // body has run.
        EXPECT_TRUE(script.unexpected().isEmpty());
    }

    // Reads the text of the QLineEdit with the given object name inside the dialog.
    static QString box(QDialog* d, const char* name)
    {
        return d->findChild<QLineEdit*>(QString::fromLatin1(name))->text();
    }
    // Counts only modal-dialog records, not message boxes, so a test can check that the result
    // window itself was never shown.
    int modalsShown() const
    {
        int n = 0;
        for (const auto& r : script.records())
            n += r.kind == Prompts::Kind::Modal ? 1 : 0;
        return n;
    }
};

// OpenResult runs the dialog modally, so all inspection happens in the answerModal handler, which
// copies out the values that the checks after OpenResult compare.
TEST_F(RaceResult, ShowsTheRaceWithTheHorseInBold)
{
    QMap<QString, QString> boxes;
    QList<QStringList> rows;
    QList<QList<bool>> bold;
    script.answerModal([&](QDialog* d) {
        for (const char* name : {"txtMeetDesc", "txtMeetType", "txtMeetState", "txtRaceDesc", "txtRaceType",
                                 "txtRaceClass", "txtSec", "txtCond", "txtLimWeight", "txtValue"})
            boxes[QString::fromLatin1(name)] = box(d, name);
        auto* g = d->findChild<Grid*>(QStringLiteral("grdResults"));
        // Grid rows and columns are numbered from 1, so both loops run from 1 through rows() and
        // columns() inclusive.
        for (int r = 1; r <= g->rows(); ++r) {
            QStringList texts;
            QList<bool> weights;
            for (int c = 1; c <= g->columns(); ++c) {
                texts << g->cellText(r, c);
                weights << g->cellFont(r, c).bold();
            }
            rows << texts;
            bold << weights;
        }
        EXPECT_TRUE(d->findChild<QLabel*>(QStringLiteral("lblDescription"))->text().isEmpty());
        // Only the horizontal alignment bits are compared: the finish position in column 1 is
        // right-aligned and the horse name in column 2 is left-aligned.
        EXPECT_EQ(g->cellAlignment(1, 1) & Qt::AlignHorizontal_Mask, Qt::AlignRight);
        EXPECT_EQ(g->cellAlignment(1, 2) & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
        EXPECT_TRUE(SavePicture(d, QStringLiteral("race-result.png")));
        // Accepting the dialog ends the modal loop so that OpenResult can return.
        d->accept();
    });

    // The horse is passed in mixed case while the data holds SUPER HORSE, so the bold match must
    // not depend on case.
    frmRaceResult::OpenResult(kDate, QStringLiteral("FLEM"), QStringLiteral("5"), QStringLiteral("Super Horse"));

    // One query fetches the header, and its text must equal HeaderSql for the same date, track and
    // race; a second fetches the finishers; nothing else is sent.
    ASSERT_EQ(server.sqlQueries().size(), 2);
    EXPECT_EQ(server.sqlQueries()[0], frmRaceResult::HeaderSql(kDate, QStringLiteral("FLEM"), QStringLiteral("5")));
    EXPECT_TRUE(server.sqlQueries()[0].endsWith(
        QStringLiteral("AND RDate = '2024/06/01' AND RTrack = 'FLEM' AND RRaceNo = '5' ")));
    // The meeting date goes from 2024/06/01 to 01/06/2024, between a leading space plus the track
    // and the club after " - ".
    EXPECT_EQ(boxes[QStringLiteral("txtMeetDesc")], QStringLiteral(" FLEM 01/06/2024 - VRC"));
    EXPECT_EQ(boxes[QStringLiteral("txtMeetType")], QStringLiteral(" Metro"));
    EXPECT_EQ(boxes[QStringLiteral("txtMeetState")], QStringLiteral("VIC"));
    // The race number is padded to 5 characters and the distance to 8, so "5" becomes "5    " and
    // 1400 becomes "1400    ", followed by the race name.
    EXPECT_EQ(boxes[QStringLiteral("txtRaceDesc")], QStringLiteral("5    1400    WINTER HANDICAP"));
    EXPECT_EQ(boxes[QStringLiteral("txtRaceType")], QString());
    EXPECT_EQ(boxes[QStringLiteral("txtRaceClass")], QStringLiteral("BM70"));
    EXPECT_EQ(boxes[QStringLiteral("txtSec")], QStringLiteral("083.40"));
    EXPECT_EQ(boxes[QStringLiteral("txtCond")], QStringLiteral("Good"));
    EXPECT_EQ(boxes[QStringLiteral("txtLimWeight")], QStringLiteral("54"));
    // The stored value is multiplied by 1000: 12.5 gives 12500, shown with a thousands separator
    // and two decimals.
    EXPECT_EQ(boxes[QStringLiteral("txtValue")], QStringLiteral("$ 12,500.00"));

    ASSERT_EQ(rows.size(), 3);
    // Names come back in title case, and rows follow the finishing order.
    EXPECT_EQ(rows[0], (QStringList{"1", "Red Sky", "Won", "A Brown", "4", "57", "", "0302", "J Hawkes", "$4.60",
                                    "30000", "5 M", "Red Sire/Sky Dam"}));
    // No horse master row: an empty type and a lone "/".
    EXPECT_EQ(rows[2].mid(11), (QStringList{"", "/"}));
    // Super Horse is the second row, so its flags are bold[1]. Every column except the first and
    // the last two is bold, so position, age/sex and breeding stay plain.
    const QList<bool> superRow = {false, true, true, true, true, true, true, true, true, true, true, false, false};
    EXPECT_EQ(bold[1], superRow);
    for (const QList<bool>& other : {bold[0], bold[2]})
        EXPECT_FALSE(other.contains(true));
    // Closing the window saved one width per grid column, 13 in all.
    EXPECT_EQ(gAppSettings.RaceResultsGridWidth.split(QLatin1Char(',')).size(), 13);
}

// Calls FillHeader directly on a loaded window with a field list in this order: club, meeting
// type, state, distance, race name, class, seconds, going, limit weight, value.
TEST_F(RaceResult, HeaderBoxesReadTypesConditionsPaddingAndMoney)
{
    frmRaceResult w;
    w.Form_Load();
    // C maps to " Country", H to "Heavy", and 0.75 times 1000 to "$ 750.00".
    const QStringList f = {"VRC", "C", "VIC", "1200", "MAIDEN", "MDN", "72.10", "H", "56", "0.75"};
    w.FillHeader(kDate, QStringLiteral("CAUL"), QStringLiteral("3"), f);
    EXPECT_EQ(w.txtMeetType->text(), QStringLiteral(" Country"));
    EXPECT_EQ(w.txtCond->text(), QStringLiteral("Heavy"));
    EXPECT_EQ(w.txtRaceDesc->text(), QStringLiteral("3    1200    MAIDEN"));
    EXPECT_EQ(w.txtValue->text(), QStringLiteral("$ 750.00"));

    QStringList g = f;
    g[1] = QStringLiteral("P");
    g[7] = QStringLiteral("F");
    // A race number longer than 5 characters is cut, not padded: "1234567" gives "12345", followed
    // directly by "1200    ".
    w.FillHeader(kDate, QStringLiteral("CAUL"), QStringLiteral("1234567"), g);
    EXPECT_EQ(w.txtMeetType->text(), QStringLiteral(" Provincial"));
    EXPECT_EQ(w.txtCond->text(), QStringLiteral("Fast"));
    EXPECT_TRUE(w.txtRaceDesc->text().startsWith(QStringLiteral("123451200    ")));
    // An empty meeting type shows "Unknown", while an unrecognised code such as X leaves the box
    // empty.
    g[1] = QString();
    w.FillHeader(kDate, QStringLiteral("CAUL"), QStringLiteral("3"), g);
    EXPECT_EQ(w.txtMeetType->text(), QStringLiteral("Unknown"));
    g[1] = QStringLiteral("X");
    w.FillHeader(kDate, QStringLiteral("CAUL"), QStringLiteral("3"), g);
    EXPECT_EQ(w.txtMeetType->text(), QString());

    // A short header row fills what it has; a value that is no number shows nothing.
    w.FillHeader(kDate, QStringLiteral("CAUL"), QStringLiteral("3"), {"VRC", "M", "VIC"});
    EXPECT_EQ(w.txtMeetState->text(), QStringLiteral("VIC"));
    EXPECT_EQ(w.txtValue->text(), QString());
    EXPECT_EQ(frmRaceResult::MoneyText(QStringLiteral("abc")), QString());
    // 1234.5678 times 1000 is 1234567.8, printed with two decimals as "$ 1,234,567.80".
    EXPECT_EQ(frmRaceResult::MoneyText(QStringLiteral("1234.5678")), QStringLiteral("$ 1,234,567.80"));
    // Pads on the right with spaces up to the given width.
    EXPECT_EQ(frmRaceResult::PadText(5, QStringLiteral("ab")), QStringLiteral("ab   "));
}

TEST_F(RaceResult, ARaceWithoutFinishersShowsAnEmptyGrid)
{
    // Race 9 exists with an empty list of finishers, unlike race 8 in the error test, which does
    // not exist at all.
    AddFormRace(server, QStringLiteral("2024-06-01"), QStringLiteral("FLEM"), 9, QStringLiteral("G"), {});
    int rows = -1;
    QString desc;
    script.answerModal([&](QDialog* d) {
        rows = d->findChild<Grid*>(QStringLiteral("grdResults"))->rows();
        desc = box(d, "txtRaceDesc");
        d->accept();
    });
    frmRaceResult::OpenResult(kDate, QStringLiteral("FLEM"), QStringLiteral("9"), QStringLiteral("Super Horse"));
    EXPECT_EQ(rows, 0);
    EXPECT_TRUE(desc.startsWith(QStringLiteral("9    1400")));
}

// Each failure here gives one critical message box titled "Connection error" and no result window.
// The three openings cover a failing header, an empty header and a failing finishers query.
TEST_F(RaceResult, ErrorAndEmptyRepliesAreReportedAndTheWindowIsNotShown)
{
    // The queued 500 answers the first request, which is the header query.
    server.enqueue(FixtureServer::Reply::withStatus(500, "Internal Server Error"));
    script.answerMsgBox(Prompts::vbOK);
    frmRaceResult::OpenResult(kDate, QStringLiteral("FLEM"), QStringLiteral("5"), QStringLiteral("Super Horse"));
    ASSERT_EQ(script.messages().size(), 1);
    EXPECT_EQ(script.messages()[0].text, QStringLiteral("Error: 500 Internal Server Error"));
    EXPECT_EQ(script.messages()[0].title, QStringLiteral("Connection error"));
    EXPECT_EQ(script.messages()[0].style, int(Prompts::vbCritical));

    // No such race: the header comes back empty.
    script.answerMsgBox(Prompts::vbOK);
    // Nothing is queued, so the fixture serves race 8, which has no rows, and the empty header is
    // reported as no data.
    frmRaceResult::OpenResult(kDate, QStringLiteral("FLEM"), QStringLiteral("8"), QStringLiteral("Super Horse"));
    ASSERT_EQ(script.messages().size(), 2);
    EXPECT_EQ(script.messages()[1].text, QStringLiteral("No Data Returned. conatct Support"));
    EXPECT_EQ(script.messages()[1].title, QStringLiteral("Connection error"));

    // The finishers query failing after a good header.
    server.enqueue(FixtureServer::Reply::serve());
    server.enqueue(FixtureServer::Reply::withStatus(404, "Not Found"));
    script.answerMsgBox(Prompts::vbOK);
    frmRaceResult::OpenResult(kDate, QStringLiteral("FLEM"), QStringLiteral("5"), QStringLiteral("Super Horse"));
    ASSERT_EQ(script.messages().size(), 3);
    EXPECT_EQ(script.messages()[2].text, QStringLiteral("Error: 404 Not Found"));
    EXPECT_EQ(modalsShown(), 0);
    // After these failures the wait cursor is gone, so no override cursor is left behind.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(RaceResult, RepliesNotInTheServicesFormatAreReportedAndTheWindowIsNotShown)
{
    const QByteArray page =
        "<!DOCTYPE html><html><head><title>Sign in</title></head><body>VRC|M|VIC<br>Welcome</body></html>";
    // The explicit length 22 keeps the bytes after the embedded zero byte; without it the
    // QByteArray constructor would stop at that byte.
    const QByteArray noise("\x89PNG\r\n\x1a\n\x00\x01|garbage\xff\xfe", 22);
    // A web page or random bytes for the header, then for the finishers
    // after a good header.
    for (const QByteArray& body : {page, noise}) {
        SCOPED_TRACE(body.toStdString());
        server.enqueue(FixtureServer::Reply::withBody(body));
        script.answerMsgBox(Prompts::vbOK);
        frmRaceResult::OpenResult(kDate, QStringLiteral("FLEM"), QStringLiteral("5"), QStringLiteral("Super Horse"));
        // serve() answers the header normally, so this same body reaches the finishers query.
        server.enqueue(FixtureServer::Reply::serve());
        server.enqueue(FixtureServer::Reply::withBody(body));
        script.answerMsgBox(Prompts::vbOK);
        frmRaceResult::OpenResult(kDate, QStringLiteral("FLEM"), QStringLiteral("5"), QStringLiteral("Super Horse"));
    }
    const auto shown = script.messages();
    // Two bodies, each failing once as the header reply and once as the finishers reply, give 4
    // messages.
    ASSERT_EQ(shown.size(), 4);
    for (const auto& m : shown) {
        EXPECT_EQ(m.text, modDatabase::kMalformedReplyText);
        EXPECT_EQ(m.title, QStringLiteral("Connection error"));
    }
    EXPECT_EQ(modalsShown(), 0);
    // For each body the first opening sends 1 query and the second sends 2, so 3 per body and 6 in
    // all.
    EXPECT_EQ(server.sqlQueries().size(), 6);
}

TEST_F(RaceResult, ASecondOpeningDuringTheWaitDoesNothing)
{
    // The queued reply lets the 100 ms timer fire the second call, for Red Sky, while the first
    // call is still waiting.
    server.enqueue(FixtureServer::Reply::serve(400));
    QTimer::singleShot(100, [] {
        frmRaceResult::OpenResult(kDate, QStringLiteral("FLEM"), QStringLiteral("5"), QStringLiteral("Red Sky"));
    });
    script.answerModal([](QDialog* d) { d->accept(); });
    frmRaceResult::OpenResult(kDate, QStringLiteral("FLEM"), QStringLiteral("5"), QStringLiteral("Super Horse"));
    // Only the first call's two queries and its single window appear.
    EXPECT_EQ(server.sqlQueries().size(), 2);
    EXPECT_EQ(modalsShown(), 1);
}

// What is stored is the frame's place, and it is where the window opens
// again: under a window manager's frame it never creeps by the title bar.
TEST_F(RaceResult, ReopensWhereItWasLeftUnderAFrame)
{
    // The stored geometry is 15 times the pixel values: left 150, top 100, and an inside of 700 by
    // 450.
    gAppSettings.RaceResultsMax = false;
    gAppSettings.RaceResultsLeft = 150 * 15;
    gAppSettings.RaceResultsTop = 100 * 15;
    gAppSettings.RaceResultsWidth = 700 * 15;
    gAppSettings.RaceResultsHeight = 450 * 15;
    // Three openings in a row show that the stored place does not drift with each close and
    // reopen.
    for (int opening = 1; opening <= 3; ++opening) {
        SCOPED_TRACE(opening);
        bool framed = false;
        QRect frame, inside;
        script.answerModal([&](QDialog* d) {
            if (QTest::qWaitForWindowExposed(d)) {
                // For a top-level widget, pos() is the frame's corner and geometry() is the client
                // area, so they differ only when a frame is drawn.
                framed = d->geometry().topLeft() != d->pos();
                frame = d->frameGeometry();
                inside = d->geometry();
            }
            d->accept();
        });
        frmRaceResult::OpenResult(kDate, QStringLiteral("FLEM"), QStringLiteral("5"), QStringLiteral("Super Horse"));
        ASSERT_TRUE(framed); // the window has a frame
        // The stored left and top place the frame, while the stored width and height size the
        // client area.
        EXPECT_EQ(frame.x(), 150);
        EXPECT_EQ(frame.y(), 100);
        EXPECT_EQ(inside.width(), 700);
        EXPECT_EQ(inside.height(), 450);
        EXPECT_EQ(gAppSettings.RaceResultsLeft, 150 * 15);
        EXPECT_EQ(gAppSettings.RaceResultsTop, 100 * 15);
        EXPECT_EQ(gAppSettings.RaceResultsWidth, 700 * 15);
        EXPECT_EQ(gAppSettings.RaceResultsHeight, 450 * 15);
    }
}

TEST_F(RaceResult, LayoutIsRestoredAndSaved)
{
    // Only the first entry, 50, is usable; the empty entry, 0 and x all fall back to the width the
    // layout makes. Only 4 of the 13 columns are listed.
    gAppSettings.RaceResultsGridWidth = QStringLiteral("50,,0,x");
    gAppSettings.RaceResultsGridOrder = QStringLiteral("");
    gAppSettings.RaceResultsLeft = 300;
    // 12000 divided by 15 gives the 800-pixel width checked in the handler.
    gAppSettings.RaceResultsWidth = 12000;
    QList<int> widths, made;
    script.answerModal([&](QDialog* d) {
        auto* g = d->findChild<Grid*>(QStringLiteral("grdResults"));
        widths = {g->colWidth(1), g->colWidth(2), g->colWidth(3), g->colWidth(4)};
        // Column 1 as saved; the others (saved as nothing usable) as the
        // layout made them for the font in use.
        made << 50;
        for (int col = 2; col <= 4; ++col) {
            Grid probe;
            probe.setFont(g->font());
            // A throwaway grid with the same font adds each column with its design width from {50,
            // 120, 70, 100}, giving the width the layout makes for it.
            made << probe.colWidth(probe.addColumn(QString(), g->colHeader(col), QList<int>{50, 120, 70, 100}[col - 1]));
        }
        EXPECT_EQ(d->width(), 800);
        g->setColWidth(2, 150);
        // Moving column 13 to position 1 is saved as "1" in the thirteenth entry of the order
        // list.
        g->setColPosition(13, 1);
        d->accept();
    });
    frmRaceResult::OpenResult(kDate, QStringLiteral("FLEM"), QStringLiteral("5"), QStringLiteral("Super Horse"));
    EXPECT_EQ(widths, made);
    const QStringList saved = gAppSettings.RaceResultsGridWidth.split(QLatin1Char(','));
    ASSERT_EQ(saved.size(), 13);
    EXPECT_EQ(saved[1], QStringLiteral("150"));
    EXPECT_EQ(gAppSettings.RaceResultsGridOrder.split(QLatin1Char(',')).value(12), QStringLiteral("1"));
    EXPECT_EQ(gAppSettings.RaceResultsWidth, 800 * 15);
    EXPECT_FALSE(gAppSettings.RaceResultsMax);

    // Saved to the registry store as well: a fresh load reads them back.
    cAppSettings fresh;
    fresh.LoadSettings();
    EXPECT_EQ(fresh.RaceResultsGridWidth, gAppSettings.RaceResultsGridWidth);
}
} // namespace
