// Inserting 100,000 Noms rows through the database layer, against the same
// rows inserted with bare SQLite (one prepared statement, one transaction).
// Two layer paths are timed: Execute with bound parameters, and a table
// recordset (AddNew, SetField, Update), which also reads each new row back.
// Prints the times and their ratios to the bare-SQLite floor (goal: < 1.5).
#include "bench/BenchCommon.h"
#include "core/modDatabase.h"
#include "platform/SqliteVfs.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QVariantList>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

namespace
{
// Also the count that layerRecordset checks its recordset against once the timing has stopped.
constexpr int kRows = 100000;

// Times one run both on the wall clock and as CPU time of this thread; on a
// busy machine the CPU time is the steadier figure.
struct Timing
{
    double wallMs = 0;
    double cpuMs = 0;
};

// Both clocks start in the constructor, so build a Stopwatch just where the timed work begins.
// elapsed() does not stop them, so it can be read more than once.
class Stopwatch
{
public:
    Stopwatch()
    {
        m_wall.start();
        // This clock counts only this thread's CPU time. Time spent waiting on the disk during
        // COMMIT is therefore not included.
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &m_cpu);
    }
    Timing elapsed() const
    {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        // The nanosecond difference may be negative; the sum is still right. Start 1.9 s, now 2.1
        // s: 1 * 1e3 + (-800000000) / 1e6 = 1000 - 800 = 200 ms.
        return {m_wall.nsecsElapsed() / 1e6,
                (now.tv_sec - m_cpu.tv_sec) * 1e3 + (now.tv_nsec - m_cpu.tv_nsec) / 1e6};
    }

private:
    QElapsedTimer m_wall;
    timespec m_cpu{};
};
// The values are bound by position. This order must match each row from makeRows, and it also
// fixes the placeholder order in insertSql.
const char* const kColumns[] = {"MeetingCode", "RaceNumber", "RaceCode", "TrainerName", "Horse",  "HorseName",
                                "Weight",      "Rating",     "Jockey",   "Barrier",     "EntryNo", "Form"};
constexpr int kColumnCount = sizeof(kColumns) / sizeof(kColumns[0]);

// Row i = 1234 gives MeetingCode "1015FLEM" (1000 + 1234 / 80) and RaceNumber 4 ((123 % 8) + 1).
// HorseName is the text before '(' in upper case, "HORSE NUMBER 1234 ", trailing space included.
// Rating is made with QString::number, so it is a string while RaceNumber, Weight, Barrier and
// EntryNo are ints.
std::vector<QVariantList> makeRows()
{
    std::vector<QVariantList> rows;
    rows.reserve(kRows);
    for (int i = 0; i < kRows; ++i) {
        const QString horse = QStringLiteral("Horse Number %1 (NZ)").arg(i);
        rows.push_back({QStringLiteral("%1FLEM").arg(1000 + i / 80), (i / 10) % 8 + 1,
                        QStringLiteral("1200 MDN %1").arg(i % 8), QStringLiteral("Trainer %1").arg(i % 2500), horse,
                        horse.left(horse.indexOf(QLatin1Char('('))).toUpper(), 540 + i % 60,
                        QString::number(40 + i % 50), QStringLiteral("Jockey %1").arg(i % 300), i % 16 + 1, i % 20 + 1,
                        QStringLiteral("x1%1").arg(i % 9)});
    }
    return rows;
}

// The template is copied over the path before every run, so each path and round starts from the
// same file. If the copy fails, the whole program exits.
QString freshCopy(const QTemporaryDir& dir, const char* name)
{
    const QString path = dir.path() + QLatin1Char('/') + QLatin1String(name);
    if (!BenchCommon::copyTemplateDb(path))
        std::exit(1);
    return path;
}

// Builds the column list and one "?" for each of the 12 names in kColumns, in the same order.
QString insertSql()
{
    QStringList cols, marks;
    for (const char* c : kColumns) {
        cols.append(QString::fromLatin1(c));
        marks.append(QStringLiteral("?"));
    }
    return QStringLiteral("INSERT INTO Noms (%1) VALUES (%2)").arg(cols.join(QLatin1String(", ")), marks.join(QLatin1String(", ")));
}

// Opening the database happens before the Stopwatch and closing happens after it, so neither is
// timed. Preparing the statement falls inside the timed span.
Timing bare(const QString& path, const std::vector<QVariantList>& rows)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    const Stopwatch t;
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    const QByteArray sql = insertSql().toUtf8();
    sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr);
    for (const QVariantList& row : rows) {
        for (int c = 0; c < kColumnCount; ++c) {
            const QVariant& v = row.at(c);
            // Only int QVariants are bound as integers. Everything else, Rating included, goes in
            // as UTF-8 text. SQLITE_TRANSIENT makes SQLite copy u, which is freed at the end of
            // each pass.
            if (v.typeId() == QMetaType::Int) {
                sqlite3_bind_int(st, c + 1, v.toInt());
            } else {
                const QByteArray u = v.toString().toUtf8();
                sqlite3_bind_text(st, c + 1, u.constData(), static_cast<int>(u.size()), SQLITE_TRANSIENT);
            }
        }
        if (sqlite3_step(st) != SQLITE_DONE) {
            std::fprintf(stderr, "bare insert failed: %s\n", sqlite3_errmsg(db));
            std::exit(1);
        }
        // Reset keeps the old bindings, but all 12 are bound again for the next row anyway.
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    // Read after COMMIT, so the commit's work is part of the time.
    const Timing ms = t.elapsed();
    sqlite3_close(db);
    return ms;
}

Timing layerExecute(const QString& path, const std::vector<QVariantList>& rows)
{
    // The open, the SQL text and the close all stay outside the timing. Only the transaction and
    // the inserts are measured.
    DaoDatabase db = modDatabase::gDbEngine.OpenDatabase(path);
    const QString sql = insertSql();
    const Stopwatch t;
    db.BeginTrans();
    for (const QVariantList& row : rows)
        db.Execute(sql, row);
    db.CommitTrans();
    const Timing ms = t.elapsed();
    modDatabase::gDbEngine.CloseDatabase(path);
    return ms;
}

Timing layerRecordset(const QString& path, const std::vector<QVariantList>& rows)
{
    DaoDatabase db = modDatabase::gDbEngine.OpenDatabase(path);
    const Stopwatch t;
    db.BeginTrans();
    // The recordset is opened inside the timing and inside the transaction.
    DaoRecordset rs = db.OpenRecordset(QStringLiteral("Noms"));
    // Column names made once, as the program's QStringLiteral names are.
    QStringList names;
    for (const char* c : kColumns)
        names.append(QString::fromLatin1(c));
    for (const QVariantList& row : rows) {
        rs.AddNew();
        for (int c = 0; c < kColumnCount; ++c)
            rs.SetField(names.at(c), row.at(c));
        rs.Update();
    }
    db.CommitTrans();
    const Timing ms = t.elapsed();
    // A wrong count is only reported. The timing still goes into the results.
    if (rs.RecordCount() != kRows)
        std::fprintf(stderr, "recordset holds %d rows\n", rs.RecordCount());
    rs.Close();
    modDatabase::gDbEngine.CloseDatabase(path);
    return ms;
}

using BenchCommon::median;
using BenchCommon::minimum;

// Keeps every run's figures so minimum and median can be taken at the end.
struct Series
{
    std::vector<double> wall, cpu;
    void add(const Timing& t)
    {
        wall.push_back(t.wallMs);
        cpu.push_back(t.cpuMs);
    }
};
} // namespace

int main(int argc, char** argv)
{
    SqliteVfs::Install(); // as the program does, before the first connection
    QTemporaryDir dir;
    const std::vector<QVariantList> rows = makeRows();
    Series b, e, r;
    // atoi gives 0 for text that is not a number, and max lifts that to 1 round. With no argument
    // there are 7 rounds.
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    // The three paths take turns, so a change in the machine's load touches
    // them alike.
    for (int round = 0; round < rounds; ++round) {
        // Each path gets its own fresh copy every round, so no path inserts on top of another's
        // rows.
        b.add(bare(freshCopy(dir, "bare.mdb"), rows));
        e.add(layerExecute(freshCopy(dir, "execute.mdb"), rows));
        r.add(layerRecordset(freshCopy(dir, "recordset.mdb"), rows));
    }
    std::printf("Inserting %d Noms rows in one transaction, %d runs of each path\n", kRows, rounds);
    std::printf("Ratios are to bare SQLite's own minimum / median (goal for the layer: < 1.5)\n\n");
    std::printf("                                 wall ms min  median    ratio min  median |"
                "  CPU ms min  median    ratio min  median\n");
    // Every figure is divided by the bare series, so the "bare SQLite (floor)" line always shows
    // ratios of 1.00.
    auto line = [&](const char* what, const Series& s) {
        std::printf("  %-30s %9.1f %8.1f    %9.2f %7.2f | %10.1f %8.1f    %9.2f %7.2f\n", what, minimum(s.wall),
                    median(s.wall), minimum(s.wall) / minimum(b.wall), median(s.wall) / median(b.wall),
                    minimum(s.cpu), median(s.cpu), minimum(s.cpu) / minimum(b.cpu), median(s.cpu) / median(b.cpu));
    };
    line("bare SQLite (floor)", b);
    line("layer, Execute with params", e);
    line("layer, recordset AddNew", r);
    return 0;
}
