/*
 * A meeting viewer dialog that shows a meeting's header and its race list, with side grids of
 * meetings and jockeys. Its field of runners is either one race or, when RaceNumber is 0, the
 * whole meeting grouped by race. Form_Load reads the current meeting and race from gMainState,
 * fills the headers, columns, lists and field in a fixed order, and then restores the saved window
 * place and column layout; done() saves them back through Form_Unload. Clicks on the meeting or
 * race list reload the headers and the field. RaceTable maps a race number to its code and its
 * group row: LoadRaceList fills the codes, and IndexRaceGroupRows fills the group rows after the
 * field is loaded. Database steps run through guarded(), so a failure shows a message and the
 * window stays usable.
 */
#include "raceview/FrmRace.h"

#include "core/cAppSettings.h"
#include "core/modDatabase.h"
#include "core/modJockeyBooking.h"
#include "core/modJockeyLists.h"
#include "core/modJockeyStats.h"
#include "core/modShared.h"
#include "core/modUtils.h"
#include "platform/Clock.h"
#include "platform/ComboEx.h"
#include "platform/Grid.h"
#include "platform/ImageList.h"
#include "platform/PopMenu.h"
#include "platform/Prompts.h"
#include "platform/Twips.h"
#include "platform/VbError.h"
#include "platform/WaitCursor.h"
#include "platform/WindowFit.h"
#include "raceview/MeetingReport.h"

#include <QAction>
#include <QApplication>
#include <QScreen>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace
{
constexpr qint64 kBlue = 16711680; // 0xFF0000 as a Windows colour
// Windows colours are 0x00BBGGRR, so 255 is pure red and 0xFFFF below is red plus green, which is
// yellow.
constexpr qint64 kRed = 255;
constexpr qint64 kBlack = 0;
constexpr qint64 kYellow = 0xFFFF;
// Icon indexes into the grid's image list; -1 is passed elsewhere for no icon.
constexpr int kIconWin = ImageList::IconBestWin;
constexpr int kIconPlaced = ImageList::IconBestPlaced;
constexpr int kIconConfirmed = ImageList::IconConfirmed;

constexpr Qt::Alignment kLeft = Qt::AlignLeft | Qt::AlignVCenter;
constexpr Qt::Alignment kRight = Qt::AlignRight | Qt::AlignVCenter;
constexpr Qt::Alignment kCentre = Qt::AlignHCenter | Qt::AlignVCenter;

// Marks the race type list's entry of a stored type the list itself lacks.
const QVariant kStoredOnlyType = QStringLiteral("stored only");

using modUtils::TextOf;

/** A stored number as the field shows it: "" for Null, no trailing zeros. */
QString numberText(const QVariant& v)
{
    // Returns an empty string for an invalid or Null value.
    if (!v.isValid() || v.isNull())
        return QString();
    bool ok = false;
    const double d = v.toDouble(&ok);
    // Text that does not read as a number is shown as stored, trimmed.
    if (!ok)
        return v.toString().trimmed();
    // Single-precision values from the form database: seven digits is all
    // they ever held.
    return QString::number(d, 'g', 7);
}

/** The race number right-aligned in two places (wider numbers kept whole). */
QString raceNumberText(int race)
{
    // Example: race 5 gives " 5" and race 12 gives "12", so group labels sorted as text still
    // follow race order up to 99.
    return QString::number(race).rightJustified(2, QLatin1Char(' '));
}

/** Runs a database step of a handler; a failure is reported and the window
 *  goes on (the step's work is left as far as it got). */
template <typename F>
bool guarded(const QString& what, F&& work)
{
    // Only VbError is caught; any other exception leaves the handler.
    try {
        work();
        return true;
    } catch (const VbError& e) {
        Prompts::MsgBox(what + QStringLiteral(" failed. ") + QStringLiteral("\r") + e.description(),
                        Prompts::vbOKOnly + Prompts::vbExclamation, QStringLiteral("Error"));
        // False lets a caller skip what depends on the step, as LoadRaceField does with its
        // grouping.
        return false;
    }
}

template <typename W>
W* named(W* widget, const char* name)
{
    // Returns the widget itself, so that creating and naming fit in one expression.
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

QPushButton* button(QWidget* parent, const char* name, const QString& caption)
{
    return named(new QPushButton(caption, parent), name);
}

QLabel* label(QWidget* parent, const char* name, const QString& caption)
{
    return named(new QLabel(caption, parent), name);
}

QLineEdit* box(QWidget* parent, const char* name, bool readOnly)
{
    auto* b = named(new QLineEdit(parent), name);
    // The contact boxes are editable; the meeting boxes are read-only.
    b->setReadOnly(readOnly);
    return b;
}

Grid* grid(QWidget* parent, const char* name)
{
    return named(new Grid(parent), name);
}

/** One column of the field as it is created at load. */
struct FieldColumnDef
{
    const char* key;
    const char* caption;
    int width; // -1: the grid's default
    Qt::Alignment align;
    bool visible;
    Grid::SortType sort;
    bool desc; // first header click sorts descending
};

// Column 18 is filled in by the stage (see applyStageColumn); the entry here
// is its "N/A" form.
const FieldColumnDef kFieldColumns[FrmRace::FieldColumnCount] = {
    {"Nbr", "Nbr", 20, Qt::AlignLeft, true, Grid::SortNumeric, false},
    {"Race", "Race", 20, Qt::AlignHCenter, false, Grid::SortNumeric, false},
    {"Form", "Form", 55, Qt::AlignHCenter, true, Grid::SortText, false},
    {"Horse", "Horse", 130, Qt::AlignLeft, true, Grid::SortText, false},
    {"Hicon1", "", 15, Qt::AlignLeft, true, Grid::SortIcon, true},
    {"Hicon2", "", 15, Qt::AlignLeft, true, Grid::SortIcon, true},
    {"Trainer", "Trainer", 115, Qt::AlignLeft, true, Grid::SortText, false},
    {"Ticon1", "", 15, Qt::AlignLeft, true, Grid::SortIcon, true},
    {"Ticon2", "", 15, Qt::AlignLeft, true, Grid::SortIcon, true},
    {"Wgt", "Wgt", 40, Qt::AlignHCenter, true, Grid::SortNumeric, true},
    {"Rtg", "Bmk ", 40, Qt::AlignHCenter, true, Grid::SortNumeric, true},
    {"Details", "Details", -1, Qt::AlignRight, true, Grid::SortText, false},
    {"Class", "Class", 57, Qt::AlignLeft, true, Grid::SortText, false},
    {"Jockey", "Jockey", 120, Qt::AlignLeft, true, Grid::SortText, false},
    {"RaceDetails", "Race", 80, Qt::AlignLeft, false, Grid::SortText, false},
    {"Booking", "Booking Status", 130, Qt::AlignLeft, true, Grid::SortText, false},
    {"TrainerLoc", "Locn", 20, Qt::AlignLeft, true, Grid::SortText, false},
    {"N/A", "N/A", 30, Qt::AlignLeft, false, Grid::SortText, false},
    {"Ball/BarrNum", "", 10, Qt::AlignLeft, false, Grid::SortNumeric, false},
    {"LastJockey", "Last Rider", 110, Qt::AlignLeft, true, Grid::SortText, false},
    {"Last Ride Days", "Lst Ride Days", 25, Qt::AlignLeft, true, Grid::SortNumeric, false},
    {"LastWeight", "L Wgt", 40, Qt::AlignHCenter, true, Grid::SortNumeric, false},
    {"LastRide Class", "L Class", 50, Qt::AlignLeft, true, Grid::SortItemData, false},
    {"Last Race Value", "L Prz", 50, Qt::AlignLeft, true, Grid::SortNumeric, false},
    {"Margin", "Marg Avg", 40, Qt::AlignHCenter, true, Grid::SortNumeric, true},
    {"Rating", "Rtg", 40, Qt::AlignHCenter, true, Grid::SortNumeric, true},
    {"AvgWin", "Avg Win", 60, Qt::AlignHCenter, true, Grid::SortNumeric, false},
    {"Last 800/400", "8/4", 60, Qt::AlignHCenter, true, Grid::SortNumeric, false},
    {"Sec", "600", 60, Qt::AlignHCenter, true, Grid::SortNumeric, true},
    {"FormTrainer", "", -1, Qt::AlignLeft, false, Grid::SortText, false},
    {"BookText", "", 100, Qt::AlignLeft, true, Grid::SortText, false},
};

/** Icon of a best finishing position: a win, another placing, or none. A 0
 *  (no managed jockey counted) is no placing at all. */
int bestPositionIcon(const QVariant& value)
{
    // A Null or missing position gives -1, so the cell gets no icon.
    if (!value.isValid() || value.isNull())
        return -1;
    // Example: "1" gives the win icon, "3" the placed icon, and "0" no icon.
    const double pos = modUtils::Val(value.toString());
    if (pos == 1)
        return kIconWin;
    if (pos == 0)
        return -1;
    return kIconPlaced;
}
} // namespace

// ---- Construction ----------------------------------------------------------------------

FrmRace::FrmRace(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmRace"));
    setWindowTitle(QStringLiteral("Meeting : View"));
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint | Qt::WindowMinimizeButtonHint);
    // Set before buildControls, since Image1 takes its picture from this list.
    imlGrdRace = modJockey::GridImages();
    buildControls();
}

FrmRace::~FrmRace()
{
    // The menu made by buildPopMenus, which also deletes any earlier one.
    delete m_popMenu;
}

void FrmRace::buildControls()
{
    grdRace = grid(this, "grdRace");
    grdRaces = grid(this, "grdRaces");
    grdMeeting = grid(this, "grdMeeting");
    grdJockey = grid(this, "grdJockey");

    txtMeeting = box(this, "txtMeeting", true);
    txtMeetingDetails = box(this, "txtMeetingDetails", true);
    txtMeetingType = box(this, "txtMeetingType", true);
    lblState = label(this, "lblState", QStringLiteral("State"));
    lblMetro = label(this, "lblMetro", QStringLiteral("Metro/Prov"));
    lblRaceType = label(this, "lblRaceType", QStringLiteral("Race Type"));
    lblRaceTxt = label(this, "lblRaceTxt", QStringLiteral("Race"));
    txtRace = named(new QTextEdit(this), "txtRace");
    txtRace->setReadOnly(true);
    // Room for the three lines that ShowRaceHeader writes.
    txtRace->setFixedHeight(64);
    cmbRaceType = named(new QComboBox(this), "cmbRaceType");
    cmbRaceType->setMinimumWidth(110);

    cmdExit = button(this, "cmdExit", QStringLiteral("E&xit"));
    cmdRating = button(this, "cmdRating", QStringLiteral("Update &Ratings"));
    cmdCalcWgts = button(this, "cmdCalcWgts", QStringLiteral("Caculate &Weights"));
    CmdUpdExtra = button(this, "CmdUpdExtra", QStringLiteral("Update &Extras"));
    cmdPrint = button(this, "cmdPrint", QStringLiteral("&Print Meeting"));
    // With autoDefault off, no button becomes the default that Enter presses while the user types
    // in a box.
    for (QPushButton* b : {cmdExit, cmdRating, cmdCalcWgts, CmdUpdExtra, cmdPrint})
        b->setAutoDefault(false);

    // Kept hidden; Form_Load fills them with the jockeys and the booking texts.
    cmbJockey = named(new ComboEx(this), "cmbJockey");
    cmbJockey->setVisible(false);
    cmbBookText = named(new ComboEx(this), "cmbBookText");
    cmbBookText->setVisible(false);
    TxtTrainPhone = box(this, "TxtTrainPhone", false);
    txtTrainMobile = box(this, "txtTrainMobile", false);
    txtTrainLocation = box(this, "txtTrainLocation", false);
    lblBackColor = label(this, "lblBackColor", QStringLiteral("BackColor for Jockey"));
    lblBackColor->setVisible(false);
    lblJockey = label(this, "lblJockey", QStringLiteral("Jockey for Drag drop"));
    // Both labels only carry the dragged jockey from the press to the drop.
    lblJockey->setVisible(false);
    Image1 = label(this, "Image1", QString());
    Image1->setPixmap(imlGrdRace->pixmap(ImageList::IconHorseForm));

    mnuPURaceEnt = named(new QMenu(QStringLiteral("Race Entries"), this), "mnuPURaceEnt");
    MnuVicRatings = named(new QAction(QStringLiteral("Ratings"), this), "MnuVicRatings");
    mnuRego = named(new QAction(QStringLiteral("Rego Search"), this), "mnuRego");
    mnuPURaceEnt->addAction(MnuVicRatings);
    mnuPURaceEnt->addAction(mnuRego);
    // The menu itself is never shown; its items are reached by their keys
    // from anywhere in the window (a text box keeps Ctrl+V for pasting).
    MnuVicRatings->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_V));
    mnuRego->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    for (QAction* item : {MnuVicRatings, mnuRego}) {
        // Actions in a menu that is never shown do not fire; added to the window, their keys work
        // wherever focus is in it.
        item->setShortcutContext(Qt::WindowShortcut);
        addAction(item);
    }

    // Meeting header: code, details and stage on one line; state, meeting
    // type and the race code of the weight calculation below.
    auto* header = new QGridLayout;
    header->addWidget(txtMeeting, 0, 0);
    // The meeting details span four columns, so the code and stage boxes keep their capped widths.
    header->addWidget(txtMeetingDetails, 0, 1, 1, 4);
    header->addWidget(txtMeetingType, 0, 5);
    header->addWidget(lblState, 1, 0);
    header->addWidget(lblMetro, 1, 1);
    header->addWidget(lblRaceTxt, 1, 2);
    header->addWidget(lblRaceType, 1, 3);
    header->addWidget(cmbRaceType, 1, 4);
    header->setColumnStretch(1, 1);
    header->setColumnStretch(2, 2);
    txtMeeting->setMaximumWidth(90);
    txtMeetingType->setMaximumWidth(50);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(Image1);
    buttons->addStretch(1);
    for (QPushButton* b : {cmdRating, cmdCalcWgts, CmdUpdExtra, cmdPrint, cmdExit})
        buttons->addWidget(b);

    auto* centre = new QVBoxLayout;
    centre->addLayout(header);
    centre->addWidget(txtRace);
    centre->addWidget(grdRace, 1);
    centre->addLayout(buttons);

    auto* left = new QVBoxLayout;
    left->addWidget(grdMeeting, 2);
    left->addWidget(grdRaces, 3);
    // Starting widths only; Form_Load widens both to their columns once these are set up.
    grdMeeting->setFixedWidth(150);
    grdRaces->setFixedWidth(150);

    auto* trainer = new QGridLayout;
    trainer->addWidget(new QLabel(QStringLiteral("Location"), this), 0, 0);
    trainer->addWidget(txtTrainLocation, 0, 1);
    trainer->addWidget(new QLabel(QStringLiteral("Phone"), this), 1, 0);
    trainer->addWidget(TxtTrainPhone, 1, 1);
    trainer->addWidget(new QLabel(QStringLiteral("Mobile"), this), 2, 0);
    trainer->addWidget(txtTrainMobile, 2, 1);

    auto* right = new QVBoxLayout;
    right->addWidget(grdJockey, 1);
    right->addWidget(lblJockey);
    right->addWidget(lblBackColor);
    right->addLayout(trainer);
    grdJockey->setFixedWidth(170);

    // Passing this makes it the dialog's layout, which then holds the three columns.
    auto* top = new QHBoxLayout(this);
    top->addLayout(left);
    top->addLayout(centre, 1);
    top->addLayout(right);

    connect(cmdExit, &QPushButton::clicked, this, &FrmRace::cmdExit_Click);
    connect(cmdCalcWgts, &QPushButton::clicked, this, &FrmRace::cmdCalcWgts_Click);
    connect(cmdRating, &QPushButton::clicked, this, &FrmRace::cmdRating_Click);
    connect(CmdUpdExtra, &QPushButton::clicked, this, &FrmRace::CmdUpdExtra_Click);
    connect(cmdPrint, &QPushButton::clicked, this, &FrmRace::cmdPrint_Click);
    connect(grdMeeting, &Grid::mouseUp, this, &FrmRace::grdMeeting_OnMouseUp);
    connect(grdRaces, &Grid::mouseUp, this, &FrmRace::grdRaces_OnMouseUp);
    connect(MnuVicRatings, &QAction::triggered, this, &FrmRace::MnuVicRatings_Click);
    connect(mnuRego, &QAction::triggered, this, &FrmRace::mnuRego_Click);
    connectFieldGestures();
}

void FrmRace::buildPopMenus()
{
    // Rebuilt at each load, so items never pile up on the earlier menu.
    delete m_popMenu;
    m_popMenu = new PopMenu(this, imlGrdRace);
    m_popMenu->addItem(QStringLiteral("Horse &Form"), QStringLiteral("Display the Horses Form Data"),
                       QStringLiteral("Horse Form"), 9);
    m_popMenu->addItem(QStringLiteral("&Rego Seach"), QStringLiteral("Display Horse Recistration"),
                       QStringLiteral("Rego"), 2);
    m_popMenu->addItem(QStringLiteral("Horse Ra&ting"), QStringLiteral("Display Horse Racting(Vic)"),
                       QStringLiteral("Rating"), 8);
    m_popMenu->addItem(QStringLiteral("&Jockey Form"), QStringLiteral("Display Jockeys Form"),
                       QStringLiteral("Jockey"), 4);
    m_popMenu->addItem(QStringLiteral("Trainer Form"), QStringLiteral("Display Tainers Form"),
                       QStringLiteral("Trainer"), 3);
    m_popMenu->addItem(QStringLiteral("&Video Form"), QStringLiteral("Display Video Form"), QStringLiteral("Video"),
                       10, false);
    // The menu is cleared between the two store() calls, so the set stored as "Jockey" is built
    // from its own two items only.
    m_popMenu->store(QStringLiteral("Race"));
    m_popMenu->clear();
    m_popMenu->addItem(QStringLiteral("&Jockey Form"), QStringLiteral("Display Jockeys Form"),
                       QStringLiteral("Jockey"), 4);
    m_popMenu->addItem(QStringLiteral("Select Jockey for Icons"), QStringLiteral("Display Tainers Form"),
                       QStringLiteral("SelJockeyIcon"), 8);
    m_popMenu->store(QStringLiteral("Jockey"));
}

void FrmRace::setupFieldColumns()
{
    // Columns are added in table order, so each column's number matches its Col constant in
    // FrmRace.
    grdRace->clearGrid();
    grdRace->setImageList(imlGrdRace);
    grdRace->setDefaultRowHeight(18);
    for (const FieldColumnDef& c : kFieldColumns)
        grdRace->addColumn(QString::fromLatin1(c.key), QString::fromLatin1(c.caption), c.width, c.align, c.sort,
                           c.visible, c.desc ? QStringLiteral("Desc") : QString());
    // Nothing fills the row-text column; it stays a column of the layout lists.
    grdRace->setRowTextColumn(ColBookText);
    // The race label column is shown only for the whole meeting, where it later becomes the group
    // column.
    grdRace->setColVisible(ColRaceLabel, WholeMeeting);
    // Called after ShowMeetingHeader has set txtMeetingType, so the stage column matches the
    // meeting.
    applyStageColumn(txtMeetingType->text());
    grdRace->setRowMode(true);
    // The double-click handler decides itself (statistics on the icon
    // columns, the lists on their cells, confirming elsewhere), so the grid's
    // own edit request would act a second time.
    grdRace->setEditOnDoubleClick(false);
}

void FrmRace::applyStageColumn(const QString& stage)
{
    // The column is always there, so every later column keeps its number; a
    // stage other than weights or acceptances shows it as the hidden "N/A".
    // Its width is set only when the stage changes it, so a reload of the
    // same stage keeps the width the user gave it.
    const QString key = stage == QLatin1String("WGT")   ? QStringLiteral("Ballot")
                        : stage == QLatin1String("ACP") ? QStringLiteral("Barr")
                                                        : QStringLiteral("N/A");
    // The table's entry already has the key "N/A", so a first setup for any other stage returns
    // here and keeps that hidden form.
    if (grdRace->colKey(ColBallotBarrier) == key)
        return;
    if (stage == QLatin1String("WGT")) {
        grdRace->setColKey(ColBallotBarrier, key);
        // Example: stage "WGT" gives the key "Ballot", the header "Bllt", width 30 and a text
        // sort, because its cells can carry marks such as "=" or E/B after the number.
        grdRace->setColHeader(ColBallotBarrier, QStringLiteral("Bllt"));
        // Shown before it is sized: a hidden column has no caption width.
        grdRace->setColVisible(ColBallotBarrier, true);
        grdRace->setColDesignWidth(ColBallotBarrier, 30);
        grdRace->setColSortType(ColBallotBarrier, Grid::SortText);
    } else if (stage == QLatin1String("ACP")) {
        // Stage "ACP" gives the key "Barr", the header "Bar", width 25 and a numeric sort.
        grdRace->setColKey(ColBallotBarrier, key);
        grdRace->setColHeader(ColBallotBarrier, QStringLiteral("Bar"));
        grdRace->setColVisible(ColBallotBarrier, true);
        grdRace->setColDesignWidth(ColBallotBarrier, 25);
        grdRace->setColSortType(ColBallotBarrier, Grid::SortNumeric);
    } else {
        grdRace->setColKey(ColBallotBarrier, key);
        grdRace->setColHeader(ColBallotBarrier, QStringLiteral("N/A"));
        grdRace->setColDesignWidth(ColBallotBarrier, 30);
        grdRace->setColSortType(ColBallotBarrier, Grid::SortText);
        // Hidden after it is sized, so the width is kept for the next stage that shows it.
        grdRace->setColVisible(ColBallotBarrier, false);
    }
}

void FrmRace::setupRaceListColumns()
{
    grdRaces->clearGrid();
    grdRaces->setDefaultRowHeight(18);
    // The race number, narrow and sorted by number.
    grdRaces->addColumn(QString(), QString(), 20, Qt::AlignLeft, Grid::SortNumeric);
    grdRaces->addColumn(QStringLiteral("Details"), QStringLiteral("Race"), -1);
    // A hidden third column, only for the whole meeting.
    if (WholeMeeting)
        grdRaces->addColumn(QStringLiteral("RaceRow"), QString(), -1, Qt::AlignLeft, Grid::SortText, false);
    grdRaces->setStretchLastColumn(true);
    grdRaces->setRowMode(true);
}

// ---- Opening and closing -----------------------------------------------------------------

void FrmRace::OpenFromMain()
{
    // A modal dialog on the stack, parented to the active window, and destroyed when ShowModal
    // returns.
    FrmRace form(QApplication::activeWindow());
    {
        // The wait cursor covers only the load; its block ends before the window is shown.
        WaitCursor wait;
        form.Form_Load();
    }
    Prompts::ShowModal(&form);
}

void FrmRace::Form_Load()
{
    MeetingCode = gMainState.strMeetingCur;
    RaceNumber = gMainState.IntRace;

    buildPopMenus();

    // A race number of 0 means the whole meeting; ratings are updated for a single race only.
    WholeMeeting = RaceNumber == 0;
    cmdRating->setEnabled(!WholeMeeting);

    // Comes first: the checks below read lblState and lblMetro, and setupFieldColumns reads the
    // stage that this sets.
    guarded(QStringLiteral("Loading the meeting"), [&] { ShowMeetingHeader(); });
    // The race types are listed before the race header shows the race's own
    // type. A filled list would stand on its first type: nothing is chosen
    // until a race is shown (in the whole meeting, until a runner is clicked).
    if (lblState->text() == QLatin1String("VIC")) {
        guarded(QStringLiteral("Loading the race types"),
                [&] { modJockey::LoadRaceTypeCombo(cmbRaceType, lblMetro->text()); });
        // Nothing is chosen until a race is shown.
        cmbRaceType->setCurrentIndex(-1);
    }
    if (!WholeMeeting)
        guarded(QStringLiteral("Loading the race"), [&] { ShowRaceHeader(); });

    setupFieldColumns();

    modJockey::SetupJockeyGrid(grdJockey);
    modJockey::SetupMeetingGrid(grdMeeting);
    setupRaceListColumns();
    // The side lists are at least as wide as their columns, which the grids
    // make to suit the font in use.
    const int left = std::max({150, WindowFit::ColumnsWidth(grdMeeting), WindowFit::ColumnsWidth(grdRaces)});
    grdMeeting->setFixedWidth(left);
    grdRaces->setFixedWidth(left);
    grdJockey->setFixedWidth(std::max(170, WindowFit::ColumnsWidth(grdJockey)));

    // The race list comes before the field: the field's group labels read race codes from
    // RaceTable, which this step fills.
    guarded(QStringLiteral("Loading the races"), [&] { LoadRaceList(); });
    LoadRaceField();

    guarded(QStringLiteral("Loading the jockeys and meetings"), [&] {
        modJockey::LoadJockeyCombo(grdJockey, cmbJockey);
        modJockey::FillMeetingGrid(grdMeeting);
        modJockey::LoadBookingTextCombo(cmbBookText);
    });

    // Done after the grids are filled, so sizeHint and the field's column width reflect the
    // content.
    restoreLayout();

    // The opener's hourglass ends here, whatever opened the window.
    while (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
}

void FrmRace::restoreLayout()
{
    if (gAppSettings.RaceMax) {
        // A maximised window takes none of the stored place.
        setWindowState(windowState() | Qt::WindowMaximized);
    } else {
        // Starts from the window's current place, so any stored value that is missing keeps what
        // the system gave.
        QRect g = WindowFit::PlaceToKeep(this);
        // Nothing stored yet: a window made with a parent starts at 100 x 30
        // and would open at its bare minimum, with room for two runners.
        if (gAppSettings.RaceWidth <= 0 || gAppSettings.RaceHeight <= 0) {
            // Example: on a screen with 1366 x 728 available, a 900 x 600 hint gives 1100 x 700,
            // which fits; a 1024 x 600 screen would cut it to 1024 x 600.
            QSize first = QSize(1100, 700).expandedTo(sizeHint());
            if (const QScreen* s = screen())
                first = first.boundedTo(s->availableSize());
            g.setSize(first.expandedTo(g.size()));
        }
        // Each value counts only when above 0, so a window stored at the screen's left edge (0
        // twips) opens where the system places it.
        if (gAppSettings.RaceLeft > 0)
            g.moveLeft(Twips::toPixels(gAppSettings.RaceLeft));
        if (gAppSettings.RaceTop > 0)
            g.moveTop(Twips::toPixels(gAppSettings.RaceTop));
        if (gAppSettings.RaceWidth > 0)
            g.setWidth(Twips::toPixels(gAppSettings.RaceWidth));
        if (gAppSettings.RaceHeight > 0)
            g.setHeight(Twips::toPixels(gAppSettings.RaceHeight));
        WindowFit::RestorePlace(this, g);
    }
    // Widths and order are restored after setupFieldColumns has made the columns they apply to.
    grdRace->restoreColWidths(gAppSettings.RaceRaceWidth);
    grdRace->restoreColOrder(gAppSettings.RaceRaceOrder);

    // A first start (no width saved, not maximised) opens wide enough to show
    // the whole field without sideways scrolling, as far as the screen allows;
    // a saved width stays as saved.
    if (!gAppSettings.RaceMax && gAppSettings.RaceWidth <= 0)
        WindowFit::WidenTo(this, WindowFit::WidthShowingColumns(this, grdRace));
}

void FrmRace::Form_Unload()
{
    // Closing can reach here more than once; the settings are written only the first time.
    if (m_unloaded)
        return;
    m_unloaded = true;
    gAppSettings.RaceRaceOrder = grdRace->colOrderList();
    gAppSettings.RaceRaceWidth = grdRace->colWidthList();
    if (isMaximized()) {
        // Only the flag is stored; the normal place saved the last time stays as it was.
        gAppSettings.RaceMax = true;
    } else {
        // A minimised window keeps its normal geometry.
        const QRect g = WindowFit::PlaceToKeep(this);
        gAppSettings.RaceMax = false;
        // Stored in twips, the unit restoreLayout converts back from.
        gAppSettings.RaceLeft = Twips::fromPixels(g.x());
        gAppSettings.RaceTop = Twips::fromPixels(g.y());
        gAppSettings.RaceWidth = Twips::fromPixels(g.width());
        gAppSettings.RaceHeight = Twips::fromPixels(g.height());
    }
    // Written out now, while the values above are fresh.
    gAppSettings.SaveSettings();
}

// close(), Esc and the title bar's close button all end in reject() and so reach here.
void FrmRace::done(int result)
{
    // A command waiting on the network still needs the window.
    if (m_busy)
        return;
    // A contact box still being typed in is saved like one that was left.
    txtTrainLocation_LostFocus();
    TxtTrainPhone_LostFocus();
    txtTrainMobile_LostFocus();
    Form_Unload();
    QDialog::done(result);
}

void FrmRace::cmdExit_Click()
{
    // Goes through done(), which saves the layout.
    close();
}

// Weights, ratings and last starts are in FrmRaceCommands.cpp.
void FrmRace::cmdPrint_Click()
{
    // The report of the meeting on view, its stage value by the stage shown.
    PrintMeetingReport(MeetingCode, txtMeetingType->text(), ReportTarget::preview(this));
}

// ---- Headers and race list -------------------------------------------------------------------

void FrmRace::ShowMeetingHeader()
{
    // The meeting code is bound as a parameter; if no row is found, the boxes keep what they
    // showed before.
    DaoRecordset rs = modDatabase::OpenLocalRecordset(
        QStringLiteral("SELECT * FROM Meeting Where MeetingCode = ?"), {MeetingCode});
    if (!rs.Eof()) {
        txtMeeting->setText(MeetingCode);
        const QString location = TextOf(rs.Fields(QStringLiteral("MeetingLocation")));
        // Resets the title to the location; ShowRaceHeader appends the race, so calling both in
        // that order never stacks suffixes.
        setWindowTitle(location);
        txtMeetingDetails->setText(location + QStringLiteral(", ")
                                   + TextOf(rs.Fields(QStringLiteral("MeetingDetails")))
                                   + TextOf(rs.Fields(QStringLiteral("Barrier"))));
        // Keeps the start of a long line in view.
        txtMeetingDetails->setCursorPosition(0);
        // The stage (such as "WGT" or "ACP") that applyStageColumn and the printed report use.
        txtMeetingType->setText(TextOf(rs.Fields(QStringLiteral("MeetingLevel"))));
        lblMetro->setText(TextOf(rs.Fields(QStringLiteral("MeetType"))));
        lblState->setText(TextOf(rs.Fields(QStringLiteral("State"))));
    }
    rs.Close();
}

void FrmRace::ShowRaceHeader()
{
    txtRace->clear();
    // The caption is extended even when the race has no row.
    const auto appendCaption = qScopeGuard(
        [this] { setWindowTitle(windowTitle() + QStringLiteral("- Race :") + QString::number(RaceNumber)); });

    // The race type of the race shown before never stays in the list.
    showRaceType(QString());
    DaoRecordset rs = modDatabase::OpenLocalRecordset(
        QStringLiteral("SELECT * FROM Race Where MeetingCode = ? and RaceNumber = ?"), {MeetingCode, int(RaceNumber)});
    if (rs.Eof())
        return;
    // The first four characters of the race code are dropped; the rest is what applyWeightControls
    // looks for "SW" in.
    lblRaceTxt->setText(TextOf(rs.Fields(QStringLiteral("RaceCode"))).mid(4));
    showRaceType(TextOf(rs.Fields(QStringLiteral("RaceType"))));

    QTextCursor cursor(txtRace->document());
    // Each piece is inserted at the cursor with its own weight, size and colour.
    const auto write = [&](const QString& s, bool bold, double points, qint64 colour) {
        QTextCharFormat f;
        f.setFontWeight(bold ? QFont::Bold : QFont::Normal);
        f.setFontPointSize(points);
        f.setForeground(modUtils::WinColor(colour));
        cursor.insertText(s, f);
    };
    write(QStringLiteral("Race :") + QString::number(RaceNumber), true, 12, kBlue);
    QString line;
    // 00:01 AM (or nothing) stands for a race without a time.
    const QVariant time = rs.Fields(QStringLiteral("RaceTime"));
    if (time.isValid() && !time.isNull()) {
        const QTime t = time.toDateTime().time();
        // Example: 14:30 shows "02:30 PM", since AP makes the hours count in twelves.
        if (t > QTime(0, 1))
            line += QStringLiteral("     ") + t.toString(QStringLiteral("hh:mm AP"));
    }
    line += rs.Fields(QStringLiteral("ApprClaim")).toBool() ? QStringLiteral("           Apprentices can claim.")
                                                          : QStringLiteral("         No Allowances for apprentices.");
    write(line + QStringLiteral("\n"), true, 9.25, kBlack);
    // RaceDetails is the fourth field of the row.
    write(TextOf(rs.Fields(3)) + QStringLiteral("\n"), false, 9.25, kBlack);
    // Returns to the top so the race line is what shows in the short box.
    txtRace->moveCursor(QTextCursor::Start);
}

void FrmRace::showRaceType(const QString& raceType)
{
    // A type the list lacks (a type no longer in the race type table) is
    // added at its end while its race is shown, so that a recalculation uses
    // the stored type instead of asking for one.
    const int added = cmbRaceType->findData(kStoredOnlyType);
    if (added >= 0)
        cmbRaceType->removeItem(added);
    if (raceType.isEmpty()) {
        cmbRaceType->setCurrentIndex(-1);
        return;
    }
    // Example: if the list lacks "BM70", it is added with the marker and chosen; showing the next
    // race removes it.
    int index = cmbRaceType->findText(raceType);
    if (index < 0) {
        cmbRaceType->addItem(raceType, kStoredOnlyType);
        index = cmbRaceType->count() - 1;
    }
    cmbRaceType->setCurrentIndex(index);
}

void FrmRace::LoadRaceList()
{
    DaoRecordset rs = modDatabase::OpenLocalRecordset(
        QStringLiteral("SELECT * FROM Race where MeetingCode = ? Order by RaceNumber"), {MeetingCode});
    // Painting is held off while the rows are written.
    grdRaces->setRedraw(false);
    grdRaces->clearRows();
    // A new list: no race code (or group row) of an earlier meeting is kept.
    RaceTable.clear();
    int row = 0;
    for (; !rs.Eof(); rs.MoveNext()) {
        const int race = rs.Fields(QStringLiteral("RaceNumber")).toInt();
        // Rows numbered 99 are left out of both the list and RaceTable.
        if (race == 99)
            continue;
        // Rows count only the listed races, so a row number need not equal its race number.
        ++row;
        const QString code = TextOf(rs.Fields(QStringLiteral("RaceCode")));
        grdRaces->setCellDetails(row, 1, QString::number(race), kRight);
        grdRaces->setCellDetails(row, 2, code, kLeft);
        // The group row stays 0 until IndexRaceGroupRows runs after the field is loaded.
        RaceTable[race].raceCode = code;
    }
    grdRaces->setRedraw(true);
    rs.Close();
}

QString FrmRace::RaceCodeOf(int race) const
{
    // An unknown race gives an empty code.
    const auto it = RaceTable.constFind(race);
    return it == RaceTable.constEnd() ? QString() : it->raceCode;
}

int FrmRace::GroupRowOf(int race) const
{
    // 0 for a race that has no group row.
    const auto it = RaceTable.constFind(race);
    return it == RaceTable.constEnd() ? 0 : it->groupRow;
}

int FrmRace::RaceOfRow(int row) const
{
    // Out-of-range rows and group rows give 0, which callers treat as no race.
    if (row < 1 || row > grdRace->rows() || grdRace->isGroupRow(row))
        return 0;
    // The padded race text (" 5") reads back as 5.
    return static_cast<int>(modUtils::Val(grdRace->cellText(row, ColRace)));
}

void FrmRace::IndexRaceGroupRows()
{
    // Cleared first, so a race that has no group after this load does not keep an old row.
    for (auto it = RaceTable.begin(); it != RaceTable.end(); ++it)
        it->groupRow = 0;
    // A group row belongs to the race of the runners beneath it; the label's
    // text is only for the eye.
    for (int r = 1; r <= grdRace->rows(); ++r) {
        if (!grdRace->isGroupRow(r))
            continue;
        // Every group is opened, so each runner can be seen and clicked.
        grdRace->setGroupExpanded(r, true);
        // The first runner below a group row gives its race; example: group row 1 over a race 3
        // runner sets RaceTable[3].groupRow to 1. A group followed by another group, or by no row,
        // gives 0 and is skipped.
        const int race = RaceOfRow(r + 1);
        if (race != 0)
            RaceTable[race].groupRow = r;
    }
}

// ---- The field ---------------------------------------------------------------------------------

QString FrmRace::RaceFieldSql() const
{
    // Names that Noms and Bookings share are read under names of their own.
    QString sql = QStringLiteral("SELECT N.*, ") + modJockey::BestHorsePosnSql(QStringLiteral("N")) +
                  QStringLiteral(", ") + modJockey::BestTrainerPosnSql(QStringLiteral("N")) +
                  QStringLiteral(", B.Jockey AS BookedJockey, B.BookingSelection AS BookingSelection, "
                                 "B.Confirmed AS Confirmed, B.RaceCode AS BookedRaceCode"
                                 ", (Select JockeyColor from Jockey as J where B.Jockey IS NOT NULL and "
                                 "J.Jockey = B.Jockey) AS JockeyColor,"
                                 " (Select IgnoreTrainer from Trainer as T where T.TrainerName=N.TrainerName) as "
                                 "IgnoreTrainer"
                                 ", (Select JockeyColor from Jockey as J2 where N.LastJockey IS NOT NULL and "
                                 "J2.Jockey = N.LastJockey) AS JockeyColor2"
                                 " FROM (NOMS AS N LEFT JOIN Bookings as B ON B.rowid = ") +
                  modJockey::RunnerBookingRowidSql(QStringLiteral("N.MeetingCode"), QStringLiteral("N.Horse")) +
                  QStringLiteral(") "
                                 "   LEFT JOIN Trainer AS T ON (N.TrainerName = T.TrainerName) "
                                 "WHERE N.MeetingCode= ? ");
    // The race parameter is added only here, and LoadRaceField appends its value only in the same
    // case, so the placeholders and values match.
    if (!WholeMeeting)
        sql += QStringLiteral(" and N.RaceNumber = ?");
    // Runners come ordered by race, so each race's rows are consecutive for grouping.
    sql += QStringLiteral(" Order by N.Racenumber, N.EntryNo, N.Horse");
    return sql;
}

void FrmRace::LoadRaceField()
{
    // Any open in-cell list is closed before its rows are replaced.
    closeInCellLists();
    grdRace->setRedraw(false);
    // Grouping is off while rows are refilled; it returns only when the load succeeds for the
    // whole meeting.
    grdRace->setGroupColumn(0);
    grdRace->clearRows();
    // The stage column follows the meeting shown now.
    applyStageColumn(txtMeetingType->text());

    const bool ok = guarded(QStringLiteral("Loading the field"), [&] {
        QVariantList params{MeetingCode};
        if (!WholeMeeting)
            params << int(RaceNumber);
        DaoDatabase db = modDatabase::OpenLocalDatabase();
        DaoRecordset rs = db.OpenRecordset(RaceFieldSql(), params);

        // Each field's index is looked up once by name and then reused for every row.
        const auto col = [&](const char* name) { return rs.FieldIndex(QString::fromLatin1(name)); };
        const int cRace = col("RaceNumber"), cEntry = col("EntryNo"), cForm = col("Form"), cHorse = col("Horse"),
                  cTrainer = col("TrainerName"), cWeight = col("Weight"), cRating = col("Rating"),
                  cHorseType = col("HorseType"), cClass = col("Class"), cJockey = col("Jockey"),
                  cEorB = col("EorB"), cBallot = col("Ballot"), cBarrier = col("Barrier"),
                  cLocation = col("TrainerLocation"), cLastJockey = col("LastJockey"), cLastRode = col("LastRode"),
                  cLastClass = col("LastRaceClass"), cLastWeight = col("LastWeight"),
                  cLastValue = col("LastRaceValue"), cMargin = col("LastMargin"), cWgtRat = col("WgtRat"),
                  cAvgWin = col("AvgWin"), cW800 = col("W800400"), cSec = col("RSecTime"),
                  cFormTrainer = col("FormTrainer"), cBestH = col("BestHPosn"), cBestT = col("BestPosn"),
                  cBooked = col("BookedJockey"), cSelection = col("BookingSelection"), cConfirmed = col("Confirmed"),
                  cColor = col("JockeyColor"), cIgnore = col("IgnoreTrainer"), cColor2 = col("JockeyColor2");

        const QString stage = txtMeetingType->text();
        // The published jockey is shown in blue unless the main window's meeting type is "NOM".
        const bool publishedInBlue = gMainState.strMeetingType != QLatin1String("NOM");
        // Read once, so every row counts its days to the same date.
        const QDate today = Clock::today();
        // Sized from the record count at first, then set again below to the rows actually read.
        grdRace->setRows(rs.RecordCount());

        int r = 0;
        for (; !rs.Eof(); rs.MoveNext()) {
            ++r;
            // -1 stands for no colour or no icon.
            qint64 rowColour = -1;
            qint64 jockeyBack = -1;
            int bookingIcon = -1;
            const QString published = TextOf(rs.Fields(cJockey));
            QString jockeyText = published;

            // A booking shows its jockey and status even when the jockey has
            // no colour; colours are applied only when known.
            const QString booked = TextOf(rs.Fields(cBooked));
            jockeyBack = modJockey::JockeyColorValue(rs.Fields(cColor));
            if (!booked.isEmpty())
                jockeyText = booked;
            // A confirmed booking paints the whole row in the booked jockey's colour and shows the
            // confirmed icon in Booking; an unconfirmed one colours only the jockey cell.
            if (rs.Fields(cConfirmed).toBool()) {
                rowColour = jockeyBack;
                bookingIcon = kIconConfirmed;
            }
            const QString bookingText = TextOf(rs.Fields(cSelection));

            const int race = rs.Fields(cRace).toInt();
            grdRace->setCellDetails(r, ColNbr, TextOf(rs.Fields(cEntry)), kRight, -1, rowColour);
            grdRace->setCellDetails(r, ColRace, raceNumberText(race), kRight, -1, rowColour);

            const QString eorb = TextOf(rs.Fields(cEorB));
            qint64 horseFore = -1;
            // A "B" runner's horse is shown in red and an "E" runner's in blue.
            if (eorb == QLatin1String("B"))
                horseFore = kRed;
            else if (eorb == QLatin1String("E"))
                horseFore = kBlue;
            grdRace->setCellDetails(r, ColHorse, TextOf(rs.Fields(cHorse)), kLeft, -1, rowColour, horseFore, nullptr,
                                    5);
            grdRace->setCellDetails(r, ColHorseIcon, QString(), kLeft, bestPositionIcon(rs.Fields(cBestH)), rowColour);
            grdRace->setCellDetails(r, ColHorseIcon2, QString(), kLeft, -1, rowColour);

            // A trainer marked to be ignored is shown in red.
            const qint64 trainerFore = rs.Fields(cIgnore).toBool() ? kRed : -1;
            grdRace->setCellDetails(r, ColTrainer, TextOf(rs.Fields(cTrainer)), kLeft, -1, rowColour, trainerFore);
            grdRace->setCellDetails(r, ColTrainerIcon, QString(), kLeft, bestPositionIcon(rs.Fields(cBestT)),
                                    rowColour);
            grdRace->setCellDetails(r, ColTrainerIcon2, QString(), kLeft, -1, rowColour);

            const QVariant weight = rs.Fields(cWeight);
            // Example: a stored 575 shows as 57.5.
            grdRace->setCellDetails(r, ColWeight,
                                    weight.isValid() && !weight.isNull()
                                        ? QString::number(modUtils::Val(weight.toString()) / 10.0, 'g', 7)
                                        : QString(),
                                    kRight, -1, rowColour);

            const QString form = TextOf(rs.Fields(cForm));
            // An empty form or class leaves its cell unset.
            if (!form.isEmpty())
                grdRace->setCellDetails(r, ColForm, form.trimmed(), kRight, -1, rowColour, -1, nullptr, 3);
            grdRace->setCellDetails(r, ColRating, TextOf(rs.Fields(cRating)), kRight, -1, rowColour);
            grdRace->setCellDetails(r, ColDetails, TextOf(rs.Fields(cHorseType)), kCentre, -1, rowColour);
            const QString cls = TextOf(rs.Fields(cClass));
            if (!cls.isEmpty())
                grdRace->setCellDetails(r, ColClass, cls, kLeft, -1, rowColour, -1, nullptr, 3);

            const qint64 jockeyFore = !published.isEmpty() && publishedInBlue ? kBlue : -1;
            // The jockey cell always takes the jockey's colour, unlike the row colour, which needs
            // a confirmation.
            grdRace->setCellDetails(r, ColJockey, jockeyText, kLeft, -1, jockeyBack, jockeyFore);

            if (WholeMeeting) {
                const QString code = RaceCodeOf(race);
                // Example: race 3 with code "R3" gives " 3 R3"; this label becomes the group
                // heading.
                QString labelText = raceNumberText(race);
                if (!code.isEmpty())
                    labelText += QStringLiteral(" ") + code;
                grdRace->setCellDetails(r, ColRaceLabel, labelText, kLeft);
            }

            grdRace->setCellDetails(r, ColBooking, bookingText, kLeft, bookingIcon, rowColour);
            const QString location = TextOf(rs.Fields(cLocation));
            if (!location.isEmpty())
                grdRace->setCellDetails(r, ColTrainerLoc, location, kLeft);

            // Ballot (weights) or barrier (acceptances) with a sort key: a 0
            // shows only the E/B mark and sorts last.
            const bool weights = stage == QLatin1String("WGT");
            if (weights || stage == QLatin1String("ACP")) {
                const QString value = TextOf(rs.Fields(weights ? cBallot : cBarrier));
                // An empty value leaves the cell blank and sets no sort key.
                if (value.isEmpty()) {
                    grdRace->setCellDetails(r, ColBallotBarrier, QString(), kLeft, -1, rowColour);
                } else if (modUtils::Val(value) == 0) {
                    grdRace->setCellDetails(r, ColBallotBarrier, eorb, kRight, -1, rowColour);
                    // "999" sorts these runners after every real number.
                    grdRace->setCellDetails(r, ColBallotKey, QStringLiteral("999"), kLeft);
                } else {
                    grdRace->setCellDetails(r, ColBallotBarrier, value + eorb, kRight, -1, rowColour);
                    QString key = value;
                    // Example: ballot "4=" with mark "E" shows "4=E" and sorts by the key 4; a
                    // barrier's key is its value unchanged.
                    if (weights)
                        key = QString::number(std::lround(modUtils::Val(key.remove(QLatin1Char('=')))));
                    grdRace->setCellDetails(r, ColBallotKey, key, kLeft);
                }
            }

            const QString colour2 = TextOf(rs.Fields(cColor2));
            // Without a colour for the last rider, the cell follows the row colour.
            const qint64 lastBack = colour2.trimmed().isEmpty() ? rowColour : modJockey::JockeyColorValue(colour2);
            const QString lastJockey = TextOf(rs.Fields(cLastJockey));
            grdRace->setCellDetails(r, ColLastJockey, lastJockey, kLeft, -1, lastBack);

            QString days;
            const QVariant lastRode = rs.Fields(cLastRode);
            // Example: a last ride 10 days before today shows "10"; it needs both a last jockey
            // and a date.
            if (!lastJockey.isEmpty() && lastRode.isValid() && !lastRode.isNull())
                days = QString::number(lastRode.toDateTime().date().daysTo(today));
            grdRace->setCellDetails(r, ColLastRideDays, days, days.isEmpty() ? kLeft : kRight, -1, rowColour);

            grdRace->setCellDetails(r, ColLastWeight, numberText(rs.Fields(cLastWeight)), kRight, -1, rowColour);
            QString lastClass = TextOf(rs.Fields(cLastClass));
            QString rankOf = lastClass;
            grdRace->setCellDetails(r, ColLastClass, lastClass, kLeft, -1, rowColour);
            // The rank goes in the item data, so the L Class column sorts by rank instead of by
            // text; GetClassRank gets its own copy of the class text.
            grdRace->setCellItemData(r, ColLastClass, int(modUtils::GetClassRank(rankOf)));
            grdRace->setCellDetails(r, ColLastValue, numberText(rs.Fields(cLastValue)), kRight, -1, rowColour);
            grdRace->setCellDetails(r, ColMargin, numberText(rs.Fields(cMargin)), kRight, -1, rowColour);
            grdRace->setCellDetails(r, ColWgtRat, numberText(rs.Fields(cWgtRat)), kRight, -1, rowColour);
            grdRace->setCellDetails(r, ColAvgWin, numberText(rs.Fields(cAvgWin)), kRight, -1, rowColour);
            grdRace->setCellDetails(r, ColLast800400, TextOf(rs.Fields(cW800)), kRight, -1, rowColour);
            grdRace->setCellDetails(r, ColSec, numberText(rs.Fields(cSec)), kRight, -1, rowColour);
            grdRace->setCellDetails(r, ColFormTrainer, TextOf(rs.Fields(cFormTrainer)), kLeft, -1, rowColour);
        }
        // Trims the grid to the rows read, in case the record count was different.
        grdRace->setRows(r);
    });

    if (ok && WholeMeeting) {
        // The race labels become the groups only after a successful load.
        grdRace->setGroupColumn(ColRaceLabel);
        IndexRaceGroupRows();
    }
    // Run after every load, since the race header shown may have changed.
    applyWeightControls();
    grdRace->setRedraw(true);
}

void FrmRace::applyWeightControls()
{
    // Offered only for VIC meetings, when the race text has no "SW" and the setting allows it;
    // otherwise the combo and its labels are hidden too.
    const bool offered = lblState->text() == QLatin1String("VIC") &&
                         !lblRaceTxt->text().contains(QLatin1String("SW"), Qt::CaseSensitive) &&
                         gAppSettings.AlwCalcWeights;
    cmdCalcWgts->setEnabled(offered);
    cmbRaceType->setVisible(offered);
    cmbRaceType->setEnabled(offered);
    for (QLabel* l : {lblRaceTxt, lblState, lblMetro, lblRaceType})
        l->setVisible(offered);
}

// ---- Navigation ------------------------------------------------------------------------------------

void FrmRace::grdMeeting_OnMouseUp(int button, int /*shift*/, int /*x*/, int /*y*/)
{
    // The shared flag records whether a real cell was picked; a right click (button 2) only sets
    // it.
    gCellPicked = grdMeeting->selectedRow() > 0 && grdMeeting->selectedCol() > 0;
    if (!gCellPicked || button == 2)
        return;
    const QString code = grdMeeting->cellText(grdMeeting->selectedRow(), 1);
    if (code.isEmpty())
        return;
    WaitCursor wait;
    MeetingCode = code;
    // A single-race view starts the new meeting at race 1; the whole meeting's field is emptied
    // before the headers change.
    if (!WholeMeeting) {
        RaceNumber = 1;
    } else {
        grdRace->setRedraw(false);
        grdRace->setGroupColumn(0);
        grdRace->clearRows();
    }
    // One guard: a failure in one step skips the steps after it, but the field below still loads
    // under its own guard.
    guarded(QStringLiteral("Loading the meeting"), [&] {
        ShowMeetingHeader();
        ShowRaceHeader();
        LoadRaceList();
    });
    LoadRaceField();
}

void FrmRace::grdRaces_OnMouseUp(int button, int /*shift*/, int /*x*/, int /*y*/)
{
    gCellPicked = grdRaces->selectedRow() > 0 && grdRaces->selectedCol() > 0;
    if (!gCellPicked || button == 2)
        return;
    const QString number = grdRaces->cellText(grdRaces->selectedRow(), 1);
    if (number.isEmpty())
        return;
    // The earlier race, to tell whether the pick changed it.
    const qint16 before = RaceNumber;
    RaceNumber = static_cast<qint16>(modUtils::Val(number));

    // In the whole meeting, a new race changes the headers only; the field already holds every
    // race.
    if (WholeMeeting && RaceNumber != before) {
        // As when a runner of another race is clicked: the headers, the race
        // type and the weight calculation follow the race picked.
        guarded(QStringLiteral("Loading the race"), [&] {
            ShowMeetingHeader();
            ShowRaceHeader();
        });
    }
    if (!WholeMeeting) {
        guarded(QStringLiteral("Loading the race"), [&] {
            ShowMeetingHeader();
            ShowRaceHeader();
        });
        LoadRaceField();
        return;
    }

    // Whole meeting: bring the race's group into view (from below, so the
    // group ends up near the top) and mark it.
    const int groupRow = GroupRowOf(RaceNumber);
    if (groupRow < 1 || groupRow > grdRace->rows())
        return;
    grdRace->setRedraw(false);
    // Scrolling to the last row first makes the next scroll come from below, leaving the group
    // near the top.
    grdRace->setSelectedCell(grdRace->rows(), 1);
    grdRace->ensureVisible(grdRace->rows());
    grdRace->setSelectedCell(groupRow, 1);
    grdRace->ensureVisible(groupRow);
    // The yellow selection marks the group that was picked.
    grdRace->setSelectionColor(kYellow);
    grdRace->setRedraw(true);
}
