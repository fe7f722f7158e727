// The field-file reader: record kinds, field rules, carry-overs and faults.
#include "core/modJockey.h"
#include "core/modUtils.h"
#include "mainwindow/FieldFileParser.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>

#include <clocale>
#include <string>

using namespace FieldFileParser;

namespace
{
// Joins count fields with '<', each taken from set at its index or else the filler; a key mapped
// to an empty string gives an empty field, so fields(4, {{1, "A"}, {2, ""}}) is "x<A<<x".
QString fields(int count, const QMap<int, QString>& set, const QString& filler = QStringLiteral("x"))
{
    QStringList f;
    for (int i = 0; i < count; ++i)
        f << set.value(i, filler);
    return f.join(QLatin1Char('<'));
}

// Seven zeros, then nine fields: the date at index 3, two detail parts at 6 and 7, and the
// location at 8. With the default date it equals the first line of the worked example below.
QString meetingLine(const QString& date = QStringLiteral("07/12/24"))
{
    return QStringLiteral("0000000")
        + fields(9, {{3, date}, {6, QStringLiteral("Metropolitan")}, {7, QStringLiteral("Track Good 4")},
                     {8, QStringLiteral("FLEMINGTON")}});
}

// Race number in two zero-padded digits, then "00100", then count fields. The defaults leave the
// start time (2, 3) and the field limit and extra (19, 20) empty. Fields 17 and 18 make the race
// code.
QString headerLine(int race, const QMap<int, QString>& set = {}, int count = 21)
{
    QMap<int, QString> f{{0, QStringLiteral("RACE")}, {2, QString()},       {3, QString()},
                         {4, QStringLiteral("BM78")}, {5, QString()},       {11, QStringLiteral("$50000")},
                         {17, QStringLiteral("HCP")}, {18, QStringLiteral("1200")}, {19, QString()},
                         {20, QString()}};
    // Applied after the defaults, so a test can replace any of them, also with an empty value; a
    // count below 21 cuts the header short.
    for (auto it = set.begin(); it != set.end(); ++it)
        f[it.key()] = it.value();
    return QStringLiteral("%1").arg(race, 2, 10, QLatin1Char('0')) + QStringLiteral("00100") + fields(count, f);
}

// Race and entry number as two zero-padded digits each, the three-character record kind, then the
// text: recordLine(1, 1, "600", "OWNERS") is "0101600OWNERS".
QString recordLine(int race, int no, const QString& kind, const QString& text)
{
    return QStringLiteral("%1%2").arg(race, 2, 10, QLatin1Char('0')).arg(no, 2, 10, QLatin1Char('0')) + kind + text;
}

// A kind "400" runner: barrier at 2, weight at 3, the three horse-type parts at 5 to 7, horse at
// 13, form at 14, jockey at 15, ballot at 17, and class and rating at 18 and 19. The marker (9)
// and date of birth (12) start empty. A count below 20 leaves off trailing fields, which the
// carry-over test relies on.
QString runnerLine(int race, int no, const QMap<int, QString>& set = {}, int count = 20)
{
    QMap<int, QString> f{{2, QStringLiteral("1")},  {3, QStringLiteral("57")},   {5, QStringLiteral("B")},
                         {6, QStringLiteral("G")},  {7, QStringLiteral("4")},    {9, QString()},
                         {12, QString()},           {13, QStringLiteral("HORSE")}, {14, QStringLiteral("123")},
                         {15, QStringLiteral("J SMITH")}, {17, QString()},       {18, QStringLiteral("BM78")},
                         {19, QStringLiteral("70")}};
    for (auto it = set.begin(); it != set.end(); ++it)
        f[it.key()] = it.value();
    return recordLine(race, no, QStringLiteral("400"), fields(count, f));
}

// A kind "700" record of name, location and phone; the carry-over test shows that an empty name
// leaves the runner before it unstored.
QString trainerLine(int race, int no, const QString& trainer = QStringLiteral("T BROWN"))
{
    return recordLine(race, no, QStringLiteral("700"), trainer + QStringLiteral("<FLEMINGTON<0398765432"));
}

// Ends every line with '\n', the last one too. The stage defaults to acceptances, a stage at which
// the marker test shows emergency and barrier markers being worked out.
Result parseLines(const QStringList& lines, const QString& stage = QStringLiteral("ACP"))
{
    return parseText(lines.join(QLatin1Char('\n')) + QLatin1Char('\n'), stage);
}
} // namespace

// The stage comes from the upper-case extension alone: DGW and DFW give WGT, DGN and DNP give NOM,
// and DNA, DFA and DGA give ACP. Any other or lower-case extension is still valid, with stage
// "N/A". The meeting code is the trimmed base name up to the last dot. A name with nothing before
// its extension, or a dot only in a folder name, is invalid.
TEST(FieldFileName, MeetingCodeAndStageFromTheFileNameOnly)
{
    struct Case
    {
        QString path;
        bool valid;
        QString code, stage;
    };
    const QList<Case> cases = {
        {"/d/0712FLEM.DGW", true, "0712FLEM", "WGT"},
        {"/d/0712FLEM.DGN", true, "0712FLEM", "NOM"},
        {"/d/0712FLEM.DNP", true, "0712FLEM", "NOM"},
        {"/d/0712FLEM.DFW", true, "0712FLEM", "WGT"},
        {"/d/0712FLEM.DNA", true, "0712FLEM", "ACP"},
        {"/d/0712FLEM.DFA", true, "0712FLEM", "ACP"},
        {"/d/0712flem.dgw", true, "0712flem", "N/A"}, // lower case still imports
        {"/d/0712FLEM.TXT", true, "0712FLEM", "N/A"},
        {"/d/ 0712FLEM .DNA", true, "0712FLEM", "ACP"},
        {"/d/0712FLEM.old.DGA", true, "0712FLEM.old", "ACP"},
        {"/d/README", false, "", ""},
        {"/d/.DGN", false, "", ""},
        {"/d/v1.2/0712FLEM", false, "", ""}, // the dot of a folder is no extension
        {"/d/  .DGN", false, "", ""},
    };
    // Labels every failure in the loop with the path of its case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        const FileName n = splitFileName(c.path);
        EXPECT_EQ(n.valid, c.valid);
        if (c.valid) {
            EXPECT_EQ(n.meetingCode, c.code);
            EXPECT_EQ(n.stage, c.stage);
        }
    }
    // The track code is what follows the four leading characters; a code of just four characters
    // gives an empty one.
    EXPECT_EQ(trackCode("0712FLEM"), "FLEM");
    EXPECT_EQ(trackCode("0712"), "");
}

TEST(FieldFileText, Utf8WhenValidOtherwiseWindows1252)
{
    EXPECT_EQ(decodeText(QByteArray("CAF\xC3\x89 (FR)")), QStringLiteral("CAF\u00C9 (FR)"));
    EXPECT_EQ(decodeText(QByteArray("\xEF\xBB\xBF" "ABC")), "ABC");
    // Invalid UTF-8: every byte is a Windows-1252 character.
    EXPECT_EQ(decodeText(QByteArray("CAF\xC9 \x80\x92\x9F")), QStringLiteral("CAF\u00C9 \u20AC\u2019\u0178"));
    // Bytes that Windows-1252 leaves without a character come out as the code point of the same
    // value, not as a replacement character.
    EXPECT_EQ(decodeText(QByteArray("\x81\x8D")), QStringLiteral("\u0081\u008D"));

    // Four helper lines parsed twice: once with bare '\n' and no end after the last line, and once
    // with "\r\n" after every line. Both parses must give the same runner and race.
    const QString lf = meetingLine() + "\n" + headerLine(1) + "\n" + runnerLine(1, 1) + "\n" + trainerLine(1, 1);
    QString crlf = lf;
    crlf.replace("\n", "\r\n");
    const Result a = parseText(lf, "ACP"); // no line end after the last line
    const Result b = parseText(crlf + "\r\n", "ACP");
    ASSERT_TRUE(a.ok && b.ok);
    ASSERT_EQ(a.runners.size(), 1);
    ASSERT_EQ(b.runners.size(), 1);
    // The phone is the last field of the last line, so a stray '\r' from a CRLF end, or a last
    // line that was not read, would show here first.
    EXPECT_EQ(a.runners[0].phone, "0398765432");
    EXPECT_EQ(b.runners[0].phone, "0398765432");
    EXPECT_EQ(a.races[0].details, b.races[0].details);
}

// Traced: "07/12/24" is day/month/year, so 7 December 2024. The race code is the distance, then
// field 17: "1200 HCP". The details join fields 0, 4 and 11, the limit and extra as "Field Limit:
// 14+4", and the "110" record's text after a '\r'. "1.30" with "P.M." is 13:30, and "57|" is 575
// tenths. Type and form come out lower-cased. horseName drops "(NZ)" but keeps the space before
// it.
TEST(FieldFileRecords, WorkedExampleGivesTheDocumentedRows)
{
    const QStringList lines = {
        "0000000x<x<x<07/12/24<x<x<Metropolitan<Track Good 4<FLEMINGTON",
        "0100100RACE ONE<x<1.30<P.M.<BM78<C<x<x<x<x<x<$50000<x<x<x<x<x<HCP<1200<14<4",
        "0100110Apprentices may claim",
        "0101400x<x<5<57|<x<B<G<4<x<<x<x<<FAST LAD (NZ)<X1234<J SMITH<x<=17<BM78<72",
        "0101500SIRE<DAM<DAMSIRE",
        "0101600OWNER A & B",
        "0101700T BROWN<FLEMINGTON<0398765432",
    };
    const Result r = parseLines(lines);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(r.meeting.date, QDate(2024, 12, 7));
    EXPECT_EQ(r.meeting.details, "Metropolitan Track Good 4");
    EXPECT_EQ(r.meeting.location, "FLEMINGTON");
    ASSERT_EQ(r.races.size(), 1);
    const Race& race = r.races[0];
    EXPECT_EQ(race.raceNumber, 1);
    EXPECT_EQ(race.raceCode, "1200 HCP");
    EXPECT_EQ(race.details, "RACE ONE BM78 $50000 Field Limit: 14+4\rApprentices may claim");
    EXPECT_EQ(race.distance, "1200");
    ASSERT_TRUE(race.time.has_value());
    EXPECT_EQ(*race.time, QTime(13, 30));
    EXPECT_TRUE(race.apprClaim);
    ASSERT_EQ(r.runners.size(), 1);
    const Runner& n = r.runners[0];
    EXPECT_EQ(n.raceNumber, 1);
    EXPECT_EQ(n.raceCode, "1200 HCP");
    EXPECT_EQ(n.entryNo, 1);
    EXPECT_EQ(n.barrier, 5);
    EXPECT_EQ(n.weight, 575);
    EXPECT_EQ(n.horseType, "b g 4");
    EXPECT_EQ(n.form, "x1234");
    EXPECT_EQ(n.jockey, "J SMITH");
    // Place 17 lies past the limit of 14 but within 14 plus 4, so the runner is marked "E"; the
    // "=" prefix does not stop it.
    EXPECT_EQ(n.ballot, "=17");
    EXPECT_EQ(n.eorb, "E");
    EXPECT_EQ(n.horseClass, "BM78");
    EXPECT_EQ(n.rating, "72");
    EXPECT_EQ(n.horse, "FAST LAD (NZ)");
    EXPECT_EQ(n.horseName, "FAST LAD ");
    EXPECT_EQ(n.horseDob, "");
    EXPECT_EQ(n.blood1 + "/" + n.blood2 + "/" + n.blood3, "SIRE/DAM/DAMSIRE");
    EXPECT_EQ(n.owners, "OWNER A & B");
    EXPECT_EQ(n.trainerName, "T BROWN");
    EXPECT_EQ(n.trainerLocation, "FLEMINGTON");
    EXPECT_EQ(n.phone, "0398765432");
}

TEST(FieldFileRecords, WeightTimeRaceCodeAndHorseName)
{
    struct W
    {
        QString text;
        int tenths;
    };
    // '|' adds five tenths: "57|" is 57 × 10 + 5 = 575. "5" gives 50, and an empty weight gives 0
    // rather than a fault.
    for (const W& w : QList<W>{{"57|", 575}, {"57", 570}, {"5", 50}, {"", 0}, {"60|", 605}}) {
        const Result r = parseLines({meetingLine(), headerLine(1), runnerLine(1, 1, {{3, w.text}}), trainerLine(1, 1)});
        ASSERT_TRUE(r.ok) << w.text.toStdString();
        EXPECT_EQ(r.runners[0].weight, w.tenths) << w.text.toStdString();
    }

    struct T
    {
        QString clock, half;
        std::optional<QTime> time;
    };
    // "P.M." adds twelve hours except to 12, and "12.30 A.M." is 00:30. A half written any other
    // way, such as "PM", is not applied. A blank clock gives no time rather than a fault.
    const QList<T> times = {{"1.30", "P.M.", QTime(13, 30)},  {"12.15", "P.M.", QTime(12, 15)},
                            {"12.30", "A.M.", QTime(0, 30)},  {"11.45", "A.M.", QTime(11, 45)},
                            {"11.45", "", QTime(11, 45)},     {"1.30", "PM", QTime(1, 30)},
                            {" ", "P.M.", std::nullopt},      {"", "P.M.", std::nullopt}};
    for (const T& t : times) {
        const Result r = parseLines({meetingLine(), headerLine(1, {{2, t.clock}, {3, t.half}}), runnerLine(1, 1)});
        ASSERT_TRUE(r.ok) << t.clock.toStdString();
        EXPECT_EQ(r.races[0].time, t.time) << t.clock.toStdString() << " " << t.half.toStdString();
    }

    // The race code is cut to 20 characters: "2000 " plus the first 15 characters of the code is
    // "2000 QUALITY HANDICA". A 26-letter distance fills all 20, so no code follows, while the
    // distance field itself is kept whole.
    const Result longCode = parseLines(
        {meetingLine(), headerLine(1, {{17, "QUALITY HANDICAP LONG"}, {18, "2000"}}), runnerLine(1, 1)});
    ASSERT_TRUE(longCode.ok);
    EXPECT_EQ(longCode.races[0].raceCode, "2000 QUALITY HANDICA");
    const Result longDistance = parseLines(
        {meetingLine(), headerLine(1, {{17, "HCP"}, {18, "ABCDEFGHIJKLMNOPQRSTUVWXYZ"}}), runnerLine(1, 1)});
    EXPECT_EQ(longDistance.races[0].raceCode, "ABCDEFGHIJKLMNOPQRST");
    EXPECT_EQ(longDistance.races[0].distance, "ABCDEFGHIJKLMNOPQRSTUVWXYZ");

    // Upper-cases and cuts from the first '(' unless the bracket opens the name, keeping any space
    // before it.
    EXPECT_EQ(horseNameOf("Fast Lad (NZ)"), "FAST LAD ");
    EXPECT_EQ(horseNameOf("FAST LAD(NZ)"), "FAST LAD");
    EXPECT_EQ(horseNameOf("(IRE) Mystery"), "(IRE) MYSTERY");
    EXPECT_EQ(horseNameOf("Plain"), "PLAIN");
}

// With a limit of 14 and an extra of 4 at ACP, places 15, 17 and 18 give "E", 19 gives "B", and 12
// gives nothing. A mark in field 9 is used as it stands whatever the place, also at WGT. Without a
// mark, WGT, "N/A", a zero extra or a blank limit give no marker.
TEST(FieldFileRecords, EmergencyAndBarrierMarkersAtAcceptances)
{
    struct M
    {
        QString stage, limit, extra, mark, ballot, eorb;
    };
    const QList<M> cases = {
        {"ACP", "14", "4", "", "=17", "E"}, {"ACP", "14", "4", "", "19", "B"},  {"ACP", "14", "4", "", "12", ""},
        {"ACP", "14", "4", "", "18", "E"},  {"ACP", "14", "4", "", "15", "E"},  {"ACP", "14", "4", "X", "19", "X"},
        {"ACP", "14", "4", "", "", ""},     {"WGT", "14", "4", "", "19", ""},   {"WGT", "14", "4", "e", "19", "e"},
        {"N/A", "14", "4", "", "19", ""},   {"ACP", "14", "0", "", "19", ""},   {"ACP", "", "", "", "19", ""},
    };
    for (const M& m : cases) {
        SCOPED_TRACE((m.stage + " " + m.limit + "+" + m.extra + " " + m.ballot).toStdString());
        const Result r = parseLines({meetingLine(), headerLine(1, {{19, m.limit}, {20, m.extra}}),
                                     runnerLine(1, 1, {{9, m.mark}, {17, m.ballot}}), trainerLine(1, 1)},
                                    m.stage);
        ASSERT_TRUE(r.ok) << r.error.toStdString();
        EXPECT_EQ(r.runners[0].eorb, m.eorb);
        EXPECT_EQ(r.runners[0].ballot, m.ballot);
    }
    // A zero extra shows the limit alone; a zero limit shows neither, whatever the extra.
    const Result limitOnly = parseLines({meetingLine(), headerLine(1, {{19, "14"}, {20, "0"}}), runnerLine(1, 1)});
    EXPECT_TRUE(limitOnly.races[0].details.endsWith("$50000 Field Limit: 14"));
    const Result noLimit = parseLines({meetingLine(), headerLine(1, {{19, "0"}, {20, "4"}}), runnerLine(1, 1)});
    EXPECT_TRUE(noLimit.races[0].details.endsWith("$50000"));
}

TEST(FieldFileRecords, ValuesThatCarryOverAndValuesThatDoNot)
{
    // Only entries 1, 3 and 4 have a trainer name, so a, c and d are the three stored runners.
    // Runner 2's values reach c only through fields c lacks or leaves blank: its breeding and
    // owners, and its class and rating, which are runner 1's.
    const Result r = parseLines({
        meetingLine(),
        headerLine(1),
        runnerLine(1, 1, {{18, "BM78"}, {19, "72"}, {7, "4"}, {12, "01/09/2020"}}),
        recordLine(1, 1, "500", "SIRE A<DAM A<DAMSIRE A"),
        recordLine(1, 1, "600", "OWNERS A"),
        trainerLine(1, 1),
        // 18 fields: class and rating stay; empty age stays.
        runnerLine(1, 2, {{7, ""}, {13, "SECOND"}}, 18),
        recordLine(1, 2, "500", "SIRE B<DAM B<DAMSIRE B"),
        recordLine(1, 2, "600", "OWNERS B"),
        trainerLine(1, 2, ""), // no trainer: nothing stored, breeding goes on to the next
        // ">" keeps the class; rating read; 19 fields would keep the rating.
        runnerLine(1, 3, {{18, ">"}, {19, "65.5kg"}, {7, "5"}, {13, "THIRD"}}),
        trainerLine(1, 3, "  D O'BRIEN AND A VERY LONG PARTNERSHIP NAME  "),
        runnerLine(1, 4, {{18, "CL1"}, {13, "FOURTH"}}, 19),
        trainerLine(1, 4),
    });
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    ASSERT_EQ(r.runners.size(), 3);
    const Runner& a = r.runners[0];
    const Runner& c = r.runners[1];
    const Runner& d = r.runners[2];
    EXPECT_EQ(a.horseClass, "BM78");
    EXPECT_EQ(a.rating, "72");
    EXPECT_EQ(a.blood1, "SIRE A");
    EXPECT_EQ(a.owners, "OWNERS A");
    EXPECT_EQ(a.horseDob, "01/09/2020");

    EXPECT_EQ(c.horse, "THIRD");
    EXPECT_EQ(c.entryNo, 3);
    EXPECT_EQ(c.horseClass, "BM78");
    EXPECT_EQ(c.rating, "65.5");
    EXPECT_EQ(c.horseType, "b g 5");
    EXPECT_EQ(c.blood1 + c.blood2 + c.blood3, "SIRE BDAM BDAMSIRE B");
    EXPECT_EQ(c.owners, "OWNERS B");
    EXPECT_EQ(c.horseDob, ""); // the date of birth is the record's own
    // The name is trimmed, then cut to its first 30 characters.
    EXPECT_EQ(c.trainerName, "D O'BRIEN AND A VERY LONG PART");

    EXPECT_EQ(d.horseClass, "CL1");
    EXPECT_EQ(d.rating, "65.5");
    EXPECT_TRUE(d.blood1.isEmpty() && d.owners.isEmpty()); // cleared after a stored runner

    // The age before the first runner is 0.
    const Result first = parseLines({meetingLine(), headerLine(1), runnerLine(1, 1, {{7, ""}}), trainerLine(1, 1)});
    EXPECT_EQ(first.runners[0].horseType, "b g 0");
    // With no age, the other defaults still apply; the rating is the runner's own "70".
    EXPECT_EQ(first.runners[0].rating, "70");
}

TEST(FieldFileRecords, RatingIsTheLeadingNumberOfTheText)
{
    // Each rating must equal modUtils::Val of the same text, so the reader treats signs,
    // exponents, inner spaces and trailing letters as that function does.
    for (const QString& text : QStringList{"72", "65.5kg", "", "x", " 7 2", "-3", "1.5e2", "0.25"}) {
        const Result r = parseLines({meetingLine(), headerLine(1), runnerLine(1, 1, {{19, text}}), trainerLine(1, 1)});
        ASSERT_TRUE(r.ok) << text.toStdString();
        EXPECT_DOUBLE_EQ(r.runners[0].rating.toDouble(), modUtils::Val(text)) << text.toStdString();
    }
}

// A machine whose locale writes decimals with a comma (LANG=de_DE.UTF-8, which
// the program takes up at its start) reads the file's ratings as any other:
// neither the locale in force nor the one the environment names counts. The
// reader settles its locale at the first number it reads, so the environment
// is tried on a fresh run of this test alone, started under that locale as
// the program itself would be.
TEST(FieldFileRecords, RatingIsReadTheSameUnderALocaleWithADecimalComma)
{
    // Set only for the child run, which tells it to stop after the in-process check instead of
    // starting another child.
    const char* const freshRun = "VELMORA_TEST_FRESH_RUN";
    // The numeric locale in force before; Restore's destructor puts it back however the test ends,
    // also through a failed ASSERT.
    const std::string before = std::setlocale(LC_NUMERIC, nullptr);
    struct Restore
    {
        std::string name;
        ~Restore() { std::setlocale(LC_NUMERIC, name.c_str()); }
    } restore{before};
    const char* comma = nullptr;
    // setlocale returns null for a name it cannot set. The first name that sets and writes its
    // decimal point as ',' stays in force, so the parse below runs under it in this process.
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "nl_NL.UTF-8", "it_IT.UTF-8", "es_ES.UTF-8"}) {
        if (std::setlocale(LC_NUMERIC, name) && std::localeconv()->decimal_point == std::string(","))
            comma = name;
        if (comma)
            break;
    }
    if (!comma)
        GTEST_SKIP() << "no locale with a decimal comma is installed (tools/deps.sh makes de_DE.UTF-8)";
    const Result r =
        parseLines({meetingLine(), headerLine(1), runnerLine(1, 1, {{19, QStringLiteral("58.5")}}), trainerLine(1, 1)});
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.runners[0].rating, QStringLiteral("58.5"));
    if (qEnvironmentVariableIsSet(freshRun))
        return;

    // The child gets the comma locale through LC_ALL and LANG, the marker variable, and a filter
    // naming this test alone. It therefore runs this body from a fresh start, and its merged
    // output is printed if it fails.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LC_ALL"), QString::fromLatin1(comma));
    environment.insert(QStringLiteral("LANG"), QString::fromLatin1(comma));
    environment.insert(QString::fromLatin1(freshRun), QStringLiteral("1"));
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    QProcess fresh;
    fresh.setProcessEnvironment(environment);
    fresh.setProcessChannelMode(QProcess::MergedChannels);
    fresh.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=%1.%2").arg(QString::fromLatin1(test->test_suite_name()),
                                                            QString::fromLatin1(test->name()))});
    // A child that does not end within 60 seconds fails the test.
    ASSERT_TRUE(fresh.waitForFinished(60000));
    EXPECT_EQ(fresh.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(fresh.exitCode(), 0) << fresh.readAll().toStdString();
}

// Only races 2 and 3 are kept. In race 2, entries 0 and 1 after 99 come out as 100 and 101, while
// race 3's entry 1 stays 1. The "110" text after race 2's runners is not added to its details.
TEST(FieldFileRecords, EntryNumbersGoPast99AndRacesNeedRunners)
{
    QStringList lines = {meetingLine(), headerLine(1), headerLine(2, {{17, "EMPTY"}})};
    for (const int no : {98, 99, 0, 1}) {
        lines << runnerLine(2, no) << trainerLine(2, no);
    }
    lines << "0200110late text is dropped";
    lines << headerLine(3) << runnerLine(3, 1) << trainerLine(3, 1);
    lines << headerLine(4); // no runners before the end
    const Result r = parseLines(lines);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    ASSERT_EQ(r.races.size(), 2);
    EXPECT_EQ(r.races[0].raceNumber, 2);
    EXPECT_EQ(r.races[0].raceCode, "1200 EMPTY");
    EXPECT_FALSE(r.races[0].details.contains("late"));
    EXPECT_EQ(r.races[1].raceNumber, 3);
    QList<int> entries;
    for (const Runner& n : r.runners)
        entries << n.entryNo;
    EXPECT_EQ(entries, (QList<int>{98, 99, 100, 101, 1}));

    // A runner-level record of an unknown kind still closes the header.
    const Result other = parseLines({meetingLine(), headerLine(1), recordLine(1, 1, "800", "x")});
    ASSERT_TRUE(other.ok);
    // Race 1 is kept, though no runner was stored for it.
    EXPECT_EQ(other.races.size(), 1);
    EXPECT_TRUE(other.runners.isEmpty());
}

TEST(FieldFileFaults, EachFaultNamesItsLine)
{
    struct F
    {
        QStringList lines;
        int line;
        QString contains;
    };
    const QList<F> cases = {
        {{headerLine(1), meetingLine()}, 1, "before the meeting record"},
        {{"0100110text", meetingLine()}, 1, "before the meeting record"},
        {{meetingLine(), runnerLine(1, 1)}, 2, "before any race header"},
        {{meetingLine(), headerLine(1), runnerLine(1, 1), meetingLine()}, 4, "second meeting record"},
        {{"0000000a<b<c<07/12/24"}, 1, "meeting record has 4 fields"},
        {{meetingLine("07/12/2024")}, 1, "meeting date \"07/12/2024\""},
        {{meetingLine("31/02/25")}, 1, "meeting date"},
        {{meetingLine(), headerLine(1, {}, 19)}, 2, "race header has 19 fields"},
        {{meetingLine(), headerLine(1, {{2, "25.00"}})}, 2, "start time"},
        {{meetingLine(), headerLine(1, {{2, "1.3x"}, {3, "P.M."}})}, 2, "start time"},
        {{meetingLine(), headerLine(1, {{19, "A"}, {20, "4"}})}, 2, "field limit"},
        {{meetingLine(), "AB00100" + fields(21, {})}, 2, "race number \"AB\""},
        {{meetingLine(), headerLine(1), runnerLine(1, 1, {}, 17)}, 3, "runner record has 17 fields"},
        {{meetingLine(), headerLine(1), runnerLine(1, 1, {{2, "X"}})}, 3, "barrier \"X\""},
        {{meetingLine(), headerLine(1), runnerLine(1, 1, {{7, "4yo"}})}, 3, "age"},
        {{meetingLine(), headerLine(1), runnerLine(1, 1, {{3, "5|"}})}, 3, "weight"},
        {{meetingLine(), headerLine(1), runnerLine(1, 1, {{17, "=A"}})}, 3, "ballot place"},
        {{meetingLine(), headerLine(1), recordLine(1, 1, "500", "SIRE<DAM")}, 3, "breeding record"},
        {{meetingLine(), headerLine(1), runnerLine(1, 1), recordLine(1, 1, "700", "T BROWN")}, 4, "trainer record"},
        {{meetingLine(), headerLine(1), runnerLine(1, 1), "01X1700T<L<P"}, 4, "runner number"},
        {{"not a field file", "at all"}, 0, "no meeting record"},
    };
    for (const F& f : cases) {
        SCOPED_TRACE(f.lines.join(" | ").toStdString());
        const Result r = parseLines(f.lines);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.errorLine, f.line);
        EXPECT_TRUE(r.error.contains(f.contains)) << r.error.toStdString();
        EXPECT_TRUE(r.races.isEmpty() && r.runners.isEmpty());
    }
    // A blank field limit extra or the place of a nominations file are not read.
    EXPECT_TRUE(parseLines({meetingLine(), headerLine(1), runnerLine(1, 1, {{17, "=A"}}), trainerLine(1, 1)}, "NOM").ok);

    // Empty input fails with a message of its own, not as a file without a meeting record.
    EXPECT_EQ(parse(QByteArray(), "ACP").error, "the file is empty");

    // A header may end at field 19: field 20 is only read when field 19 sets a limit.
    const Result shortNoLimit = parseLines({meetingLine(), headerLine(1, {}, 20), runnerLine(1, 1), trainerLine(1, 1)});
    ASSERT_TRUE(shortNoLimit.ok) << shortNoLimit.error.toStdString();
    ASSERT_EQ(shortNoLimit.races.size(), 1);
    EXPECT_EQ(shortNoLimit.races[0].details, "RACE BM78 $50000");
    EXPECT_EQ(shortNoLimit.runners.size(), 1);
    // Field 20 is missing here, and the limit is shown alone, as with a zero extra.
    const Result shortLimit = parseLines({meetingLine(), headerLine(1, {{19, "14"}}, 20), runnerLine(1, 1),
                                          trainerLine(1, 1)});
    ASSERT_TRUE(shortLimit.ok) << shortLimit.error.toStdString();
    EXPECT_TRUE(shortLimit.races[0].details.endsWith("$50000 Field Limit: 14"));
    const Result binary = parse(QByteArray("0000000x\nab\0cd", 14), "ACP");
    EXPECT_FALSE(binary.ok);
    EXPECT_EQ(binary.errorLine, 2);
    EXPECT_TRUE(binary.error.contains("binary"));
}

// dateOf must give the same result, valid or not, as the shared reader given the last eight
// characters in day-month-year order. So "Sat 07/12/24" reads as "07/12/24", and "07/12/2024" as
// "/12/2024".
TEST(FieldFileFaults, DateReadingAgreesWithTheSharedDateReader)
{
    for (const QString& text : QStringList{"07/12/24", "7/1/24", "Sat 07/12/24", "07/12/2024", "31/02/25", "29/02/24", "1/13/24",
                                "xx/12/24", "0/12/24", "", "07-12-24", "07/12/24/", "x07/12/99"}) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(dateOf(text), modJockey::ParseDateText(text.right(8), "dmy"));
    }
}
