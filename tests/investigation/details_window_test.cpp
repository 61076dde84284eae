// The details window on the real main window over a real database: filling
// from the grid per entry type, navigation, port notes, look-ups and hand
// edits of names, the popup menu, Timer2, and the commands it hands on.
#include "address/abuse_contact.h"
#include "address/address_location.h"
#include "address/tag_dialog.h"
#include "address/tagged_window.h"
#include "browser/grid_commands.h"
#include "browser/listing_state.h"
#include "core/app_state.h"
#include "core/diagnostics.h"
#include "core/dialog_script.h"
#include "core/settings.h"
#include "database/data_access.h"
#include "investigation/details_window.h"
#include "investigation/entry_details.h"
#include "platform/desktop.h"
#include "platform/flex_grid.h"
#include "platform/modal.h"
#include "shell/main_window.h"
#include "support/qt_text.h"
#include "support/rdap_server.h"
#include "window_fixture.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace kestrel;
using namespace kestrel::test;

namespace {

// At 40 characters this is well over the 27 from which a path gets a tool tip.
constexpr const char* kLongPath = "C:\\Program Files\\Some Vendor\\updater.exe";

// Adds three entries to those of the browser fixture and replaces the host name look-up, so that
// no test asks a real name server. Most tests fill the window through showRow() and press its
// buttons directly, without showing it.
class Details : public BrowserWindowTest {
protected:
    void SetUp() override
    {
        BrowserWindowTest::SetUp();
        // Added before listAll(), or the grid would not contain them. They supply a long program
        // path, an email attachment and a loopback entry whose port 32800 belongs to a range.
        AddEntries(db(), {{"PE", "2003-01-08", "08:00:00", " GMT", kLongPath, -1, "4.4.4.4", 443, "TCP"},
                          {"MS", "2003-01-08", "09:00:00", " GMT", "mail.exe", -1, "badguy@example.com", -1, ""},
                          {"FWIN", "2003-01-08", "10:00:00", " GMT", "127.0.0.1", 1100, "5.6.7.8", 32800, "TCP"}});
        listAll();
        // The hook reads the member when it is called, so a test can change the answer between two
        // look-ups.
        DetailsHooks().lookupHostName = [this](const QString& address) {
            lookedUp << address;
            return answer;
        };
    }
    void TearDown() override
    {
        if (frmDetails* w = DetailsWindow())
            w->reject();
        // Closing only schedules the window's deletion. It is carried out here, so that
        // DetailsWindow() does not hand the old window to the next test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The hooks hold the fixture or local variables of a test by reference. They must be gone
        // before another test could call them.
        DetailsHooks().lookupHostName = nullptr;
        GridHooks().prepareEmailReport = nullptr;
        SetDesktopHooks({});
        BrowserWindowTest::TearDown();
    }

    // The grid row of the first entry of a type (and source).
    int rowOf(const char* type, const char* source = nullptr)
    {
        // Row 0 holds the titles. Column 2 is the type and column 5 the source; without a source
        // the first row of the type is taken. When nothing matches, the test is marked as failed
        // and row 1 returned, so the caller still has a row to work with.
        for (int r = 1; r < grid().rows(); ++r)
            if (cell(r, 2) == s(type) && (!source || cell(r, 5) == s(source)))
                return r;
        ADD_FAILURE() << "no row " << type;
        return 1;
    }
    // ShowDetails as the grid calls it, on that row; the window as filled.
    frmDetails& showRow(int row)
    {
        // ShowDetails takes no argument and works on the grid's current row, so the row must be
        // set first.
        grid().setRow(row);
        ShowDetails();
        frmDetails* w = DetailsWindow();
        EXPECT_NE(w, nullptr);
        return *w;
    }

    // The addresses the window asked names for, in order. An address that must not be sent is
    // proved by its absence here.
    QStringList lookedUp;
    // "N/A" is the look-up's way of saying that there is no name.
    QString answer = s("N/A");
};

TEST_F(Details, EachEntryTypeHasItsCaptionsAndButtons)
{
    struct Case {
        const char* type;
        const char* source;
        const char* destCaption;
        const char* sourceCaption;
        const char* ipTitle;
        // Each flag covers buttons that go together: sourceLookup also governs the source's port
        // details, and destButtons the look-up, port details and whois of the other side. ACCESS
        // and LOCK allow whois on the source but no look-up, so the first two flags cannot be
        // merged.
        bool sourceLookup, sourceWhois, emailAndTag, destButtons;
        const char* info1;
    } cases[] = {
        {"FWIN", "1.2.3.4", "Destination (Your Machine)", "Source", "IP Address:", true, true, true, true,
         "This is an incoming probe:"},
        {"PE", nullptr, "Destination", "Source (Your Machine)", "Application:", false, false, false, true,
         "This is an outgoing attempt:"},
        {"MS", nullptr, "Source", "", "", false, false, false, false, "This is a quarantined email attachment:"},
        {"FWOUT", nullptr, "Destination", "Source", "IP Address:", true, true, false, true, "This is an outgoing attempt:"},
        {"ACCESS", nullptr, "Destination", "Source", "IP Address:", false, true, false, true,
         "This is a blocked outgoing attempt:"},
        {"LOCK", nullptr, "Destination", "Source", "IP Address:", false, true, false, true,
         "This is a blocked outgoing attempt:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        const int row = rowOf(c.type, c.source);
        frmDetails& w = showRow(row);
        EXPECT_EQ(w.windowTitle(), s("Log Entry Details"));
        EXPECT_EQ(w.lblDetail[0]->text(), s(c.type));
        EXPECT_EQ(w.lblDetail[1]->text(), cell(row, 3));
        EXPECT_EQ(w.lblDetail[2]->text(), cell(row, 4));
        // The labels are compared with the grid cells they come from. Columns 6 and 9, the host
        // names, are left out because the window may word them differently: "N/A" appears as "No
        // data found".
        EXPECT_EQ(w.lblDetail[3]->text(), cell(row, 5));
        EXPECT_EQ(w.lblPort[0]->text(), cell(row, 7));
        EXPECT_EQ(w.lblDetail[4]->text(), cell(row, 8));
        EXPECT_EQ(w.lblPort[1]->text(), cell(row, 10));
        EXPECT_EQ(w.lblDetail[5]->text(), cell(row, 11));
        EXPECT_EQ(w.fraDest->title(), s(c.destCaption));
        EXPECT_EQ(w.fraSource->title(), s(c.sourceCaption));
        EXPECT_EQ(w.lblSourceIPTitle->text(), s(c.ipTitle));
        EXPECT_EQ(w.cmdLookup[0]->isEnabled(), c.sourceLookup);
        EXPECT_EQ(w.cmdPortDetails[0]->isEnabled(), c.sourceLookup);
        EXPECT_EQ(w.cmdWhoisSource->isEnabled(), c.sourceWhois);
        EXPECT_EQ(w.cmdEmailReport->isEnabled(), c.emailAndTag);
        EXPECT_EQ(w.cmdTag->isEnabled(), c.emailAndTag);
        for (QPushButton* b : {w.cmdLookup[1], w.cmdPortDetails[1], w.cmdWhoisDest})
            EXPECT_EQ(b->isEnabled(), c.destButtons);
        EXPECT_EQ(w.lblInfo1->text(), s(c.info1));
        EXPECT_TRUE(App().DetailsOpen);
    }
    // An application path of 27 characters or more is its own tool tip.
    frmDetails& pe = showRow(rowOf("PE", kLongPath));
    EXPECT_EQ(pe.lblDetail[3]->toolTip(), s(kLongPath));
    frmDetails& fwin = showRow(rowOf("FWIN", "1.2.3.4"));
    // The same window showed the long path just before, so this also proves that the old tool tip
    // is removed.
    EXPECT_TRUE(fwin.lblDetail[3]->toolTip().isEmpty());

    // A type the firewall does not write leaves the window as it stands.
    EXPECT_FALSE(PresentationOf(s("XYZ")).has_value());
    EXPECT_TRUE(PresentationOf(s("fwin")).has_value()) << "compared in upper case";
}

TEST(EntryPresentation, EachTypeOfTheOtherFirewallsIsExplained)
{
    const struct {
        const char* type;
        const char* destCaption;
        const char* sourceCaption;
        bool emailAndTag;
        const char* info1;
    } cases[] = {
        {"FWFWD", "Destination", "Source", true, "This is a blocked packet passing through:"},
        {"ALLOWIN", "Destination (Your Machine)", "Source", false, "This is an allowed incoming connection:"},
        {"ALLOWOUT", "Destination", "Source (Your Machine)", false, "This is an allowed outgoing connection:"},
        {"ALLOWFWD", "Destination", "Source", false, "This is an allowed packet passing through:"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        const std::optional<EntryPresentation> p = PresentationOf(s(c.type));
        ASSERT_TRUE(p.has_value());
        EXPECT_EQ(p->destCaption, s(c.destCaption));
        EXPECT_EQ(p->sourceCaption, s(c.sourceCaption));
        EXPECT_EQ(p->sourceIPTitle, s("IP Address:"));
        EXPECT_TRUE(p->sourceLookupAndDetails);
        EXPECT_TRUE(p->destButtons);
        EXPECT_EQ(p->emailReportAndTag, c.emailAndTag);
        EXPECT_EQ(p->infoTitle, s(c.info1));
        EXPECT_FALSE(p->infoText.isEmpty());
    }
}

TEST_F(Details, NavigationMovesTheGridRow)
{
    // The title row counts in rows(), so the last entry is one less.
    const int last = grid().rows() - 1;
    // This reference is used through all the clicks below, which works only because moving refills
    // the same window; the pointer check further down confirms it.
    frmDetails& w = showRow(1);
    EXPECT_FALSE(w.cmdPrevious->isEnabled());
    EXPECT_TRUE(w.cmdNext->isEnabled());
    w.cmdNext->click();
    EXPECT_EQ(grid().row(), 2);
    EXPECT_EQ(w.lblDetail[3]->text(), cell(2, 5));
    EXPECT_TRUE(w.cmdPrevious->isEnabled());
    w.cmdLast->click();
    EXPECT_EQ(grid().row(), last);
    EXPECT_FALSE(w.cmdNext->isEnabled());
    w.cmdPrevious->click();
    EXPECT_EQ(grid().row(), last - 1);
    w.cmdFirst->click();
    EXPECT_EQ(grid().row(), 1);
    EXPECT_EQ(DetailsWindow(), &w) << "refreshed in place";

    // With a single entry both are disabled.
    grid().setRows(2);
    showRow(1);
    EXPECT_FALSE(w.cmdPrevious->isEnabled());
    EXPECT_FALSE(w.cmdNext->isEnabled());
}

TEST_F(Details, NamesComeFromTheCache)
{
    // A grid cell left empty while the cache knows the name gets it.
    const int row = rowOf("FWIN", "1.2.3.4");
    // Emptying the cell makes the name come from the cache. It must reach both the label and the
    // grid cell.
    grid().setTextMatrix(row, 6, QString());
    frmDetails& w = showRow(row);
    EXPECT_EQ(w.lblDNS[0]->text(), s("host.example.com"));
    EXPECT_EQ(w.lblDNS[1]->text(), s("me.local"));
    EXPECT_EQ(cell(row, 6), s("host.example.com"));

    // "N/A" shows as "No data found"; an unknown address as nothing.
    showRow(rowOf("FWIN", "9.9.9.9"));
    EXPECT_EQ(w.lblDNS[0]->text(), s("No data found"));
    showRow(rowOf("FWIN", "2.2.2.2"));
    EXPECT_TRUE(w.lblDNS[0]->text().isEmpty());

    // A name as a name server might send it: markup, line breaks, 255
    // characters. It is shown as plain text on one line.
    const QString hostile = s("<b>bold</b>\r\n\tx'\"") + QString(238, u'a');
    // The parts add up to the 255 characters: 11 for the tagged word, 3 for the line break and
    // tab, 3 for x and the quotes, and 238 times a.
    AddHost(db(), s("2.2.2.2"), hostile);
    showRow(rowOf("FWIN", "2.2.2.2"));
    // Left to detect the format itself, a label would take the tags for rich text and show the
    // word in bold.
    EXPECT_EQ(w.lblDNS[0]->textFormat(), Qt::PlainText);
    // Carriage return, line feed and tab become one blank each, hence exactly three.
    EXPECT_TRUE(w.lblDNS[0]->text().startsWith(s("<b>bold</b>   x'\"")));
    EXPECT_FALSE(w.lblDNS[0]->text().contains(u'\n'));
}

TEST(PortNotes, GuideRangesAndNoDetails)
{
    TestHome home;
    Db().CreateLog(home.file(s("Kestrel.kdb")));
    ASSERT_TRUE(Db().LogLoaded());
    SqliteDb& db = Db().connection();
    // Leaves only the six rows inserted next, so ports that a new log may bring cannot influence
    // the results.
    db.exec(s("DELETE FROM Ports"));
    db.exec(s("INSERT INTO Ports (Port, Type, Notes, Attack, Colour) VALUES "
              "(80, 'HTTP', 'Web servers.', 'scan', 1), (135, 'RPC', NULL, 'attack', 2), "
              "(31337, 'BO', 'Back Orifice.', 'trojan', 5), (53, 'DNS', 'Names.', 'Scan', 1), "
              "(32770, 'Sun RPC', 'Solaris services.', NULL, 0), (61000, 'Masq', 'Masquerading.', NULL, 0)"));
    const QString guide = s("The following information is only a guide as to what the port may have been used for and "
                            "should not be considered final without further investigation!\r\n\r\n");
    // A port's own row comes first. Otherwise a port inside a range takes the row of the range's
    // first port: 32800 lies in 32770-32900 and uses the notes of 32770, without the guide
    // sentence. 40000 has neither and says "No details". The attack word is compared with its
    // case, so "Scan" gives no warning.
    const struct {
        int port;
        QString notes;
        const char* warning;
    } cases[] = {
        {80, guide + s("Port 80\r\nWeb servers."), "Possible scan of your port"},
        {135, s("Port 135\r\n"), "Possible attempted attack"},           // no notes: no guide sentence
        {31337, guide + s("Port 31337\r\nBack Orifice."), "Possible attempt to connect to a trojan server"},
        {53, guide + s("Port 53\r\nNames."), ""},                          // compared exactly
        {32800, s("Ports 32770-32900\r\nSolaris services."), ""},
        {65000, s("Ports 61000-65096\r\nMasquerading."), ""},
        {40000, s("Port 40000\r\nNo details"), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.port);
        const std::optional<PortNotes> notes = PortNotesOf(c.port);
        ASSERT_TRUE(notes.has_value());
        EXPECT_EQ(notes->notes, c.notes);
        EXPECT_EQ(notes->warning, s(c.warning));
    }
    // None of the rows above uses this word, so its text is checked directly.
    EXPECT_EQ(AttackWarning(s("dos")), s("Possible attempted DoS attack"));
    // A range whose own row is missing is a failure, not an empty note.
    EXPECT_THROW(PortNotesOf(33500), std::exception);
    // The log file lies in home, so it is closed before home goes out of scope.
    Db().CloseLog();
}

TEST_F(Details, PortDetailsButtonsFillTheNotes)
{
    db().exec(s("UPDATE Ports SET Notes = 'Web servers.', Attack = 'scan' WHERE Port = 80"));
    frmDetails& w = showRow(rowOf("FWIN", "1.2.3.4"));
    w.cmdPortDetails[1]->click();
    // The notes are built with CR LF, but a text box returns its lines separated by a single line
    // feed. Comparing only the end leaves out the guide sentence.
    EXPECT_TRUE(w.txtNotes->toPlainText().endsWith(s("Port 80\nWeb servers.")));
    EXPECT_EQ(w.lblWarning->text(), s("Possible scan of your port"));

    // Port 32800 of the loopback entry: the range row is missing here.
    frmDetails& loop = showRow(rowOf("FWIN", "127.0.0.1"));
    EXPECT_TRUE(loop.txtNotes->toPlainText().isEmpty()) << "emptied by ShowDetails";
    // The failure is shown in a message box during the click, so the answer must be queued
    // beforehand or the box would have nobody to close it.
    Modal::queueButton(MsgResult::Ok);
    loop.cmdPortDetails[1]->click();
    EXPECT_TRUE(lastMessage().endsWith(s("Routine: Import")));
    // The warning for port 80, shown a moment ago in the same window, must not remain beside the
    // failed look-up.
    EXPECT_TRUE(loop.lblWarning->text().isEmpty());
}

TEST_F(Details, LookupShowsAndWritesTheGridCell)
{
    const int row = rowOf("FWIN", "1.2.3.4");
    frmDetails& w = showRow(row);
    // Set after the window was filled: the name is asked for when the button is pressed.
    answer = s("new.example.org");
    w.cmdLookup[0]->click();
    EXPECT_EQ(lookedUp, QStringList{s("1.2.3.4")});
    EXPECT_EQ(w.lblDNS[0]->text(), s("new.example.org"));
    EXPECT_EQ(cell(row, 6), s("new.example.org"));
    EXPECT_TRUE(w.isEnabled()) << "enabled again after the look-up";

    // No answer: the window says so, the grid cell says N/A.
    answer = s("N/A");
    w.cmdLookup[1]->click();
    EXPECT_EQ(w.lblDNS[1]->text(), s("No data found"));
    EXPECT_EQ(cell(row, 9), s("N/A"));

    // A look-up that fails is reported; the window is usable again.
    DetailsHooks().lookupHostName = [](const QString&) -> QString { throw std::runtime_error("resolver gone"); };
    Modal::queueButton(MsgResult::Ok);
    w.cmdLookup[0]->click();
    EXPECT_EQ(lastMessage(), s("resolver gone\r\nRoutine: DNSLookUp"));
    EXPECT_TRUE(w.isEnabled());
    // A busy cursor set for the look-up must be taken back on the failing path too, or it would
    // stay for the whole application.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    DetailsHooks().lookupHostName = [this](const QString& address) {
        lookedUp << address;
        return answer;
    };

    // 127.0.0.1 is never sent.
    const int loop = rowOf("FWIN", "127.0.0.1");
    showRow(loop);
    w.cmdLookup[0]->click();
    EXPECT_EQ(lookedUp.size(), 2);
    EXPECT_EQ(w.lblDNS[0]->text(), s("Localhost"));
    EXPECT_EQ(cell(loop, 6), s("Localhost"));
}

// IPv6: ::1 is Localhost and a link-local address is N/A, neither sent;
// a long address shows whole (a smaller font, else in its tip), and WHOIS says
// why a link-local address is not looked up.
TEST_F(Details, IPv6AddressesShowWholeAndLocalOnesAreNeverSent)
{
    AddEntries(db(), {{"FWIN", "2003-01-09", "10:00:00", "", "fe80::213:46ff:fe3a:4136", 5353, "::1", 5353, "UDP"},
                      {"FWIN", "2003-01-09", "10:00:01", "", "2001:db8:85a3:1234:5678:8a2e:370:7334", 22, "2001:db8::2", 22, "TCP"}});
    listAll();
    frmDetails& w = showRow(rowOf("FWIN", "fe80::213:46ff:fe3a:4136"));
    w.cmdLookup[0]->click();
    w.cmdLookup[1]->click();
    EXPECT_TRUE(lookedUp.isEmpty()) << lookedUp.join(u' ').toStdString();
    EXPECT_EQ(w.lblDNS[0]->text(), s("No data found"));
    EXPECT_EQ(w.lblDNS[1]->text(), s("Localhost"));
    Modal::queueButton(MsgResult::Ok);
    w.cmdWhoisSource->click();
    EXPECT_TRUE(lastMessage().contains(s("link-local"))) << lastMessage().toStdString();

    showRow(rowOf("FWIN", "2001:db8:85a3:1234:5678:8a2e:370:7334"));
    QLabel* address = w.lblDetail[3];
    EXPECT_EQ(address->text(), s("2001:db8:85a3:1234:5678:8a2e:370:7334"));
    // Whole in the box, or (a box too narrow even for the smaller font) whole in its tip.
    const bool fits = QFontMetrics(address->font()).horizontalAdvance(address->text()) <= address->contentsRect().width();
    EXPECT_TRUE(fits || address->toolTip() == address->text()) << address->toolTip().toStdString();
    EXPECT_LT(address->font().pointSizeF(), w.font().pointSizeF());
    w.cmdLookup[0]->click();
    EXPECT_EQ(lookedUp, QStringList{s("2001:db8:85a3:1234:5678:8a2e:370:7334")});
}

// A kernel firewall's entry shows the rule that decided and where the
// packet was; a ZALog entry, which has neither, shows no empty lines.
TEST_F(Details, AKernelFirewallEntryShowsItsRuleAndWhere)
{
    AddEntries(db(), {{"FWFWD", "2003-01-09", "11:00:00", "", "203.0.113.5", 4000, "10.0.0.9", 22, "TCP SYN"}});
    db().exec(s("UPDATE Kestrel SET Rule = '[UFW BLOCK]', Detail = 'IN=eth0 OUT=eth1' WHERE Type = 'FWFWD'"));
    listAll();
    frmDetails& w = showRow(rowOf("FWFWD"));
    EXPECT_EQ(w.findChild<QLabel*>(s("lblRule"))->text(), s("[UFW BLOCK]"));
    EXPECT_EQ(w.findChild<QLabel*>(s("lblWhere"))->text(), s("IN=eth0 OUT=eth1"));
    EXPECT_FALSE(w.findChild<QLabel*>(s("lblRuleTitle"))->isHidden());

    showRow(rowOf("FWIN", "127.0.0.1"));
    EXPECT_TRUE(w.findChild<QLabel*>(s("lblRule"))->text().isEmpty());
    for (const char* name : {"lblRuleTitle", "lblRule", "lblWhereTitle", "lblWhere"})
        EXPECT_TRUE(w.findChild<QLabel*>(s(name))->isHidden()) << name;
}

// Country and network come from the location database as the window opens;
// the abuse contact only when asked, from the registry (a real RDAP server on
// 127.0.0.1), and never for a local address.
TEST_F(Details, LocationAtOnceAndTheAbuseContactOnRequest)
{
    if (!Locations().available())
        GTEST_SKIP() << Locations().problem().toStdString();
    test::RdapServer registry;
    qputenv(RdapUrlVariable, registry.url().toUtf8());
    ResetRdapWaits();
    AddEntries(db(), {{"FWIN", "2003-01-09", "10:00:00", " GMT", "81.2.69.142", 1100, "192.168.0.2", 445, "TCP"}});
    listAll();
    frmDetails& w = showRow(rowOf("FWIN", "81.2.69.142"));
    EXPECT_TRUE(w.lblLocation[0]->text().contains(s("(GB)"))) << w.lblLocation[0]->text().toStdString();
    EXPECT_TRUE(w.lblLocation[0]->text().contains(s("AS20712"))) << w.lblLocation[0]->text().toStdString();
    EXPECT_TRUE(w.lblLocation[1]->text().isEmpty()) << "a private address is in no location data";
    EXPECT_TRUE(registry.requests().isEmpty()) << "nothing is sent on opening";
    EXPECT_FALSE(w.cmdAbuse[1]->isEnabled());

    w.cmdAbuse[0]->click();
    EXPECT_EQ(w.lblAbuse[0]->text(), s("Abuse reports: abuse@aa.example (AA-NET)"));
    // The network object's handle, for the report to quote.
    EXPECT_EQ(w.lblAbuse[0]->toolTip(), s("Network AA-NET, handle 81.2.64.0 - 81.2.127.255"));
    EXPECT_TRUE(w.isEnabled());
    qputenv(RdapUrlVariable, test::kClosedRdapUrl);
}

TEST_F(Details, HandEditOfAName)
{
    const int row = rowOf("FWIN", "1.2.3.4");
    frmDetails& w = showRow(row);
    w.show();
    w.activateWindow();
    // Keyboard focus exists only in an active window, and the edit both begins and ends through
    // focus.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    QLineEdit* box = w.txtDNS[0];
    QTest::mouseDClick(w.lblDNS[0], Qt::LeftButton);
    ASSERT_TRUE(box->isVisible());
    EXPECT_TRUE(box->hasFocus());
    EXPECT_EQ(box->text(), s("host.example.com"));
    EXPECT_EQ(box->selectedText(), s("host.example.com"));
    // The whole old name is selected, so the first key replaces it and only the typed text
    // remains.
    QTest::keyClicks(box, s("typed.example"));
    // Enter ends the edit and moves the focus on, which ends it again: the
    // name is stored (and its grid cell written) once.
    int cellWrites = 0;
    const auto counter = QObject::connect(grid().model(), &QAbstractItemModel::dataChanged, [&](const QModelIndex& a,
                                                                                             const QModelIndex& b) {
        // The model does not count the title row, so grid row n is model row n - 1. A change is
        // reported as a block of cells, which is counted when it covers column 6 of this row.
        if (a.row() <= row - 1 && b.row() >= row - 1 && a.column() <= 6 && b.column() >= 6)
            ++cellWrites;
    });
    QTest::keyClick(box, Qt::Key_Return);
    w.cmdFirst->setFocus();
    // Stopped before the cell is written by hand below, so that only the edit's own writes are
    // counted.
    QObject::disconnect(counter);
    EXPECT_EQ(cellWrites, 1);
    EXPECT_FALSE(box->isVisible());
    EXPECT_EQ(w.lblDNS[0]->text(), s("typed.example"));
    EXPECT_EQ(cell(row, 6), s("typed.example"));
    // A marker in the cell: had the empty edit that follows written anything, even the old name,
    // the marker would be gone.
    grid().setTextMatrix(row, 6, s("changed since"));

    // An empty box changes nothing; the focus leaving ends the edit too.
    w.beginNameEdit(0);
    box->clear();
    w.endNameEdit(0);
    EXPECT_EQ(w.lblDNS[0]->text(), s("typed.example"));
    EXPECT_EQ(cell(row, 6), s("changed since"));

    // "No data found" confirmed unchanged is still no name.
    showRow(rowOf("FWIN", "9.9.9.9"));
    // The box starts with the text of the label. Stored as it stands, the message "No data found"
    // would become the host's name.
    w.beginNameEdit(0);
    w.endNameEdit(0);
    EXPECT_EQ(cell(rowOf("FWIN", "9.9.9.9"), 6), s("N/A"));

    // Not where "Lookup" is disabled: a local program's path.
    showRow(rowOf("PE", kLongPath));
    // The window is shown in this test, so isVisible() on the box really tells whether an edit
    // began.
    QTest::mouseDClick(w.lblDNS[0], Qt::LeftButton);
    EXPECT_FALSE(w.txtDNS[0]->isVisible());
}

TEST_F(Details, PopupCopiesTheLabelAndOffersEdit)
{
    frmDetails& w = showRow(rowOf("FWIN", "1.2.3.4"));
    // popupFor() remembers the label it was called for, and the menu commands then act on that
    // label. Edit is offered only for a name whose Lookup button is enabled, so it comes and goes
    // with both the label and the entry.
    w.popupFor(w.lblDNS[0], nullptr);
    EXPECT_TRUE(w.mnuEdit->isVisible());
    w.mnuClipCopy->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), s("host.example.com"));
    w.popupFor(w.lblDetail[4], nullptr);
    EXPECT_FALSE(w.mnuEdit->isVisible());
    w.mnuClipCopy->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), s("5.6.7.8"));

    showRow(rowOf("PE", kLongPath));
    w.popupFor(w.lblDNS[0], nullptr);
    EXPECT_FALSE(w.mnuEdit->isVisible()) << "the source's Lookup is disabled";
    w.popupFor(w.lblDNS[1], nullptr);
    EXPECT_TRUE(w.mnuEdit->isVisible());
    w.mnuEdit->trigger();
    // isHidden() asks about the box itself. isVisible() would be false here in any case, because
    // the window around it was not shown.
    EXPECT_FALSE(w.txtDNS[1]->isHidden());
}

TEST_F(Details, OpensThroughTimer2AndClosesCleanly)
{
    int shown = 0;
    // The script acts as the user while the window is open. It is installed before the opening and
    // must close the window itself, or the wait would not end.
    DialogScript<frmDetails>::Scope script([&](frmDetails& w) {
        ++shown;
        EXPECT_TRUE(w.isVisible());
        EXPECT_TRUE(App().DetailsOpen);
        // The row is read before moving, so the check does not depend on where the opening left
        // the grid.
        const int before = grid().row();
        w.cmdNext->click();
        EXPECT_EQ(grid().row(), before + 1);
        // Timer2 fires again while open: refreshed, not shown twice.
        Q_EMIT main().detailsDue();
        // Still one: the second signal arrived while the script was running and did not start it
        // again.
        EXPECT_EQ(shown, 1);
        w.cmdClose->click();
    });
    GridOpenDetails(main(), 1);
    // The flag is set as soon as opening is requested, before the window appears.
    EXPECT_TRUE(App().DetailsOpen);
    EXPECT_TRUE(main().Timer2->isActive()) << "opens after the calling event";
    EXPECT_EQ(shown, 0);
    // Timer2 needs a running event loop, which this wait provides for up to two seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown == 1; }, 2000));
    EXPECT_FALSE(App().DetailsOpen);
    EXPECT_TRUE(main().isEnabled());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(DetailsWindow(), nullptr) << "unloaded";

    // The next opening starts from the designed state.
    GridOpenDetails(main(), rowOf("FWIN", "1.2.3.4"));
    // The window exists and is filled before Timer2 shows it, so its state can be read without
    // waiting.
    ASSERT_NE(DetailsWindow(), nullptr);
    EXPECT_TRUE(DetailsWindow()->txtNotes->toPlainText().isEmpty());
}

TEST_F(Details, WhoisTagAndReportGoToTheirOwners)
{
    QStringList opened;
    // Addresses meant for the web browser are collected instead of opened, and true reports each
    // as opened. The second hook is left empty.
    SetDesktopHooks({[&](const QUrl& url) {
                         opened << url.toString();
                         return true;
                     },
                     {}});
    const int row = rowOf("FWIN", "1.2.3.4");
    frmDetails& w = showRow(row);
    w.cmdWhoisSource->click();
    w.cmdWhoisDest->click();
    ASSERT_EQ(opened.size(), 2);
    EXPECT_TRUE(opened[0].contains(s("query=1.2.3.4")));
    EXPECT_TRUE(opened[1].contains(s("query=5.6.7.8")));

    // Tag: the source address, in the tag dialog.
    QString tagged;
    {
        // The inner block limits the script to this one dialog. Cancel ends the dialog without
        // storing a tag, and the address is copied out because the dialog does not outlast the
        // click.
        DialogScript<frmAddIP>::Scope tag([&](frmAddIP& dialog) {
            tagged = dialog.address();
            dialog.cmdCancel->click();
        });
        w.cmdTag->click();
    }
    EXPECT_EQ(tagged, s("1.2.3.4"));

    // The report: the entry shown is the selection.
    grid().selectRows(1, 3);
    grid().setRow(row);
    int calls = 0;
    // The selection is checked inside the hook, at the moment the report is requested. Counting
    // the calls matters, since checks in a hook that is never called would pass unnoticed.
    GridHooks().prepareEmailReport = [&] {
        ++calls;
        EXPECT_EQ(Listing().SelectionFirst, row);
        EXPECT_EQ(Listing().SelectionLast, row);
    };
    w.cmdEmailReport->click();
    EXPECT_EQ(calls, 1);
}

TEST_F(Details, MainWindowCommandsReachTaggingAndTheList)
{
    // "Tag Source Address" takes the source of the selection's end row.
    const int row = rowOf("FWIN", "9.9.9.9");
    grid().setRow(1);
    // Start and end of the selection lie on different rows, so taking the source of the start row
    // would give another address than the expected one.
    grid().setRowSel(row);
    QString asked;
    {
        DialogScript<frmAddIP>::Scope tag([&](frmAddIP& dialog) {
            asked = dialog.address();
            dialog.cmdCancel->click();
        });
        main().mnuTagSource->trigger();
        // A local program's entry has no address to tag.
        grid().setRow(rowOf("PE", kLongPath));
        // No dialog may open here. If one did, the script would overwrite the remembered address
        // and the comparison below would fail.
        main().mnuTagSource->trigger();
    }
    EXPECT_EQ(asked, s("9.9.9.9"));

    bool listed = false;
    DialogScript<frmTagged>::Scope list([&](frmTagged& window) {
        // The flag proves that the window opened at all; otherwise the checks in the script would
        // be skipped silently.
        listed = true;
        EXPECT_EQ(window.flxTagged->textMatrix(1, 0), s("1.2.3.4"));
        EXPECT_EQ(window.flxTagged->textMatrix(2, 0), s("10.0.0.1"));
        // The script closes the list itself, so that the trigger below can return.
        window.cmdClose->click();
    });
    main().mnuTagged->trigger();
    EXPECT_TRUE(listed);
}

} // namespace
