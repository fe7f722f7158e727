// Imports a synthetic acceptances file of 5,000 runners and compares the time
// with the floor: the same Meeting, Race and Noms rows inserted with bare
// SQLite (prepared statements, one transaction, old rows deleted first).
//
//   bench_fieldfile_import [runners] [repetitions]
//
// The track lookup is answered by a local server in this process, so the
// import runs its whole path: read, check, look up, write, bookings check.
#include "bench/BenchCommon.h"
#include "core/HttpRequest.h"
#include "core/cAppSettings.h"
#include "core/modDatabase.h"
#include "mainwindow/FieldFileImport.h"
#include "platform/Sound.h"
#include "platform/SqliteVfs.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace
{
// Each line ends in CRLF. After one meeting line, each race has a header line and a text line, and
// each runner has four lines (record kinds 400, 500, 600 and 700). Runners are 10 per race, so
// 5000 runners gives 500 races and 1 + 1000 + 20000 = 21001 lines. The last race is short when the
// count is not a multiple of 10.
QByteArray syntheticFile(int runners)
{
    const int perRace = 10;
    QByteArray out = "0000000RSB<X<X<22/12/24<X<X<Sunday<Track Good 4<BENCHMARK PARK\r\n";
    int made = 0;
    for (int race = 1; made < runners; ++race) {
        // Race numbers wrap after 99. Race 100 gives (99 % 99) + 1 = "01", so two-digit numbers
        // repeat in files of more than 990 runners.
        const QByteArray rn = QByteArray::number((race - 1) % 99 + 1).rightJustified(2, '0');
        out += rn + "00100RACE " + QByteArray::number(race) + "<X<1.30<P.M.<BM70<C<<<<<<$30000<<<<<<HCP<"
            + QByteArray::number(1000 + race) + "<14<4\r\n";
        out += rn + "00110Race text line\r\n";
        for (int no = 1; no <= perRace && made < runners; ++no, ++made) {
            const QByteArray n = QByteArray::number(no).rightJustified(2, '0');
            const QByteArray id = QByteArray::number(made);
            out += rn + n + "400X<X<" + QByteArray::number(no) + "<57|<<B<G<4<<<<<01/09/2020<HORSE " + id
                + " (NZ)<X1234<JOCKEY " + id + "<<=" + QByteArray::number(no + 10) + "<BM70<72\r\n";
            out += rn + n + "500SIRE " + id + "<DAM " + id + "<DAMSIRE " + id + "\r\n";
            out += rn + n + "600OWNER " + id + " & PARTNERS\r\n";
            // The trainer cycles through 97 names, so many runners share a trainer.
            out += rn + n + "700TRAINER " + QByteArray::number(made % 97) + "<RANDWICK<0298765432\r\n";
        }
    }
    return out;
}

/** Answers every request with one Track row. */
class TrackServer : public QTcpServer
{
public:
    // Listening on port 0 lets the system pick a free port, which main reads back with serverPort.
    // A reply is sent once a read holds the blank line that ends the headers; the request itself
    // is ignored. The body is the 10 bytes stated in Content-Length. Sockets delete themselves
    // once disconnected.
    TrackServer()
    {
        listen(QHostAddress::LocalHost);
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = nextPendingConnection()) {
                connect(s, &QTcpSocket::readyRead, s, [s] {
                    if (!s->readAll().contains("\r\n\r\n"))
                        return;
                    s->write("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 10\r\n"
                             "Connection: close\r\n\r\nNSW|M<br>\n");
                    s->disconnectFromHost();
                });
                connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
    }
};

// SQLITE_ROW and SQLITE_DONE count as success along with SQLITE_OK. Failures are printed and the
// run goes on.
bool ok(int rc, sqlite3* db)
{
    if (rc == SQLITE_OK || rc == SQLITE_DONE || rc == SQLITE_ROW)
        return true;
    std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
    return false;
}

// u is freed when this returns, so SQLITE_TRANSIENT is needed to make SQLite keep its own copy.
void bindText(sqlite3_stmt* s, int i, const QString& t)
{
    const QByteArray u = t.toUtf8();
    sqlite3_bind_text(s, i, u.constData(), static_cast<int>(u.size()), SQLITE_TRANSIENT);
}

/** The floor: the rows of `parsed` written with prepared statements. */
double bareSqlite(const QString& path, const QString& code, const FieldFileParser::Result& parsed)
{
    // Opening and closing happen outside the timer. Each call deletes the meeting's rows, so
    // repeated calls store the same rows again rather than adding to them.
    sqlite3* db = nullptr;
    sqlite3_open(path.toUtf8().constData(), &db);
    QElapsedTimer t;
    t.start();
    ok(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db);
    for (const char* table : {"Noms", "Race", "Meeting"}) {
        sqlite3_stmt* del = nullptr;
        sqlite3_prepare_v2(db, QByteArray("DELETE FROM ").append(table).append(" WHERE MeetingCode = ?").constData(),
                           -1, &del, nullptr);
        bindText(del, 1, code);
        ok(sqlite3_step(del), db);
        sqlite3_finalize(del);
    }
    sqlite3_stmt* m = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO Meeting (MeetingCode, MeetingLocation, MeetingDetails, MeetingLevel, MeetingDate, "
                       "DisplayMeeting, State, MeetType) VALUES (?,?,?,?,?,?,?,?)",
                       -1, &m, nullptr);
    // The fixed values ACP, NSW and M are the same strings main passes to
    // FieldFileImport::WriteMeeting, so both sides store alike.
    bindText(m, 1, code);
    bindText(m, 2, parsed.meeting.location);
    bindText(m, 3, parsed.meeting.details);
    bindText(m, 4, QStringLiteral("ACP"));
    bindText(m, 5, parsed.meeting.date.toString(Qt::ISODate));
    sqlite3_bind_int(m, 6, 1);
    bindText(m, 7, QStringLiteral("NSW"));
    bindText(m, 8, QStringLiteral("M"));
    ok(sqlite3_step(m), db);
    sqlite3_finalize(m);

    sqlite3_stmt* r = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO Race (MeetingCode, RaceCode, RaceNumber, RaceDetails, RaceDistance, RaceTime, "
                       "ApprClaim) VALUES (?,?,?,?,?,?,?)",
                       -1, &r, nullptr);
    for (const FieldFileParser::Race& race : parsed.races) {
        // Reset before binding, so the statement is ready again after the previous row's step.
        sqlite3_reset(r);
        bindText(r, 1, code);
        bindText(r, 2, race.raceCode);
        sqlite3_bind_int(r, 3, race.raceNumber);
        bindText(r, 4, race.details);
        bindText(r, 5, race.distance);
        // A race with no time gets an empty QString here. The other form is hours, minutes and
        // seconds.
        bindText(r, 6, race.time ? race.time->toString(QStringLiteral("HH:mm:ss")) : QString());
        sqlite3_bind_int(r, 7, race.apprClaim ? 1 : 0);
        ok(sqlite3_step(r), db);
    }
    sqlite3_finalize(r);

    sqlite3_stmt* n = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO Noms (MeetingCode, RaceNumber, RaceCode, TrainerName, Phone, TrainerLocation, "
                       "Horse, Class, Weight, Form, Rating, Jockey, HorseType, Blood1, Blood2, Blood3, Owners, "
                       "HorseDOB, Ballot, Barrier, EntryNo, EorB, HorseName) "
                       "VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
                       -1, &n, nullptr);
    for (const FieldFileParser::Runner& x : parsed.runners) {
        sqlite3_reset(n);
        // i runs through all 23 placeholders in column order: code 1, race number 2, six strings 3
        // to 8, weight 9, ten strings 10 to 19, then barrier, entry number, EorB and horse name 20
        // to 23.
        int i = 1;
        bindText(n, i++, code);
        sqlite3_bind_int(n, i++, x.raceNumber);
        for (const QString* t : {&x.raceCode, &x.trainerName, &x.phone, &x.trainerLocation, &x.horse,
                                 &x.horseClass})
            bindText(n, i++, *t);
        sqlite3_bind_int(n, i++, x.weight);
        for (const QString* t : {&x.form, &x.rating, &x.jockey, &x.horseType, &x.blood1, &x.blood2, &x.blood3,
                                 &x.owners, &x.horseDob, &x.ballot})
            bindText(n, i++, *t);
        sqlite3_bind_int(n, i++, x.barrier);
        sqlite3_bind_int(n, i++, x.entryNo);
        bindText(n, i++, x.eorb);
        bindText(n, i++, x.horseName);
        ok(sqlite3_step(n), db);
    }
    sqlite3_finalize(n);
    ok(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
    const double ms = t.nsecsElapsed() / 1e6;
    sqlite3_close(db);
    return ms;
}

using BenchCommon::median;
} // namespace

int main(int argc, char** argv)
{
    SqliteVfs::Install(); // as the program does, before the first connection
    // Set before QApplication is built, so no display is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Sound::setMuted(true);
    // atoi gives 0 for text that is not a number, and max lifts that to 1. The defaults are 5000
    // runners and 7 repetitions.
    const int runners = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5000;
    const int reps = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;

    QTemporaryDir dir;
    const QString appDb = dir.path() + QStringLiteral("/app");
    const QString bareDb = dir.path() + QStringLiteral("/bare");
    // Two folders, each with its own copy, so the import and the bare inserts never write to the
    // same file.
    QDir().mkpath(appDb);
    QDir().mkpath(bareDb);
    for (const QString& to : {appDb, bareDb}) {
        if (!BenchCommon::copyTemplateDb(to + QStringLiteral("/Tarrow.mdb")))
            return 1;
    }
    gAppSettings.DBPath = appDb;

    TrackServer server;
    // The import's track lookup goes to the local server on the port it was given, with these
    // login values.
    gAppSettings.DataServer = QStringLiteral("127.0.0.1:%1").arg(server.serverPort());
    modDatabase::gRemoteUser = QStringLiteral("bench");
    modDatabase::gRemotePass = QStringLiteral("bench");

    const QString code = QStringLiteral("2212BNCH");
    const QString file = dir.path() + QLatin1Char('/') + code + QStringLiteral(".DGA");
    const QByteArray bytes = syntheticFile(runners);
    {
        QFile f(file);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
    }
    // Read once outside the timing. It confirms the runner count and gives the bare inserts their
    // rows.
    const FieldFileParser::Result parsed = FieldFileParser::parse(bytes, QStringLiteral("ACP"));
    if (!parsed.ok || parsed.runners.size() != runners) {
        std::fprintf(stderr, "synthetic file not read: %s\n", qPrintable(parsed.error));
        return 1;
    }

    // Parts of the import on their own (no database): reading the file.
    std::vector<double> parseMs, writeMs, importMs, noCheckMs, bareMs;
    QString cur, type;
    FieldFileImport::Target target;
    // Target holds pointers to cur and type, so both must outlive every ImportFile call.
    target.strMeetingCur = &cur;
    target.strMeetingType = &type;
    for (int i = 0; i < reps; ++i) {
        QElapsedTimer t;
        t.start();
        const FieldFileParser::Result r = FieldFileParser::parse(bytes, QStringLiteral("ACP"));
        parseMs.push_back(t.nsecsElapsed() / 1e6);

        t.restart();
        // Writes the rows parsed in this repetition, so the time excludes reading the file.
        FieldFileImport::WriteMeeting(code, QStringLiteral("ACP"), QStringLiteral("NSW"), QStringLiteral("M"), r);
        writeMs.push_back(t.nsecsElapsed() / 1e6);

        t.restart();
        if (FieldFileImport::ImportFile(file, target) != FieldFileImport::Outcome::Imported) {
            std::fprintf(stderr, "import failed\n");
            return 1;
        }
        importMs.push_back(t.nsecsElapsed() / 1e6);

        // A check that does nothing replaces the usual one for this import. Passing {} afterwards
        // puts the usual check back for the next repetition's full import.
        FieldFileImport::SetBookingCheck([](const QString&, const QString&, const QString&, const QString&, qint16) {});
        t.restart();
        FieldFileImport::ImportFile(file, target);
        noCheckMs.push_back(t.nsecsElapsed() / 1e6);
        FieldFileImport::SetBookingCheck({});

        bareMs.push_back(bareSqlite(bareDb + QStringLiteral("/Tarrow.mdb"), code, parsed));
    }
    // After all repetitions the meeting must hold exactly one set of runners, which shows that
    // repeated imports replaced the rows rather than adding to them.
    const qint64 stored = modDatabase::OpenLocalDatabase()
                              .Scalar(QStringLiteral("SELECT COUNT(*) FROM Noms WHERE MeetingCode = ?"), {code})
                              .toLongLong();
    if (stored != runners) {
        std::fprintf(stderr, "expected %d rows, found %lld\n", runners, stored);
        return 1;
    }

    // Every ratio is divided by the median bare time.
    const double bare = median(bareMs);
    std::printf("field-file import: %d runners, %lld races, %lld bytes, median of %d runs\n", runners,
                static_cast<long long>(parsed.races.size()), static_cast<long long>(bytes.size()), reps);
    std::printf("  read and check file          %8.2f ms\n", median(parseMs));
    std::printf("  write rows (one transaction) %8.2f ms   ratio to floor %.2f\n", median(writeMs),
                median(writeMs) / bare);
    std::printf("  whole import of the file     %8.2f ms   ratio to floor %.2f\n", median(importMs),
                median(importMs) / bare);
    std::printf("  import without bookings check %7.2f ms   ratio to floor %.2f\n", median(noCheckMs),
                median(noCheckMs) / bare);
    std::printf("  floor: bare SQLite inserts   %8.2f ms\n", bare);
    return 0;
}
