// The tracking check after an import and its alert window, on real imports
// into a real database with the real main window.
#include "import/import_fixture.h"
#include <QFile>
#include "platform/sqlite_db.h"
#include "platform/db_error.h"
#include "core/diagnostics.h"
#include "support/damaged_files.h"

#include "address/address_tags.h"
#include "browser/listing.h"
#include "browser/report_panel.h"
#include "core/app_state.h"
#include "core/helpers.h"
#include "core/settings.h"
#include "core/window_host.h"
#include "database/data_access.h"
#include "import/tracking.h"
#include "import/tracking_alert.h"
#include "platform/twips.h"
#include "platform/flex_grid.h"
#include "shell/main_window.h"
#include "support/qt_text.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace kestrel {
namespace {

using test::Entry;
using test::kColumns;


// Each test starts with a shown main window that is also the window host, and an address table
// whose rows differ only in tag. A test switches the warning with warnOn, runs an import, then
// looks at the alert through TrackingAlertWindow or alertRows.
class Tracking : public test::ImportFixture {
protected:
    void SetUp() override
    {
        ImportFixture::SetUp();
        m_main = std::make_unique<Main>();
        SetWindowHost(m_main.get());
        App().StartingUp = true;
        m_main->LoadSettings();
        m_main->optDateRange[1]->setChecked(true);
        App().StartingUp = false;
        SetUpGrid();
        m_main->show();
        // Lets the events queued by show() run, so a test begins with the window already up.
        QCoreApplication::processEvents();
        // 6.6.6.6 unfriendly, 7.7.7.7 friendly, 8.8.8.8 untagged but known.
        ASSERT_TRUE(SaveAddressTag(s("6.6.6.6"), TagKind::Unfriendly));
        ASSERT_TRUE(SaveAddressTag(s("7.7.7.7"), TagKind::Friendly));
        // An UPDATE without a matching row changes nothing and reports no error, so this must
        // follow SaveAddressTag, which leaves the row for 6.6.6.6. The name reappears in the
        // alert's host column.
        Db().connection().exec(s("UPDATE IPLookup SET DomainName = 'evil.example.net' WHERE IPAddress = '6.6.6.6'"));
        Db().connection().exec(s("INSERT INTO IPLookup (IPAddress, DomainName, Tagged, Friendly) "
                                 "VALUES ('8.8.8.8', 'dns.example', 0, 0)"));
    }
    void TearDown() override
    {
        // Deleted outright rather than closed, so no deferred deletion is left pending when the
        // main window goes.
        if (frmTracking* alert = TrackingAlertWindow())
            delete alert;
        SetBusy(false);
        m_main.reset();
        // The host was set from a bare pointer to the window just destroyed, so it is cleared
        // before the base teardown runs.
        SetWindowHost(nullptr);
        ImportFixture::TearDown();
    }

    // Takes the raw text of the setting instead of a bool, so a test can try different spellings.
    void warnOn(const char* value) { WriteSettingIn(keys::TrackingSection, QLatin1String(keys::WarnOn), s(value)); }
    // Imports one log; every message box it shows is answered.
    void import(const QByteArray& lines) { importLog(writeLog(kColumns + lines), -1); }
    // One "address|host" string per hit, from columns 2 and 4; row 0 holds the titles and is
    // skipped. Without an alert the list is empty too, so a test that cares about the difference
    // must check the window itself.
    QStringList alertRows()
    {
        QStringList rows;
        frmTracking* alert = TrackingAlertWindow();
        if (!alert)
            return rows;
        FlexGrid& grid = *alert->flxTracking;
        for (int r = 1; r < grid.rows(); ++r)
            rows << grid.textMatrix(r, 2) + u'|' + grid.textMatrix(r, 4);
        return rows;
    }

    Main& main() { return *m_main; }

private:
    std::unique_ptr<Main> m_main;
};

TEST_F(Tracking, NoAlertUnlessTheWarningIsOn)
{
    // Only the exact text "True" turns the warning on; lower case and "1" count as off.
    // DoubleClickReportsTheAddress imports this same entry with "True" and does get an alert, so
    // here the setting alone holds it back.
    for (const char* value : {"", "False", "true", "1"}) {
        SCOPED_TRACE(value);
        warnOn(value);
        import(Entry("10:00:00", "6.6.6.6:1025"));
        EXPECT_EQ(TrackingAlertWindow(), nullptr);
    }
}

TEST_F(Tracking, AlertListsTheNewHitsOfUnfriendlyAddressesOnly)
{
    warnOn("True");
    // Before the import's first entry: not new; then three hits among a
    // friendly, an untagged and an unknown address.
    import(Entry("09:00:00", "6.6.6.6:1025"));
    ASSERT_NE(TrackingAlertWindow(), nullptr);
    // Removes the first import's window, so the one examined below was built by the second import
    // and holds no rows left over.
    delete TrackingAlertWindow();

    import(Entry("10:00:00", "6.6.6.6:1025") + Entry("10:00:01", "7.7.7.7:1025") + Entry("10:00:02", "8.8.8.8:1025")
           + Entry("10:00:03", "6.6.6.6:1026") + Entry("10:00:04", "9.9.9.9:1025")
           + Entry("08:00:00", "6.6.6.6:1027", "2003/01/03"));
    frmTracking* alert = TrackingAlertWindow();
    ASSERT_NE(alert, nullptr);
    EXPECT_TRUE(alert->isVisible());
    // Not modal: the import returns while the alert is still up, and the main window stays usable,
    // as the last check of this test confirms.
    EXPECT_FALSE(alert->isModal());
    EXPECT_TRUE(alert->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(alert->windowTitle(), s("IP Tracking Alert"));
    EXPECT_EQ(alert->flxTracking->textMatrix(0, 0), s("Date"));
    EXPECT_EQ(alert->flxTracking->textMatrix(0, 3), s("Country"));
    EXPECT_EQ(alert->flxTracking->textMatrix(0, 4), s("Host"));
    // The country comes from the location data on this machine.
    if (QFileInfo::exists(QLatin1String(defaults::LocationDatabase))) {
        EXPECT_EQ(alert->flxTracking->textMatrix(1, 3), s("US"));
        // Over the code: the country's name and the network.
        Q_EMIT alert->flxTracking->mouseMovedOver(1, 3);
        EXPECT_TRUE(alert->flxTracking->toolTipText().startsWith(s("United States of America (US) \u00b7 AS")))
            << alert->flxTracking->toolTipText().toStdString();
        // Moving on to the host column must clear the tip, or the country text would stay over a
        // cell it does not describe.
        Q_EMIT alert->flxTracking->mouseMovedOver(1, 4);
        EXPECT_TRUE(alert->flxTracking->toolTipText().isEmpty());
    }
    // The entry of 09:00 belonged to the earlier import; the next day's
    // entry counts although its time of day is earlier.
    EXPECT_EQ(alertRows(), (QStringList{s("6.6.6.6|evil.example.net"), s("6.6.6.6|evil.example.net"),
                                        s("6.6.6.6|evil.example.net")}));
    EXPECT_TRUE(main().isEnabled());
}

TEST_F(Tracking, TheAlertShowsEachAddressWhole)
{
    warnOn("True");
    // Fifteen characters, the greatest length of a dotted IPv4 address, so a column that fits this
    // one has room for the others.
    ASSERT_TRUE(SaveAddressTag(s("181.106.248.123"), TagKind::Unfriendly));
    import(Entry("10:00:00", "181.106.248.123:1025"));
    frmTracking* alert = TrackingAlertWindow();
    ASSERT_NE(alert, nullptr);
    // Measured in the grid's own font, as the width needed depends on it.
    const QFontMetrics metrics(alert->flxTracking->font());
    const int addressColumn = alert->flxTracking->columnWidth(2);
    EXPECT_GT(addressColumn, metrics.horizontalAdvance(s("181.106.248.123")));
    // Pending resize and layout events must be handled first, or the viewport could still report
    // its old width.
    QCoreApplication::processEvents();
    // The window grew with the column: the address ends inside the view.
    EXPECT_LE(alert->flxTracking->columnViewportPosition(2) + alert->flxTracking->columnWidth(2),
              alert->flxTracking->viewport()->width());
}

TEST_F(Tracking, LaterImportReplacesTheList)
{
    warnOn("True");
    import(Entry("10:00:00", "6.6.6.6:1025") + Entry("10:00:01", "6.6.6.6:1025"));
    frmTracking* first = TrackingAlertWindow();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(alertRows().size(), 2);

    import(Entry("11:00:00", "6.6.6.6:1025"));
    // The same pointer shows that the open window was refilled: its rows went from two to one, so
    // the new hit replaced the old ones and was not added to them.
    EXPECT_EQ(TrackingAlertWindow(), first) << "one alert at a time";
    EXPECT_EQ(alertRows().size(), 1);

    // An import without hits leaves the list alone.
    import(Entry("12:00:00", "8.8.8.8:1025"));
    EXPECT_EQ(alertRows().size(), 1);
}

TEST_F(Tracking, DoubleClickReportsTheAddress)
{
    warnOn("True");
    import(Entry("10:00:00", "6.6.6.6:1025"));
    frmTracking* alert = TrackingAlertWindow();
    ASSERT_NE(alert, nullptr);
    ReportPanel* panel = FindReportPanel();
    ASSERT_NE(panel, nullptr);

    // The title row does nothing.
    alert->flxTracking_DblClick(0);
    EXPECT_FALSE(main().optMode[1]->isChecked());

    // Row 1 is the first hit. The double click switches the main window to the report mode, puts
    // the address in the source filter and ticks it, and the log grid then lists that source.
    alert->flxTracking_DblClick(1);
    EXPECT_TRUE(main().optMode[1]->isChecked());
    EXPECT_EQ(panel->txtSourceIP->text(), s("6.6.6.6"));
    EXPECT_TRUE(panel->chkSourceIP->isChecked());
    EXPECT_EQ(main().flxLog->textMatrix(1, 5), s("6.6.6.6"));
    EXPECT_TRUE(alert->isVisible()) << "the alert stays open";

    // Close keeps the position for the next alert.
    alert->move(40, 50);
    alert->cmdClose->click();
    // Close only schedules the deletion, and processEvents does not promise to carry out deferred
    // deletes, so they are sent explicitly. From here on the alert pointer must not be used.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(TrackingAlertWindow(), nullptr);
    EXPECT_FALSE(ReadSetting(keys::TrackingWinTop).isEmpty());
}

TEST(TrackedEntries, AtOrAfterTheFirstNewEntry)
{
    // Declared first so that it is destroyed last, after the log in its folder has been closed at
    // the end of the test.
    test::TestHome home;
    Db().CreateLog(home.file(s("Kestrel.kdb")));
    ASSERT_TRUE(Db().LogLoaded());
    ASSERT_TRUE(SaveAddressTag(s("6.6.6.6"), TagKind::Unfriendly));
    SqliteDb& db = Db().connection();
    // The limit used below is 2003-01-02 15:00, and it is inclusive: 14:59:59 is out, 15:00:00 is
    // in. The date is compared before the time, so 10:00 on the 3rd is in while 23:00 on the 1st
    // is out.
    const struct {
        const char* date;
        const char* time;
        bool listed;
    } cases[] = {
        {"2003-01-02", "14:59:59", false},
        {"2003-01-02", "15:00:00", true},
        {"2003-01-03", "10:00:00", true},   // a later day counts whatever the time
        {"2003-01-01", "23:00:00", false},
    };
    for (const auto& c : cases)
        db.exec(QStringLiteral("INSERT INTO Kestrel (Type, Date, Time, Source, Destination) VALUES "
                               "('FWIN', '%1', '%2', '6.6.6.6', '5.6.7.8')")
                    .arg(s(c.date), s(c.time)));
    const auto found = FindTrackedEntries(s("Kestrel"), QDateTime(QDate(2003, 1, 2), QTime(15, 0)));
    ASSERT_TRUE(found.has_value());
    int expected = 0;
    // A bool adds 0 or 1, so the expected count follows the table, here 2, when cases are added.
    for (const auto& c : cases)
        expected += c.listed;
    ASSERT_EQ(int(found->size()), expected);
    for (const TrackedEntry& e : *found) {
        EXPECT_EQ(e.address, s("6.6.6.6"));
        // The address was only tagged and never given a name, so the hit is still returned, with
        // an empty host.
        EXPECT_TRUE(e.host.isEmpty());
    }
    Db().CloseLog();
}

// A tag typed in a long IPv6 form is the address the readers store in its
// short form: its new hits are found.
TEST(TrackedEntries, AnIPv6TagFindsTheShortFormTheLogHolds)
{
    test::TestHome home;
    Db().CreateLog(home.file(s("Kestrel.kdb")));
    ASSERT_TRUE(Db().LogLoaded());
    // Lower case, leading zeros dropped and the zero groups folded into "::" turn this into
    // 2001:db8::66.
    ASSERT_TRUE(SaveAddressTag(s("2001:0DB8:0000::0066"), TagKind::Unfriendly));
    // Written straight to the table, so the short form is exactly what the log holds. The second
    // source differs only in its last digit and must not match.
    Db().connection().exec(s("INSERT INTO Kestrel (Type, Date, Time, Source, Destination) VALUES "
                             "('FWIN', '2027-01-03', '10:00:00', '2001:db8::66', '2001:db8::1'),"
                             "('FWIN', '2027-01-03', '10:00:01', '2001:db8::67', '2001:db8::1')"));
    const auto found = FindTrackedEntries(s("Kestrel"), QDateTime(QDate(2027, 1, 3), QTime(9, 0)));
    ASSERT_TRUE(found.has_value());
    ASSERT_EQ(found->size(), 1u);
    EXPECT_EQ(found->front().address, s("2001:db8::66"));
    Db().CloseLog();
}

// A key of the address index raised: the tracked address past it is not
// found through the index. The search says the file is damaged instead of
// finding no hit (and raising no alert).
TEST(TrackedEntries, ADamagedAddressIndexIsToldNotPassedOver)
{
    test::TestHome home;
    Db().CreateLog(home.file(s("Kestrel.kdb")));
    ASSERT_TRUE(Db().LogLoaded());
    {
        SqliteDb& db = Db().connection();
        // One transaction for all the rows, as a commit for each of 20000 inserts would be slow.
        Transaction t(db);
        Statement cache = db.prepare(s("INSERT INTO IPLookup (IPAddress, DomainName, Tagged, Friendly) VALUES (?, 'h', ?, 0)"));
        for (int i = 0; i < 20000; ++i) {
            const QString address = QStringLiteral("10.%1.%2.%3").arg(i % 7).arg(i / 256 % 256).arg(i % 256);
            cache.bind(1, address);
            cache.bind(2, address == s("10.6.0.6") ? 1 : 0);
            cache.run();
        }
        // Releases the prepared insert once the rows are in. SQLite does not fully close a
        // connection that still has open statements, and the log is closed further down.
        cache = Statement();
        db.exec(s("INSERT INTO Kestrel (Type, Date, Time, Source, Destination) VALUES ('FWIN', '2003-01-03', '10:00:00', "
                  "'10.6.0.6', '5.6.7.8')"));
        t.commit();
    }
    const QDateTime since(QDate(2003, 1, 2), QTime(15, 0));
    // The undamaged file gives one hit, so a different outcome after the reopening comes from the
    // damage alone.
    ASSERT_EQ(FindTrackedEntries(s("Kestrel"), since)->size(), 1u);
    // Copied while the log is open, as it is needed after the close to move the file and open the
    // damaged copy in its place.
    const QString path = App().DatabasePath;
    const QString sound = home.file(s("sound.kdb"));
    Db().CloseLog();
    ASSERT_TRUE(QFile::rename(path, sound));
    test::WriteDamagedCopy(sound, path, test::RaiseIndexKey(sound, s("IPLookup_IPIdx")));
    Db().OpenLog(path);
    // The damage does not stop the log from opening, so it is left to the search to notice it.
    ASSERT_TRUE(Db().LogLoaded());
    try {
        const auto found = FindTrackedEntries(s("Kestrel"), since);
        // Reached only when the search returned normally, which is a failure whatever it found; a
        // missing result is printed as 0 hits.
        ADD_FAILURE() << "passed over: " << (found ? found->size() : 0) << " hits";
    } catch (const DbError& e) {
        // The text has to be recognised as damage, so a DbError with some other cause fails the
        // test as well.
        EXPECT_TRUE(IsDamagedDatabaseText(e.description())) << e.description().toStdString();
    }
    Db().CloseLog();
}

} // namespace
} // namespace kestrel
