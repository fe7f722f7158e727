#pragma once

#include <QString>

class QApplication;
class QLabel;

/** Program-wide state and the start of the program. */
namespace modGlobal
{
/** Runs the program: shows the start-up window and the event loop. */
int RunProgram(QApplication& app);

/** Shows a step's text followed by "..." on the start-up window's status
 *  label (when it is open) and lets the user interface catch up: pending
 *  repaints and input are handled before it returns. */
void ShowStatus(const QString& text);

/** The label ShowStatus writes to; the start-up window registers its own
 *  status label here, and it is forgotten when the label goes away. */
void SetStatusLabel(QLabel* label);

/**
 * Takes the working database for this run: holds the database's lock (which
 * replaces a lock of another database held before) and makes the user's data
 * folder and, when it has none yet, the working database in it
 * (WorkingDatabase::Make; a failure is told once per run and the start goes
 * on as for a missing database). False, after telling the user, when another
 * running copy of the program has the database open or its lock file cannot
 * be used: the start must then stop without touching the file. Taking the
 * same database again changes nothing. A database that is a link whose file
 * cannot be found, that lies in a folder this user cannot write, or that is a
 * file this user cannot write, is told once per run and left as it is:
 * nothing is made, and the start goes on as for a missing database.
 * @param workable set to whether there is a database this run can work on;
 *        when not, the start asks for one.
 * @param picked the database was just picked in the file window: whatever
 *        refuses it is told again, even when it was told before this run.
 */
bool TakeDatabaseForThisRun(bool* workable = nullptr, bool picked = false);

/** The older installation's database: Tarrow.mdb in the legacy folder. */
QString OlderInstallationDatabase();

/** How a take-over of the older installation's database ended. */
struct TakeOverResult
{
    enum class Outcome
    {
        Taken,    // taken over, or nothing to take: never tried again
        Told,     // it can never be taken over as things stand: told, and never tried again
        TryAgain, // not this time: the next start tries again (reason says why)
    };
    Outcome outcome = Outcome::Taken;
    QString reason;
};

/**
 * Takes over an older installation's database at the first start, but only
 * while the working database holds nothing of the user's that the take-over
 * would not carry over: rows beyond its trainers and booking rates. The
 * older database is read by SQLite from a private copy of it and of the
 * journal or log beside it (so a change left unfinished is undone and
 * changes still in the log are kept), checked, and copied beside the working
 * database (beside the file it points to, when it is a link). The copy is
 * given the trainers only the working database knows (names compared without
 * regard to case), and for a trainer both know, every detail the user filled
 * in; when the older database has no booking rates (no table, or an empty
 * one), the working database's rates. The result replaces the working
 * database in one step (FileSync::replaceByCopy).
 *
 * Taken when done, when there is no older database, or when the older
 * database is the working one itself. Told, after saying so with what the
 * user can do, when it can never be done as things stand: the working
 * database holds work, is one a copy may not replace, or the older database
 * is damaged. TryAgain, with the reason, on any other failure (another
 * running copy holding the working database among them); the working
 * database is then as it was. Private copies that an earlier take-over cut
 * short left behind are removed.
 */
TakeOverResult ImportOldInstallation();
} // namespace modGlobal
