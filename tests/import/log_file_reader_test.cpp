/*
 * Runs whole logs through the reader and checks what comes out: the verdict on the header, the
 * entries, and the lines set aside as problems. Most tests build the log as bytes and call
 * readBytes, which puts a LineReader over a MemorySource and lets ReadLog collect the result in a
 * LogRead. The header is settled first, since it yields the delimiter the entries are split with;
 * that delimiter may still change further down. Other tests use stored files, a source that fails
 * part of the way, and a real file deleted while it is being read.
 */
#include "import/log_file_reader.h"

#include "import/log_reading.h"
#include "import/test_sources.h"
#include "support/test_env.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace kestrel {
namespace {

using Verdict = LogHeader::Verdict;
using test::LogRead;
using test::MemorySource;
using test::ReadLog;
using test::SplitLines;

// Both constants end in CRLF, so tests can join them with + into a whole log. A test that needs a
// last line without its line end trims it.
const QByteArray kHeader = "type,date,time,source,destination,transport\r\n";
const QByteArray kGood = "FWIN,2003/01/02,10:11:12 -5:00 GMT,1.2.3.4:1025,5.6.7.8:80,TCP\r\n";

// The defaults suit small logs. Tests vary chunk to show that the result does not depend on how
// the source hands out its bytes.
LogRead readBytes(const QByteArray& bytes, qsizetype chunk = 1 << 20, qsizetype maxLine = LineReader::kDefaultMaxLineBytes)
{
    LineReader lines(std::make_unique<MemorySource>(bytes, chunk), maxLine);
    return ReadLog(lines);
}

// Comparing the types alone shows how many lines became entries, and in which order.
QStringList typesOf(const LogRead& read)
{
    QStringList types;
    for (const LogEntry& e : read.entries)
        types << e.type;
    return types;
}

TEST(LogFileReader, HeaderLinesAndFirstLines)
{
    struct Case {
        const char* name;
        QByteArray bytes;
        Verdict verdict;
        // Empty when the verdict is NoDelimiter; a NonStandard file still reports the delimiter
        // that was found.
        QString delimiter;
        QStringList types;     // of the entries, in order
        int problems;
        // The defaults let rows without a client line end at the problem count; hasClient must
        // then be false and both texts empty.
        bool hasClient = false;
        QString client = {};
        // Whatever follows the client line is taken as the version line, even an empty line or a
        // valid entry. In the "x Logging Client" row the first kGood ends up here, without its
        // CRLF, and only the second becomes an entry.
        QString winVer = {};
    };
    // Seven columns are accepted only with tabs and only when a line follows. The same header with
    // commas, or with tabs as the last line, gives NonStandard.
    const QByteArray tabHeader7 = "type\tdate\ttime\tsource\tdestination\ttransport\tdirection\r\n";
    const QByteArray tabGood = "FWOUT\t2003/01/02\t10:11:12 GMT\t1.2.3.4:1\t5.6.7.8:2\tUDP\r\n";
    const Case cases[] = {
        {"client and version lines, blank lines, header",
         "\r\n  \r\nZoneAlarm Logging Client v2.6.362\r\nWindows 98-4.10.2222-SP\r\n\r\n" + kHeader + kGood,
         Verdict::Ok, ",", {"FWIN"}, 0, true, "ZoneAlarm Logging Client v2.6.362", "Windows 98-4.10.2222-SP"},
        {"blank version line is still the version line",
         "ZoneAlarm Logging Client\r\n\r\n" + kGood, Verdict::Ok, ",", {"FWIN"}, 0, true, "ZoneAlarm Logging Client", ""},
        {"version line is never an entry",
         "x Logging Client\r\n" + kGood + kGood, Verdict::Ok, ",", {"FWIN"}, 0, true, "x Logging Client",
         kGood.trimmed()},
        {"no header: the first line is the first entry", kGood + kGood, Verdict::Ok, ",", {"FWIN", "FWIN"}, 0},
        {"first candidate as the last line", "\r\n\r\n" + kGood.trimmed(), Verdict::Ok, ",", {"FWIN"}, 0},
        {"header only", kHeader, Verdict::Ok, ",", {}, 0},
        {"tab header with seven columns is skipped", tabHeader7 + tabGood, Verdict::Ok, "\t", {"FWOUT"}, 0},
        {"tab header with seven columns and nothing after it", tabHeader7.trimmed(), Verdict::NonStandard, "\t", {}, 0},
        {"the same header with commas is not standard",
         QByteArray(tabHeader7).replace('\t', ',') + kGood, Verdict::NonStandard, ",", {}, 0},
        {"first entry with seven fields", "FWIN,2003/01/02,10:11:12,1.2.3.4:1,5.6.7.8:2,TCP,extra\r\n" + kGood,
         Verdict::NonStandard, ",", {}, 0},
        {"header without punctuation: the character after type",
         "type date time source destination transport\r\nFWIN 2003/01/02 10:11:12 1.2.3.4:1 5.6.7.8:2 TCP\r\n",
         Verdict::Ok, " ", {"FWIN"}, 0},
        {"no delimiter and no type", "FWIN 2003\r\n" + kGood, Verdict::NoDelimiter, "", {}, 0},
        {"just the word type", "type\r\n" + kGood, Verdict::NoDelimiter, "", {}, 0},
        {"client line and nothing else", "ZoneAlarm Logging Client\r\nWindows XP\r\n", Verdict::NoDelimiter, "", {}, 0,
         true, "ZoneAlarm Logging Client", "Windows XP"},
        {"client line at the very end", "ZoneAlarm Logging Client", Verdict::NoDelimiter, "", {}, 0, true,
         "ZoneAlarm Logging Client", ""},
        {"later column headers are problem lines",
         "type,date,time,source,destination,transport [ZoneAlarm]\r\n"
         "type,date,time,source,destination,transport [ZoneAlarm Pro]\r\n" + kGood,
         Verdict::Ok, ",", {"FWIN"}, 1},
        {"a space line among the entries is a problem",
         kHeader + kGood + "    \r\n\r\n" + kGood, Verdict::Ok, ",", {"FWIN", "FWIN"}, 1},
    };
    for (const Case& c : cases) {
        const LogRead read = readBytes(c.bytes);
        EXPECT_EQ(read.header.verdict, c.verdict) << c.name;
        EXPECT_EQ(read.header.delimiter, c.delimiter) << c.name;
        // A file judged NonStandard or NoDelimiter yields no entries, even where a good line
        // follows the one that was judged.
        EXPECT_EQ(typesOf(read), c.types) << c.name;
        // The first column header is consumed as the header; a second one counts as a problem,
        // which makes 1 in the row with two. An empty line among the entries is not counted, while
        // one of four spaces is.
        EXPECT_EQ(int(read.problems.size()), c.problems) << c.name;
        EXPECT_EQ(read.header.hasClient, c.hasClient) << c.name;
        EXPECT_EQ(read.header.client, c.client) << c.name;
        EXPECT_EQ(read.header.winVer, c.winVer) << c.name;
    }
}

TEST(LogFileReader, NonStandardFileNamesItsSeventhField)
{
    // The seventh field is expected without the spaces around it, and the eighth, "more", is left
    // out.
    const LogRead read = readBytes("FWIN,2003/01/02,10:11:12,1.2.3.4:1,5.6.7.8:2,TCP, extra ,more\r\n");
    EXPECT_EQ(read.header.verdict, Verdict::NonStandard);
    EXPECT_EQ(read.header.field7, QStringLiteral("extra"));
}

TEST(LogFileReader, DelimiterChangesInsideTheFile)
{
    // Works on a copy, so kGood keeps its commas. None of the three delimiters occurs inside a
    // field of kGood, so every variant splits into the same six fields.
    const QByteArray tab = QByteArray(kGood).replace(',', '\t');
    const QByteArray semicolon = QByteArray(kGood).replace(',', ';');
    // Comma, then tab, then semicolon: each change holds from its line on.
    const LogRead read = readBytes(kHeader + kGood + tab + tab + semicolon + kGood);
    EXPECT_EQ(read.entries.size(), 5u);
    EXPECT_TRUE(read.problems.empty());
    // The last line is a comma line again, so the delimiter has gone from comma to tab to
    // semicolon and back.
    EXPECT_EQ(read.delimiter, ",");
    ASSERT_EQ(read.entries.size(), 5u);
    // Index 1 is the first tab line and index 3 the semicolon line, the two places where a new
    // delimiter first applies. The port is already split off the address.
    EXPECT_EQ(read.entries[1].destination, "5.6.7.8");
    EXPECT_EQ(read.entries[3].transport, "TCP");

    // A long type in a line that only has the current delimiter is a problem.
    const LogRead longType = readBytes(kHeader + "FIREWALLINBOUND,2003/01/02,10:11:12,1.2.3.4,5.6.7.8,TCP\r\n" + kGood);
    // The type has 15 letters and ten are allowed. Comparing the whole vector checks both the
    // reason and that there is only one problem; the good line after it must still be read.
    EXPECT_EQ(longType.problems, std::vector<LineProblem>{LineProblem::TypeTooLong});
    EXPECT_EQ(longType.entries.size(), 1u);
}

TEST(LogFileReader, ADamagedLineDoesNotChangeTheDelimiter)
{
    // The slash would be found as this line's delimiter; taking it would make
    // every later comma line unreadable.
    const LogRead read = readBytes(kHeader + kGood + "damaged text 2003/01/02 something\r\n" + kGood + kGood);
    // One good line before the damaged one and two after it: only the damaged line is lost.
    EXPECT_EQ(read.entries.size(), 3u);
    EXPECT_EQ(read.problems.size(), 1u);
    EXPECT_EQ(read.delimiter, ",");
}

// Each hostile file, with what becomes of it.
TEST(LogFileReader, HostileFiles)
{
    struct Case {
        const char* file;
        Verdict verdict;
        int entries;
        int problems;
    };
    const Case cases[] = {
        {"empty.txt", Verdict::NoDelimiter, 0, 0},
        {"blank_lines.txt", Verdict::NoDelimiter, 0, 0},
        {"binary_garbage.bin", Verdict::Ok, 0, 32},   // every line a problem
        {"garbage_middle.txt", Verdict::Ok, 4, -1},   // -1: every other non-empty line
        {"nul_bytes.txt", Verdict::Ok, 2, 1},
        {"only_spaces.txt", Verdict::Ok, 1, 1},
        {"bad_dates.txt", Verdict::Ok, 1, 5},
        {"non_utf8.txt", Verdict::Ok, 1, 1},
        {"long_source.txt", Verdict::Ok, 1, 0},
        {"seven_fields.txt", Verdict::NonStandard, 0, 0},
        {"seven_fields_later.txt", Verdict::Ok, 2, 0},
        {"delimiter_switch.txt", Verdict::Ok, 4, 0},
        {"repeated_headers.txt", Verdict::Ok, 1, 2},
    };
    for (const Case& c : cases) {
        QFile file(test::TestDataFile(QStringLiteral("logs/") + c.file));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << c.file;
        const QByteArray bytes = file.readAll();
        // Each file is read twice. With a chunk of 3 no line of ordinary length arrives in one
        // piece, and the counts must equal those of the large chunk.
        for (qsizetype chunk : {3, 1 << 20}) {
            const LogRead read = readBytes(bytes, chunk);
            EXPECT_EQ(read.header.verdict, c.verdict) << c.file;
            // Bad content is not a read failure: the reading must come to a normal end, also in
            // files that yield no entry.
            EXPECT_EQ(read.last, LogFileReader::Next::End) << c.file;
            EXPECT_EQ(int(read.entries.size()), c.entries) << c.file;

            // Every line after the first candidate line is accounted for once,
            // and a problem line goes to the problem file exactly as it stood.
            const QList<QByteArray> lines = SplitLines(bytes);
            if (c.problems >= 0) {
                EXPECT_EQ(int(read.problems.size()), c.problems) << c.file;
            } else {
                // For a file without a fixed count, the expected number of problems follows from
                // its lines.
                qsizetype nonEmpty = 0;
                for (const QByteArray& line : lines)
                    nonEmpty += line.isEmpty() ? 0 : 1;
                // One is taken off for the first candidate line. With four entries, a file of ten
                // non-empty lines would need five problems.
                EXPECT_EQ(qsizetype(read.entries.size() + read.problems.size()), nonEmpty - 1) << c.file;
            }
            // Compared as raw bytes, since decoding to text and back could alter a damaged line;
            // the message shows hex because the bytes may not be printable.
            for (const QByteArray& problem : read.problemLines)
                EXPECT_TRUE(lines.contains(problem)) << c.file << ": " << problem.toHex().toStdString();
        }
    }
}

TEST(LogFileReader, HostileFileDetails)
{
    // ASSERT_TRUE cannot stand in a function that returns a value, so a failed open is recorded
    // with EXPECT_TRUE and the lambda goes on.
    const auto read = [](const char* name) {
        QFile file(test::TestDataFile(QStringLiteral("logs/") + name));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return readBytes(file.readAll());
    };
    const LogRead nul = read("nul_bytes.txt");
    ASSERT_EQ(nul.entries.size(), 2u);
    // The length is given because fromUtf16 would otherwise stop at the NUL. The NUL must survive
    // inside the field instead of cutting it to "T".
    EXPECT_EQ(nul.entries[0].transport, QString::fromUtf16(u"T\u0000P", 3));
    EXPECT_EQ(nul.entries[1].type, QString::fromUtf16(u"FW\u0000IN", 5));
    // A line of nothing but NUL bytes is not an empty line: it is kept as a problem with all four
    // bytes.
    EXPECT_EQ(nul.problemLines, std::vector<QByteArray>{QByteArray(4, '\0')});

    const LogRead latin = read("non_utf8.txt");
    ASSERT_EQ(latin.entries.size(), 1u);
    // The euro sign is not part of Latin-1, so plain Latin-1 decoding could not give this text,
    // whatever the variable's name suggests.
    EXPECT_EQ(latin.entries[0].source, QString::fromUtf16(u"C:\\Programme\\Caf\u00E9 \u20AC\\app.exe"));
    // The damaged date makes this a problem line, and its bytes must come out undecoded.
    EXPECT_EQ(latin.problemLines,
              std::vector<QByteArray>{"FWIN,2003/\x81\x8d/02,10:11:12 GMT,1.2.3.4:1,5.6.7.8:2,\xff\xfe"});

    const LogRead longSource = read("long_source.txt");
    ASSERT_EQ(longSource.entries.size(), 1u);
    // 252 characters and three dots make 255, the longest source that is kept whole.
    EXPECT_EQ(longSource.entries[0].source, QString(252, 's') + "...");

    const LogRead later = read("seven_fields_later.txt");
    ASSERT_EQ(later.entries.size(), 2u);
    // Only the first candidate line is checked for a seventh field. In a later line the sixth
    // field is simply read as the transport, here an address with its port.
    EXPECT_EQ(later.entries[1].transport, "5.6.7.8:80");
}

TEST(LogFileReader, TenMegabyteLines)
{
    const QByteArray huge(10 * 1024 * 1024, 'x');
    // Among the entries: a problem line, kept whole for the problem file.
    LogRead read = readBytes(kHeader + kGood + "FWIN,2003/01/02,10:11:12," + huge + "\r\n" + kGood);
    EXPECT_EQ(read.header.verdict, Verdict::Ok);
    EXPECT_EQ(read.entries.size(), 2u);
    // Has to be an ASSERT, because the next check indexes problemLines. The entry after the huge
    // line is still read, so the reader finds the next line start.
    ASSERT_EQ(read.problems, std::vector<LineProblem>{LineProblem::Overlong});
    // The line is kept without its CRLF but otherwise uncut.
    EXPECT_EQ(read.problemLines[0], "FWIN,2003/01/02,10:11:12," + huge);

    // As the whole file: nothing to tell a delimiter from.
    read = readBytes(huge);
    EXPECT_EQ(read.header.verdict, Verdict::NoDelimiter);

    // Ten megabytes of spaces before the log are a blank line.
    read = readBytes(QByteArray(10 * 1024 * 1024, ' ') + "\r\n" + kHeader + kGood);
    // The length limit must not turn blank space into a candidate line; the real header after it
    // has to be found.
    EXPECT_EQ(read.header.verdict, Verdict::Ok);
    EXPECT_EQ(read.entries.size(), 1u);

    // Spaces, then text, on one overlong line before the log.
    read = readBytes(QByteArray(10 * 1024 * 1024, ' ') + "x\r\n" + kHeader + kGood);
    // The single x at the far end makes the line a candidate. It has no delimiter, and the good
    // header after it is not tried instead.
    EXPECT_EQ(read.header.verdict, Verdict::NoDelimiter);
}

TEST(LogFileReader, AFileThatFailsHalfWayIsAReadFailure)
{
    const QByteArray bytes = kHeader + kGood + kGood + kGood;
    // Fails before the first byte, inside the header, and inside the second entry. The last is 45
    // + 64 + 5 = byte 114, five bytes after the end of the first entry.
    for (qint64 failAt : {qint64(0), qint64(10), kHeader.size() + kGood.size() + 5}) {
        auto source = std::make_unique<MemorySource>(bytes, 7);
        // Has to be set before the source is moved into the LineReader, which leaves this pointer
        // null.
        source->failAfter(failAt, QStringLiteral("Stale file handle"));
        LineReader lines(std::move(source));
        const LogRead read = ReadLog(lines);
        if (failAt < kHeader.size()) {
            EXPECT_EQ(read.header.verdict, Verdict::ReadFailed);
        } else {
            EXPECT_EQ(read.header.verdict, Verdict::Ok);
            EXPECT_EQ(read.last, LogFileReader::Next::ReadFailed);
            // The five bytes already read of the second entry must not be turned into an entry.
            EXPECT_EQ(read.entries.size(), 1u);
        }
        // The source's own error text has to come through the LineReader unchanged.
        EXPECT_EQ(lines.errorString(), QStringLiteral("Stale file handle"));
    }
}

TEST(LogFileReader, ReadsARealFileToItsEndEvenWhenItIsRemoved)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("ZALog.txt");
    QByteArray bytes = kHeader;
    for (int i = 0; i < 500; ++i)
        bytes += kGood;
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(bytes);
    // Closing writes out what QFile still buffers, so the reader opens a complete file.
    out.close();

    LineReader lines(OpenFileSource(path));
    // Drives the reader by hand instead of through ReadLog, because the file has to vanish between
    // the header and the first entry. The header is read before any call of next().
    LogFileReader reader(lines, DateOrder::DayMonthYear);
    ASSERT_EQ(reader.readHeader().verdict, Verdict::Ok);
    // On a POSIX system an open file stays readable after its name is removed; the reader must go
    // on with the file it holds and not open the path again.
    ASSERT_TRUE(QFile::remove(path));
    LogEntry entry;
    int entries = 0;
    // The loop stops at anything but an entry, a problem line included, so 500 also shows that
    // nothing interrupted it.
    while (reader.next(entry) == LogFileReader::Next::Entry)
        ++entries;
    EXPECT_EQ(entries, 500);
    EXPECT_EQ(reader.position(), reader.size());
}

TEST(LogFileReader, DatesFollowTheGivenOrder)
{
    // The first date is ambiguous: 02/01/03 is 2 January with the day first and 1 February with
    // the month first. The second starts with a four-digit year and reads the same in both orders.
    const QByteArray bytes = "FWIN,02/01/03,10:11:12,1.2.3.4,5.6.7.8,TCP\r\nFWIN,2003/01/02,10:11:12,1.2.3.4,5.6.7.8,TCP\r\n";
    for (DateOrder order : {DateOrder::DayMonthYear, DateOrder::MonthDayYear}) {
        LineReader lines(std::make_unique<MemorySource>(bytes));
        const LogRead read = ReadLog(lines, order);
        ASSERT_EQ(read.entries.size(), 2u);
        EXPECT_EQ(read.entries[0].date, order == DateOrder::DayMonthYear ? QDate(2003, 1, 2) : QDate(2003, 2, 1));
        EXPECT_EQ(read.entries[1].date, QDate(2003, 1, 2));
    }
}

} // namespace
} // namespace kestrel
