/*
 * Checks the shared helper functions: cutting fields out of log lines, turning addresses and hex
 * into numbers, reporting errors, and keeping windows on the screen. Most of the pure functions
 * are run over tables of input and expected result, so a new case is usually one more row. The
 * tests that report or log make a TestHome first, queue the answers to the message boxes before
 * causing them, and then read the diagnostic log back from disk. The placement tests pass in the
 * screen's room as a rectangle, so they need no real screen.
 */
#include "core/app_state.h"
#include "core/diagnostics.h"
#include "core/helpers.h"
#include "core/window_position.h"
#include "platform/modal.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace kestrel;

namespace {

struct FieldCase {
    const char* text;
    // Counted from 1. Zero, negative numbers and numbers past the last field all give an empty
    // text.
    int n;
    const char* delimiter;
    const char* expected;
};

// The order of cleaning shows in the row with a space after the closing quote. Its raw field is
// quote, space, both, space, quote, space; losing the first and last characters takes the opening
// quote and the final space, and trimming then leaves the word, a space and the closing quote.
const FieldCase kFieldCases[] = {
    {"FWIN,2003/01/02,10:00:00 GMT,1.2.3.4:1025,5.6.7.8:80,TCP", 6, ",", "TCP"},
    {"FWIN,2003/01/02,10:00:00 GMT,1.2.3.4:1025,5.6.7.8:80,TCP", 7, ",", ""},
    {"FWIN,2003/01/02,10:00:00 GMT,1.2.3.4:1025,5.6.7.8:80,TCP", 1, ",", "FWIN"},
    {"FWIN,2003/01/02,10:00:00 GMT,1.2.3.4:1025,5.6.7.8:80,TCP", 3, ",", "10:00:00 GMT"},
    {"FWIN,2003/01/02,x", 5, ",", ""},
    {"FWIN,2003/01/02,x", 7, ",", ""},
    {"FWIN,2003/01/02,x", 3, ",", "x"},
    {"1.2.3.4:1025", 2, ":", "1025"},
    {"1.2.3.4", 2, ":", ""},
    {"1.2.3.4", 1, ":", "1.2.3.4"},
    {"a,\"quoted\",b", 2, ",", "quoted"},
    {"a,  spaced  ,b", 2, ",", "spaced"},
    // The first and last characters go before the spaces do, so a space
    // outside the quotes costs the closing quote its place.
    {"a,\" both\",b", 2, ",", "both"},
    {"a,\" both \" ,b", 2, ",", "both \""},
    {"a,\",b", 2, ",", "\""},               // a lone quote is too short to strip
    {"a,b", 0, ",", ""},
    {"a,b", -1, ",", ""},
    {"a\tb\tc", 3, "\t", "c"},
    {"A,b", 1, "a", "A,b"},                  // the search is case-sensitive
    {"", 1, ",", ""},
    {",,", 2, ",", ""},
};

TEST(GetField, SplitsAndCleans)
{
    for (const auto& c : kFieldCases) {
        EXPECT_EQ(GetField(QString::fromUtf8(c.text), c.n, QString::fromUtf8(c.delimiter)).toStdString(), std::string(c.expected))
            << "text=" << c.text << " n=" << c.n;
    }
}

TEST(FindDelimiter, FirstOddCharacterInTheFirstFifteen)
{
    // Letters, digits and spaces are passed over, and the first other character is the answer,
    // whatever it is: a date alone gives the slash. With 16 letters in front the comma is the 17th
    // character and is missed; with 14 it is the 15th and is found.
    const struct {
        QString line;
        QString expected;
    } cases[] = {
        {"FWIN,2003/01/02", ","},
        {"FWIN\t2003", "\t"},
        {"type date time", ""},
        {"ABCDEFGHIJKLMNOP,x", ""},        // comma beyond the 15th character
        {"ABCDEFGHIJKLMN,x", ","},         // the 15th character itself is examined
        {"ABC,", ""},                      // the last character never is
        {",", ""},
        {"", ""},
        {"fwin;x", ";"},
        {"2003/01/02", "/"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FindDelimiter(c.line), c.expected) << c.line.toStdString();
}

TEST(AddressForms, TestsAndNumbers)
{
    const struct {
        const char* text;
        bool isAddress;
        double number;
        std::int32_t packed;
    } cases[] = {
        {"192.168.0.1", true, 3232235521.0, 16820416},
        {"0.0.0.0", true, 0, 0},
        {"255.255.255.255", true, 4294967295.0, -1},
        {"10.0.0.200", true, 167772360.0, -939524086},
        {"10.0.0.1", true, 167772161.0, 16777226},
        {" 10 . 0 . 0 . 1 ", true, 167772161.0, 16777226},
        {"10.0.0", false, 167772160.0, 0},
        {"10.0.0.256", false, 167772416.0, 0},
        {"10.0.x.1", false, 0, 0},
        {"10..0.1", false, 0, 0},
        {"", false, 0, 0},
        {"hostname", false, 0, 0},
    };
    for (const auto& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        EXPECT_EQ(IsIPAddress(text), c.isAddress) << c.text;
        EXPECT_DOUBLE_EQ(IPToDouble(text), c.number) << c.text;
        EXPECT_EQ(PackIPAddress(text), c.packed) << c.text;
    }
}

TEST(HexToLong, ReadsRegistryHex)
{
    EXPECT_EQ(HexToLong("0"), 0);
    EXPECT_EQ(HexToLong("FF"), 255);
    EXPECT_EQ(HexToLong("0100A8C0"), 16820416);
    // Eight digits fill all 32 bits and the result is signed, so values from 80000000 up are
    // negative.
    EXPECT_EQ(HexToLong("FFFFFFFF"), -1);
    EXPECT_EQ(HexToLong("7FFFFFFF"), 2147483647);
}

TEST(GetFolder, AcceptsBothSeparators)
{
    // The separator stays at the end, so a file name can be appended directly. A name without a
    // folder gives an empty text.
    EXPECT_EQ(GetFolder("C:\\Program Files\\ZoneLabs\\ZALog.txt"), "C:\\Program Files\\ZoneLabs\\");
    EXPECT_EQ(GetFolder("/var/log/zalog/ZALog.txt"), "/var/log/zalog/");
    EXPECT_EQ(GetFolder("ZALog.txt"), "");
    EXPECT_EQ(GetFolder("/"), "/");
}

TEST(ErrorReport, ShowsAndLogsTheTwoLineReport)
{
    test::TestHome home;
    // Queued before the report, because the answer must be there when the message is asked.
    Modal::queueButton(MsgResult::Ok);
    ReportError("ExecuteQuery", "no such table: Foo");
    ASSERT_EQ(Modal::asked().size(), 1u);
    const auto& msg = Modal::asked()[0].message;
    EXPECT_EQ(msg.title, "An error has occured");
    EXPECT_EQ(msg.icon, MsgIcon::Exclamation);
    EXPECT_EQ(msg.text, "no such table: Foo\r\nRoutine: ExecuteQuery");

    QFile log(DiagnosticLogPath());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    // The logged text is the whole message, so one report takes two lines of the file. Only the
    // end is compared here, as the time in front varies.
    EXPECT_TRUE(text.endsWith("  ExecuteQuery  no such table: Foo\r\nRoutine: ExecuteQuery\r\n")) << text.toStdString();
    // dd/mm/yy hh:mm:ss at the start of the line
    EXPECT_TRUE(QRegularExpression("^\\d\\d/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d  ").match(text).hasMatch());
}

TEST(ErrorReport, ReadOnlyLogLosesTheLineOnly)
{
    test::TestHome home;
    // Removed first, because a folder can't be created where a file of that name exists.
    QFile::remove(DiagnosticLogPath());
    // A folder in the log's place makes it unwritable, whoever runs the test.
    QDir().mkpath(DiagnosticLogPath());
    Modal::queueButton(MsgResult::Ok);
    Modal::queueButton(MsgResult::Ok);
    ReportError("Purge", "first");
    ReportError("Purge", "second");
    // Both messages were shown although neither could be logged: a failed write doesn't stop the
    // report or those after it.
    EXPECT_EQ(Modal::asked().size(), 2u);
    EXPECT_TRUE(QFileInfo(DiagnosticLogPath()).isDir());
}

TEST(Diagnostics, BlankLineAndStepsOnlyInDiagMode)
{
    test::TestHome home;
    LogStep("Initialise", "not written");
    App().DiagMode = true;
    LogDiagnostic("", "", true);
    LogStep("Initialise", "written");
    QFile log(DiagnosticLogPath());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    // The blank line being the very first thing in the file also shows that the step logged before
    // DiagMode was set left nothing.
    EXPECT_TRUE(text.startsWith("\r\n"));
    EXPECT_FALSE(text.contains("not written"));
    EXPECT_TRUE(text.contains("  Initialise  written\r\n"));
}

} // namespace

namespace kestrel {
namespace {

TEST(FitOnScreen, AWindowIsMovedTheLeastThatPutsAllOfItInside)
{
    // A frame moves only as far as needed: x 2000 becomes 1366 - 800 = 566, and y 600 becomes 738
    // - 500 = 238. It is cut only in a direction where it is larger than the room, so a height of
    // 1400 becomes 738 at y 0.
    const QRect room(0, 0, 1366, 738);
    const struct {
        const char* what;
        QRect frame;
        QRect expected;
    } cases[] = {
        {"inside stays", QRect(100, 100, 800, 500), QRect(100, 100, 800, 500)},
        {"off the right", QRect(2000, 100, 800, 500), QRect(566, 100, 800, 500)},
        {"off the bottom left", QRect(-300, 600, 800, 500), QRect(0, 238, 800, 500)},
        {"above the top", QRect(100, -50, 800, 500), QRect(100, 0, 800, 500)},
        {"taller than the screen", QRect(100, 100, 800, 1400), QRect(100, 0, 800, 738)},
        {"larger every way", QRect(-10, -10, 3000, 2000), QRect(0, 0, 1366, 738)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FitOnScreen(c.frame, room), c.expected) << c.what;
    // A second screen to the right: its own room counts.
    EXPECT_EQ(FitOnScreen(QRect(3500, 100, 800, 500), QRect(1366, 0, 1920, 1050)), QRect(2486, 100, 800, 500));
}

TEST(PlaceBeside, TheSideWithRoomElseNothing)
{
    const QRect room(0, 0, 1920, 1050);
    const struct {
        const char* what;
        QRect main;
        QSize window;
        // No value means that neither side is wide enough.
        std::optional<QPoint> expected;
    } cases[] = {
        {"room on the right", QRect(0, 100, 1200, 700), QSize(600, 500), QPoint(1200, 100)},
        {"only the left has room", QRect(700, 50, 1200, 700), QSize(600, 500), QPoint(100, 50)},
        {"neither side", QRect(340, 100, 1240, 700), QSize(480, 500), std::nullopt},
        // Level with the main window, but not below the screen's bottom.
        {"kept on the screen", QRect(0, 800, 1200, 240), QSize(600, 500), QPoint(1200, 550)},
    };
    // The right side is tried with what is left of the room: 1920 - 1200 = 720 holds a width of
    // 600. In the second case only 20 remain there, so the window goes left, at 700 - 600 = 100.
    // In the third both sides have 340, too little for 480. The last is raised from 800 to 1050 -
    // 500 = 550.
    for (const auto& c : cases)
        EXPECT_EQ(PlaceBeside(c.main, c.window, room), c.expected) << c.what;
}

} // namespace
} // namespace kestrel
