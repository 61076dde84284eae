// The three analysis windows over the real main window and the listing's
// sample database, driven by their controls' names.
#include "address/address_location.h"
#include "analysis/analysis_window.h"
#include "analysis/attack_scan.h"
#include "analysis/attack_window.h"
#include "analysis/graph_view.h"
#include "analysis/summary_window.h"

#include "browser/listing.h"
#include "browser/listing_query.h"
#include "browser/listing_state.h"
#include "browser/report_countries.h"
#include "browser/report_panel.h"
#include "browser/window_fixture.h"
#include "core/app_state.h"
#include "core/helpers.h"
#include "core/settings.h"
#include "import/db_settings.h"
#include "database/data_access.h"
#include "import/timed_import.h"
#include "platform/date_picker.h"
#include "platform/modal.h"
#include "platform/flex_grid.h"
#include "platform/up_down.h"
#include "shell/main_window.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QMap>
#include <QTimer>

#include <gtest/gtest.h>

namespace kestrel {
namespace {

// Opens each analysis window through its menu action, drives it by clicks and emitted grid
// signals, and reads the answers back from its grid and labels. The path under test runs from the
// sample database through the window to its grid, and from a double-clicked row on to the main
// window's report panel and listing. The tests add entries before the run that has to count them.
// Settings carry a window's state from one opening to the next, so the tests close a window, let
// events run, and only then read the settings or open it again.
class AnalysisWindowsTest : public test::BrowserWindowTest {
protected:
    template <typename W>
    W* open(const char* action, const char* name)
    {
        // The action is looked up by object name and used without a check, so a wrong name crashes
        // here instead of failing an expectation. trigger() runs the connected slots before it
        // returns; the event pass after it delivers whatever they queued.
        main().findChild<QAction*>(QLatin1String(action))->trigger();
        QCoreApplication::processEvents();
        // Null when the main window has no child of that name and type, hence the ASSERT_NE in
        // callers that go on to use the pointer.
        return main().findChild<W*>(QLatin1String(name));
    }
    // The main window's listing after a report from another window.
    std::vector<QString> listedColumn(int col)
    {
        std::vector<QString> out;
        // Listing rows count from 1 and the last one is included, so an empty listing gives an
        // empty vector.
        for (int r = 1; r <= ListingRowCount(); ++r)
            out.push_back(ListingCell(r, col));
        return out;
    }
};

// Countries and networks: every hit is counted once, under the country (or
// AS) the location database gives its far address (where an outgoing entry
// went); a country row double-clicked is that country's report.
TEST_F(AnalysisWindowsTest, HitsPerCountryAndNetwork)
{
    if (!Locations().available())
        GTEST_SKIP() << Locations().problem().toStdString();
    test::AddEntries(db(), {{"FWIN", "2003-01-09", "10:00:00", " GMT", "8.8.8.8", 1, "192.168.0.2", 80, "TCP"},
                            {"FWIN", "2003-01-09", "10:00:01", " GMT", "8.8.4.4", 1, "192.168.0.2", 80, "TCP"},
                            {"FWIN", "2003-01-09", "10:00:02", " GMT", "81.2.69.142", 1, "192.168.0.2", 80, "TCP"},
                            {"FWOUT", "2003-01-09", "10:00:03", " GMT", "192.168.0.2", 1, "81.2.69.142", 443, "TCP"}});
    auto* window = open<frmAnalysis>("mnuAnalysis", "frmAnalysis");
    ASSERT_NE(window, nullptr);
    FlexGrid& grid = *window->flxAnal;
    window->chkOneHit->setChecked(false);
    window->cmdAddress->click();
    const std::vector<int> addressWidths{grid.colWidth(1), grid.colWidth(2), grid.colWidth(3)};
    window->cmdCountry->click();
    EXPECT_EQ(grid.textMatrix(0, 1), QStringLiteral("Country"));
    // Sized for a two-letter code and the names in full.
    EXPECT_LT(grid.colWidth(1), addressWidths[0]);
    for (int r = 1; r < grid.rows(); ++r)
        EXPECT_GE(grid.colWidth(3), grid.twipsForColumnPixels(grid.fontMetrics().horizontalAdvance(grid.textMatrix(r, 3))))
            << grid.textMatrix(r, 3).toStdString();
    QMap<QString, int> hits;
    for (int r = 1; r < grid.rows(); ++r) {
        hits[grid.textMatrix(r, 1)] = grid.textMatrix(r, 2).toInt();
        if (r > 1) {
            EXPECT_GE(grid.textMatrix(r - 1, 2).toInt(), grid.textMatrix(r, 2).toInt()) << "most hits first";
        }
    }
    EXPECT_GE(hits.value(QStringLiteral("US")), 2);
    EXPECT_EQ(hits.value(QStringLiteral("GB")), 2) << "the outgoing entry counts where it went";

    int gb = 0;
    for (int r = 1; r < grid.rows(); ++r)
        if (grid.textMatrix(r, 1) == QStringLiteral("GB"))
            gb = r;
    ASSERT_GT(gb, 0);
    Q_EMIT grid.cellDoubleClicked(gb, 3);
    EXPECT_TRUE(Listing().ReportActive);
    EXPECT_TRUE(panel().chkCountry->isChecked());
    EXPECT_EQ(panel().txtCountry->text(), QStringLiteral("GB"));
    EXPECT_EQ(listedColumn(col::Type), (std::vector<QString>{QStringLiteral("FWIN"), QStringLiteral("FWOUT")}));
    EXPECT_EQ(listedColumn(col::Destination), (std::vector<QString>{QStringLiteral("192.168.0.2"), QStringLiteral("81.2.69.142")}));
    // The row of addresses the data does not place: the "unknown" report,
    // as many entries as the row counts.
    window->cmdCountry->click();
    int unplaced = 0;
    for (int r = 1; r < grid.rows(); ++r)
        if (grid.textMatrix(r, 1).isEmpty())
            unplaced = r;
    ASSERT_GT(unplaced, 0);
    const int unplacedHits = grid.textMatrix(unplaced, 2).toInt();
    Q_EMIT grid.cellDoubleClicked(unplaced, 1);
    EXPECT_EQ(panel().txtCountry->text(), QLatin1String(kUnplacedCountry));
    EXPECT_GE(ListingRowCount(), unplacedHits);

    window->cmdNetwork->click();
    EXPECT_EQ(grid.textMatrix(0, 1), QStringLiteral("AS"));
    bool google = false;
    for (int r = 1; r < grid.rows(); ++r)
        google = google || (grid.textMatrix(r, 1) == QStringLiteral("15169") && grid.textMatrix(r, 3) == QStringLiteral("GOOGLE"));
    EXPECT_TRUE(google);
    // The address kinds get their own widths back, and a window closed on a
    // location kind saves those, not the location ones.
    window->cmdAddress->click();
    EXPECT_EQ((std::vector<int>{grid.colWidth(1), grid.colWidth(2), grid.colWidth(3)}), addressWidths);
    window->cmdCountry->click();
    window->close();
    QCoreApplication::processEvents();
    EXPECT_EQ(ReadSetting(keys::StatColWidths),
              QStringLiteral("%1,%2,%3").arg(addressWidths[0]).arg(addressWidths[1]).arg(addressWidths[2]));
}

// ufw logs a few blocked packets a minute: every analysis says its counts
// are a sample for such a log (known by its file or by entries of a ufw
// rule), and nothing for another.
TEST_F(AnalysisWindowsTest, AUfwLogsCountsAreSaidToBeASample)
{
    auto* analysis = open<frmAnalysis>("mnuAnalysis", "frmAnalysis");
    auto* attacks = open<frmActivityAnalyser>("mnuAttack", "frmActivityAnalyser");
    auto* summary = open<frmSummary>("mnuSummary", "frmSummary");
    ASSERT_TRUE(analysis && attacks && summary);
    const auto runAll = [&] {
        analysis->cmdAddress->click();
        attacks->cmdAnalyse->click();
        summary->cmdFull->click();
    };
    runAll();
    for (QWidget* w : std::initializer_list<QWidget*>{analysis, attacks, summary})
        EXPECT_FALSE(w->findChild<QLabel*>(QStringLiteral("lblSample"))->isVisibleTo(w)) << w->objectName().toStdString();

    SetDBSetting(App().CurrentLog, QStringLiteral("LogLoc"), QStringLiteral("/var/log/ufw.log"));
    runAll();
    for (QWidget* w : std::initializer_list<QWidget*>{analysis, attacks, summary}) {
        const QLabel* note = w->findChild<QLabel*>(QStringLiteral("lblSample"));
        EXPECT_TRUE(note->isVisibleTo(w)) << w->objectName().toStdString();
        EXPECT_TRUE(note->text().contains(QLatin1String("the counts are a sample"))) << note->text().toStdString();
    }
}

TEST_F(AnalysisWindowsTest, IpPortAnalysis)
{
    auto* window = open<frmAnalysis>("mnuAnalysis", "frmAnalysis");
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(window->isModal());
    FlexGrid& grid = *window->flxAnal;
    // The title row plus one blank row. One result gives the same count, so the checks after a run
    // must read cells and not just rows().
    EXPECT_EQ(grid.rows(), 2);   // empty until a button is pressed

    window->cmdAddress->click();
    ASSERT_EQ(grid.rows(), 2);   // only 1.2.3.4 is seen twice
    EXPECT_EQ(grid.textMatrix(0, 1), QStringLiteral("IP Address"));
    EXPECT_EQ(grid.textMatrix(1, 1), QStringLiteral("1.2.3.4"));
    EXPECT_EQ(grid.textMatrix(1, 2), QStringLiteral("2"));
    EXPECT_EQ(grid.textMatrix(1, 3), QStringLiteral("host.example.com"));
    // The hidden sort key: 1*16777216 + 2*65536 + 3*256 + 4 = 16909060, written with a point
    // before the last three digits.
    EXPECT_EQ(grid.textMatrix(1, 0), QStringLiteral("16909.060"));
    EXPECT_EQ(grid.colWidth(0), 0);

    // The ticked box leaves out values seen once. This click clears it, so the grid grows, and "0"
    // is what closing saves further down.
    window->chkOneHit->click();   // re-runs at once
    EXPECT_GT(grid.rows(), 7);
    // "IP Address" sorts by the hidden number: 9.9.9.9 before 10.0.0.1.
    Q_EMIT grid.headerClicked(1);
    std::vector<QString> order;
    for (int r = 1; r < grid.rows(); ++r)
        order.push_back(grid.textMatrix(r, 1));
    EXPECT_LT(std::find(order.begin(), order.end(), QStringLiteral("9.9.9.9")),
              std::find(order.begin(), order.end(), QStringLiteral("10.0.0.1")));
    // "Hits" twice: the largest first.
    Q_EMIT grid.headerClicked(2);
    // A second click on the same title reverses the direction; the first one sorts ascending.
    Q_EMIT grid.headerClicked(2);
    EXPECT_EQ(grid.textMatrix(1, 2), QStringLiteral("2"));

    // A port row double-clicked: a report of that port, without a date limit.
    window->cmdPort->click();
    // Row 0 is the title row, so 0 can stand for "not found". The port is searched for because its
    // row depends on the sort.
    int row = 0;
    for (int r = 1; r < grid.rows(); ++r)
        if (grid.textMatrix(r, 1) == QStringLiteral("137"))
            row = r;
    ASSERT_GT(row, 0);
    EXPECT_EQ(grid.textMatrix(row, 3), QStringLiteral("NetBIOS Name Service"));
    Q_EMIT grid.cellDoubleClicked(row, 1);
    EXPECT_TRUE(Listing().ReportActive);
    EXPECT_EQ(panel().txtDestPort->text(), QStringLiteral("137"));
    // Comparing the whole column also proves that the report lists exactly one entry.
    EXPECT_EQ(listedColumn(col::DestPort), std::vector<QString>{QStringLiteral("137")});
    Q_EMIT grid.cellDoubleClicked(0, 1);   // the title row does nothing

    window->close();
    QCoreApplication::processEvents();
    EXPECT_EQ(ReadSetting(keys::AOneHit), QStringLiteral("0"));
    EXPECT_FALSE(ReadSetting(keys::StatColWidths).isEmpty());
    // Opened through the menu again and looked up anew, so the state of the box has to come from
    // the saved setting.
    window = open<frmAnalysis>("mnuAnalysis", "frmAnalysis");
    EXPECT_FALSE(window->chkOneHit->isChecked());
    window->close();
}


// With IPv6 sources among them, "IP Address" still sorts by address: IPv4
// first, then IPv6, each numerically (no hidden number holds 128 bits).
TEST_F(AnalysisWindowsTest, IPv6AddressesSortByValueBesideIPv4)
{
    test::AddEntries(Db().connection(), {
        {"FWIN", "2003-01-05", "10:00:00", "", "fe80::10", 1, "1.2.3.4", 80, "TCP"},
        {"FWIN", "2003-01-05", "10:00:01", "", "2001:db8::2", 1, "1.2.3.4", 80, "TCP"},
        {"FWIN", "2003-01-05", "10:00:02", "", "fe80::9", 1, "1.2.3.4", 80, "TCP"},
    });
    auto* window = open<frmAnalysis>("mnuAnalysis", "frmAnalysis");
    ASSERT_NE(window, nullptr);
    FlexGrid& grid = *window->flxAnal;
    if (window->chkOneHit->isChecked())
        window->chkOneHit->click();
    window->cmdAddress->click();
    const auto order = [&grid] {
        std::vector<QString> out;
        for (int r = 1; r < grid.rows(); ++r)
            out.push_back(grid.textMatrix(r, 1));
        return out;
    };
    const auto at = [](const std::vector<QString>& v, const char* a) { return std::find(v.begin(), v.end(), QLatin1String(a)) - v.begin(); };
    Q_EMIT grid.headerClicked(1);
    std::vector<QString> up = order();
    EXPECT_LT(at(up, "9.9.9.9"), at(up, "10.0.0.1"));
    EXPECT_LT(at(up, "10.0.0.1"), at(up, "2001:db8::2"));
    EXPECT_LT(at(up, "2001:db8::2"), at(up, "fe80::9"));
    EXPECT_LT(at(up, "fe80::9"), at(up, "fe80::10"));
    EXPECT_EQ(up.back(), QStringLiteral("fe80::10"));
    Q_EMIT grid.headerClicked(1);
    EXPECT_EQ(order().front(), QStringLiteral("fe80::10"));
    window->close();
    QCoreApplication::processEvents();
}
TEST_F(AnalysisWindowsTest, MoreRowsThanASixteenBitCount)
{
    db().exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 39999) "
                             "INSERT INTO Kestrel (Type, Date, Time, Source, SourceDouble, Destination, DestPort) "
                             "SELECT 'FWIN', '2004-01-01', '10:00:00', '11.0.' || (i / 256) || '.' || (i % 256), "
                             "184549376 + i, '5.6.7.8', 80 FROM n"));
    auto* window = open<frmAnalysis>("mnuAnalysis", "frmAnalysis");
    window->chkOneHit->setChecked(false);
    window->cmdAddress->click();
    ASSERT_GE(window->flxAnal->rows(), 40001);
    Q_EMIT window->flxAnal->headerClicked(1);
    Q_EMIT window->flxAnal->headerClicked(1);   // descending: the highest address first
    EXPECT_EQ(window->flxAnal->textMatrix(1, 1), QStringLiteral("192.168.7.9"));
    EXPECT_EQ(window->flxAnal->textMatrix(2, 1), QStringLiteral("192.168.1.5"));
    window->close();
}

// A scan whose progress lets the event loop run while a listing fills: each
// fill step lends the connection to the listing's reading thread, and the
// scan's next cell read (of a row it stepped to before the callback) must
// take it back first. Under ThreadSanitizer a read that did not is reported
// here; the unit test of the loan shows the same without it.
TEST_F(AnalysisWindowsTest, AScanBesideAFillingListingFindsWhatItFindsAlone)
{
    const int before = entryCount();
    db().exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 29999) "
                             "INSERT INTO Kestrel (Type, Date, Time, Source, SourceDouble, Destination, DestPort) "
                             "SELECT 'FWIN', date('2003-01-01', '+' || (i % 60) || ' days'), time(36000 + i / 60 * 7, 'unixepoch'), "
                             "'11.0.0.' || (i % 7), 184549376 + i % 7, '5.6.7.8', 80 FROM n"));
    AttackRequest request;
    request.from = QDate(2003, 1, 1);
    request.to = QDate(2003, 12, 31);
    request.rules.minHits = 3;
    request.rules.maxGapMinutes = 5;
    const std::vector<AttackBlock> alone = FindAttackBlocks(db(), request);
    ASSERT_FALSE(alone.empty());

    Modal::queueButton(MsgResult::Yes);
    startListingAll();
    ASSERT_TRUE(ListingFilling());
    int besideTheFill = 0;
    const std::vector<AttackBlock> beside = FindAttackBlocks(db(), request, [&](qint64, qint64) {
        if (ListingFilling()) {
            ++besideTheFill;
            // Until two fill steps have taken rows: the thread read freely
            // between them, so the second took a full block, and while it
            // stored those rows the thread, handed the connection back,
            // was already reading the next as the scan went on.
            for (int step = 0; step < 2; ++step) {
                const int stored = grid().gridModel()->storedRows();
                while (ListingFilling() && grid().gridModel()->storedRows() == stored)
                    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            }
        }
        return true;
    });
    waitForFill();
    EXPECT_GT(besideTheFill, 1);
    ASSERT_EQ(beside.size(), alone.size());
    for (std::size_t i = 0; i < alone.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(beside[i].date, alone[i].date);
        EXPECT_EQ(beside[i].start, alone[i].start);
        EXPECT_EQ(beside[i].end, alone[i].end);
        EXPECT_EQ(beside[i].source, alone[i].source);
        EXPECT_EQ(beside[i].hits, alone[i].hits);
    }
    EXPECT_EQ(ListingRowCount(), before + 30000);
}

TEST_F(AnalysisWindowsTest, AttackAnalyser)
{
    test::AddEntries(db(), {
        {"FWIN", "2003-02-01", "10:00:00", "", "9.9.9.9", 1, "5.6.7.8", 80, "TCP"},
        {"FWIN", "2003-02-01", "10:02:00", "", "9.9.9.9", 1, "5.6.7.8", 80, "TCP"},
        {"FWIN", "2003-02-01", "10:04:30", "", "9.9.9.9", 1, "5.6.7.8", 80, "TCP"},
        {"FWIN", "2003-02-03", "11:00:00", "", "1.2.3.4", 1, "5.6.7.8", 80, "TCP"},
        {"FWIN", "2003-02-03", "11:01:00", "", "1.2.3.4", 1, "5.6.7.8", 80, "TCP"},
        {"FWIN", "2003-02-03", "11:02:00", "", "1.2.3.4", 1, "5.6.7.8", 137, "TCP"},
        {"FWIN", "2003-02-03", "11:03:00", "", "1.2.3.4", 1, "5.6.7.8", 137, "TCP"},
    });
    auto* window = open<frmActivityAnalyser>("mnuAttack", "frmActivityAnalyser");
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(window->dtFrom->isEnabled());
    // The enum value is used as the combo's index, so the items must stand in the order of
    // AttackScope. The same number, 2, is what the settings hold after closing.
    window->cmbScope->setCurrentIndex(int(AttackScope::EntireDatabase));
    EXPECT_FALSE(window->cmdStop->isEnabled());
    window->cmdAnalyse->click();
    FlexGrid& grid = *window->flxResults;
    // The title row and one row for each of the two blocks. The click returns only when the run is
    // over, so the grid can be read at once.
    ASSERT_EQ(grid.rows(), 3);
    EXPECT_EQ(grid.textMatrix(1, 3), QStringLiteral("4"));
    EXPECT_EQ(grid.textMatrix(1, 5), QStringLiteral("1.2.3.4"));
    EXPECT_EQ(grid.textMatrix(1, 6), QStringLiteral("host.example.com"));
    EXPECT_EQ(grid.textMatrix(1, 7), QStringLiteral("11:00:00 - 11:03:00"));
    EXPECT_EQ(grid.textMatrix(2, 5), QStringLiteral("9.9.9.9"));
    EXPECT_TRUE(window->fraProgress->isHidden());
    EXPECT_TRUE(window->cmdAnalyse->isEnabled());

    // "Date" sorts by the hidden day number, ascending first.
    Q_EMIT grid.headerClicked(4);
    EXPECT_EQ(grid.textMatrix(1, 5), QStringLiteral("9.9.9.9"));
    Q_EMIT grid.headerClicked(4);
    EXPECT_EQ(grid.textMatrix(1, 5), QStringLiteral("1.2.3.4"));

    // A block double-clicked: its source, day and times as a report.
    Q_EMIT grid.cellDoubleClicked(2, 4);
    EXPECT_TRUE(Listing().ReportActive);
    EXPECT_EQ(panel().txtSourceIP->text(), QStringLiteral("9.9.9.9"));
    EXPECT_EQ(panel().txtReportFrom->text(), QStringLiteral("10:00:00"));
    EXPECT_EQ(panel().txtReportTo->text(), QStringLiteral("10:04:30"));
    // The report covers 10:00:00, 10:02:00 and 10:04:30: both ends of the block belong to it.
    EXPECT_EQ(listedColumn(col::Time).size(), 3u);

    // Class "Attack" (137) excluded: the later hits no longer extend the block.
    window->chkGroup[2]->setChecked(true);
    window->cmdAnalyse->click();
    EXPECT_EQ(grid.rows(), 2);
    // No block reaches five hits. The grid then keeps one row with a notice, so its row count
    // alone cannot tell "none" from "one".
    window->UpDown1->setValue(5);
    window->cmdAnalyse->click();
    EXPECT_EQ(grid.textMatrix(1, 5), QStringLiteral("No results"));

    window->close();
    QCoreApplication::processEvents();
    EXPECT_EQ(ReadSetting(keys::ActAnScope), QStringLiteral("2"));
    // One digit for each class box, in index order: only chkGroup[2] is ticked, so the third digit
    // is 1.
    EXPECT_EQ(ReadSetting(keys::ActAnExc), QStringLiteral("001000"));
    EXPECT_EQ(ReadSetting(keys::ActAnHits), QStringLiteral("5"));
    window = open<frmActivityAnalyser>("mnuAttack", "frmActivityAnalyser");
    EXPECT_EQ(window->cmbScope->currentIndex(), 2);
    EXPECT_TRUE(window->chkGroup[2]->isChecked());
    EXPECT_EQ(window->lblHits->text(), QStringLiteral("5"));
    window->close();
}

// The scan lets events through for its Stop button. What those events ask
// for meanwhile waits for the scan: the main window is disabled (its menu
// commands cannot be reached), a compaction that still comes does nothing,
// a second Analyse is not heard, and the timed import does not start; the
// analyser itself stays usable.
TEST_F(AnalysisWindowsTest, WhatIsAskedForDuringAScanWaitsForIt)
{
    // A block a day for twenty days: a progress for each.
    std::vector<std::string> days;
    for (int d = 1; d <= 20; ++d)
        days.push_back(QStringLiteral("2003-03-%1").arg(d, 2, 10, QLatin1Char('0')).toStdString());
    std::vector<test::LogEntry> entries;
    for (const std::string& day : days)
        for (const char* t : {"10:00:00", "10:01:00", "10:02:00"})
            entries.push_back({"FWIN", day.c_str(), t, "", "9.9.9.9", 1, "5.6.7.8", 80, "TCP"});
    test::AddEntries(db(), entries);
    auto* window = open<frmActivityAnalyser>("mnuAttack", "frmActivityAnalyser");
    ASSERT_NE(window, nullptr);
    window->cmbScope->setCurrentIndex(int(AttackScope::EntireDatabase));
    window->cmdAnalyse->click();
    const int blocks = window->flxResults->rows();
    ASSERT_GE(blocks, 21);
    const QString file = App().DatabasePath;
    const QDateTime written = QFileInfo(file).lastModified();

    // A tick that starts an import sets the countdown to the interval.
    bool importStarted = false;
    struct Case {
        const char* name;
        std::function<void()> ask;
    };
    const Case cases[] = {
        {"Analyse again", [&] { window->cmdAnalyse->click(); }},
        {"a compaction", [&] { main().mnuCompact->trigger(); }},
        {"the timed import falls due", [&] {
             App().UpdateCountdown = 0;
             UpdateTimerTick();
             importStarted = App().UpdateCountdown != 0;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool asked = false;
        bool mainEnabled = true;
        bool analyserEnabled = false;
        bool stopEnabled = false;
        // Runs from the scan's first progress.
        QTimer::singleShot(0, window, [&] {
            asked = true;
            mainEnabled = main().isEnabled();
            analyserEnabled = window->isEnabled();
            stopEnabled = window->cmdStop->isEnabled();
            c.ask();
        });
        window->cmdAnalyse->click();
        EXPECT_TRUE(asked);
        EXPECT_FALSE(mainEnabled);
        EXPECT_TRUE(analyserEnabled);
        EXPECT_TRUE(stopEnabled);
        EXPECT_FALSE(importStarted);
        EXPECT_EQ(window->flxResults->rows(), blocks);
        EXPECT_TRUE(main().isEnabled());
        EXPECT_FALSE(IsBusy());
        for (const ModalRecord& question : Modal::asked())
            ADD_FAILURE() << "asked: " << question.message.text.toStdString();
        Modal::clear();
        EXPECT_EQ(QFileInfo(file).lastModified(), written);
    }
    window->close();
}

TEST_F(AnalysisWindowsTest, StopKeepsTheBlocksFoundSoFar)
{
    // The list of days is complete before the first c_str() is taken. Adding to it later could
    // move the strings and leave the entries with dangling pointers.
    std::vector<std::string> days;
    for (int d = 1; d <= 20; ++d)
        days.push_back(QDate(2004, 3, d).toString(Qt::ISODate).toStdString());
    std::vector<test::LogEntry> entries;
    for (const std::string& day : days)
        for (const char* time : {"01:00:00", "01:01:00", "01:02:00"})
            entries.push_back({"FWIN", day.c_str(), time, "", "9.9.9.9", 1, "5.6.7.8", 80, "TCP"});
    test::AddEntries(db(), entries);
    auto* window = open<frmActivityAnalyser>("mnuAttack", "frmActivityAnalyser");
    window->cmbScope->setCurrentIndex(int(AttackScope::EntireDatabase));
    // "Stop" is heard while the run lets events through.
    QTimer::singleShot(0, window->cmdStop, &QPushButton::click);
    window->cmdAnalyse->click();
    EXPECT_LT(window->blocks().size(), 20u);
    // The title row is taken off; max(1, ...) allows for the notice row that stands in when the
    // stop came before any block.
    EXPECT_EQ(window->flxResults->rows() - 1, std::max<int>(1, int(window->blocks().size())));
    EXPECT_FALSE(window->cmdStop->isEnabled());
    window->cmdAnalyse->click();   // the stop is forgotten: the next run goes to the end
    EXPECT_EQ(window->blocks().size(), 20u);
    window->close();
}

TEST_F(AnalysisWindowsTest, ActivitySummary)
{
    auto* window = open<frmSummary>("mnuSummary", "frmSummary");
    ASSERT_NE(window, nullptr);
    // The sample's FWIN entries: 2 to 7 January 2003, three on the 2nd.
    EXPECT_TRUE(window->lblCreating->isHidden());
    EXPECT_EQ(window->lblStats[0]->text(), QStringLiteral("7"));
    EXPECT_EQ(window->lblStats[1]->text(), QStringLiteral("8 / 1"));
    EXPECT_EQ(window->lblStats[2]->text(), MediumDate(QDate(2003, 1, 2)));
    EXPECT_EQ(window->lblStatsExtra[0]->text(), QStringLiteral("with 3 hits."));
    EXPECT_EQ(window->dtFrom->date(), QDate(2003, 1, 2));
    EXPECT_EQ(window->dtTo->date(), QDate(2003, 1, 7));
    EXPECT_EQ(window->txtYAxis->text(), QStringLiteral("10"));
    window->pointerAt(7);   // day 3
    // Day 3 counts from zero: 2 January plus three days is the 5th.
    EXPECT_EQ(window->lblGraph->text(), MediumDate(QDate(2003, 1, 5)) + QStringLiteral(" : 2 hits"));

    // Zoom: 5 days; the centre day 3, reach 1 day (rounded half to even);
    // the graph then runs from the first to the last day with hits.
    window->zoomAt(7);
    // The centre is 5 January, and a reach of one day gives the 4th to the 6th. The 4th has no
    // hits, so the graph starts on the 5th.
    EXPECT_EQ(window->dtFrom->date(), QDate(2003, 1, 5));
    EXPECT_EQ(window->dtTo->date(), QDate(2003, 1, 6));
    window->zoomAt(1);   // one day left: nothing
    EXPECT_EQ(window->dtFrom->date(), QDate(2003, 1, 5));

    // Manual with 0: the box's lowest value stands in.
    window->cmbScale->setCurrentIndex(1);
    EXPECT_TRUE(window->txtYAxis->isEnabled());
    window->txtYAxis->setText(QStringLiteral("0"));
    window->cmdCreate->click();
    EXPECT_EQ(window->picGraph->yLimit(), 10);
    window->txtYAxis->setText(QStringLiteral("9999999999"));
    window->cmdCreate->click();
    // The value does not fit in 32 bits, so the limit must stay 64 bits wide from the text box to
    // the graph.
    EXPECT_EQ(window->picGraph->yLimit(), 9999999999);
    window->picGraph->grab();   // paints without harm

    window->dtFrom->setDate(QDate(2010, 1, 1));
    window->cmdCreate->click();
    // isVisible() also needs the window itself to be on screen, whereas the isHidden() check above
    // looks only at the label's own state.
    EXPECT_TRUE(window->lblCreating->isVisible());
    EXPECT_EQ(window->lblCreating->text(), QStringLiteral("No data in selected range"));
    EXPECT_EQ(window->lblStats[0]->text(), QStringLiteral("3"));   // the labels keep what they showed
    window->zoomAt(3);                                             // ignored while the notice shows

    window->chkExclOut->setChecked(false);
    // The full range returns and the scale goes back to entry 0. The count rises from 7 to 11
    // because clearing chkExclOut lets in entries that the first graph left out.
    window->cmdFull->click();
    EXPECT_EQ(window->cmbScale->currentIndex(), 0);
    EXPECT_EQ(window->lblStats[0]->text(), QStringLiteral("11"));
    window->close();
}

} // namespace
} // namespace kestrel
