/*
 * Shows a modal racing-statistics window for the horse, trainer or jockey held in the shared
 * selection globals. Open guards the load, runs Form_Load, shows the window modally and then runs
 * Form_Unload to write the layout back. Form_Load builds the history grid and the two-row summary
 * grid, has LoadRaceStats fetch rows from the remote form database through FormStats helpers, and
 * restores the window place and column layout from the settings group for the mode. While a remote
 * wait runs, m_loading is set and the window refuses to close. Double-clicking a row hands its
 * race to the result opener.
 */
#include "formhistory/FrmRaceStats.h"

#include "core/HttpRequest.h"
#include "core/cAppSettings.h"
#include "core/modJockeyStats.h"
#include "core/modShared.h"
#include "core/modUtils.h"
#include "formhistory/FormHistoryCommon.h"
#include "formhistory/frmRaceResult.h"
#include "platform/Grid.h"
#include "platform/ImageList.h"
#include "platform/Prompts.h"
#include "platform/Twips.h"
#include "platform/WindowFit.h"

#include <QCloseEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QVBoxLayout>

#include <utility>

using namespace FormStats;

namespace
{
// Set by SetResultOpener; while it is empty, a double-click goes to frmRaceResult::OpenResult.
FrmRaceStats::ResultOpener g_resultOpener;
// True only while Open is loading a window; it is cleared before the modal show, so it covers the
// load and not the time the window is up.
bool g_openBusy = false;

// Pixel height for grid rows; the summary grid's fixed height and the height of marked history
// rows are both built from it.
constexpr int kRowHeight = 18;
constexpr qint64 kFreshenColor = 65535;  // yellow
constexpr qint64 kSpellColor = 0xFFFFC4; // pale cyan
constexpr qint64 kWhite = 0xFFFFFF;

const QString kCaption = QStringLiteral("Racing Statistics");

/** The settings members of one mode group. */
struct LayoutGroup
{
    // Each pointer aims at a member of gAppSettings, so writing through it changes the settings;
    // the all-null default stands for a mode with no group.
    QString* order = nullptr;
    QString* widths = nullptr;
    qint32* left = nullptr;
    qint32* top = nullptr;
    qint32* width = nullptr;
    qint32* height = nullptr;
    bool* max = nullptr;
    // Only order is tested, because groupOf fills either all seven pointers or none.
    bool valid() const { return order != nullptr; }
};

// The horse/jockey and trainer/jockey modes share the horse and trainer groups; any mode other
// than the five listed gets an invalid group, and then neither restoreLayout nor Form_Unload
// touches the settings.
LayoutGroup groupOf(const QString& mode)
{
    cAppSettings& s = gAppSettings;
    if (mode == QLatin1String("horse") || mode == QLatin1String("horse/jockey"))
        return {&s.StatHorseOrder, &s.StatHorseWidth, &s.FrmHorseLeft, &s.FrmHorseTop,
                &s.FrmHorseWidth,  &s.FrmHorseHeight, &s.FrmHorseMax};
    if (mode == QLatin1String("jockey"))
        return {&s.StatJockeyOrder, &s.StatJockeyWidth, &s.FrmJockeyLeft, &s.FrmJockeyTop,
                &s.FrmJockeyWidth,  &s.FrmJockeyHeight, &s.FrmJockeyMax};
    if (mode == QLatin1String("trainer") || mode == QLatin1String("trainer/jockey"))
        return {&s.StatTrainerOrder, &s.StatTrainerWidth, &s.FrmTrainerLeft, &s.FrmTrainerTop,
                &s.FrmTrainerWidth,  &s.FrmTrainerHeight, &s.FrmTrainerMax};
    return {};
}
} // namespace

FrmRaceStats::FrmRaceStats(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmRaceStats"));
    setWindowTitle(kCaption);
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint | Qt::WindowMinimizeButtonHint);
    resize(kDesignWidth, kDesignHeight);

    QFont verdana(QStringLiteral("Verdana"));
    verdana.setPointSizeF(8.25);

    imlGrdRace = ImageList::gridRaceIcons(this);
    imlGrdRace->setObjectName(QStringLiteral("imlGrdRace"));

    lblStatsDesc = new QLabel(QStringLiteral("StatsDesc"), this);
    lblStatsDesc->setObjectName(QStringLiteral("lblStatsDesc"));
    QFont labelFont = verdana;
    labelFont.setPointSizeF(11);
    labelFont.setBold(true);
    lblStatsDesc->setFont(labelFont);

    cmdExit = new QPushButton(QStringLiteral("E&xit"), this);
    cmdExit->setObjectName(QStringLiteral("cmdExit"));
    cmdExit->setAutoDefault(false);

    GrdSummary = new Grid(this);
    GrdSummary->setObjectName(QStringLiteral("GrdSummary"));
    GrdSummary->setFont(verdana);
    GrdSummary->setHeaderVisible(false);
    GrdSummary->setColumnsMovable(false);
    GrdSummary->setHeaderButtons(false);
    GrdSummary->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    GrdSummary->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Room for the heading row and the figure row, the frame on both sides and two pixels; with a
    // 1-pixel frame that is 36 + 2 + 2 = 40 pixels.
    GrdSummary->setFixedHeight(2 * kRowHeight + 2 * GrdSummary->frameWidth() + 2);

    grdStats = new Grid(this);
    grdStats->setObjectName(QStringLiteral("grdStats"));
    grdStats->setFont(verdana);
    grdStats->setRowMode(true);
    grdStats->setEditOnDoubleClick(false);
    // The narrow columns' captions ("Prz Won", "Lmt") fit in a smaller face.
    QFont headerFont = verdana;
    headerFont.setPointSizeF(7);
    grdStats->horizontalHeader()->setFont(headerFont);

    auto* top = new QHBoxLayout;
    top->addWidget(lblStatsDesc, 1);
    top->addWidget(cmdExit);
    auto* summaryRow = new QHBoxLayout;
    summaryRow->addWidget(GrdSummary);
    summaryRow->addStretch(0);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(summaryRow);
    layout->addWidget(grdStats, 1);

    connect(cmdExit, &QPushButton::clicked, this, &FrmRaceStats::cmdExit_Click);
    connect(grdStats, &Grid::columnClick, this, &FrmRaceStats::grdStats_OnColumnClick);
    connect(grdStats, &Grid::dblClick, this, &FrmRaceStats::grdStats_OnDblClick);
}

FrmRaceStats::~FrmRaceStats() = default;

void FrmRaceStats::Open()
{
    // The load waits on the form database with events running: a second
    // statistics command in that time would stack a second window.
    if (g_openBusy)
        return;
    g_openBusy = true;
    // The window lives on the stack for the whole modal run; Form_Unload comes after ShowModal so
    // it reads the place and columns the user left.
    FrmRaceStats window;
    window.Form_Load();
    g_openBusy = false;
    // Openers put up the hourglass before they open the window; it ends with
    // the load, not when the window closes.
    DefaultPointer();
    Prompts::ShowModal(&window);
    window.Form_Unload();
}

void FrmRaceStats::setupGrids()
{
    // History grid.
    grdStats->setVisible(false);
    grdStats->setRedraw(false);
    grdStats->clearGrid();
    grdStats->setImageList(imlGrdRace);
    grdStats->setTag(QStringLiteral("ex_columns,ex_font,ex_left"));
    grdStats->setDefaultRowHeight(kRowHeight);
    for (const ColumnSpec& c : Columns()) {
        grdStats->addColumn(QLatin1String(c.key), QLatin1String(c.caption), c.width, c.headerAlign, c.sortType,
                            c.visible);
    }
    int rowWidth = 0;
    // Sums columns 2 to 26 right after they are added, before any saved widths are restored.
    for (int col = 2; col <= 26; ++col)
        rowWidth += grdStats->colWidth(col);
    // The row text spans the columns as they were made (screen pixels, not a
    // width to be scaled again).
    grdStats->addColumn(QStringLiteral("Spell"), QString(), -1, Qt::AlignLeft, Grid::SortText, true);
    grdStats->setColWidth(kColSpell, rowWidth);
    grdStats->setRowTextColumn(kColSpell);
    // These three columns get the tag Desc; grdStats_OnColumnClick takes any non-empty tag as sort
    // descending now, so a first click on them sorts high to low.
    for (const char* key : {"Weight carried", "Prize won", "Limit weight"})
        grdStats->setColTag(ColumnOf(QLatin1String(key)), QStringLiteral("Desc"));
    grdStats->setRowTextStartColumn(ColumnOf(QStringLiteral("Horse")));

    // Summary grid: the headings in row 1, the figures in row 2.
    GrdSummary->setRedraw(false);
    GrdSummary->clearGrid();
    GrdSummary->setTag(QStringLiteral("ex_columns,ex_font,ex_left"));
    GrdSummary->setDefaultRowHeight(kRowHeight);
    // One width per summary key, taken by the key's position in SummaryKeys.
    static const int widths[] = {100, 88, 78, 78, 78, 78, 94, 78, 78, 78};
    const QStringList& keys = SummaryKeys();
    int summaryWidth = 0;
    for (int i = 0; i < keys.size(); ++i) {
        GrdSummary->addColumn(keys[i], QString(), widths[i], Qt::AlignLeft);
        summaryWidth += GrdSummary->colWidth(i + 1); // as made for the font in use
    }
    QFont headingFont = GrdSummary->font();
    headingFont.setBold(true);
    // Grid rows and columns count from 1, so key i sits in column i + 1 with its heading in row 1.
    for (int col = 1; col <= keys.size(); ++col) {
        GrdSummary->setCellDetails(1, col, keys[col - 1], Qt::AlignCenter, -1, SummaryHeadingColor(col), kWhite,
                                   &headingFont);
    }
    GrdSummary->setRows(2);
    // Fixes the grid to the sum of its column widths plus the frame; the stretch beside it in
    // summaryRow takes the rest of the line.
    GrdSummary->setFixedWidth(summaryWidth + 2 * GrdSummary->frameWidth() + 2);
}

void FrmRaceStats::Form_Load()
{
    // The mode is copied once here; restoreLayout and Form_Unload both use this copy, so the group
    // saved on close is the one restored on open even if gStatsMode changes meanwhile.
    m_mode = gStatsMode;
    setupGrids();
    ClearStats();
    LoadRaceStats();
    // However the load ended, both grids are painted.
    grdStats->setRedraw(true);
    GrdSummary->setRedraw(true);
    // Runs after the columns exist, since the saved widths and order are applied to them.
    restoreLayout();
    grdStats->setVisible(true);
}

void FrmRaceStats::restoreLayout()
{
    const LayoutGroup g = groupOf(m_mode);
    if (!g.valid())
        return;
    // A maximised window ignores the stored place; the stored values are twips, and a value of 0
    // or less keeps that part of the current place.
    if (*g.max) {
        setWindowState(windowState() | Qt::WindowMaximized);
    } else {
        QRect r = WindowFit::PlaceToKeep(this);
        if (*g.left > 0)
            r.moveLeft(Twips::toPixels(*g.left));
        if (*g.top > 0)
            r.moveTop(Twips::toPixels(*g.top));
        if (*g.width > 0)
            r.setWidth(Twips::toPixels(*g.width));
        if (*g.height > 0)
            r.setHeight(Twips::toPixels(*g.height));
        WindowFit::RestorePlace(this, r);
    }
    grdStats->restoreColWidths(*g.widths);
    grdStats->restoreColOrder(*g.order);
}

void FrmRaceStats::Form_Unload()
{
    const LayoutGroup g = groupOf(m_mode);
    if (!g.valid())
        return;
    // The place fields are written only when the window is not maximised, so a maximised close
    // keeps the last normal place already in the settings. This writes only the settings object in
    // memory.
    if (isMaximized()) {
        *g.max = true;
    } else {
        *g.max = false;
        // A minimised window keeps its normal place and size.
        const QRect r = WindowFit::PlaceToKeep(this);
        *g.left = Twips::fromPixels(r.x());
        *g.top = Twips::fromPixels(r.y());
        *g.width = Twips::fromPixels(r.width());
        *g.height = Twips::fromPixels(r.height());
    }
    *g.widths = grdStats->colWidthList();
    *g.order = grdStats->colOrderList();
}

void FrmRaceStats::closeEvent(QCloseEvent* event)
{
    // Nothing may close the window under its own load.
    if (m_loading) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void FrmRaceStats::cmdExit_Click()
{
    // Ignored while a remote wait runs, as closeEvent ignores a close then.
    if (!m_loading)
        accept();
}

void FrmRaceStats::ClearStats()
{
    // Resets every count to its default before a load.
    m_counts = Counts{};
}

void FrmRaceStats::AddStatResult(int category, int position)
{
    // Adds one result to this window's counts; the category and position rules live in the
    // FormStats helper.
    FormStats::AddStatResult(m_counts, category, position);
}

void FrmRaceStats::LoadRaceStats()
{
    // HourGlass holds the wait pointer until it is released or leaves scope; each message box
    // below is preceded by a release.
    HourGlass busy;
    // Built from the shared selection globals and the jockey list.
    Request request{gStatsMode, gSelHorse, gSelTrainer, gSelFormTrainer, gSelJockey, modJockey::gJockeyInList};
    const Prepared p = Prepare(request);
    // The window leaves the names as it has always left them.
    gSelHorse = request.horse;
    gSelTrainer = request.trainer;
    gSelFormTrainer = request.formTrainer;
    gSelJockey = request.jockey;
    // An unknown mode leaves the grids empty and the caption as made.
    if (!p.knownMode)
        return;

    grdStats->setColVisible(QStringLiteral("Horse"), p.showHorse);
    grdStats->setColVisible(QStringLiteral("Trainer"), p.showTrainer);
    grdStats->setColVisible(QStringLiteral("Jockey"), p.showJockey);
    setWindowTitle(kCaption + p.captionSuffix);
    lblStatsDesc->setText(p.label);

    // With no managed jockeys there is nothing to query: ShowResult with an empty Result sets the
    // grid to zero rows and fills the summary from empty counts.
    if (p.noManagedJockeys) {
        busy.release();
        DefaultPointer();
        Prompts::MsgBox(QStringLiteral("There are no managed jockeys in the jockey list, so there are no rides to "
                                       "show."),
                        Prompts::vbExclamation, QStringLiteral("Racing Statistics"));
        ShowResult(Result{});
        return;
    }

    // Set around the only remote wait, so closeEvent and cmdExit_Click refuse to close the window
    // while HttpRequest waits.
    m_loading = true;
    const QString reply = modDatabase::HttpRequest(modDatabase::RemoteQueryUrl(p.sql), QStringLiteral("GET"));
    m_loading = false;
    // A failure, a web page or noise sent with status 200 is one message,
    // never an empty or garbled history.
    const QString problem = modDatabase::ReplyProblem(reply, FormStats::kReplyFields);
    if (!problem.isEmpty()) {
        busy.release();
        DefaultPointer();
        modDatabase::ReportConnectionError(problem);
        return;
    }
    // ReadReply turns the checked reply into rows, counts and the last start for the mode copied
    // in Form_Load.
    ShowResult(ReadReply(m_mode, reply));
}

void FrmRaceStats::ShowResult(const Result& result)
{
    const auto& cols = Columns();
    // Marked rows get room for a second text line: with a 13-pixel font line, 18 + 13 + 4 = 35
    // pixels.
    const int markHeight = kRowHeight + QFontMetrics(grdStats->font()).height() + 4;
    grdStats->setRows(int(result.rows.size()));
    for (int i = 0; i < result.rows.size(); ++i) {
        const Row& row = result.rows[i];
        const int r = i + 1;
        for (int c = 1; c < kColSpell; ++c) {
            // The FP column keeps the grid's default colour (-1); every other cell takes the row's
            // text colour.
            const qint64 fore = c == kColFP ? -1 : row.textColor;
            grdStats->setCellDetails(r, c, row.cells[c - 1], cols[c - 1].cellAlign | Qt::AlignVCenter, -1, -1, fore);
        }
        // The date is kept as a Julian day number so grdStats_OnDblClick can rebuild it whatever
        // the cell text and however the rows are sorted.
        grdStats->setCellItemData(r, kColRaceDate, row.date.toJulianDay());
        if (row.mark != Mark::None) {
            // Only marked rows fill the row-text Spell column, in black on the colour for the
            // mark.
            grdStats->setCellDetails(r, kColSpell, row.cells[kColSpell - 1], Qt::AlignCenter, -1,
                                     row.mark == Mark::Spell ? kSpellColor : kFreshenColor, 0);
            grdStats->setRowHeightAt(r, markHeight);
        }
    }
    grdStats->setRedraw(true);

    m_counts = result.counts;
    if (!result.lastStart.isEmpty())
        GrdSummary->setCellDetails(2, 3, result.lastStart, Qt::AlignCenter);
    // Each of the nine categories goes to row 2 in the column SummaryColumn gives it, under its
    // heading.
    for (int category = 1; category <= 9; ++category)
        GrdSummary->setCellText(2, SummaryColumn(category), result.figure(category));
    GrdSummary->setRedraw(true);
}

void FrmRaceStats::grdStats_OnColumnClick(int col)
{
    // Column numbers outside 1 to columns() are ignored.
    if (col < 1 || col > grdStats->columns())
        return;
    // "FP" reads like 3-12: it sorts on the bare finishing position.
    const int sortCol = col == kColFinishPosition ? kColFP : col;
    // The column tag holds the next direction: empty means sort ascending now and store DESC; any
    // text means descending and clear it. A first click on Track sorts A to Z, a second Z to A, a
    // third A to Z again.
    const bool ascending = grdStats->colTag(sortCol).isEmpty();
    grdStats->setColTag(sortCol, ascending ? QStringLiteral("DESC") : QString());
    {
        HourGlass busy;
        grdStats->sortOnColumn(sortCol, ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
        // Only the clicked column shows an arrow, and only when its header has a caption; a click
        // on the finishing position puts the arrow there even though FP was sorted.
        for (int c = 1; c <= grdStats->columns(); ++c) {
            if (c != col)
                grdStats->setColHeaderImage(c, -1);
            else if (!grdStats->colHeader(c).isEmpty())
                grdStats->setColHeaderImage(c, ascending ? ImageList::IconSortAscending
                                                         : ImageList::IconSortDescending);
        }
    }
    modUtils::PlayAppSound(QStringLiteral("Utopia Open.wav"));
}

void FrmRaceStats::grdStats_OnDblClick(int, int)
{
    // The row comes from the selection, not the click arguments; a row outside 1 to rows() does
    // nothing.
    const int row = grdStats->selectedRow();
    if (row < 1 || row > grdStats->rows())
        return;
    const QDate date = QDate::fromJulianDay(grdStats->cellItemData(row, kColRaceDate).toLongLong());
    // The date goes on in yyyy/MM/dd form, which frmRaceResult::FillHeader parses; an invalid day
    // number sends an empty date.
    const QString raceDate = date.isValid() ? date.toString(QStringLiteral("yyyy/MM/dd")) : QString();
    const QString track = grdStats->cellText(row, ColumnOf(QStringLiteral("Track")));
    const QString raceNo = grdStats->cellText(row, ColumnOf(QStringLiteral("Race No")));
    const QString horse = grdStats->cellText(row, ColumnOf(QStringLiteral("Horse")));
    // The result waits on the form database with events running: the window
    // stays open beneath it until it is back.
    const bool wasLoading = std::exchange(m_loading, true);
    const auto done = qScopeGuard([this, wasLoading] { m_loading = wasLoading; });
    if (g_resultOpener)
        g_resultOpener(raceDate, track, raceNo, horse);
    else
        frmRaceResult::OpenResult(raceDate, track, raceNo, horse);
}

void FrmRaceStats::SetResultOpener(ResultOpener opener)
{
    // An empty opener brings back the default path, since grdStats_OnDblClick tests it before
    // calling.
    g_resultOpener = std::move(opener);
}
