// The listing's Country and Network columns on the real main window, from
// libloc's real database: the far side of each entry placed, the columns'
// own order, what copies and exports carry, and a missing database.
#include "address/address_location.h"
#include "browser/grid_commands.h"
#include "browser/listing.h"
#include "browser/listing_rows.h"
#include "browser/listing_settings.h"
#include "browser/listing_state.h"
#include "core/settings.h"
#include "core/status_line.h"
#include "database/data_access.h"
#include "listing_fixture.h"
#include "output/export_format.h"
#include "output/listing_export_rows.h"
#include "platform/flex_grid.h"
#include "platform/modal.h"
#include "shell/main_window.h"
#include "window_fixture.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <map>

using namespace kestrel;
using namespace kestrel::test;

namespace {

class ListingPlaces : public BrowserWindowTest {
protected:
    void SetUp() override
    {
        BrowserWindowTest::SetUp();
        if (HasFatalFailure())
            return;
        Locations().reset();
        if (!QFileInfo::exists(QLatin1String(defaults::LocationDatabase)))
            GTEST_SKIP() << "libloc-database is not installed";
        // Public addresses on both sides, IPv6, and an AS number whose text
        // sorts before a smaller one's (AS15169 < AS3333 as text).
        AddEntries(db(), {
                             {"FWIN", "2003-01-08", "10:00:00", " GMT", "185.220.101.34", 4444, "192.168.1.2", 22, "TCP"},   // 12
                             {"FWOUT", "2003-01-08", "11:00:00", " GMT", "192.168.1.2", 5555, "8.8.8.8", 53, "UDP"},        // 13
                             {"ALLOWOUT", "2003-01-09", "09:00:00", " GMT", "192.168.1.2", 5556, "9.9.9.9", 53, "UDP"},     // 14
                             {"FWIN", "2003-01-09", "10:00:00", " GMT", "2001:4860:4860::8888", 443, "fe80::1", 5000, "TCP"}, // 15
                             {"FWIN", "2003-01-10", "10:00:00", " GMT", "193.0.6.139", 80, "192.168.1.2", 8080, "TCP"},     // 16
                         });
    }
    void TearDown() override
    {
        Locations().reset();
        BrowserWindowTest::TearDown();
    }

    void showColumns(const char* country, const char* network, const char* severity = "0")
    {
        WriteSetting(keys::CountryColumn, QString::fromLatin1(country));
        WriteSetting(keys::NetworkColumn, QString::fromLatin1(network));
        WriteSetting(keys::Severity, QString::fromLatin1(severity));
        SetUpGrid();
    }

    int rowOf(int id)
    {
        for (int r = 1; r < grid().rows(); ++r)
            if (cell(r, col::ID).toInt() == id)
                return r;
        return -1;
    }

    std::vector<int> ids()
    {
        std::vector<int> out;
        for (int r = 1; r < grid().rows(); ++r)
            out.push_back(cell(r, col::ID).toInt());
        return out;
    }
};

TEST_F(ListingPlaces, OffByDefault)
{
    const ListingColumns columns = ListingColumnsSetting();
    EXPECT_FALSE(columns.country);
    EXPECT_FALSE(columns.network);
    EXPECT_EQ(grid().cols(), 12);
    listAll();
    EXPECT_TRUE(cell(rowOf(12), col::Country).isEmpty());
}

TEST_F(ListingPlaces, TheFarSideOfEveryEntryIsPlaced)
{
    showColumns("1", "1");
    ASSERT_EQ(grid().cols(), 15);
    // Severity is off: its column stays, hidden and empty.
    EXPECT_EQ(grid().colWidth(col::Severity), 0);
    EXPECT_GT(grid().colWidth(col::Country), 0);
    EXPECT_GT(grid().colWidth(col::Network), 0);
    EXPECT_EQ(cell(0, col::Country), QStringLiteral("Country"));
    EXPECT_EQ(cell(0, col::Network), QStringLiteral("Network"));
    listAll();
    EXPECT_TRUE(Modal::asked().empty());

    const struct {
        int id;
        const char* country;
        const char* network;
    } cases[] = {
        {12, "DE", "AS60729 Zwiebelfreunde e.V."},   // coming in: its source
        {13, "US", "AS15169 GOOGLE"},                // going out: its destination
        {14, "CH", "AS19281 QUAD9-AS-1"},            // let out: its destination
        {15, "US", "AS15169 GOOGLE"},                // IPv6
        {3, "", ""},                                  // 10.0.0.1
        {8, "", ""},                                  // 192.168.1.5
        {5, "US", "AS15169 GOOGLE"},                 // a program reaching out: its destination
        {6, "", ""},                                  // ACCESS, no addresses at all
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        const int row = rowOf(c.id);
        ASSERT_GT(row, 0);
        EXPECT_EQ(cell(row, col::Country), QLatin1String(c.country));
        EXPECT_EQ(cell(row, col::Network), QString::fromUtf8(c.network));
        EXPECT_TRUE(cell(row, col::Severity).isEmpty());
    }
    // The cell holds the code; its tool tip names the country and the
    // network in full, with the data's flags.
    const QString countryTip = GridToolTip(main(), rowOf(12), col::Country);
    EXPECT_TRUE(countryTip.contains(QLatin1String("Germany (DE)"))) << countryTip.toStdString();
    EXPECT_TRUE(countryTip.contains(QLatin1String("anonymous proxy"))) << countryTip.toStdString();
    EXPECT_TRUE(GridToolTip(main(), rowOf(13), col::Network).contains(QLatin1String("8.8.8.0/24")));
    EXPECT_TRUE(GridToolTip(main(), rowOf(3), col::Country).isEmpty());

    // With Severity on as well every optional column shows.
    showColumns("1", "0", "1");
    ASSERT_EQ(grid().cols(), 14);
    listAll();
    EXPECT_EQ(cell(rowOf(1), col::Severity), QStringLiteral("Harmless"));
    EXPECT_EQ(cell(rowOf(13), col::Country), QStringLiteral("US"));
    EXPECT_TRUE(cell(rowOf(13), col::Severity).isEmpty());
}

// The widths are kept from one start to the next; the Severity column,
// switched off before them, is kept as 0 and comes back at its default.
TEST_F(ListingPlaces, TheirWidthsAreKept)
{
    // Saved before these columns were there: eleven widths.
    WriteSetting(keys::ColWidths, QStringLiteral("700,900,1605,1400,2200,735,1400,2200,735,825,1000"));
    showColumns("1", "1");
    EXPECT_EQ(grid().colWidth(col::Type), 700);
    EXPECT_EQ(grid().colWidth(col::Country), DefaultListingColumnWidth(col::Country));
    EXPECT_EQ(grid().colWidth(col::Network), DefaultListingColumnWidth(col::Network));
    grid().setColWidth(col::Network, 3000);
    main().SaveSettings();
    EXPECT_EQ(ReadSetting(keys::ColWidths).split(QLatin1Char(',')).size(), 13);
    showColumns("1", "1", "1");
    EXPECT_EQ(grid().colWidth(col::Network), 3000);
    EXPECT_EQ(grid().colWidth(col::Severity), DefaultListingColumnWidth(col::Severity));
    // The popup's "Reset Default Column Widths" covers them too.
    GridResetColumnWidths(main());
    EXPECT_EQ(grid().colWidth(col::Network), DefaultListingColumnWidth(col::Network));
}

TEST_F(ListingPlaces, SortedByCountryAndByNetworkNumber)
{
    // Entry 9 after entry 8, so that the IDs are in date order.
    Db().connection().exec(QStringLiteral("UPDATE Kestrel SET Time = '23:45:00' WHERE ID = 9"));
    showColumns("1", "1");
    listAll();
    std::map<int, QString> countryOf;
    for (int r = 1; r < grid().rows(); ++r)
        countryOf[cell(r, col::ID).toInt()] = cell(r, col::Country);
    // By country code, unplaced entries first, each country's entries in
    // date order (also when the codes descend).
    const auto checkOrder = [&](bool descending) {
        const std::vector<int> order = ids();
        ASSERT_EQ(order.size(), 16u);
        for (std::size_t i = 1; i < order.size(); ++i) {
            const QString& a = countryOf[order[i - 1]];
            const QString& b = countryOf[order[i]];
            SCOPED_TRACE(::testing::Message() << order[i - 1] << " before " << order[i]);
            if (a == b)
                EXPECT_LT(order[i - 1], order[i]);
            else
                EXPECT_TRUE(descending ? a > b : a < b);
        }
    };
    // A title click arranges the rows held.
    SortListingBy(col::Country);
    EXPECT_FALSE(ListingFilling());
    checkOrder(false);
    EXPECT_TRUE(cell(1, col::Country).isEmpty());
    SortListingBy(col::Country);
    EXPECT_TRUE(Listing().SortDescending);
    checkOrder(true);
    EXPECT_TRUE(cell(grid().rows() - 1, col::Country).isEmpty());
    // A listing run in that order arranges its rows once they are in.
    listAll();
    checkOrder(true);
    // The query on display keeps the shape the purge relies on.
    EXPECT_TRUE(Listing().CurrentQuery.endsWith(QLatin1String(" ORDER BY Date, Time, Kestrel.ID")));

    // By network: the AS numbers as numbers (AS3333 before AS15169).
    SortListingBy(col::Network);
    EXPECT_LT(rowOf(16), rowOf(13));
    EXPECT_LT(rowOf(15), rowOf(14));   // AS15169 before AS19281
    EXPECT_LT(rowOf(13), rowOf(15));   // one AS: date order
}

TEST_F(ListingPlaces, CopiesAndExportsCarryTheColumnsShown)
{
    showColumns("1", "1");
    listAll();
    ListingExportRows clip;
    const QString text = ExportClipboardText(clip);
    const QString titles = text.left(text.indexOf(QLatin1String("\r\n")));
    EXPECT_TRUE(titles.endsWith(QLatin1String("Transport\tCountry\tNetwork"))) << titles.toStdString();
    EXPECT_FALSE(titles.contains(QLatin1String("Severity")));
    const int row = rowOf(12);
    EXPECT_TRUE(text.contains(QLatin1String("TCP\tDE\tAS60729 Zwiebelfreunde e.V.\r\n"))) << row;

    QTemporaryDir dir;
    ExportOptions options;
    options.layout = ExportLayout::Extended1;
    {
        ListingExportRows rows;
        ASSERT_TRUE(ExportToFile(dir.filePath(QStringLiteral("ext.csv")), rows, options, nullptr).ok);
    }
    QFile ext(dir.filePath(QStringLiteral("ext.csv")));
    ASSERT_TRUE(ext.open(QIODevice::ReadOnly));
    const QByteArray extText = ext.readAll();
    EXPECT_TRUE(extText.startsWith("Type,Date,Time,Source,Host Name,Port,Destination,Host Name,Port,Transport,Country,Network\r\n"));
    EXPECT_TRUE(extText.contains(",UDP,US,AS15169 GOOGLE\r\n"));
    // The firewall's own layout reads back into the import: no new fields.
    options.layout = ExportLayout::ZALog;
    {
        ListingExportRows rows;
        ASSERT_TRUE(ExportToFile(dir.filePath(QStringLiteral("log.txt")), rows, options, nullptr).ok);
    }
    QFile log(dir.filePath(QStringLiteral("log.txt")));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray logText = log.readAll();
    EXPECT_FALSE(logText.contains("GOOGLE"));
    EXPECT_FALSE(logText.contains(",DE"));

    // The grid's own copy leaves the hidden Severity column out too.
    grid().setRow(row);
    grid().setRowSel(row);
    GridCopy(main());
    const QString copied = QGuiApplication::clipboard()->text();
    EXPECT_TRUE(copied.endsWith(QLatin1String("TCP\tDE\tAS60729 Zwiebelfreunde e.V.\r\n"))) << copied.toStdString();
}

TEST_F(ListingPlaces, WithoutALocationDatabaseTheColumnsStayEmptyAndItIsSaidOnce)
{
    const QString missing = QDir(QDir::tempPath()).filePath(QStringLiteral("kestrel-no-such-folder/location.db"));
    WriteSetting(keys::LocationDatabase, missing);
    Locations().reset();
    showColumns("1", "1");
    ShowStatusLine(QString());
    listAll();
    EXPECT_TRUE(Modal::asked().empty());
    EXPECT_TRUE(cell(rowOf(13), col::Country).isEmpty());
    EXPECT_TRUE(cell(rowOf(13), col::Network).isEmpty());
    EXPECT_TRUE(StatusLineText().contains(missing)) << StatusLineText().toStdString();
    // Not again with every listing.
    ShowStatusLine(QString());
    listAll();
    EXPECT_TRUE(StatusLineText().isEmpty());
    // Every row is there all the same, and sorts.
    EXPECT_EQ(grid().rows(), 17);
    SortListingBy(col::Country);
    EXPECT_EQ(grid().rows(), 17);
}

} // namespace
