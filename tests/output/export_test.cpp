// Export: the three layouts line by line, the window's questions and
// failures, the clipboard, and a round trip through the import.
#include "../browser/window_fixture.h"

#include "browser/listing.h"
#include "browser/listing_rows.h"
#include "core/app_state.h"
#include "core/dialog_script.h"
#include "database/data_access.h"
#include "import/importer.h"
#include "import/log_format.h"
#include "output/export_format.h"
#include "output/export_window.h"
#include "platform/flex_grid.h"
#include "platform/modal.h"
#include "shell/main_window.h"

#include <QLabel>
#include "support/qt_text.h"
#include "support/small_filesystem.h"
#include "support/test_env.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace kestrel;

// Everything below is file-local: the unity build compiles this file inside
// another, where a test of a fixture in an anonymous namespace is a fault.
namespace {

// Rows given as tab-joined texts, for the line builder alone.
class VectorRows : public ExportRows {
public:
    // The column count is given apart from the rows and is not checked against them, so a row must
    // hold exactly `columns` texts, that is, one tab fewer than its columns.
    VectorRows(int columns, std::vector<std::string> rows) : m_columns(columns), m_rows(std::move(rows)) {}
    int columnCount() const override { return m_columns; }
    QString title(int column) const override { return GridTitle(column); }
    // Hands out a view into m_rows, not a copy: it stays good only while this object lives and its
    // rows are unchanged. At the end it returns false and leaves `row` as it was.
    bool next(std::string_view& row) override
    {
        if (m_next >= m_rows.size())
            return false;
        row = m_rows[m_next++];
        return true;
    }

private:
    int m_columns;
    std::vector<std::string> m_rows;
    // Only ever moves forward, so one object serves a single pass over its rows.
    std::size_t m_next = 0;
};

// Runs the builder the way an export does, header first and then row by row, and returns the whole
// output as one string. With `ports` left null the builder has no port names to add.
std::string lines(ExportLayout layout, const char* delimiter, bool header, int columns, std::vector<std::string> rows,
                  const PortTypes* ports = nullptr)
{
    ExportOptions options;
    options.layout = layout;
    options.delimiter = s(delimiter);
    options.header = header;
    VectorRows source(columns, std::move(rows));
    // The ISO form needs no conversion, so the cases read as written.
    ExportLineBuilder builder(options, columns, ports, QLocale(QLocale::Swedish, QLocale::Sweden));
    std::string out;
    // Called whatever `header` says. The cases with header false expect no title line, so the
    // builder itself has to look at the option.
    builder.appendHeader(out, source);
    std::string_view row;
    while (source.next(row))
        builder.appendRow(out, row);
    return out;
}

// A file that cannot be opened and an empty one both give an empty array, so an expectation has to
// compare with some real content to prove that the file is there.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}


TEST(ExportLines, LayoutsAsTheFirewallAndTheGridWriteThem)
{
    // Both names hold a comma on purpose. The extended2 case expects it as a slash, "80
    // (HTTP/World Wide Web)", because a comma from a port name would split the field.
    PortTypes ports;
    ports.add(80, s("HTTP, World Wide Web"));
    ports.add(1025, s("Blackjack,network"));
    const std::string fwin = "1\t2\tFWIN\t2003-01-02\t10:00:00 GMT\t1.2.3.4\thost.example.com\t1025\t5.6.7.8\tme.local\t80\tTCP";
    // Everything after the program path is empty. In the ZALog layout the source then stands
    // alone, the empty destination still gets its colon, and the empty transport leaves the line
    // ending in a delimiter: "C:\app2.exe,:,".
    const std::string noPorts = "2\t6\tACCESS\t2003-01-04\t12:00:00 GMT\tC:\\app2.exe\t\t\t\t\t\t";
    // Neither 7 nor 31337 is in `ports`, so extended2 must write the bare number, without empty
    // brackets behind it.
    const std::string unknownPort = "3\t0\tFWIN\t2003-01-05\t01:00:00\t9.9.9.9\t\t7\t5.6.7.8\t\t31337\tUDP";
    // `columns` is 12 except in the severity case, where a thirteenth text follows the transport
    // and has to come out as a last field of its own.
    const struct {
        const char* name;
        ExportLayout layout;
        const char* delimiter;
        bool header;
        int columns;
        std::vector<std::string> rows;
        std::string expected;
    } cases[] = {
        {"zalog", ExportLayout::ZALog, ",", true, 12, {fwin, noPorts},
         "type,date,time,source,destination,transport\r\n"
         "FWIN,2003/01/02,10:00:00 GMT,1.2.3.4:1025,5.6.7.8:80,TCP\r\n"
         // No source port: no colon; the destination always has one.
         "ACCESS,2003/01/04,12:00:00 GMT,C:\\app2.exe,:,\r\n"},
        // A program path as the destination keeps no colon of its own.
        {"zalog program destination", ExportLayout::ZALog, ",", false, 12,
         {"5\t6\tPE\t2003-01-03\t14:00:01 GMT\tInternet Explorer\t\t\tC:\\x\\msimn.exe\t\t\t "},
         "PE,2003/01/03,14:00:01 GMT,Internet Explorer,C:\\x\\msimn.exe, \r\n"},
        {"zalog other delimiter", ExportLayout::ZALog, ";", true, 12, {fwin},
         "type;date;time;source;destination;transport\r\nFWIN;2003/01/02;10:00:00 GMT;1.2.3.4:1025;5.6.7.8:80;TCP\r\n"},
        {"zalog severity", ExportLayout::ZALog, "\t", false, 13, {fwin + "\tHarmless"},
         "FWIN\t2003/01/02\t10:00:00 GMT\t1.2.3.4:1025\t5.6.7.8:80\tTCP\tHarmless\r\n"},
        {"extended1", ExportLayout::Extended1, ",", true, 12, {fwin},
         "Type,Date,Time,Source,Host Name,Port,Destination,Host Name,Port,Transport\r\n"
         "FWIN,2003-01-02,10:00:00 GMT,1.2.3.4,host.example.com,1025,5.6.7.8,me.local,80,TCP\r\n"},
        {"extended2", ExportLayout::Extended2, ",", false, 12, {fwin, unknownPort},
         "FWIN,2003-01-02,10:00:00 GMT,1.2.3.4,host.example.com,1025 (Blackjack/network),5.6.7.8,me.local,80 (HTTP/World Wide Web),TCP\r\n"
         "FWIN,2003-01-05,01:00:00,9.9.9.9,,7,5.6.7.8,,31337,UDP\r\n"},
        // The format has no quoting: a delimiter inside a field is written
        // as it stands, so that line holds one field more.
        {"delimiter inside a field", ExportLayout::Extended1, ",", false, 12,
         {"4\t6\tPE\t2003-01-06\t08:00:00\tC:\\a,b.exe\tx,y\t\t8.8.8.8\t\t53\tUDP"},
         "PE,2003-01-06,08:00:00,C:\\a,b.exe,x,y,,8.8.8.8,,53,UDP\r\n"},
    };
    // All cases share one port list, though only the extended2 lines show names from it. `lines`
    // takes the rows by value, so moving them there leaves the table untouched.
    for (const auto& c : cases)
        EXPECT_EQ(lines(c.layout, c.delimiter, c.header, c.columns, c.rows, &ports), c.expected) << c.name;
}

TEST(ExportLines, ZalogHeaderCarriesTheLogsClientLines)
{
    // Layout, delimiter and header stay at their defaults. The expected text therefore also pins
    // those defaults: the ZALog titles, joined by commas, are written without being asked for.
    ExportOptions options;
    options.clientLine = s("ZoneAlarm Logging Client v2.6.362");
    options.winVerLine = s("Windows 98-4.10.2222-A-SP");
    VectorRows rows(12, {});
    ExportLineBuilder builder(options, 12, nullptr);
    std::string out;
    builder.appendHeader(out, rows);
    EXPECT_EQ(out, "ZoneAlarm Logging Client v2.6.362\r\nWindows 98-4.10.2222-A-SP\r\ntype,date,time,source,destination,transport\r\n");
}

TEST(ExportLines, ZalogDatesAndTimesReadBackInEveryLocale)
{
    // The grid writes dates and times as the system does; the firewall's
    // own form is what the import reads whatever the locale.
    const struct {
        // Each case writes 2 January 2003, 13:02:03, in the form of its locale. The day and month
        // are both low numbers, so "1/2/03" read in the wrong order would give 1 February and
        // fail.
        QLocale locale;
        const char* date;
        const char* time;
    } cases[] = {
        {QLocale(QLocale::English, QLocale::UnitedStates), "1/2/03", "1:02:03 PM -5:00 GMT"},
        {QLocale(QLocale::English, QLocale::UnitedKingdom), "02/01/2003", "13:02:03 -5:00 GMT"},
        {QLocale::c(), "2 Jan 2003", "13:02:03 -5:00 GMT"},
        {QLocale(QLocale::German, QLocale::Germany), "02.01.03", "13:02:03 -5:00 GMT"},
    };
    for (const auto& c : cases) {
        FirewallDateTime convert(c.locale);
        std::string date, time;
        convert.appendDate(date, c.date);
        // Only the clock part is converted: "1:02:03 PM" becomes "13:02:03", while the zone text
        // "-5:00 GMT" behind it has to come through unchanged.
        convert.appendTime(time, c.time);
        EXPECT_EQ(date, "2003/01/02") << c.locale.name().toStdString();
        EXPECT_EQ(time, "13:02:03 -5:00 GMT") << c.locale.name().toStdString();
    }
    FirewallDateTime convert(QLocale::c());
    std::string odd;
    // Text that cannot be read as a date is appended as it stands, so the field is neither lost
    // nor replaced by an invented date.
    convert.appendDate(odd, "not a date");
    EXPECT_EQ(odd, "not a date");
}

TEST(ExportLines, DelimitersThatCannotSeparateFields)
{
    // The function returns the message to show, and an empty string means the delimiter can be
    // used. CR and LF are refused because they end the lines of the export.
    EXPECT_EQ(ExportDelimiterProblem(QString()), s("Please enter a delimiter character"));
    EXPECT_FALSE(ExportDelimiterProblem(s("\r")).isEmpty());
    EXPECT_FALSE(ExportDelimiterProblem(s("\n")).isEmpty());
    // A quote mark is an ordinary delimiter here, since the format has no quoting that it could
    // upset.
    EXPECT_TRUE(ExportDelimiterProblem(s("\"")).isEmpty());
    EXPECT_TRUE(ExportDelimiterProblem(s(";")).isEmpty());
}


using ExportScript = DialogScript<frmExport>;

// Drives the real export window through a script that presses its controls by object name, so
// renaming a control in the window breaks these tests. Answers to message boxes must be queued
// before exportTo is called, because the test gets control back only after the window is done.
class ExportWindowTest : public test::BrowserWindowTest {
protected:
    // Opens the window, sets the file name and the layout, presses Export.
    bool exportTo(const QString& path, int layout = 0, const std::function<void(frmExport&)>& more = {})
    {
        // Set inside the script and read after ShowExportWindow returns, hence the capture by
        // reference. It stays false if the script never runs.
        bool closed = false;
        ExportScript::Scope script([&](frmExport& w) {
            w.findChild<QLineEdit*>(s("txtFilename"))->setText(path);
            w.findChild<QComboBox*>(s("cmbFormat"))->setCurrentIndex(layout);
            // Runs after the name and layout are set and before Export is pressed, so a test can
            // override either of them or change other options.
            if (more)
                more(w);
            w.findChild<QPushButton*>(s("cmdExport"))->click();
            // A finished export hides the window; a refused question or an error leaves it open.
            // Visibility is therefore the sign of success, and it has to be read here, while the
            // script still has the window.
            closed = !w.isVisible();
        });
        ShowExportWindow(&main());
        return closed;
    }
    // The folder of the open database, with a trailing slash so that a file name can be appended.
    // It follows Db(), so the answer changes when another log is opened.
    QString folder() { return QFileInfo(Db().Path()).absolutePath() + QLatin1Char('/'); }
};


TEST_F(ExportWindowTest, WritesTheRowsOnDisplayInWindowsCodePageWithCrLf)
{
    // Changed before listAll so that the listing picks the name up. The accented letter is one
    // byte, E9, in the Windows code page but two, C3 A9, in UTF-8, which lets the checks below
    // tell the two encodings apart.
    db().exec(QStringLiteral("UPDATE IPLookup SET DomainName = 'caf\u00e9.example.com' WHERE IPAddress = '1.2.3.4'"));
    listAll();
    // Spaces and both kinds of quote mark must reach the file system and the status line
    // unaltered.
    const QString path = folder() + s("out file 'with' \"quotes\".csv");
    EXPECT_TRUE(exportTo(path, 1));
    const QByteArray bytes = readFile(path);
    // Splitting at LF leaves an empty piece behind the last line ending. Three entries would give
    // five pieces: the titles, three rows and the empty one, hence the + 2 below.
    const QList<QByteArray> fileLines = bytes.split('\n');
    // The title line and one line per row, every one ended by CR LF.
    EXPECT_EQ(fileLines.size(), ListingRowCount() + 2);
    for (int i = 0; i + 1 < fileLines.size(); ++i)
        EXPECT_TRUE(fileLines[i].endsWith('\r')) << i;
    EXPECT_TRUE(bytes.contains("caf\xe9.example.com"));
    EXPECT_FALSE(bytes.contains("caf\xc3\xa9"));
    EXPECT_EQ(main().lblStatusLine->text(), s("Saved %1 entries to %2").arg(ListingRowCount()).arg(path));
    // No temporary file is left beside it.
    EXPECT_EQ(QDir(folder()).entryList({s("out file*")}, QDir::Files).size(), 1);
}

TEST_F(ExportWindowTest, AReportExportsExactlyItsRowsInDisplayedOrder)
{
    listAll();
    // The count includes the title row, row 0. The listing must hold at least three entries for
    // the rows kept to be real ones.
    grid().setRows(4);   // three rows on display, whatever the database holds
    const QString path = folder() + s("three.csv");
    ASSERT_TRUE(exportTo(path, 1, [](frmExport& w) { w.findChild<QCheckBox*>(s("chkHeader"))->setChecked(false); }));
    const QList<QByteArray> fileLines = readFile(path).split('\n');
    // With the header off, three lines and the empty piece after the last LF make four. It is an
    // ASSERT because the loop below indexes into the list.
    ASSERT_EQ(fileLines.size(), 4);
    for (int r = 1; r <= 3; ++r)
        EXPECT_TRUE(fileLines[r - 1].startsWith(cell(r, col::Type).toUtf8() + ',' + cell(r, col::Date).toUtf8())) << r;
}

TEST_F(ExportWindowTest, OverwriteQuestionAndBrowse)
{
    listAll();
    const QString path = folder() + s("old.csv");
    QFile::remove(path);
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("keep me");
    }
    // No: nothing written, the window stays open.
    Modal::queueButton(MsgResult::No);
    // This goes the way of a typed name: exportTo sets the text box itself, so the window has to
    // ask about the existing file.
    EXPECT_FALSE(exportTo(path));
    EXPECT_EQ(readFile(path), QByteArray("keep me"));
    EXPECT_EQ(lastMessage(), s("File already exists, do you wish to overwrite?"));

    // Chosen through Browse: the Save dialog asked already.
    Modal::clear();
    Modal::queuePath(path);
    // Written out instead of using exportTo, which would type the name in and so lose the fact
    // that it came from the Save dialog.
    ExportScript::Scope script([&](frmExport& w) {
        w.findChild<QPushButton*>(s("cmdSaveAs"))->click();
        EXPECT_EQ(w.findChild<QLineEdit*>(s("txtFilename"))->text(), path);
        w.findChild<QPushButton*>(s("cmdExport"))->click();
    });
    ShowExportWindow(&main());
    EXPECT_TRUE(readFile(path).startsWith("type,date,time"));
    // The records were cleared before this second export, so a message found here belongs to it.
    // The Save dialog's own record is allowed; a message box would be the overwrite question asked
    // a second time.
    for (const ModalRecord& r : Modal::asked())
        EXPECT_NE(r.kind, ModalRecord::Message) << r.message.text.toStdString();
}

TEST_F(ExportWindowTest, ALinkToNothingIsAnExistingName)
{
    listAll();
    const QString target = folder() + s("made-by-link.csv");
    const QString link = folder() + s("link.csv");
    QFile::remove(target);
    QFile::remove(link);
    // The link is made while its target does not exist. QFileInfo::exists follows links and
    // answers false for such a name, so a plain existence test would miss it.
    ASSERT_TRUE(QFile::link(target, link));
    // Typed in: asked like any existing name; No makes nothing.
    Modal::queueButton(MsgResult::No);
    EXPECT_FALSE(exportTo(link));
    EXPECT_EQ(lastMessage(), s("File already exists, do you wish to overwrite?"));
    EXPECT_FALSE(QFileInfo::exists(target));

    // Chosen through Browse: the Save dialog takes a link to nothing for a
    // free name, so the program asks itself.
    Modal::clear();
    Modal::queuePath(link);
    Modal::queueButton(MsgResult::Yes);
    ExportScript::Scope script([&](frmExport& w) {
        w.findChild<QPushButton*>(s("cmdSaveAs"))->click();
        w.findChild<QPushButton*>(s("cmdExport"))->click();
    });
    ShowExportWindow(&main());
    EXPECT_EQ(lastMessage(), s("File already exists, do you wish to overwrite?"));
    // The text must go through the link: the link itself survives and its target comes into being.
    // Putting a new file in the link's place would fail here.
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_TRUE(readFile(target).startsWith("type,date,time"));
}

TEST_F(ExportWindowTest, AFullDiskKeepsTheOldFileAndSaysWhy)
{
    KESTREL_SMALL_FILESYSTEM(disk, 128 * 1024);
    listAll();
    // The old file has to be written before fill() uses up the space.
    const QString path = disk.writeFile(s("full.csv"), "keep me");
    disk.fill();
    // Answers are used in the order in which the window asks: first the overwrite question, then
    // the error message.
    Modal::queueButton(MsgResult::Yes);   // replace it
    Modal::queueButton(MsgResult::Ok);    // the error
    EXPECT_FALSE(exportTo(path));
    EXPECT_TRUE(lastMessage().startsWith(path + s(" could not be written: No space left on device\r\nRoutine: Export")))
        << lastMessage().toStdString();
    // The failed attempt must neither cut the old file short nor leave a partial one beside it,
    // which is why the folder is counted as well.
    EXPECT_EQ(readFile(path), QByteArray("keep me"));
    EXPECT_EQ(QDir(disk.folder()).entryList(QDir::Files).size(), 1);
}

TEST_F(ExportWindowTest, BadDelimitersAndPathsAreToldAndWriteNothing)
{
    listAll();
    // Returns a setup step for exportTo that picks the delimiter of the user's own and fills in
    // its text. The inner lambda holds a copy of `text`, since it runs after this call has
    // returned.
    const auto other = [](const QString& text) {
        return [text](frmExport& w) {
            w.findChild<QRadioButton*>(s("optDelimiter_2"))->setChecked(true);
            w.findChild<QLineEdit*>(s("txtDelimiter"))->setText(text);
        };
    };
    const QString target = folder() + s("never.csv");
    Modal::queueButton(MsgResult::Ok);
    EXPECT_FALSE(exportTo(target, 0, other(QString())));
    // back() on an empty list is undefined, so the test stops here if no message was shown.
    ASSERT_FALSE(Modal::asked().empty());
    EXPECT_EQ(Modal::asked().back().message.title, s("No delimiter set"));
    EXPECT_EQ(lastMessage(), s("Please enter a delimiter character"));
    Modal::queueButton(MsgResult::Ok);
    EXPECT_FALSE(exportTo(target, 0, other(s("\r"))));
    // Covers both attempts above, the empty delimiter and the CR: neither may create the file.
    EXPECT_FALSE(QFileInfo::exists(target));

    // A folder that is not there.
    Modal::queueButton(MsgResult::Ok);
    // The name does not exist yet, so there is no overwrite question and the single queued Ok
    // answers the error.
    EXPECT_FALSE(exportTo(folder() + s("gone/out.csv")));
    EXPECT_EQ(Modal::asked().back().message.title, s("An error has occured"));
    EXPECT_TRUE(lastMessage().contains(s("Routine: Export")));

    // A read-only file keeps its text; the message asks whether it is open.
    const QString locked = folder() + s("locked.csv");
    {
        QFile f(locked);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old");
    }
    // Done after the block above has closed the file, so its text is on disk before writing is
    // forbidden.
    ASSERT_EQ(chmod(QFile::encodeName(locked).constData(), 0444), 0);
    if (geteuid() == 0)
        return;   // the superuser writes where he likes
    Modal::queueButton(MsgResult::Yes);
    Modal::queueButton(MsgResult::Ok);
    EXPECT_FALSE(exportTo(locked));
    EXPECT_TRUE(lastMessage().contains(s(", file already open?")));
    EXPECT_EQ(readFile(locked), QByteArray("old"));
}

TEST_F(ExportWindowTest, ClipboardHoldsTitlesAndEveryRow)
{
    listAll();
    ExportToClipboard();
    const QString text = QGuiApplication::clipboard()->text();
    // The empty piece after the last CR LF is skipped here, so the count is the rows plus one
    // title line, not plus two as in the file test.
    const QStringList clipLines = text.split(s("\r\n"), Qt::SkipEmptyParts);
    EXPECT_EQ(clipLines.size(), ListingRowCount() + 1);
    EXPECT_TRUE(clipLines.front().startsWith(s("Type\tDate\tTime\tSource\tHost Name\tPort")));
    // Columns to the left of Type are not copied, so a line has that many fewer fields than the
    // grid has columns. Empty fields count too, because this split keeps them.
    EXPECT_EQ(clipLines[1].split(QLatin1Char('\t')).size(), grid().cols() - col::Type);
    EXPECT_EQ(main().lblStatusLine->text(), s("Copied %1 entries to the clipboard").arg(ListingRowCount()));
}


// One stored log entry without its ID. The export is in another order than the log, so IDs would
// not match after the round trip.
struct StoredEntry {
    QString type, date, time, gmt, source, sourcePort, destination, destPort, transport;
    bool operator==(const StoredEntry&) const = default;
};

std::vector<StoredEntry> storedEntries(SqliteDb& db)
{
    std::vector<StoredEntry> out;
    Statement select = db.prepare(QStringLiteral("SELECT Type, Date, Time, GMT, Source, SourcePort, Destination, DestPort, "
                                                 "Transport FROM Kestrel ORDER BY ID"));
    while (select.step()) {
        StoredEntry e;
        // The order must match the column list of the SELECT above, and the 9 in the loop must
        // match both. A field put out of place would compare the wrong columns.
        QString* fields[] = {&e.type, &e.date, &e.time, &e.gmt, &e.source, &e.sourcePort, &e.destination, &e.destPort, &e.transport};
        // NULL becomes the text "<null>", so an import that stores NULL where the other stored an
        // empty string shows up as a difference.
        for (int i = 0; i < 9; ++i)
            *fields[i] = select.isNull(i) ? s("<null>") : select.columnText(i);
        out.push_back(e);
    }
    return out;
}

// Imports into whichever log is current at the time of the call, so the log has to be open first.
// The round trip relies on this to send its two imports to two databases.
ImportResult importInto(const QString& log)
{
    ImportOptions options;
    options.logFile = log;
    options.logName = App().CurrentLog;
    options.alternate = true;
    options.dateOrder = SystemDateOrder();
    return RunImport(options);
}


TEST_F(ExportWindowTest, ZalogExportImportsBackFieldForField)
{
    // What real logs hold: client and Windows lines, programs as source or
    // destination, entries without ports, ICMP, "MS" lines of four and five
    // fields, zone texts of several shapes.
    const QByteArray log = "\r\nZoneAlarm Logging Client v2.6.362\r\nWindows 98-4.10.2222-A-SP\r\n\r\n"
                           "type,date,time,source,destination,transport\r\n"
                           "FWIN,2003/01/02,10:11:12 -5:00 GMT,1.2.3.4:1025,5.6.7.8:80,TCP\r\n"
                           "FWIN,2003/01/02,9:11:13 +2:00 GMT,2.2.2.2:0,5.6.7.8:0,ICMP\r\n"
                           "FWOUT,2003/01/03,13:00:00 GMT,5.6.7.8:1030,1.2.3.4:80,UDP\r\n"
                           "PE,2003/01/03,14:00:00 GMT,C:\\Program Files\\Internet Explorer\\IEXPLORE.EXE,10.0.0.1:53,N/A\r\n"
                           "PE,2003/01/03,14:00:01 GMT,Internet Explorer,C:\\Program Files\\Outlook Express\\msimn.exe\r\n"
                           "ACCESS,2003/01/04,15:00:00 GMT,Microsoft Outlook was prevented from connecting: access denied,N/A,N/A\r\n"
                           "LOCK,2003/01/04,16:00:00 GMT,3.3.3.3:139,5.6.7.8:1024,TCP (flags:S)\r\n"
                           "MS,2003/01/05,17:00:00 GMT,virus.pif\r\n"
                           "MS,2003/01/05,17:00:01 GMT,party invitation.doc.scr,\r\n"
                           "FWIN,2003/01/06,23:59:59,7.7.7.7:4000,5.6.7.8:31337,TCP\r\n"
                           "FWIN,2003.01.07,00:00:01 GMT,8.8.8.8:53,5.6.7.8:1026,UDP\r\n";
    const QString logPath = folder() + s("ZALog.txt");
    {
        QFile f(logPath);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(log);
    }
    // Removes the fixture's own entries, so that what is stored and exported later comes from this
    // log alone.
    db().exec(QStringLiteral("DELETE FROM Kestrel"));
    const ImportResult first = importInto(logPath);
    ASSERT_EQ(first.outcome, ImportResult::Outcome::Completed);
    // A problem does not stop the test. The contents of the .err file beside the log are put into
    // the failure text, so the output shows which lines were refused.
    if (first.problemCount > 0) {
        QFile err(logPath + s(".err"));
        err.open(QIODevice::ReadOnly);
        ADD_FAILURE() << err.readAll().toStdString();
    }
    std::vector<StoredEntry> original = storedEntries(db());
    // One for each entry line of the log; the client, Windows and title lines store nothing.
    ASSERT_EQ(original.size(), 11u);

    // The export writes what the listing shows, so the listing must be filled again after the
    // import.
    listAll();
    const QString exported = folder() + s("export.txt");
    ASSERT_TRUE(exportTo(exported, 0));

    // A fresh database reads the export.
    Db().CloseLog();
    // The second database lies in another folder, and from CreateLog on folder() would point
    // there. The path in `exported` was worked out before, so it still names the first folder.
    test::TestHome other;
    Db().CreateLog(other.file(s("Kestrel.kdb")));
    ASSERT_TRUE(Db().LogLoaded());
    const ImportResult again = importInto(exported);
    EXPECT_EQ(again.outcome, ImportResult::Outcome::Completed);
    EXPECT_EQ(again.problemCount, 0);
    std::vector<StoredEntry> back = storedEntries(Db().connection());
    ASSERT_EQ(back.size(), original.size());
    // The export is in the listing's order, not the log's.
    const auto byWhen = [](const StoredEntry& x, const StoredEntry& y) {
        // Compares date first, then time, type and source. No two entries of this log share both
        // date and time, so the order is definite and equal indexes mean the same entry in both
        // lists.
        return std::tie(x.date, x.time, x.type, x.source) < std::tie(y.date, y.time, y.type, y.source);
    };
    std::sort(original.begin(), original.end(), byWhen);
    std::sort(back.begin(), back.end(), byWhen);
    // Compared field by field so that a failure names the field as well as the entry. The size
    // check above keeps original[i] in range.
    for (std::size_t i = 0; i < back.size(); ++i) {
        const StoredEntry& a = original[i];
        const StoredEntry& b = back[i];
        EXPECT_EQ(a.type, b.type) << i;
        EXPECT_EQ(a.date, b.date) << i;
        EXPECT_EQ(a.time, b.time) << i;
        EXPECT_EQ(a.gmt, b.gmt) << i;
        EXPECT_EQ(a.source, b.source) << i;
        EXPECT_EQ(a.sourcePort, b.sourcePort) << i;
        EXPECT_EQ(a.destination, b.destination) << i;
        EXPECT_EQ(a.destPort, b.destPort) << i;
        EXPECT_EQ(a.transport, b.transport) << i;
    }
    // Closes the second log while `other`, which supplied its path, still exists.
    Db().CloseLog();
}

} // namespace
