// The DNS Lookup and Updated Hosts windows opened from the real main window
// (F12), and the main window's look-up of the selected rows, against DNS
// servers on 127.0.0.1.

#include "browser/dns_lookup.h"
#include "address/dns_lookup_window.h"
#include "address/dns_updated_window.h"
#include "address_db.h"
#include "browser/listing.h"
#include "browser/listing_rows.h"
#include "browser/listing_state.h"
#include "core/app_state.h"
#include "core/dialog_script.h"
#include "core/helpers.h"
#include "core/program_folders.h"
#include "core/window_host.h"
#include "import/timed_import.h"
#include "platform/flex_grid.h"
#include "platform/help_window.h"
#include "platform/modal.h"
#include "shell/main_window.h"
#include "support/dns_servers.h"
#include "support/ptr_load_server.h"

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QUrl>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <gtest/gtest.h>

namespace kestrel {
namespace {

using test::DnsmasqServer;
using test::DnsServersScope;
using test::PtrLoadServer;
using test::UdpTestServer;

using test::NA;

// What a scripted showing of the window saw.
struct Seen {
    // The opening text is read before Start is clicked, the other texts after that click has
    // returned, so they show what a finished, stopped or failed run leaves in the labels.
    QString info, status, address, host, found, notFound;
    // The flags here and on the next line start out as the opposite of what an idle window shows,
    // so a script that never ran fails ExpectIdleButtons() and the checks made before the run.
    bool stopEnabledBefore = true, retestCheckedBefore = true;
    bool startEnabled = false, stopEnabled = true, closeEnabled = false, retestEnabled = false;
    // Read before the script clicks Close itself, so false means that the window was already
    // closed when the run ended.
    bool visibleAfterRun = false;
};

// Each test gets its own cache database and its own main window, set up as the window host. The
// tests fill the cache first, list it when they look at the grid, and then start a look-up from
// the menu or through DNSLookup().
class DnsWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The database is created before the main window and released after it, so the window is
        // never alive without it.
        m_cache = std::make_unique<test::AddressDb>();
        m_main = std::make_unique<Main>();
        SetWindowHost(m_main.get());
        // The flag is up only while the settings are loaded, and down again before the grid is set
        // up and the window is shown.
        App().StartingUp = true;
        m_main->LoadSettings();
        App().StartingUp = false;
        SetUpGrid();
        m_main->resize(1000, 700);
        m_main->show();
        // Lets the events that show() queued be handled now, so they do not arrive in the middle
        // of a test.
        QCoreApplication::processEvents();
    }

    void TearDown() override
    {
        // A test that queues a button for an error message fails here when the message never came,
        // even if its own checks passed.
        EXPECT_EQ(Modal::pendingAnswers(), 0) << "a queued answer was never asked for";
        m_main.reset();
        SetWindowHost(nullptr);
        m_cache.reset();
    }

    test::AddressDb& cache() { return *m_cache; }
    Main& main() { return *m_main; }

    // Shows the cache's entries in the grid. The date option is set with StartingUp raised, and
    // the one fill the test relies on is then asked for explicitly.
    void listAll()
    {
        App().StartingUp = true;
        m_main->optDateRange[1]->setChecked(true);
        App().StartingUp = false;
        FillLog(false);
    }

    // The grid rows whose source is `address`.
    std::vector<int> rowsOf(const QString& address)
    {
        std::vector<int> rows;
        // Entries are numbered from 1, so the row count itself is the last valid row and the loop
        // includes it.
        for (int r = 1; r <= ListingRowCount(); ++r)
            if (ListingCell(r, col::Source) == address)
                rows.push_back(r);
        return rows;
    }

    // F12 with a script: Start (with the retest box as asked), `during`
    // while the run goes on, then Close.
    Seen runFromMenu(bool retest, std::function<void(frmDNSLookup&)> during = {})
    {
        Seen seen;
        // The script must be in place before the menu action is triggered. It fills seen by
        // reference, and seen is complete once trigger() has returned.
        DialogScript<frmDNSLookup>::Scope script([&](frmDNSLookup& w) {
            seen.info = w.lblInfo->text();
            seen.stopEnabledBefore = w.cmdCancel->isEnabled();
            seen.retestCheckedBefore = w.chkRetest->isChecked();
            w.chkRetest->setChecked(retest);
            // The click on Start returns only when the run is over, so whatever should happen
            // during the run is queued first. The timer fires from the events the run lets
            // through, about 150 ms in; with the window as its context, it is dropped if the
            // window is destroyed earlier.
            if (during)
                QTimer::singleShot(150, &w, [&w, during] { during(w); });
            w.cmdStart->click();
            seen.status = w.lblStatus->text();
            seen.address = w.lblAddress->text();
            seen.host = w.lblHost->text();
            seen.found = w.lblFound->text();
            seen.notFound = w.lblNotFound->text();
            seen.startEnabled = w.cmdStart->isEnabled();
            seen.stopEnabled = w.cmdCancel->isEnabled();
            seen.closeEnabled = w.cmdClose->isEnabled();
            seen.retestEnabled = w.chkRetest->isEnabled();
            seen.visibleAfterRun = w.isVisible();
            // A close asked for during the run has already hidden the window, and then there is
            // nothing left to click.
            if (w.isVisible())
                w.cmdClose->click();
        });
        main().mnuDNSLookup->trigger();
        return seen;
    }

private:
    std::unique_ptr<test::AddressDb> m_cache;
    std::unique_ptr<Main> m_main;
};

// The same state is expected after a finished, a stopped and a failed run: another run can be
// started or the window closed, and there is nothing to stop.
void ExpectIdleButtons(const Seen& seen)
{
    EXPECT_TRUE(seen.startEnabled);
    EXPECT_FALSE(seen.stopEnabled);
    EXPECT_TRUE(seen.closeEnabled);
    EXPECT_TRUE(seen.retestEnabled);
}

TEST_F(DnsWindowTest, TheMenuRunsTheLookupAndTheListingShowsTheNewNames)
{
    DnsmasqServer dns({{"192.0.2.7", "host7.example.test"}, {"198.51.100.20", "twenty.example.test"}});
    DnsServersScope scope(dns.server());
    cache().entries({{"192.0.2.7", "198.51.100.20"}, {"203.0.113.5", "192.0.2.7"}});
    listAll();
    ASSERT_EQ(ListingRowCount(), 2);

    const Seen seen = runFromMenu(false);

    EXPECT_EQ(seen.info, QStringLiteral("Select whether or not to include previously unresolved addresses in the "
                                        "lookup then click start.\n\nClick Help for more information."));
    EXPECT_FALSE(seen.stopEnabledBefore);
    EXPECT_FALSE(seen.retestCheckedBefore);
    EXPECT_EQ(seen.status, QStringLiteral("Finished"));
    EXPECT_EQ(seen.found, QStringLiteral("2"));
    EXPECT_EQ(seen.notFound, QStringLiteral("1"));
    // The labels keep what the run showed last, here the address that occurs only as a
    // destination.
    EXPECT_EQ(seen.address, QStringLiteral("198.51.100.20"));
    EXPECT_EQ(seen.host, QStringLiteral("twenty.example.test"));
    ExpectIdleButtons(seen);

    // Refilled: the join shows the cached names.
    for (int r : rowsOf(QStringLiteral("192.0.2.7"))) {
        EXPECT_EQ(ListingCell(r, col::SourceHost), QStringLiteral("host7.example.test"));
        EXPECT_EQ(ListingCell(r, col::DestHost), QStringLiteral("twenty.example.test"));
    }
    for (int r : rowsOf(QStringLiteral("203.0.113.5")))
        EXPECT_EQ(ListingCell(r, col::SourceHost), NA);
}

// The first run finds one name and the second finds none. The window has to remember the first
// one, because a refill decided by the last run alone would be left out here.
TEST_F(DnsWindowTest, OneRunThatResolvedIsEnoughForTheRefillAfterClose)
{
    DnsmasqServer dns(test::DnsHosts{{"192.0.2.7", "host7.example.test"}});
    DnsServersScope scope(dns.server());
    cache().entries({{"192.0.2.7", "10.0.0.1"}});
    listAll();

    QStringList counts;
    DialogScript<frmDNSLookup>::Scope script([&](frmDNSLookup& w) {
        w.cmdStart->click();
        counts << w.lblFound->text();
        // A mark that only a refill after the window closes wipes out.
        SetListingCell(1, col::Transport, QStringLiteral("mark"));
        w.cmdStart->click(); // nothing left: resolves nothing
        counts << w.lblFound->text() << w.lblStatus->text();
        w.cmdClose->click();
    });
    main().mnuDNSLookup->trigger();
    EXPECT_EQ(counts, (QStringList{"1", "0", "Finished"}));
    // The entry's real value is back in place of the mark, which shows that the grid was filled
    // again after the mark was set.
    EXPECT_EQ(ListingCell(1, col::Transport), QStringLiteral("TCP"));
    EXPECT_EQ(ListingCell(1, col::SourceHost), QStringLiteral("host7.example.test"));
}

// The window is built directly and never shown, since the Help button needs neither the menu nor a
// run.
TEST_F(DnsWindowTest, HelpOpensTheHelpWindowAtTheLookupsPage)
{
    frmDNSLookup window(&main());
    window.cmdHelp->click();
    auto* help = OpenHelpWindow(HelpFolder());
    ASSERT_TRUE(help);
    EXPECT_TRUE(help->isVisible());
    EXPECT_EQ(help->currentUrl().fileName(), QStringLiteral("dns-lookup.html"));
    // The fragment picks the place within the page, so it is checked apart from the file name.
    EXPECT_EQ(help->currentUrl().fragment(), QStringLiteral("context-100"));
    help->close();
}

// Both addresses are in the cache already, one with a name and one as N/A. Without the retest box
// neither is due, and skipped addresses are counted neither as found nor as not found.
TEST_F(DnsWindowTest, NothingToLookUpFinishesAtOnceAndLeavesTheListingAlone)
{
    UdpTestServer silent(UdpTestServer::Behaviour::Silent);
    DnsServersScope scope(silent.server());
    cache().cache(QStringLiteral("192.0.2.7"), QStringLiteral("known.example.test"));
    cache().cache(QStringLiteral("203.0.113.5"), NA);
    cache().entries({{"192.0.2.7", "203.0.113.5"}});
    listAll();
    // A mark a refill would wipe out.
    SetListingCell(1, col::Transport, QStringLiteral("mark"));

    const Seen seen = runFromMenu(false);
    EXPECT_EQ(seen.status, QStringLiteral("Finished"));
    EXPECT_EQ(seen.found, QStringLiteral("0"));
    EXPECT_EQ(seen.notFound, QStringLiteral("0"));
    // This server answers nothing but counts what reaches it, so 0 proves that no question was
    // sent.
    EXPECT_EQ(silent.received(), 0);
    EXPECT_EQ(ListingCell(1, col::Transport), QStringLiteral("mark"));
}

// Both addresses start as N/A, so only the retest box brings them into the run. One gets a name
// and one stays without, and only the first may appear in Updated Hosts.
TEST_F(DnsWindowTest, ARetestListsTheAddressesItResolvedInUpdatedHosts)
{
    DnsmasqServer dns(test::DnsHosts{{"198.51.100.9", "nine.example.test"}});
    DnsServersScope scope(dns.server());
    cache().cache(QStringLiteral("198.51.100.9"), NA);
    cache().cache(QStringLiteral("203.0.113.5"), NA);
    cache().entries({{"198.51.100.9", "203.0.113.5"}});
    listAll();

    QStringList titles, rows;
    QString caption;
    // Updated Hosts opens while runFromMenu() is still at work, so its script is set up
    // beforehand. Each script is tied to its own window type, which lets the two be active
    // together.
    DialogScript<frmDNSUpdated>::Scope updated([&](frmDNSUpdated& w) {
        caption = w.windowTitle();
        titles << w.flxDNS->textMatrix(0, 0) << w.flxDNS->textMatrix(0, 1);
        // Row 0 holds the column titles, read just above; the addresses start at row 1.
        for (int r = 1; r < w.flxDNS->rows(); ++r)
            rows << w.flxDNS->textMatrix(r, 0) + QLatin1Char(' ') + w.flxDNS->textMatrix(r, 1);
        w.cmdClose->click();
    });
    const Seen seen = runFromMenu(true);

    EXPECT_EQ(seen.found, QStringLiteral("1"));
    EXPECT_EQ(seen.notFound, QStringLiteral("1"));
    EXPECT_EQ(caption, QStringLiteral("Updated Hosts"));
    EXPECT_EQ(titles, (QStringList{"Address", "Host"}));
    EXPECT_EQ(rows, (QStringList{"198.51.100.9 nine.example.test"}));
    for (int r : rowsOf(QStringLiteral("198.51.100.9")))
        EXPECT_EQ(ListingCell(r, col::SourceHost), QStringLiteral("nine.example.test"));
}

// Stop is clicked from inside the run. The status must not claim a finish, and the window must
// still be open for another try.
TEST_F(DnsWindowTest, StopEndsTheRunWithoutFinishedAndTheWindowStaysOpen)
{
    UdpTestServer silent(UdpTestServer::Behaviour::Silent);
    DnsServersScope scope(silent.server());
    // There are 30 different sources and one shared destination, 31 addresses in all. As the
    // server never answers, the run is still waiting when the script's timer fires.
    std::vector<std::pair<QString, QString>> entries;
    for (int i = 1; i <= 30; ++i)
        entries.emplace_back(QStringLiteral("203.0.113.%1").arg(i), QStringLiteral("10.1.1.1"));
    cache().entries(entries);

    const Seen seen = runFromMenu(false, [](frmDNSLookup& w) { w.cmdCancel->click(); });
    EXPECT_NE(seen.status, QStringLiteral("Finished"));
    EXPECT_TRUE(seen.visibleAfterRun);
    ExpectIdleButtons(seen);
    // The stopped run must leave the shared destination without a row; rows counts both cache
    // tables together.
    EXPECT_EQ(cache().cached(QStringLiteral("10.1.1.1")).rows, 0);
}

// The run lets events through for Stop: meanwhile the main window is
// disabled and the timed import does not start, while the window itself
// stays usable.
TEST_F(DnsWindowTest, DuringARunTheMainWindowAndTheTimedImportWait)
{
    UdpTestServer silent(UdpTestServer::Behaviour::Silent);
    DnsServersScope scope(silent.server());
    std::vector<std::pair<QString, QString>> entries;
    for (int i = 1; i <= 30; ++i)
        entries.emplace_back(QStringLiteral("203.0.113.%1").arg(i), QStringLiteral("10.1.1.1"));
    cache().entries(entries);

    // Each flag starts as the opposite of what is expected, so the checks below fail if the script
    // inside the run is never called.
    bool mainEnabled = true, windowEnabled = false, stopEnabled = false, importStarted = true;
    const Seen seen = runFromMenu(false, [&](frmDNSLookup& w) {
        mainEnabled = main().isEnabled();
        windowEnabled = w.isEnabled();
        stopEnabled = w.cmdCancel->isEnabled();
        // A countdown of 0 means the import is due. Starting it would give the countdown a new
        // value, so one that is still 0 after the tick shows that the import was held back.
        App().UpdateCountdown = 0;
        UpdateTimerTick();
        importStarted = App().UpdateCountdown != 0;
        // Ends the run, so the test does not have to wait for the silent server's time-outs.
        w.cmdCancel->click();
    });
    EXPECT_FALSE(mainEnabled);
    EXPECT_TRUE(windowEnabled);
    EXPECT_TRUE(stopEnabled);
    EXPECT_FALSE(importStarted);
    EXPECT_TRUE(seen.visibleAfterRun);
    ExpectIdleButtons(seen);
    // The waiting must end with the run: the main window takes input again and the program is no
    // longer busy.
    EXPECT_TRUE(main().isEnabled());
    EXPECT_FALSE(IsBusy());
}

// The window is closed while its own run is still on the call stack. It has to outlive that run,
// because the script reads its labels after the click on Start has returned.
TEST_F(DnsWindowTest, TheCloseBoxDuringARunStopsItAndThenCloses)
{
    UdpTestServer silent(UdpTestServer::Behaviour::Silent);
    DnsServersScope scope(silent.server());
    cache().entries({{"203.0.113.1", "203.0.113.2"}});

    const Seen seen = runFromMenu(false, [](frmDNSLookup& w) { w.close(); });
    // The helper clicks Close only on a visible window, so the window was closed by the request
    // made during the run.
    EXPECT_FALSE(seen.visibleAfterRun);
    EXPECT_NE(seen.status, QStringLiteral("Finished"));
}

TEST_F(DnsWindowTest, AFailedRunIsToldAndTheWindowStaysUsable)
{
    // This text is no list of servers, so the run fails before it can ask anything.
    DnsServersScope scope(QStringLiteral("no servers here"));
    cache().entries({{"192.0.2.7", "192.0.2.8"}});
    // The message is shown from within the run, so its answer has to be queued before the run
    // starts.
    Modal::queueButton(MsgResult::Ok);

    const Seen seen = runFromMenu(false);
    // Stops the test here if no message was shown, since the next lines read the first one.
    ASSERT_EQ(Modal::asked().size(), 1u);
    EXPECT_EQ(Modal::asked()[0].message.title, QStringLiteral("An error has occured"));
    // The end of the text names the routine that failed: this one for the window's run,
    // mainDNSLookUp for the look-up of the selected rows.
    EXPECT_TRUE(Modal::asked()[0].message.text.endsWith(QStringLiteral("\r\nRoutine: Mass DNS Lookup")));
    EXPECT_TRUE(Modal::asked()[0].message.text.contains(QStringLiteral("no servers here")));
    ExpectIdleButtons(seen);
}

// One address is looked up once, but three rows show it as their source. Each of them must get the
// name, and the fourth row belongs to another address.
TEST_F(DnsWindowTest, TheMainLookupWritesTheNameIntoEverySelectedRow)
{
    DnsmasqServer dns(test::DnsHosts{{"192.0.2.7", "host7.example.test"}});
    DnsServersScope scope(dns.server());
    cache().entries({{"192.0.2.7", "10.0.0.1"}, {"192.0.2.7", "10.0.0.2"}, {"192.0.2.7", "10.0.0.3"},
                     {"203.0.113.5", "10.0.0.4"}});
    // Puts N/A in the first cache table and no row in the second, so the look-up has to replace
    // one entry and add the other.
    cache().cache(QStringLiteral("192.0.2.7"), NA, false);
    listAll();
    const std::vector<int> rows = rowsOf(QStringLiteral("192.0.2.7"));
    ASSERT_EQ(rows.size(), 3u);
    // The selection spans this address's rows (the composer asks for the
    // common source of the rows it selected).
    Listing().SelectionFirst = rows.front();
    Listing().SelectionLast = rows.back();

    DNSLookup(QStringLiteral("192.0.2.7"));

    for (int r : rows)
        EXPECT_EQ(ListingCell(r, col::SourceHost), QStringLiteral("host7.example.test"));
    // The first and second names come from the two cache tables, and both must now hold the new
    // one.
    EXPECT_EQ(cache().cached(QStringLiteral("192.0.2.7")).first, QStringLiteral("host7.example.test"));
    EXPECT_EQ(cache().cached(QStringLiteral("192.0.2.7")).second, QStringLiteral("host7.example.test"));
    EXPECT_TRUE(main().isEnabled());
}

TEST_F(DnsWindowTest, TheMainLookupOfLocalhostAsksNoServer)
{
    UdpTestServer silent(UdpTestServer::Behaviour::Silent);
    DnsServersScope scope(silent.server());
    cache().entries({{"127.0.0.1", "10.0.0.1"}});
    listAll();
    Listing().SelectionFirst = Listing().SelectionLast = 1;

    DNSLookup(QStringLiteral("127.0.0.1"));

    EXPECT_EQ(silent.received(), 0);
    EXPECT_EQ(ListingCell(1, col::SourceHost), QStringLiteral("Localhost"));
    EXPECT_EQ(cache().cached(QStringLiteral("127.0.0.1")).second, QStringLiteral("Localhost"));
}

TEST_F(DnsWindowTest, AFailedMainLookupIsToldAndTheWindowIsUsableAgain)
{
    DnsServersScope scope(QStringLiteral("no servers here"));
    cache().entries({{"192.0.2.7", "10.0.0.1"}});
    listAll();
    Listing().SelectionFirst = Listing().SelectionLast = 1;
    // Kept for comparison, because a failed look-up must leave the cell as it was, whatever it
    // showed.
    const QString before = ListingCell(1, col::SourceHost);
    Modal::queueButton(MsgResult::Ok);

    DNSLookup(QStringLiteral("192.0.2.7"));

    ASSERT_EQ(Modal::asked().size(), 1u);
    EXPECT_TRUE(Modal::asked()[0].message.text.endsWith(QStringLiteral("\r\nRoutine: mainDNSLookUp")));
    EXPECT_TRUE(main().isEnabled());
    EXPECT_EQ(ListingCell(1, col::SourceHost), before);
    // A look-up that could not be made says nothing about the address, so it must not be stored as
    // N/A.
    EXPECT_EQ(cache().cached(QStringLiteral("192.0.2.7")).rows, 0);
}

// An address the server never answered is told as such and left unmarked;
// the notice belongs to its run only.
TEST_F(DnsWindowTest, AnAddressWithoutAnAnswerIsToldAndLeftUnmarked)
{
    test::PtrLoadServer::Shape shape;
    shape.silentTenths = 5;   // 192.0.2.7 is never answered, 192.0.2.5 is
    test::PtrLoadServer mixed(shape);
    // This server knows no address at all, but it does answer, so its reply counts as "no name"
    // and not as silence.
    DnsmasqServer knowsNone(test::DnsHosts{});
    cache().entries({{"192.0.2.5", "192.0.2.7"}});   // the silent one last, as destination
    listAll();

    QString host, info, infoOfTheNextRun;
    DialogScript<frmDNSLookup>::Scope script([&](frmDNSLookup& w) {
        {
            // The scope covers one run only. The second run goes to another server although the
            // window stays open, so the servers must be read anew at each start.
            DnsServersScope scope(mixed.server());
            w.cmdStart->click();
        }
        host = w.lblHost->text();
        info = w.lblInfo->text();
        {
            // The next run: every address answered ("no name").
            DnsServersScope scope(knowsNone.server());
            w.cmdStart->click();
        }
        infoOfTheNextRun = w.lblInfo->text();
        w.cmdClose->click();
    });
    main().mnuDNSLookup->trigger();

    EXPECT_EQ(host, QStringLiteral("No answer"));
    EXPECT_EQ(info, NotAnsweredText(1));
    EXPECT_TRUE(info.startsWith(QLatin1String("1 address got no usable answer from the DNS server"))) << info.toStdString();
    EXPECT_EQ(infoOfTheNextRun, QStringLiteral("Select whether or not to include previously unresolved addresses in "
                                               "the lookup then click start.\n\nClick Help for more information."));
    // The name found by the first run is still there, as the second run skips addresses that
    // already have one.
    EXPECT_EQ(cache().cached(QStringLiteral("192.0.2.5")).first, PtrLoadServer::nameOf(QStringLiteral("192.0.2.5")));
    EXPECT_EQ(cache().cached(QStringLiteral("192.0.2.7")).first, NA);   // the second run's "no name"
    EXPECT_EQ(main().lblStatusLine->text(), QStringLiteral("Look-up finished: 0 names found, 1 without a name"));
}

// The status line tells a run that reached no server from one whose
// addresses have no name, and says what a run found.
TEST_F(DnsWindowTest, TheStatusLineSaysWhetherAnyServerAnswered)
{
    // The two entries share their destination, so each run deals with three addresses.
    cache().entries({{"192.0.2.7", "10.0.0.1"}, {"203.0.113.5", "10.0.0.1"}});
    listAll();
    struct Case {
        const char* what;
        QString servers;
        QString said;
    };
    DnsmasqServer dns(test::DnsHosts{{"192.0.2.7", "host7.example.test"}});
    UdpTestServer silent(UdpTestServer::Behaviour::Silent);
    const QString closed = test::ClosedLocalDnsServer();
    const Case cases[] = {
        {"nothing listens", closed, "No DNS server answered (the servers asked: " + closed + ")"},
        {"a silent server", silent.server(), "No DNS server answered (the servers asked: " + silent.server() + ")"},
        // One name; an address the server does not know (an answer too)
        // and 10.0.0.1, never sent out.
        {"a server that answers", dns.server(), "Look-up finished: 1 name found, 2 without a name"},
    };
    // The retest finds the name the first two runs could not.
    DialogScript<frmDNSUpdated>::Scope updated([](frmDNSUpdated& w) { w.cmdClose->click(); });
    for (const Case& c : cases) {
        DnsServersScope scope(c.servers);
        // The retest box brings in addresses that an earlier run stored as N/A, so the last case
        // still counts all three: one with a name and two without.
        runFromMenu(true);
        EXPECT_EQ(main().lblStatusLine->text(), c.said) << c.what;
    }

    // The look-up of the selected rows says the same when nobody answers.
    DnsServersScope scope(closed);
    Listing().SelectionFirst = Listing().SelectionLast = 1;
    // Emptied so that the text checked below can only come from this look-up.
    main().lblStatusLine->clear();
    DNSLookup(ListingCell(1, col::Source));
    EXPECT_EQ(main().lblStatusLine->text(), "No DNS server answered (the servers asked: " + closed + ")");
}

} // namespace
} // namespace kestrel
