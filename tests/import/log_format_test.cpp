/*
 * Checks how one line of text becomes a LogEntry, without any file or reader. ReadEntryLine gets
 * the line, the delimiter and the date order, fills the entry and returns a LineProblem, None when
 * the line could be read. The helpers for dates, times, port numbers and the lines before the
 * entries are tested on their own as well; dates and times come back as an empty optional when the
 * text is not valid. Nearly all tests are tables with one row for each form of input, so a new
 * form needs only a new row.
 */
#include "import/log_format.h"

#include <gtest/gtest.h>

namespace kestrel {
namespace {

std::optional<qint32> none = std::nullopt;

TEST(LogFormat, ReadsEntryLines)
{
    struct Case {
        const char* name;
        QString line;
        QString delimiter;
        // The expected date and time are in ISO form, which pads them: a line with 9:05:07 gives
        // "09:05:07".
        QString type, date, time, zone, source;
        std::optional<qint32> sourcePort;
        QString destination;
        std::optional<qint32> destPort;
        QString transport;
    };
    const QString comma = ",", tab = "\t";
    const Case cases[] = {
        {"incoming probe", "FWIN,2003/01/02,10:11:12 -5:00 GMT,1.2.3.4:1025,5.6.7.8:80,TCP", comma,
         "FWIN", "2003-01-02", "10:11:12", " -5:00 GMT", "1.2.3.4", 1025, "5.6.7.8", 80, "TCP"},
        {"tab delimited", "FWOUT\t2003/12/31\t23:59:59 +2:00 GMT\t10.0.0.1:1029\t64.4.13.8:53\tUDP", tab,
         "FWOUT", "2003-12-31", "23:59:59", " +2:00 GMT", "10.0.0.1", 1029, "64.4.13.8", 53, "UDP"},
        {"dots in the date", "FWIN,2003.01.02,10:11:12 GMT,1.2.3.4:0,5.6.7.8:0,ICMP", comma,
         "FWIN", "2003-01-02", "10:11:12", " GMT", "1.2.3.4", 0, "5.6.7.8", 0, "ICMP"},
        {"zone text kept as written", "FWIN,2003/01/02,10:11:12 -5:00 GMTGMT,1.2.3.4:1,5.6.7.8:2,TCP", comma,
         "FWIN", "2003-01-02", "10:11:12", " -5:00 GMTGMT", "1.2.3.4", 1, "5.6.7.8", 2, "TCP"},
        {"no zone", "FWIN,2003/01/02,10:11:12,1.2.3.4:1,5.6.7.8:2,TCP", comma,
         "FWIN", "2003-01-02", "10:11:12", "", "1.2.3.4", 1, "5.6.7.8", 2, "TCP"},
        {"one-digit hour: the zone starts one earlier", "FWIN,2003/01/02,9:05:07 +2:00 GMT,1.2.3.4:1,5.6.7.8:2,TCP", comma,
         "FWIN", "2003-01-02", "09:05:07", "+2:00 GMT", "1.2.3.4", 1, "5.6.7.8", 2, "TCP"},
        {"program path as the source",
         "PE,2003/01/02,10:11:12 -5:00 GMT,C:\\Program Files\\Internet Explorer\\IEXPLORE.EXE,64.4.13.8:80,N/A", comma,
         "PE", "2003-01-02", "10:11:12", " -5:00 GMT", "C:\\Program Files\\Internet Explorer\\IEXPLORE.EXE", none,
         "64.4.13.8", 80, "N/A"},
        {"program path as the destination stays whole",
         "PE,2003/01/02,10:11:12 -5:00 GMT,Internet Explorer,C:\\Program Files\\Internet Explorer\\IEXPLORE.EXE", comma,
         "PE", "2003-01-02", "10:11:12", " -5:00 GMT", "Internet Explorer", none,
         "C:\\Program Files\\Internet Explorer\\IEXPLORE.EXE", none, " "},
        {"seventh field not read",
         "PE,2003/01/02,10:11:12 -5:00 GMT,Internet Explorer,C:\\Program Files\\IE\\IEXPLORE.EXE,64.4.13.8:80,N/A", comma,
         "PE", "2003-01-02", "10:11:12", " -5:00 GMT", "Internet Explorer", none,
         "C:\\Program Files\\IE\\IEXPLORE.EXE", none, "64.4.13.8:80"},
        {"a sentence as the source",
         "ACCESS,2003/01/02,10:11:12 +2:00 GMT,The firewall blocked [mail.exe]: rule 3; see (details),N/A,N/A", comma,
         "ACCESS", "2003-01-02", "10:11:12", " +2:00 GMT", "The firewall blocked [mail.exe]: rule 3; see (details)", none,
         "N/A", none, "N/A"},
        {"quarantined attachment, five fields", "MS,2003/01/02,10:11:12 GMT,virus.pif,ignored", comma,
         "MS", "2003-01-02", "10:11:12", " GMT", "virus.pif", none, "", none, " "},
        {"quarantined attachment, four fields", "MS,2003/01/02,10:11:12 GMT,virus.pif", comma,
         "MS", "2003-01-02", "10:11:12", " GMT", "virus.pif", none, "", none, " "},
        {"other types with empty fields", "FWROUTE,2003/01/02,10:11:12 GMT,,,", comma,
         "FWROUTE", "2003-01-02", "10:11:12", " GMT", "", none, "", none, " "},
        {"three fields only", "ZLUpdate,2003/01/02,10:11:12 GMT", comma,
         "ZLUpdate", "2003-01-02", "10:11:12", " GMT", "", none, "", none, " "},
        {"spaces and quotes around fields", " FWIN_OK , 2003/01/02 ,\"10:11:12 GMT\", 1.2.3.4:99 ,\"5.6.7.8:80\", TCP ", comma,
         "FWIN_OK", "2003-01-02", "10:11:12", " GMT", "1.2.3.4", 99, "5.6.7.8", 80, "TCP"},
        {"source address and colon only", "FWIN,2003/01/02,10:11:12,1.2.3.4:,5.6.7.8:,TCP", comma,
         "FWIN", "2003-01-02", "10:11:12", "", "1.2.3.4:", none, "5.6.7.8", none, "TCP"},
        {"source port 00 is no port", "FWIN,2003/01/02,10:11:12,1.2.3.4:00,5.6.7.8:00,TCP", comma,
         "FWIN", "2003-01-02", "10:11:12", "", "1.2.3.4:00", none, "5.6.7.8", 0, "TCP"},
        {"port text with a tail", "FWIN,2003/01/02,10:11:12,1.2.3.4:137x,5.6.7.8:80:extra,UDP", comma,
         "FWIN", "2003-01-02", "10:11:12", "", "1.2.3.4", 137, "5.6.7.8", 80, "UDP"},
        // IPv6 as the program writes it back (export, purge archive).
        {"IPv6 between brackets", "FWIN,2027/01/03,08:00:02,[2001:db8::10]:51234,[2001:DB8:0:1:0:0:0:2]:22,TCP SYN", comma,
         "FWIN", "2027-01-03", "08:00:02", "", "2001:db8::10", 51234, "2001:db8:0:1::2", 22, "TCP SYN"},
        {"IPv6 without ports", "FWIN,2027/01/03,08:00:01,[fe80::213:46ff:fe3a:4136],[ff02::1]:,ICMPv6 type 134 code 0", comma,
         "FWIN", "2027-01-03", "08:00:01", "", "fe80::213:46ff:fe3a:4136", none, "ff02::1", none, "ICMPv6 type 134 code 0"},
        {"a bracket that holds no address reads as before", "ACCESS,2003/01/02,10:11:12,[mail.exe]:3,[x]:y,N/A", comma,
         "ACCESS", "2003-01-02", "10:11:12", "", "[mail.exe]", 3, "[x]:y", none, "N/A"},
    };
    for (const Case& c : cases) {
        // A new entry for each case, so no field of an earlier line can make a later one pass.
        LogEntry e;
        // A line that is refused ends the whole test, since its fields would mean nothing.
        ASSERT_EQ(ReadEntryLine(c.line, c.delimiter, DateOrder::DayMonthYear, e), LineProblem::None) << c.name;
        EXPECT_EQ(e.type, c.type) << c.name;
        EXPECT_EQ(e.date.toString(Qt::ISODate), c.date) << c.name;
        EXPECT_EQ(e.time.toString(Qt::ISODate), c.time) << c.name;
        // The zone is whatever follows the first eight characters of the time field. "10:11:12
        // -5:00 GMT" leaves " -5:00 GMT" with its space; "9:05:07 +2:00 GMT" is one character
        // shorter in front, so the space falls within the eight and "+2:00 GMT" is left.
        EXPECT_EQ(e.zone, c.zone) << c.name;
        EXPECT_EQ(e.source, c.source) << c.name;
        EXPECT_EQ(e.sourcePort, c.sourcePort) << c.name;
        // IPv6 addresses lose their brackets and come out in the short lower-case form:
        // [2001:DB8:0:1:0:0:0:2] becomes 2001:db8:0:1::2. For the type MS the destination stays
        // empty even when the line has a fifth field.
        EXPECT_EQ(e.destination, c.destination) << c.name;
        EXPECT_EQ(e.destPort, c.destPort) << c.name;
        // A sixth field that is missing or empty is stored as one space, not as an empty string.
        EXPECT_EQ(e.transport, c.transport) << c.name;
    }
}

TEST(LogFormat, ProblemLines)
{
    struct Case { const char* name; QString line; LineProblem expected; };
    // The first field that fails decides the result. A tab line read with a comma does not split,
    // so the whole line counts as the type and is too long. A repeated column header passes with
    // "type", four letters, and then fails because "date" is no date. Ports may go up to
    // 2147483647, so 2147483648 is the first one refused.
    const Case cases[] = {
        {"type over ten characters", "FWINFWINFWIN,2003/01/02,10:11:12,1.2.3.4,5.6.7.8,TCP", LineProblem::TypeTooLong},
        {"other delimiter", "FWIN\t2003/01/02\t10:11:12\t1.2.3.4\t5.6.7.8\tTCP", LineProblem::TypeTooLong},
        {"spaces only", "     ", LineProblem::BadDate},
        {"month 13", "FWIN,2003/13/45,10:11:12,1.2.3.4,5.6.7.8,TCP", LineProblem::BadDate},
        {"29 February of a common year", "FWIN,2003/02/29,10:11:12,1.2.3.4,5.6.7.8,TCP", LineProblem::BadDate},
        {"column header again", "type,date,time,source,destination,transport [ZoneAlarm Pro]", LineProblem::BadDate},
        {"hour 24", "FWIN,2003/01/02,24:00:00,1.2.3.4,5.6.7.8,TCP", LineProblem::BadTime},
        {"no time", "FWIN,2003/01/02,,1.2.3.4,5.6.7.8,TCP", LineProblem::BadTime},
        {"port beyond a Long", "FWIN,2003/01/02,10:11:12,1.2.3.4:99999999999,5.6.7.8,TCP", LineProblem::PortTooLarge},
        {"destination port beyond a Long", "FWIN,2003/01/02,10:11:12,1.2.3.4,5.6.7.8:2147483648,TCP", LineProblem::PortTooLarge},
        {"zone text wider than its field", "FWIN,2003/01/02,10:11:12" + QString(60, 'z') + ",1.2.3.4,5.6.7.8,TCP",
         LineProblem::TooLongToStore},
        {"IPv6 port beyond a Long", "FWIN,2003/01/02,10:11:12,[2001:db8::1]:99999999999,5.6.7.8,TCP", LineProblem::PortTooLarge},
        {"destination wider than its field", "FWIN,2003/01/02,10:11:12,1.2.3.4," + QString(256, 'd') + ",TCP",
         LineProblem::TooLongToStore},
    };
    for (const Case& c : cases) {
        LogEntry e;
        // A zone or a destination that is too wide makes the line a problem, while a source that
        // is too long is cut and the line still read.
        EXPECT_EQ(ReadEntryLine(c.line, ",", DateOrder::DayMonthYear, e), c.expected) << c.name;
    }
}

TEST(LogFormat, ALongSourceIsCutToFit)
{
    LogEntry e;
    const QString source(300, 's');
    ASSERT_EQ(ReadEntryLine("FWIN,2003/01/02,10:11:12," + source + ",5.6.7.8,TCP", ",", DateOrder::DayMonthYear, e),
              LineProblem::None);
    // 300 characters are over the limit of 255, so 252 are kept and three dots added. The line
    // itself is no problem.
    EXPECT_EQ(e.source, QString(252, 's') + "...");
    EXPECT_EQ(ReadEntryLine("FWIN,2003/01/02,10:11:12," + QString(255, 's') + ",5.6.7.8,TCP", ",",
                            DateOrder::DayMonthYear, e), LineProblem::None);
    // Exactly 255 characters fit and must stay untouched, without dots.
    EXPECT_EQ(e.source, QString(255, 's'));
}

TEST(LogFormat, ReadMarksTellHowFarALineGot)
{
    LogEntry e;
    // The result is not looked at here, as only the marks matter. Hour 99 is refused after the
    // type and the date were read, so just those two marks are set.
    ReadEntryLine("FWIN,2003/01/02,99:00:00,1.2.3.4,5.6.7.8,TCP", ",", DateOrder::DayMonthYear, e);
    EXPECT_EQ(e.readMarks, unsigned(LogEntry::TypeRead | LogEntry::DateRead));
    ReadEntryLine("FWIN,2003/01/02,10:00:00,1.2.3.4:1,5.6.7.8,TCP", ",", DateOrder::DayMonthYear, e);
    // The mark for the source port is set because of the ":1". The destination has no port, so no
    // mark for one is expected although the line was read to its end.
    EXPECT_EQ(e.readMarks, unsigned(LogEntry::TypeRead | LogEntry::DateRead | LogEntry::TimeRead | LogEntry::SourceRead
                                    | LogEntry::SourcePortRead | LogEntry::DestinationRead | LogEntry::TransportRead));
}

TEST(LogFormat, Dates)
{
    struct Case { const char* text; DateOrder order; const char* expected; };
    const auto DMY = DateOrder::DayMonthYear, MDY = DateOrder::MonthDayYear, YMD = DateOrder::YearMonthDay;
    // A four-digit number in front is the year, whatever order is given. Otherwise the order
    // decides and the other one is not tried: 13/01/2003 with the month first is no date.
    // Two-digit years up to 29 fall in the 2000s and those from 30 in the 1900s, so 1/2/29 is 2029
    // and 1/2/30 is 1930. Slashes and dots separate, even mixed; hyphens do not.
    const Case cases[] = {
        {"2003/01/02", DMY, "2003-01-02"}, {"2003/01/02", MDY, "2003-01-02"}, {"2003.1.2", DMY, "2003-01-02"},
        {"2003/01.02", DMY, "2003-01-02"}, {" 2003/01/02 ", DMY, "2003-01-02"},
        {"02/01/2003", DMY, "2003-01-02"}, {"01/02/2003", MDY, "2003-01-02"},
        {"2/1/03", DMY, "2003-01-02"}, {"1/2/03", MDY, "2003-01-02"}, {"03/01/02", YMD, "2003-01-02"},
        {"1/2/29", MDY, "2029-01-02"}, {"1/2/30", MDY, "1930-01-02"}, {"1/2/0099", MDY, ""},
        {"2004/02/29", DMY, "2004-02-29"},
        {"2003/13/45", DMY, ""}, {"2003/13/45", MDY, ""}, {"13/13/2003", DMY, ""}, {"13/01/2003", MDY, ""},
        {"2003/01", DMY, ""}, {"2003/01/02/04", DMY, ""}, {"2003-01-02", DMY, ""}, {"2003/01/02x", DMY, ""},
        {"20030/1/2", DMY, ""}, {"", DMY, ""}, {"//", DMY, ""}, {"2003/0/1", DMY, ""},
    };
    for (const Case& c : cases) {
        const std::optional<QDate> d = ReadLogDate(QString::fromLatin1(c.text), c.order);
        // An empty expected text means no date: Qt compares a null QString as equal to an empty
        // one.
        EXPECT_EQ(d ? d->toString(Qt::ISODate) : QString(), QString::fromLatin1(c.expected)) << c.text;
    }
}

TEST(LogFormat, Times)
{
    struct Case { const char* text; const char* expected; };
    // Seconds may be left out, but the minutes may not. With AM and PM the hour 12 is special:
    // 12:00 AM is 00:00 and 12:30 pm stays 12:30, while 10:11 PM becomes 22:11 and 13:00 PM is
    // refused. "10:11:12x" fails here, though in an entry line the text after the eighth character
    // goes to the zone.
    const Case cases[] = {
        {"10:11:12", "10:11:12"}, {"0:00:00", "00:00:00"}, {"23:59:59", "23:59:59"}, {"9:05:07 ", "09:05:07"},
        {"10:11", "10:11:00"}, {"10:11 PM", "22:11:00"}, {"12:00 AM", "00:00:00"}, {"12:30 pm", "12:30:00"},
        {"24:00:00", ""}, {"10:60:00", ""}, {"10:11:60", ""}, {"13:00 PM", ""}, {"10", ""}, {"", ""},
        {"10:11:12x", ""}, {"ab:cd:ef", ""}, {"-1:00:00", ""},
    };
    for (const Case& c : cases) {
        const std::optional<QTime> t = ReadLogTime(QString::fromLatin1(c.text));
        EXPECT_EQ(t ? t->toString(Qt::ISODate) : QString(), QString::fromLatin1(c.expected)) << c.text;
    }
}

TEST(LogFormat, DateOrderOfTheLocale)
{
    struct Case { const char* format; DateOrder expected; };
    // The order follows from which of day, month and year comes first in the format. Quoted text
    // has to be passed over: the y in 'Day' would otherwise come before the d and give
    // YearMonthDay.
    const Case cases[] = {
        {"dd/MM/yyyy", DateOrder::DayMonthYear}, {"d.M.yy", DateOrder::DayMonthYear},
        {"M/d/yy", DateOrder::MonthDayYear}, {"yyyy-MM-dd", DateOrder::YearMonthDay},
        {"'Day' d MMM yyyy", DateOrder::DayMonthYear}, {"y/M/d", DateOrder::YearMonthDay},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DateOrderOfFormat(QString::fromLatin1(c.format)), c.expected) << c.format;
}

TEST(LogFormat, LinesBeforeTheEntries)
{
    EXPECT_TRUE(IsBlankLine(u""));
    EXPECT_TRUE(IsBlankLine(u"    "));
    // Only spaces make a line blank. A tab does not, as it can be the delimiter of a log.
    EXPECT_FALSE(IsBlankLine(u" \t "));
    EXPECT_TRUE(IsClientLine(u"ZoneAlarm Logging Client v2.6.362"));
    // The client line is matched with its capitals, unlike the column header below.
    EXPECT_FALSE(IsClientLine(u"ZoneAlarm logging client"));
    EXPECT_TRUE(IsColumnHeader(u"type,date,time,source,destination,transport"));
    EXPECT_TRUE(IsColumnHeader(u"TYPE\tDATE"));
    // Only the first four letters count, in capitals or not, so "Types" passes; "typ" is too short
    // and a leading space spoils the match.
    EXPECT_TRUE(IsColumnHeader(u"Types"));
    EXPECT_FALSE(IsColumnHeader(u"typ"));
    EXPECT_FALSE(IsColumnHeader(u" type"));
}

TEST(LogFormat, LeadingPortNumber)
{
    EXPECT_EQ(LeadingPortNumber(u"80"), 80);
    EXPECT_EQ(LeadingPortNumber(u"80/tcp"), 80);
    // 0 means that no digit stands in front, so a caller cannot tell this from a real "0" by the
    // number alone.
    EXPECT_EQ(LeadingPortNumber(u"x80"), 0);
    EXPECT_EQ(LeadingPortNumber(u""), 0);
    EXPECT_EQ(LeadingPortNumber(u"2147483647"), 2147483647);
    // -1 marks a number above 2147483647, the largest that 32 signed bits hold.
    EXPECT_EQ(LeadingPortNumber(u"2147483648"), -1);
    // Too large even for 64 bits, so the overflow has to be noticed while the digits are read, not
    // from the finished number.
    EXPECT_EQ(LeadingPortNumber(u"99999999999999999999999"), -1);
}

} // namespace
} // namespace kestrel
