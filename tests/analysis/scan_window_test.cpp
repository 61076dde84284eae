// The Scan Finder window over the real main window, on a log with planted
// scans: the list and the noise, the busy state while it runs and its Stop,
// and the four things done with the scan selected.
#include "analysis/scan_window.h"

#include "address/tag_dialog.h"
#include "browser/listing.h"
#include "browser/listing_query.h"
#include "browser/listing_state.h"
#include "browser/report_panel.h"
#include "browser/window_fixture.h"
#include "core/dialog_script.h"
#include "core/helpers.h"
#include "core/settings.h"
#include "investigation/email_report_window.h"
#include "platform/flex_grid.h"
#include "platform/modal.h"
#include "platform/statement_text.h"
#include "shell/main_window.h"
#include "support/dns_servers.h"
#include "support/scan_log.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>

#include <gtest/gtest.h>

namespace kestrel {
namespace {

class ScanWindowTest : public test::BrowserWindowTest {
protected:
    void SetUp() override
    {
        test::BrowserWindowTest::SetUp();
        m_log = test::PlantedScanLog({}, 21);
        test::WriteScanLog(db(), m_log.rows);
    }

    frmScanFinder* open()
    {
        main().findChild<QAction*>(QStringLiteral("mnuScans"))->trigger();
        QCoreApplication::processEvents();
        auto* window = main().findChild<frmScanFinder*>(QStringLiteral("frmScanFinder"));
        if (window)
            window->cmbScope->setCurrentIndex(2);   // Entire Database
        return window;
    }

    // The grid row of the first scan of `source`, 0 when none.
    static int rowOf(frmScanFinder& window, const QString& source)
    {
        for (int r = 1; r < window.flxResults->rows(); ++r)
            if (window.flxResults->textMatrix(r, frmScanFinder::ColSource) == source)
                return r;
        return 0;
    }

    test::ScanLog m_log;
};

TEST_F(ScanWindowTest, ListsTheScansLevelFirstWithTheNoiseApart)
{
    frmScanFinder* window = open();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->txtGap->value(), 5);
    EXPECT_EQ(window->txtPorts->value(), 15);
    EXPECT_EQ(window->txtSlowGap->value(), 3600);
    window->cmdAnalyse->click();
    FlexGrid& grid = *window->flxResults;
    ASSERT_EQ(size_t(grid.rows() - 1), m_log.planted.size());
    for (int r = 2; r < grid.rows(); ++r)
        EXPECT_GE(grid.textMatrix(r - 1, frmScanFinder::ColLevel).toInt(), grid.textMatrix(r, frmScanFinder::ColLevel).toInt());
    const int midnight = rowOf(*window, QStringLiteral("203.0.113.99"));
    ASSERT_GT(midnight, 0);
    EXPECT_EQ(grid.textMatrix(midnight, frmScanFinder::ColKind), QStringLiteral("Port scan"));
    EXPECT_EQ(grid.textMatrix(midnight, frmScanFinder::ColFirst), QStringLiteral("2026-03-03 23:59:50"));
    EXPECT_EQ(grid.textMatrix(midnight, frmScanFinder::ColFlags), QStringLiteral("SYN"));
    EXPECT_TRUE(grid.textMatrix(midnight, frmScanFinder::ColExplanation).startsWith(QStringLiteral("Tried 20 of your ports in ")));
    // The planted noise and the fixture's own (an entry to port 137).
    ScanRequest request;
    request.from = QDate(1980, 1, 1);
    request.to = QDate::currentDate();
    const NetworkNoise noise = FindPortScans(db(), request).noise;
    EXPECT_GE(noise.hits, m_log.noise.hits);
    EXPECT_EQ(window->lblNoise->text(), QLatin1Char('N') + NoiseSummaryText(noise).mid(1) + QLatin1Char('.'));
    EXPECT_TRUE(window->lblNoise->text().startsWith(QStringLiteral("Network noise: ")));
    EXPECT_TRUE(window->lblSample->isHidden());

    // "Source" sorts addresses by value, ascending first.
    Q_EMIT grid.headerClicked(frmScanFinder::ColSource);
    EXPECT_EQ(grid.textMatrix(1, frmScanFinder::ColSource), QStringLiteral("192.0.2.10"));
    Q_EMIT grid.headerClicked(frmScanFinder::ColSource);
    EXPECT_EQ(grid.textMatrix(1, frmScanFinder::ColSource), QStringLiteral("2001:db8:5::8"));   // IPv6 after IPv4
    EXPECT_EQ(grid.textMatrix(2, frmScanFinder::ColSource), QStringLiteral("2001:db8:5::7"));
    EXPECT_EQ(grid.textMatrix(3, frmScanFinder::ColSource), QStringLiteral("203.0.113.99"));

    // Other numbers, kept for the next time.
    window->txtPorts->setValue(1000);
    window->txtHosts->setValue(1000);
    window->txtSlowPorts->setValue(1000);
    window->cmdAnalyse->click();
    EXPECT_EQ(grid.textMatrix(1, frmScanFinder::ColSource), QStringLiteral("No scans found"));
    EXPECT_FALSE(window->cmdReport->isEnabled());
    window->close();
    QCoreApplication::processEvents();
    EXPECT_EQ(ReadSetting(keys::ScanPorts), QStringLiteral("1000"));
    window = open();
    EXPECT_EQ(window->txtHosts->value(), 1000);
    window->close();
}

TEST_F(ScanWindowTest, TheProgramIsBusyWhileItRunsAndStopIsHeard)
{
    frmScanFinder* window = open();
    bool checked = false;
    // The first progress step lets this through: the run is under way.
    QTimer::singleShot(0, window, [&] {
        checked = true;
        EXPECT_TRUE(IsBusy());
        EXPECT_FALSE(main().isEnabled());
        EXPECT_TRUE(window->isEnabled());
        EXPECT_TRUE(window->cmdStop->isEnabled());
        EXPECT_FALSE(window->cmdAnalyse->isEnabled());
        EXPECT_FALSE(window->cmdClose->isEnabled());
        window->cmdStop->click();
    });
    window->cmdAnalyse->click();
    EXPECT_TRUE(checked);
    EXPECT_FALSE(IsBusy());
    EXPECT_TRUE(main().isEnabled());
    EXPECT_LT(window->scans().size(), m_log.planted.size());
    EXPECT_TRUE(window->lblNoise->text().contains(QStringLiteral("Stopped before the end of the period")));
    EXPECT_FALSE(window->cmdStop->isEnabled());
    window->cmdAnalyse->click();   // the stop is forgotten: the next run goes to the end
    EXPECT_EQ(window->scans().size(), m_log.planted.size());
    window->close();
}

TEST_F(ScanWindowTest, TheSelectedScansEntriesTagReportAndHostName)
{
    test::DnsmasqServer dns({{QStringLiteral("203.0.113.99"), QStringLiteral("scanner.example.test")}});
    test::DnsServersScope servers(dns.server());
    frmScanFinder* window = open();
    window->cmdAnalyse->click();
    FlexGrid& grid = *window->flxResults;
    const int row = rowOf(*window, QStringLiteral("203.0.113.99"));
    ASSERT_GT(row, 0);
    grid.setRow(row);
    Q_EMIT grid.cellClicked(row, frmScanFinder::ColSource);
    const PortScan scan = *window->selectedScan();
    EXPECT_TRUE(window->lblExplanation->text().startsWith(QStringLiteral("Port scan from 203.0.113.99, level ")));

    // Double-click: the scan's entries in the main window. It crosses
    // midnight, so its two days are listed whole for its source.
    Q_EMIT grid.cellDoubleClicked(row, frmScanFinder::ColKind);
    EXPECT_TRUE(Listing().ReportActive);
    EXPECT_EQ(panel().txtSourceIP->text(), QStringLiteral("203.0.113.99"));
    EXPECT_EQ(ListingRowCount(), scan.hits);

    // A scan within one day narrows the report to its minutes.
    const int sweepRow = rowOf(*window, QStringLiteral("198.51.100.10"));
    ASSERT_GT(sweepRow, 0);
    grid.setRow(sweepRow);
    window->cmdReport->click();
    EXPECT_EQ(panel().txtReportFrom->text(), window->selectedScan()->first.time().toString(QStringLiteral("HH:mm:ss")));
    EXPECT_EQ(ListingRowCount(), window->selectedScan()->hits);

    // Tag the source friendly; with friendly sources left out it is gone.
    grid.setRow(row);
    {
        DialogScript<frmAddIP>::Scope script([](frmAddIP& dialog) {
            dialog.optFriendly[0]->setChecked(true);
            dialog.cmdOK->click();
        });
        window->cmdTag->click();
    }
    Statement friendly = db().prepare(QStringLiteral("SELECT Friendly FROM IPLookup WHERE IPAddress = '203.0.113.99'"));
    ASSERT_TRUE(friendly.step());
    EXPECT_NE(friendly.columnInt(0), 0);

    // The abuse report over the scan's entries (its host looked up first,
    // as the composer offers).
    int composed = 0;
    {
        Modal::clear();
        Modal::queueButton(MsgResult::Yes);   // "friendly: report anyway?"
        Modal::queueButton(MsgResult::No);    // no look-up now
        DialogScript<frmEmailReport>::Scope script([&](frmEmailReport& report) {
            ++composed;
            EXPECT_TRUE(report.txtMsg->toPlainText().contains(QStringLiteral("203.0.113.99")));
        });
        window->cmdAbuse->click();
    }
    EXPECT_EQ(composed, 1);
    EXPECT_EQ(Listing().SelectionLast - Listing().SelectionFirst + 1, scan.hits);

    // Its host name, asked of the test's server and kept.
    window->cmdLookup->click();
    EXPECT_EQ(window->lblHost->text(), QStringLiteral("Host: scanner.example.test"));
    Statement host = db().prepare(QStringLiteral("SELECT DomainName FROM IPLookup WHERE IPAddress = '203.0.113.99'"));
    ASSERT_TRUE(host.step());
    EXPECT_EQ(host.columnText(0), QStringLiteral("scanner.example.test"));

    window->chkFriendly->setChecked(true);
    window->cmdAnalyse->click();
    EXPECT_EQ(rowOf(*window, QStringLiteral("203.0.113.99")), 0);
    EXPECT_GT(rowOf(*window, QStringLiteral("198.51.100.10")), 0);
    window->close();
}

TEST_F(ScanWindowTest, AUfwLogSaysItsCountsAreASample)
{
    db().exec(QStringLiteral("UPDATE Settings SET LogLoc = '/var/log/ufw.log'"));
    frmScanFinder* window = open();
    window->cmdAnalyse->click();
    EXPECT_FALSE(window->lblSample->isHidden());
    EXPECT_TRUE(window->lblSample->text().contains(QStringLiteral("the counts are a sample")));
    window->close();
}

} // namespace
} // namespace kestrel
