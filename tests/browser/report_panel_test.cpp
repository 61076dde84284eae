// The report panel on the real main window: mode buttons, pages, the boxes
// and their check boxes, hostile texts, and reports made from one value.
#include "address/address_location.h"
#include "browser/listing.h"
#include "browser/listing_rows.h"
#include "browser/listing_state.h"
#include "browser/report_panel.h"
#include "core/app_state.h"
#include "core/settings.h"
#include "core/status_line.h"
#include "platform/date_picker.h"
#include "platform/flex_grid.h"
#include "platform/modal.h"
#include "shell/main_window.h"
#include "window_fixture.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFileInfo>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

using namespace kestrel;
using namespace kestrel::test;

namespace {

using ReportPanelTest = BrowserWindowTest;

TEST_F(ReportPanelTest, ModeButtonsSwitchPanels)
{
    listAll();
    main().optMode[1]->click();
    EXPECT_TRUE(main().fraReport->isVisible());
    // In report mode the raw log's frame stays on the window but is disabled, so its controls
    // cannot act on the listing while a report is being set up.
    EXPECT_FALSE(main().Frame1->isEnabled());
    EXPECT_TRUE(panel().fraReports[0]->isVisible());
    EXPECT_FALSE(panel().fraReports[2]->isVisible());
    // Nothing runs until "Create".
    EXPECT_FALSE(Listing().ReportActive);
    // Row 0 holds no entry, so the 11 entries of the fixture make 12 rows. The row counts below
    // are likewise one more than the entries found.
    EXPECT_EQ(grid().rows(), 12);

    panel().optReport[2]->click();
    EXPECT_TRUE(panel().fraReports[2]->isVisible());
    EXPECT_FALSE(panel().fraReports[0]->isVisible());

    // Back to the raw log with no report made: the listing stays.
    main().optMode[0]->click();
    EXPECT_TRUE(main().Frame1->isEnabled());
    EXPECT_FALSE(main().fraReport->isVisible());
    EXPECT_TRUE(Modal::asked().empty());

    // After a report, the raw listing comes back.
    ReportFromValue(QStringLiteral("destport"), QStringLiteral("137"));
    // One entry has destination port 137. The short grid makes the next step telling: going back
    // to the raw log must now list again, where the switch above had nothing to undo.
    EXPECT_EQ(grid().rows(), 2);
    main().optMode[0]->click();
    EXPECT_FALSE(Listing().ReportActive);
    EXPECT_EQ(grid().rows(), 12);
}

TEST_F(ReportPanelTest, BoxesTickTheirCheckBoxes)
{
    ReportPanel& p = panel();
    // setText stands in for typing here: the check box follows the text of its box, whoever
    // changes it, and goes off again when the box is emptied.
    p.txtSourcePort->setText(QStringLiteral("80"));
    EXPECT_TRUE(p.chkSourcePort->isChecked());
    p.txtSourcePort->clear();
    EXPECT_FALSE(p.chkSourcePort->isChecked());
    p.txtDestIP->setText(QStringLiteral("1.*"));
    EXPECT_TRUE(p.chkDestIP->isChecked());

    // A time range needs both ends. With only "22:00" filled in, the check box stays off, and the
    // second text ticks it.
    p.txtReportFrom->setText(QStringLiteral("22:00"));
    EXPECT_FALSE(p.chkTime->isChecked());
    p.txtReportTo->setText(QStringLiteral("6:00"));
    EXPECT_TRUE(p.chkTime->isChecked());
    // setText does not emit editingFinished, which Qt sends on Return or loss of focus, so it is
    // sent by hand. The handler then pads "6:00" to "06:00:00".
    Q_EMIT p.txtReportTo->editingFinished();
    EXPECT_EQ(p.txtReportTo->text(), QStringLiteral("06:00:00"));

    p.dtReportFrom->setDate(QDate(2003, 1, 5));
    // The end lies before the start, so it is moved up to the start: 1 January becomes 5 January
    // and the range is never reversed.
    p.dtReportTo->setDate(QDate(2003, 1, 1));
    EXPECT_TRUE(p.chkDateRange->isChecked());
    EXPECT_EQ(p.dtReportTo->date(), QDate(2003, 1, 5));

    // Choice 3 does not survive the switch to group 1: choice 0 takes its place and choice 5
    // becomes available. Group 0 disables choice 5 again.
    p.optShowInOut[3]->setChecked(true);
    p.optShowGroup[1]->setChecked(true);
    EXPECT_TRUE(p.optShowInOut[5]->isEnabled());
    EXPECT_TRUE(p.optShowInOut[0]->isChecked());   // a group is always chosen
    p.optShowGroup[0]->setChecked(true);
    EXPECT_FALSE(p.optShowInOut[5]->isEnabled());

    // The group comes first because changing it can move the choice, as above. Both are set away
    // from their starting values so that the checks after the reset can tell what was cleared from
    // what was kept.
    p.optShowGroup[1]->setChecked(true);
    p.optShowInOut[4]->setChecked(true);
    p.cmdReset->click();
    for (QCheckBox* c : {p.chkSourcePort, p.chkDestPort, p.chkSourceIP, p.chkDestIP, p.chkFriendly, p.chkDateRange, p.chkTime})
        EXPECT_FALSE(c->isChecked()) << c->objectName().toStdString();
    for (QLineEdit* t : {p.txtSourcePort, p.txtDestPort, p.txtSourceIP, p.txtDestIP, p.txtReportFrom, p.txtReportTo})
        EXPECT_TRUE(t->text().isEmpty()) << t->objectName().toStdString();
    EXPECT_TRUE(p.optShowGroup[0]->isChecked());
    EXPECT_TRUE(p.optShowInOut[4]->isChecked());               // kept
    EXPECT_EQ(p.dtReportFrom->date(), QDate(2003, 1, 5));      // kept
}

TEST_F(ReportPanelTest, PortBoxesTakeOnlyDigits)
{
    QLineEdit* box = panel().txtSourcePort;
    // Typed keys are judged one by one, so the 8 and the 0 stay and the rest is dropped.
    QTest::keyClicks(box, QStringLiteral("8a0;'*"));
    EXPECT_EQ(box->text(), QStringLiteral("80"));
    box->clear();
    // A paste is taken or refused as a whole. Picking out the digits would leave "8011", a port
    // nobody asked for.
    QGuiApplication::clipboard()->setText(QStringLiteral("80 OR 1=1"));
    box->paste();
    EXPECT_TRUE(box->text().isEmpty());
    QTest::keyClicks(panel().txtReportFrom, QStringLiteral("1x2:3;0"));
    EXPECT_EQ(panel().txtReportFrom->text(), QStringLiteral("12:30"));
}

TEST_F(ReportPanelTest, TextThatIsNoPortNeverReachesTheQuery)
{
    listAll();
    const QString before = Listing().CurrentQuery;
    // A program may set any text; the report refuses it with a message and
    // leaves the listing and its query as they were.
    for (const char* text : {"80 OR 1=1", "80;DELETE * FROM Kestrel", "8%", "8_", "8?"}) {
        panel().txtDestPort->setText(QLatin1String(text));
        // Old messages are cleared so that lastMessage() belongs to this text, and the answer is
        // queued before the click because the message comes up during it.
        Modal::clear();
        Modal::queueButton(MsgResult::Ok);
        panel().cmdCreate->click();
        EXPECT_TRUE(lastMessage().contains(QLatin1String("destination port"))) << text;
        EXPECT_TRUE(lastMessage().endsWith(QLatin1String("Routine: ReportFill"))) << text;
        EXPECT_EQ(Listing().CurrentQuery, before);
        EXPECT_EQ(grid().rows(), 12);
    }
    // The text with DELETE in it has removed nothing from the table.
    EXPECT_EQ(entryCount(), 11);
}

TEST_F(ReportPanelTest, CreateWithSeveralCriteria)
{
    main().optMode[1]->click();
    ReportPanel& p = panel();
    p.chkFriendly->setChecked(true);
    p.optShowGroup[1]->setChecked(true);
    p.optShowInOut[2]->setChecked(true);   // Attack
    p.cmdCreate->click();
    EXPECT_TRUE(Listing().ReportActive);
    ASSERT_EQ(grid().rows(), 2);
    EXPECT_EQ(cell(1, col::ID), QStringLiteral("2"));

    // Without the reset, the friendly box and group 1 of the first report would narrow this one as
    // well.
    p.cmdReset->click();
    p.txtSourceIP->setText(QStringLiteral("192.168.*"));
    // The start is later than the end, so the range runs over midnight: 23:30 fits after 22:00 and
    // 02:00 fits before 06:00. Read as one plain interval it would match no time at all.
    p.txtReportFrom->setText(QStringLiteral("22:00:00"));
    p.txtReportTo->setText(QStringLiteral("06:00:00"));
    p.cmdCreate->click();
    ASSERT_EQ(grid().rows(), 3);   // 02:00 and 23:30
    EXPECT_EQ(main().lblStatus[1]->text(), QStringLiteral(" 2 records found "));

    // Nothing matches: said, and the listing is empty.
    p.txtSourceIP->setText(QStringLiteral("nobody"));
    Modal::queueButton(MsgResult::Ok);
    p.cmdCreate->click();
    EXPECT_EQ(lastMessage(), QStringLiteral("No data to display in current Range"));
    // An empty listing still has one blank row below row 0, so the count equals that of a single
    // entry. Only the empty ID cell tells them apart.
    EXPECT_EQ(grid().rows(), 2);
    EXPECT_TRUE(cell(1, col::ID).isEmpty());
}

TEST_F(ReportPanelTest, CountryOfTheFarAddress)
{
    if (!QFileInfo::exists(QLatin1String(defaults::LocationDatabase)))
        GTEST_SKIP() << "libloc-database is not installed";
    // Locations() outlives a single test, so it is reset here and at the end to keep one test's
    // database from serving another.
    Locations().reset();
    listAll();
    main().optMode[1]->click();
    panel().optReport[ReportPanel::AddressesPage]->click();
    auto* box = main().findChild<QLineEdit*>(QStringLiteral("txtCountry"));
    auto* check = main().findChild<QCheckBox*>(QStringLiteral("chkCountry"));
    ASSERT_TRUE(box && check);
    EXPECT_TRUE(box->isVisible());
    QTest::keyClicks(box, QStringLiteral("au"));
    EXPECT_TRUE(check->isChecked());
    panel().cmdCreate->click();
    // 1.2.3.4 (Australia) as the source of incoming hits and as the
    // destination of the outgoing one; 5.6.7.8 (Germany) is always the near
    // side, so Germany lists nothing.
    ASSERT_EQ(grid().rows(), 4);
    EXPECT_EQ(cell(1, col::ID), QStringLiteral("1"));
    EXPECT_EQ(cell(2, col::ID), QStringLiteral("4"));
    EXPECT_EQ(cell(3, col::ID), QStringLiteral("10"));
    // Typed as "au", the code is reported in upper case.
    EXPECT_EQ(StatusLineText(), QStringLiteral("Report: country AU"));

    // Germany is a country the data knows, so the report runs and finds nothing, unlike the
    // refused codes below, which leave the query alone.
    box->setText(QStringLiteral("DE"));
    Modal::queueButton(MsgResult::Ok);
    panel().cmdCreate->click();
    EXPECT_EQ(lastMessage(), QStringLiteral("No data to display in current Range"));

    // A code the data does not know: said, and the listing stays.
    const QString before = Listing().CurrentQuery;
    for (const char* text : {"AU, XQ", "XQ'); DELETE FROM Kestrel; --"}) {
        // One unknown code refuses the whole text: "AU, XQ" does not fall back to a report on AU.
        box->setText(QLatin1String(text));
        Modal::clear();
        Modal::queueButton(MsgResult::Ok);
        panel().cmdCreate->click();
        EXPECT_TRUE(lastMessage().contains(QLatin1String("knows no country"))) << lastMessage().toStdString();
        EXPECT_TRUE(lastMessage().endsWith(QLatin1String("Routine: ReportFill")));
        EXPECT_EQ(Listing().CurrentQuery, before);
    }
    EXPECT_EQ(entryCount(), 11);

    panel().cmdReset->click();
    EXPECT_FALSE(check->isChecked());
    EXPECT_TRUE(box->text().isEmpty());
    Locations().reset();
}

TEST_F(ReportPanelTest, ReportFromOneValue)
{
    listAll();
    ReportFromValue(QStringLiteral("sourceip"), QStringLiteral("1.2.3.4"));
    EXPECT_TRUE(main().optMode[1]->isChecked());
    EXPECT_EQ(panel().currentPage(), int(ReportPanel::AddressesPage));
    EXPECT_TRUE(panel().chkSourceIP->isChecked());
    // WHERE and ORDER BY enclose the single condition, which shows that no other criterion slipped
    // in. Without a wildcard, LIKE matches just this address.
    EXPECT_TRUE(Listing().CurrentQuery.contains(QLatin1String(" WHERE Source LIKE '1.2.3.4' ORDER BY")));
    EXPECT_EQ(grid().rows(), 3);

    // The attack analyser's form: an address on a day between two times.
    OneValueReport block;
    block.page = ReportPanel::DateTimePage;
    block.sourceIP = QStringLiteral("1.2.3.4");
    block.dateRange = true;
    // Both ends of the range count, so the same date twice means that one day.
    block.dateFrom = block.dateTo = QDate(2003, 1, 6);
    block.timeFrom = QStringLiteral("05:00:00");
    block.timeTo = QStringLiteral("07:00:00");
    ReportFromValues(block);
    ASSERT_EQ(grid().rows(), 2);
    EXPECT_EQ(cell(1, col::ID), QStringLiteral("10"));
    EXPECT_FALSE(panel().chkDestPort->isChecked());   // cleared before
}

TEST_F(ReportPanelTest, PopupCreatesReportFromTheCell)
{
    listAll();
    grid().setRow(3);   // 10.0.0.1 -> port 12345
    main().mnuSourceIP->trigger();
    ASSERT_EQ(grid().rows(), 2);
    EXPECT_EQ(panel().txtSourceIP->text(), QStringLiteral("10.0.0.1"));

    // Rows now count within the report just made, so row 1 is the entry that was in row 3 before.
    grid().setRow(1);
    main().mnuDestPort->trigger();
    EXPECT_EQ(panel().txtDestPort->text(), QStringLiteral("12345"));
    // The row count would be 2 even if the source address still applied, so this check is what
    // shows that the second report replaced the first.
    EXPECT_FALSE(panel().chkSourceIP->isChecked());
    EXPECT_EQ(grid().rows(), 2);
}

} // namespace
