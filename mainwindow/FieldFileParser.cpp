/*
 * Turns the bytes of a race field file into one meeting, its races and their runners, or into an
 * error with the line where reading stopped. The text is decoded as UTF-8, or byte by byte when
 * that fails, and split into lines. Each line goes to one Reader, which picks a record kind from
 * the line's first seven characters and reads the "<"-separated fields after them. A race header
 * waits in the Reader until its first runner record arrives; runner values from "400", "500" and
 * "600" records are gathered until a "700" record stores the runner. The first fault throws
 * FormatError out of the Reader, and parseText turns it into the Result.
 */
#include "mainwindow/FieldFileParser.h"

#include <QFileInfo>
#include <QStringDecoder>
#include <QStringList>

#include <cmath>
#include <cstdlib>
#include <locale.h>
#include <string>

namespace FieldFileParser
{
namespace
{
// Fields each record must have for the values read from it.
constexpr int kMeetingFields = 9;
// Field 20 (the field limit's extra) is read only when field 19 sets a
// limit, so a header may end at field 19.
constexpr int kHeaderFields = 20;
// The runner record's class (field 18) and rating (field 19) are read only when present, so 18
// fields are enough.
constexpr int kRunnerFields = 18;
constexpr int kBreedingFields = 3;
constexpr int kTrainerFields = 3;

// The stage that stageFromExtension returns for acceptance files; only in that stage does the
// ballot place mark runners "E" or "B".
const QString kAcceptances = QStringLiteral("ACP");

/** A fault in the file: ends the reading of it. */
struct FormatError
{
    // 1-based line of the fault; 0 when it belongs to the whole file rather than to one line.
    int line;
    QString text;
};

[[noreturn]] void fail(int line, const QString& text)
{
    // Caught only in parseText, which drops everything read so far and returns just the line and
    // text.
    throw FormatError{line, text};
}

bool isBlank(QChar c)
{
    // Used by wholeNumber, which also skips tabs; trimBlanks removes spaces only.
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

/** Leading and trailing blanks removed (only blanks: other white space is data). */
QStringView trimBlanks(QStringView s)
{
    qsizetype b = 0;
    qsizetype e = s.size();
    // Only spaces are skipped here: a tab at either end stays part of the field.
    while (b < e && s[b] == QLatin1Char(' '))
        ++b;
    while (e > b && s[e - 1] == QLatin1Char(' '))
        --e;
    return s.mid(b, e - b);
}

/** A whole number written as such: optional sign, digits, blanks around. */
bool wholeNumber(QStringView text, int& out)
{
    qsizetype i = 0;
    qsizetype e = text.size();
    while (i < e && isBlank(text[i]))
        ++i;
    while (e > i && isBlank(text[e - 1]))
        --e;
    bool negative = false;
    if (i < e && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-'))) {
        negative = text[i] == QLatin1Char('-');
        ++i;
    }
    // Nine digits at most, so v * 10 + digit cannot pass 999,999,999 and the int cannot overflow.
    // A lone sign or an empty text fails; a blank between the sign and the digits fails as a
    // non-digit.
    if (i >= e || e - i > 9)
        return false;
    int v = 0;
    for (; i < e; ++i) {
        const QChar c = text[i];
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
        v = v * 10 + (c.unicode() - '0');
    }
    out = negative ? -v : v;
    return true;
}

/** A two-character number of the record's position columns: digits only,
 *  blanks around allowed. */
bool positionNumber(QStringView text, int& out)
{
    // trimmed() removes any white space, not only spaces; no sign is allowed. For " 7" the result
    // is 7; for "-1" or "  " the call fails.
    const QStringView t = text.trimmed();
    if (t.isEmpty())
        return false;
    for (const QChar c : t)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    out = t.toInt();
    return true;
}

/** The number a text starts with, read the way the program has always read
 *  numbers kept as text: blanks anywhere are ignored, then an optional sign,
 *  digits, a decimal point and an exponent; 0 when there is none. False only
 *  when the number is too large to hold. */
bool leadingValue(QStringView text, double& out)
{
    std::string s;
    s.reserve(static_cast<size_t>(text.size()));
    for (const QChar c : text) {
        if (c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n'))
            continue;
        // Any non-ASCII character becomes '?', which is no digit, sign or point, so the number
        // stops there.
        s.push_back(c.unicode() < 128 ? static_cast<char>(c.unicode()) : '?');
    }
    size_t i = 0;
    std::string num;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        num.push_back(s[i++]);
    size_t digits = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
        num.push_back(s[i++]);
        ++digits;
    }
    if (i < s.size() && s[i] == '.') {
        num.push_back(s[i++]);
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
            num.push_back(s[i++]);
            ++digits;
        }
    }
    // With no digit before or after the point (say "abc", "+" or "."), the value is 0 and the call
    // still succeeds.
    if (digits == 0) {
        out = 0;
        return true;
    }
    // A "d" or "D" exponent is rewritten as "e"; at most six exponent digits are taken, and an
    // exponent with no digits is dropped, so "3e" reads as 3.
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E' || s[i] == 'd' || s[i] == 'D')) {
        std::string exp = "e";
        size_t j = i + 1;
        if (j < s.size() && (s[j] == '+' || s[j] == '-'))
            exp.push_back(s[j++]);
        const size_t start = j;
        while (j < s.size() && s[j] >= '0' && s[j] <= '9' && j - start < 6)
            exp.push_back(s[j++]);
        if (j > start)
            num += exp;
    }
    // Read as the C locale reads it: a field file means the same on every
    // machine, whatever the user's locale writes decimals with (std::strtod
    // follows it, and under a comma locale stops at the point).
    static const locale_t cLocale = ::newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    // Example: "1 2.5D+2x" loses its blank, becomes "12.5e+2" and reads as 1250. "1e999" overflows
    // to infinity and makes the call fail.
    const double v = ::strtod_l(num.c_str(), nullptr, cLocale);
    if (!std::isfinite(v))
        return false;
    out = v;
    return true;
}

/** A number as decimal text: whole numbers without a decimal point. */
QString numberText(double v)
{
    // Below 1e15 a whole value fits a qint64 exactly: 12.0 gives "12", while 12.5 gives "12.5"
    // with up to 15 significant digits.
    if (v == std::floor(v) && std::fabs(v) < 1e15)
        return QString::number(static_cast<qint64>(v));
    return QString::number(v, 'g', 15);
}


/** Start time from "h.mm" and the "P.M." marker; no value when the text
 *  does not make a time of day. */
std::optional<QTime> timeOf(QStringView clock, bool afternoon)
{
    // Up to three dot-separated parts (hours, minutes, seconds), each one or two digits. An empty
    // text gives one empty part and so no time.
    const QList<QStringView> parts = trimBlanks(clock).split(QLatin1Char('.'));
    if (parts.size() > 3)
        return std::nullopt;
    int hms[3] = {0, 0, 0};
    for (int i = 0; i < parts.size(); ++i) {
        const QStringView p = parts[i];
        if (p.isEmpty() || p.size() > 2)
            return std::nullopt;
        for (const QChar c : p)
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return std::nullopt;
        hms[i] = p.toInt();
    }
    int h = hms[0];
    if (h > 23 || hms[1] > 59 || hms[2] > 59)
        return std::nullopt;
    // A 12-hour clock reading; 0 and 13..23 are already on the 24-hour clock.
    if (h >= 1 && h <= 12)
        h = (h % 12) + (afternoon ? 12 : 0);
    return QTime(h, hms[1], hms[2]);
}

QChar cp1252(uchar b)
{
    // Bytes 0x80 to 0x9F are looked up in this table; every other byte is taken as the code point
    // of the same value.
    static const char16_t high[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
    };
    if (b >= 0x80 && b < 0xA0)
        return QChar(high[b - 0x80]);
    return QChar(b);
}

using Fields = QList<QStringView>;

/** The fields of a record: from character 8 on, split on "<" (a line shorter
 *  than 8 characters has one empty field). */
Fields fieldsOf(QStringView line)
{
    // The first seven characters (race number, runner number and record kind) are left out. For
    // "0105700Smith<Town<555" the fields are "Smith", "Town" and "555".
    return line.mid(7).split(QLatin1Char('<'));
}

/** The parts joined into one text. */
QString cat(std::initializer_list<QStringView> parts)
{
    qsizetype n = 0;
    for (const QStringView p : parts)
        n += p.size();
    QString s;
    s.reserve(n);
    for (const QStringView p : parts)
        s.append(p);
    return s;
}

bool after(QStringView a, QLatin1StringView b)
{
    // A plain code-unit comparison of text, not of numbers: an empty text or " " is never after "
    // ", while "00" is after "0".
    return a.compare(b) > 0;
}

/** Reading state of one file. */
class Reader
{
public:
    // The stage decides only whether ballot places in "400" records set the "E" or "B" mark.
    explicit Reader(const QString& stage) : m_acceptances(stage == kAcceptances) {}

    void line(QStringView text, int lineNo);
    void finish();

    // Filled as records arrive; parseText returns it only when the whole file was read without a
    // FormatError.
    Result result;

private:
    void meetingRecord(const Fields& f, int lineNo);
    void raceHeader(QStringView text, const Fields& f, int lineNo);
    void raceText(const Fields& f, int lineNo);
    void runnerRecord(QStringView text, QStringView kind, int lineNo);
    void runner400(const Fields& f, int lineNo);
    void trainer700(QStringView text, const Fields& f, int lineNo);
    int raceNumberOf(QStringView text, int lineNo) const;

    const bool m_acceptances;
    // Set by the single allowed meeting record; race and runner records before it are faults.
    bool m_haveMeeting = false;
    bool m_haveHeader = false;
    // True from a race header until the first runner record after it stores m_race, or until
    // another header or finish() discards it.
    bool m_pending = false;
    Race m_race;
    QString m_raceCode;
    // The field limit and the limit plus its extra from the current header; both stay 0 unless the
    // header gives both parts.
    int m_fieldLimit = 0;
    int m_limitTotal = 0;
    // Added to each two-digit runner number, rising by 100 at each runner "00" and reset when a
    // race is stored.
    int m_entryOffset = 0;

    // Runner values: the "400" values stay until the next "400" record (or
    // longer, for those that carry over); breeding and owners are cleared
    // after each stored runner.
    QString m_horse, m_horseName, m_dob, m_eorb, m_horseType, m_form, m_jockey, m_ballot, m_class;
    // Starts at "0" and carries over to later runners while their "400" records have no rating
    // field.
    QString m_rating = QStringLiteral("0");
    int m_barrier = 0;
    int m_weight = 0;
    int m_age = 0;
    QString m_blood1, m_blood2, m_blood3, m_owners;
};

void Reader::line(QStringView text, int lineNo)
{
    const QStringView raceNo = text.mid(0, 2);
    // A text comparison: a blank line, or one starting with a character ordered before "0", is
    // below "00" and skipped.
    const int raceOrder = raceNo.compare(QLatin1StringView("00"));
    if (raceOrder == 0) {
        meetingRecord(fieldsOf(text), lineNo);
        return;
    }
    if (raceOrder < 0)
        return;
    const QStringView raceKind = text.mid(2, 4);
    if (raceKind == QLatin1StringView("0010")) {
        raceHeader(text, fieldsOf(text), lineNo);
        return;
    }
    // Kinds "0011" to "0039" are lines of race text. Anything else is a runner record when
    // characters 5 to 7 order after "399"; the rest is ignored.
    if (after(raceKind, QLatin1StringView("0010")) && raceKind.compare(QLatin1StringView("0040")) < 0) {
        raceText(fieldsOf(text), lineNo);
        return;
    }
    const QStringView runnerKind = text.mid(4, 3);
    if (after(runnerKind, QLatin1StringView("399")))
        runnerRecord(text, runnerKind, lineNo);
}

int Reader::raceNumberOf(QStringView text, int lineNo) const
{
    int n = 0;
    if (!positionNumber(text.mid(0, 2), n))
        fail(lineNo, QStringLiteral("the race number \"%1\" is not a number").arg(text.mid(0, 2)));
    return n;
}

void Reader::meetingRecord(const Fields& f, int lineNo)
{
    // Only one meeting record is allowed; a second ends the reading.
    if (m_haveMeeting)
        fail(lineNo, QStringLiteral("a second meeting record"));
    if (f.size() < kMeetingFields)
        fail(lineNo, QStringLiteral("the meeting record has %1 fields, %2 are needed")
                         .arg(f.size())
                         .arg(kMeetingFields));
    // The date is field 3, the details are fields 6 and 7, and the location is field 8.
    const std::optional<QDate> date = dateOf(f[3].toString());
    if (!date)
        fail(lineNo, QStringLiteral("the meeting date \"%1\" is not a day/month/year date").arg(f[3]));
    Meeting& m = result.meeting;
    m.location = f[8].toString();
    m.details = cat({f[6], u" ", f[7]});
    m.date = *date;
    m.line = lineNo;
    m_haveMeeting = true;
}

void Reader::raceHeader(QStringView text, const Fields& f, int lineNo)
{
    if (!m_haveMeeting)
        fail(lineNo, QStringLiteral("a race header before the meeting record"));
    if (f.size() < kHeaderFields)
        fail(lineNo, QStringLiteral("the race header has %1 fields, %2 are needed")
                         .arg(f.size())
                         .arg(kHeaderFields));
    Race r;
    r.line = lineNo;
    r.raceNumber = raceNumberOf(text, lineNo);
    // Fields 18 and 17 joined by a blank, cut to 20 characters; the same code is copied into each
    // runner until the next header.
    r.raceCode = cat({f[18], u" ", f[17]}).left(20);
    r.details = cat({f[0], u" ", f[4], u" ", f[11]});
    r.distance = f[18].toString();
    // An empty or single-blank start field leaves the race with no time; any other field must be a
    // time of day.
    if (after(f[2], QLatin1StringView(" "))) {
        r.time = timeOf(f[2], f[3] == QLatin1StringView("P.M."));
        if (!r.time)
            fail(lineNo, QStringLiteral("the start time \"%1 %2\" is not a time of day").arg(f[2], f[3]));
    }
    r.apprClaim = f[5] == QLatin1StringView("C");

    m_fieldLimit = 0;
    m_limitTotal = 0;
    // Example: fields 19 = "12" and 20 = "2" set a limit of 12 and a total of 14. Field 19 alone
    // only adds "Field Limit: 12" to the details and leaves both numbers 0.
    if (after(f[19], QLatin1StringView("0"))) {
        r.details.append(u" Field Limit: ").append(f[19]);
        if (f.size() > 20 && after(f[20], QLatin1StringView("0"))) {
            r.details.append(u'+').append(f[20]);
            int limit = 0;
            int extra = 0;
            if (!wholeNumber(f[19], limit) || !wholeNumber(f[20], extra))
                fail(lineNo, QStringLiteral("the field limit \"%1+%2\" is not a number").arg(f[19], f[20]));
            m_fieldLimit = limit;
            m_limitTotal = limit + extra;
        }
    }
    m_raceCode = r.raceCode;
    // A header still pending is replaced here and never stored: a race counts only once a runner
    // record follows it.
    m_race = std::move(r);
    m_pending = true;
    m_haveHeader = true;
}

void Reader::raceText(const Fields& f, int lineNo)
{
    if (!m_haveMeeting)
        fail(lineNo, QStringLiteral("a race record before the meeting record"));
    // Text that arrives after its race was stored has nothing to belong to.
    if (m_pending)
        m_race.details.append(u'\r').append(f[0]);
}

void Reader::runnerRecord(QStringView text, QStringView kind, int lineNo)
{
    const bool known = kind == QLatin1StringView("400") || kind == QLatin1StringView("500")
        || kind == QLatin1StringView("600") || kind == QLatin1StringView("700");
    if (known && !m_haveMeeting)
        fail(lineNo, QStringLiteral("a runner record before the meeting record"));
    if (known && !m_haveHeader)
        fail(lineNo, QStringLiteral("a runner record before any race header"));
    // The first runner record of any kind after a header, even one of an unknown kind, stores the
    // race and restarts runner numbering.
    if (m_pending) {
        result.races << m_race;
        m_pending = false;
        m_entryOffset = 0;
    }
    // An unknown kind such as "800" only stores the pending race; its fields are not read.
    if (!known)
        return;
    const Fields f = fieldsOf(text);
    if (kind == QLatin1StringView("400")) {
        runner400(f, lineNo);
    } else if (kind == QLatin1StringView("500")) {
        if (f.size() < kBreedingFields)
            fail(lineNo, QStringLiteral("the breeding record has %1 fields, %2 are needed")
                             .arg(f.size())
                             .arg(kBreedingFields));
        m_blood1 = f[0].toString();
        m_blood2 = f[1].toString();
        m_blood3 = f[2].toString();
    } else if (kind == QLatin1StringView("600")) {
        m_owners = f[0].toString();
    } else {
        trainer700(text, f, lineNo);
    }
}

void Reader::runner400(const Fields& f, int lineNo)
{
    if (f.size() < kRunnerFields)
        fail(lineNo, QStringLiteral("the runner record has %1 fields, %2 are needed")
                         .arg(f.size())
                         .arg(kRunnerFields));
    m_horse = f[13].toString();
    m_horseName = horseNameOf(m_horse);
    m_dob = f[12].toString();

    // Barrier and weight are set again for each runner. Age keeps the last runner's value when
    // field 7 is blank.
    m_barrier = 0;
    if (!trimBlanks(f[2]).isEmpty() && !wholeNumber(f[2], m_barrier))
        fail(lineNo, QStringLiteral("the barrier \"%1\" is not a number").arg(f[2]));

    // Two digits of kilograms, "|" at the end for an extra half kilogram.
    const QString weightText = cat({f[3].left(2), f[3].endsWith(u'|') ? u"5" : u"0"});
    if (!wholeNumber(weightText, m_weight))
        fail(lineNo, QStringLiteral("the weight \"%1\" is not a number").arg(f[3]));

    if (!trimBlanks(f[7]).isEmpty() && !wholeNumber(f[7], m_age))
        fail(lineNo, QStringLiteral("the age \"%1\" is not a number").arg(f[7]));

    if (!f[9].isEmpty()) {
        m_eorb = f[9].toString();
    } else {
        m_eorb.clear();
        // Example with a limit of 12 and a total of 14: place 15 gives "B", 13 gives "E", and 10
        // or an empty place leaves no mark. "=" is removed first, so "13=" counts as 13.
        if (m_acceptances && !trimBlanks(f[17]).isEmpty()) {
            QString placeText = f[17].toString();
            placeText.remove(QLatin1Char('='));
            int place = 0;
            if (!wholeNumber(placeText, place))
                fail(lineNo, QStringLiteral("the ballot place \"%1\" is not a number").arg(f[17]));
            if (place > m_limitTotal && m_limitTotal > 0)
                m_eorb = QStringLiteral("B");
            else if (place > m_fieldLimit && m_fieldLimit > 0)
                m_eorb = QStringLiteral("E");
        }
    }

    m_horseType = f[5].toString().toLower() + QLatin1Char(' ') + f[6].toString().toLower() + QLatin1Char(' ')
        + QString::number(m_age);
    m_form = f[14].toString().toLower();
    m_jockey = f[15].toString();
    m_ballot = f[17].toString();
    // Class and rating are replaced only when their fields are there; otherwise the previous
    // runner's values carry over.
    if (f.size() >= 19 && f[18] != QLatin1StringView(">"))
        m_class = f[18].toString();
    if (f.size() >= 20) {
        double v = 0;
        if (!leadingValue(f[19], v))
            fail(lineNo, QStringLiteral("the rating \"%1\" is too large").arg(f[19]));
        m_rating = numberText(v);
    }
}

void Reader::trainer700(QStringView text, const Fields& f, int lineNo)
{
    // A "700" record with an empty trainer stores no runner and keeps the breeding and owners for
    // the next one.
    if (f[0].isEmpty())
        return;
    if (f.size() < kTrainerFields)
        fail(lineNo, QStringLiteral("the trainer record has %1 fields, %2 are needed")
                         .arg(f.size())
                         .arg(kTrainerFields));
    int runnerNo = 0;
    if (!positionNumber(text.mid(2, 2), runnerNo))
        fail(lineNo, QStringLiteral("the runner number \"%1\" is not a number").arg(text.mid(2, 2)));
    // Runner numbers have two digits: "00" after "99" starts the next hundred.
    if (runnerNo == 0)
        m_entryOffset += 100;

    Runner r;
    r.line = lineNo;
    r.raceNumber = raceNumberOf(text, lineNo);
    r.raceCode = m_raceCode;
    r.trainerName = trimBlanks(f[0]).left(30).toString();
    r.phone = f[2].left(15).toString();
    r.trainerLocation = f[1].toString();
    r.horse = m_horse;
    r.horseClass = m_class;
    r.weight = m_weight;
    r.form = m_form;
    r.rating = m_rating;
    r.jockey = m_jockey;
    r.horseType = m_horseType;
    r.blood1 = m_blood1;
    r.blood2 = m_blood2;
    r.blood3 = m_blood3;
    r.owners = m_owners;
    r.horseDob = m_dob;
    r.ballot = m_ballot;
    r.barrier = m_barrier;
    r.entryNo = runnerNo + m_entryOffset;
    r.eorb = m_eorb;
    r.horseName = m_horseName;
    result.runners << std::move(r);

    // Breeding and owners belong to one runner only; the "400" values stay for any later "700"
    // records.
    m_blood1.clear();
    m_blood2.clear();
    m_blood3.clear();
    m_owners.clear();
}

void Reader::finish()
{
    // A race header with no runner after it is not a race of the meeting.
    m_pending = false;
    if (!m_haveMeeting)
        fail(0, QStringLiteral("the file holds no meeting record"));
}
} // namespace

QString decodeText(const QByteArray& bytes)
{
    // Any invalid UTF-8 sequence makes the whole file be read byte by byte instead, one character
    // per byte.
    QStringDecoder utf8(QStringConverter::Utf8);
    const QString text = utf8(bytes);
    if (!utf8.hasError())
        return text;
    QString out;
    out.resize(bytes.size());
    QChar* d = out.data();
    for (const char c : bytes)
        *d++ = cp1252(static_cast<uchar>(c));
    return out;
}

Result parse(const QByteArray& bytes, const QString& stage)
{
    if (bytes.isEmpty()) {
        Result r;
        r.error = QStringLiteral("the file is empty");
        return r;
    }
    const qsizetype nul = bytes.indexOf('\0');
    if (nul >= 0) {
        Result r;
        // The fault's line is the count of newlines before the first NUL plus one: a NUL on the
        // third line follows two newlines and gives 3.
        r.errorLine = static_cast<int>(bytes.left(nul).count('\n')) + 1;
        r.error = QStringLiteral("the file holds binary data, it is not a field file");
        return r;
    }
    return parseText(decodeText(bytes), stage);
}

Result parseText(const QString& text, const QString& stage)
{
    Reader reader(stage);
    try {
        int lineNo = 0;
        qsizetype start = 0;
        while (start < text.size()) {
            qsizetype end = text.indexOf(QLatin1Char('\n'), start);
            if (end < 0)
                end = text.size();
            qsizetype stop = end;
            // Lines end at "\n" with one "\r" before it removed, so CRLF and LF files read the
            // same. A final "\n" adds no empty line, because start then equals the text's size.
            if (stop > start && text[stop - 1] == QLatin1Char('\r'))
                --stop;
            ++lineNo;
            reader.line(QStringView(text).mid(start, stop - start), lineNo);
            start = end + 1;
        }
        reader.finish();
    } catch (const FormatError& e) {
        Result r;
        r.errorLine = e.line;
        r.error = e.text;
        return r;
    }
    // ok is set only here, after finish() has also accepted the file.
    reader.result.ok = true;
    return std::move(reader.result);
}

QString stageFromExtension(const QString& extension)
{
    // The match is case-sensitive: "dfn" gives "N/A".
    static const QStringList nominations = {QStringLiteral("DFN"), QStringLiteral("DGN"), QStringLiteral("DNP")};
    static const QStringList weights = {QStringLiteral("DFW"), QStringLiteral("DGW"), QStringLiteral("DNW")};
    static const QStringList acceptances = {QStringLiteral("DFA"), QStringLiteral("DNA"), QStringLiteral("DGA")};
    if (nominations.contains(extension))
        return QStringLiteral("NOM");
    if (weights.contains(extension))
        return QStringLiteral("WGT");
    if (acceptances.contains(extension))
        return QStringLiteral("ACP");
    return QStringLiteral("N/A");
}

FileName splitFileName(const QString& path)
{
    FileName n;
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // A name with no dot, or whose only dot comes first, returns the default FileName.
    // "ABCD1234.DFA" gives code "ABCD1234", extension "DFA" and stage "ACP".
    if (dot <= 0)
        return n;
    n.meetingCode = trimBlanks(QStringView(name).left(dot)).toString();
    n.extension = trimBlanks(QStringView(name).mid(dot + 1)).toString();
    n.stage = stageFromExtension(n.extension);
    n.valid = !n.meetingCode.isEmpty();
    return n;
}

QString trackCode(const QString& meetingCode)
{
    // Everything from the fifth character on: "ABCD1234" gives "1234".
    return meetingCode.mid(4);
}

QString horseNameOf(const QString& horse)
{
    const qsizetype bracket = horse.indexOf(QLatin1Char('('));
    // "Star (NZ)" gives "STAR " with its blank kept; a name that starts with "(" is used whole, in
    // capitals.
    if (bracket >= 1)
        return horse.left(bracket).toUpper();
    return horse.toUpper();
}

std::optional<QDate> dateOf(const QString& field)
{
    // Only the last eight characters are read, as day/month/year. "Sat 12/03/24" gives 12 March
    // 2024; a year below 100 has 2000 added to it.
    const QStringList parts = field.right(8).split(QLatin1Char('/'));
    if (parts.size() < 3)
        return std::nullopt;
    int v[3];
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        v[i] = parts[i].trimmed().toInt(&ok);
        if (!ok || v[i] < 0)
            return std::nullopt;
    }
    const int year = v[2] < 100 ? v[2] + 2000 : v[2];
    const QDate d(year, v[1], v[0]);
    // QDate rejects days and months out of range, such as 31/02 or month 13.
    if (!d.isValid())
        return std::nullopt;
    return d;
}
} // namespace FieldFileParser
