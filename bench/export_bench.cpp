// Export of a large listing in each layout, beside SQLite's own shell
// writing the same rows as CSV to a file, and the memory the export adds
// beyond the listing itself.
//
//   export_bench            1,000,000 rows
//   export_bench 250000     the count given
#include "bench_support.h"

#include "browser/listing.h"
#include "browser/listing_host.h"
#include "browser/listing_rows.h"
#include "output/export_format.h"
#include "output/listing_export_rows.h"
#include "platform/flex_grid.h"
#include "platform/sqlite_db.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cstdio>
#include <fstream>
#include <memory>

using namespace kestrel;

namespace {

// The listing's host without a main window: just the grid.
class GridHost : public ListingHost {
public:
    FlexGrid& listingGrid() override { return m_grid; }
    QWidget* listingOwner() override { return nullptr; }
    ReportPanel* reportPanel() override { return nullptr; }
    DateRangeSelection dateRangeSelection() const override { return {}; }
    void showRecordCountText(const QString&) override {}
    void setExportEnabled(bool) override {}
    void showReportMode() override {}
    void showGridPopup(const GridPopupState&, const QPoint&) override {}

private:
    // Held by value, so the grid lives exactly as long as the host.
    FlexGrid m_grid;
};

std::string address(QRandomGenerator& rng)
{
    // At most 20,000 different addresses come out, so sources repeat as in a real log. The
    // multiplication wraps at 32 bits and scatters neighbouring draws: a draw of 1 gives
    // 0x9E3779B1, written as 159.55.121.177. The remainder by 223 keeps the first number between 1
    // and 223.
    const quint32 n = quint32(rng.bounded(20000)) * 2654435761u;
    return std::to_string(1 + (n >> 24) % 223) + "." + std::to_string((n >> 16) & 255) + "." + std::to_string((n >> 8) & 255) + "."
        + std::to_string(n & 255);
}

// Rows as the grid holds them after a fill in this locale, and the same
// cells in a table for the shell.
void makeListing(FlexGrid& grid, SqliteDb& db, int rows)
{
    // main() names these same ports in its PortTypes; a port added here alone would have no name
    // there.
    static const int ports[] = {80, 135, 137, 139, 445, 1433, 1434, 21, 22, 23, 25, 53, 110, 3389, 4899, 12345, 31337, 1026};
    // The fixed seed gives the same rows on every run. One more draw anywhere in the loop changes
    // all the values after it.
    QRandomGenerator rng(2003);
    ListingTextFormat format;
    db.exec(QStringLiteral("CREATE TABLE t (Type, Date, Time, Source, SourceHost, SourcePort, Destination, DestHost, DestPort, Transport)"));
    // One transaction for all rows; otherwise SQLite would commit each insert by itself, and
    // making the table would take far longer.
    Transaction transaction(db);
    Statement insert = db.prepare(QStringLiteral("INSERT INTO t VALUES (?,?,?,?,?,?,?,?,?,?)"));
    grid.setCols(12);
    for (int c = 0; c < 12; ++c)
        grid.gridModel()->setTitle(c, GridTitle(c));
    grid.setRedraw(false);
    std::string row;
    std::vector<std::string> cells(10);
    const QDate first(2003, 1, 1);
    for (int i = 0; i < rows; ++i) {
        const bool in = rng.bounded(10) < 8;
        // Spreads the rows evenly over 2003 in rising order: of 1,000,000 rows, row 500,000 gets
        // 182 days, which is 2 July, and the last gets 364, 31 December. The 64-bit product keeps
        // counts above some 5.8 million from overflowing. Times are drawn at random, so within a
        // day they are not in order.
        const QDate date = first.addDays(qint64(i) * 365 / rows);
        std::string dateText, timeText;
        format.appendDate(dateText, date.toString(Qt::ISODate).toStdString());
        format.appendTime(timeText, QTime(0, 0).addSecs(rng.bounded(86400)).toString(QStringLiteral("HH:mm:ss")).toStdString());
        const std::string remote = address(rng);
        const bool named = rng.bounded(4) == 0;
        // The remote address is the source of an FWIN row and the destination of an FWOUT row.
        // Only the remote side can have a host name, in about one row of four; otherwise both name
        // cells are empty.
        cells = {in ? "FWIN" : "FWOUT",
                 dateText,
                 timeText + " GMT",
                 in ? remote : "192.168.0.2",
                 in && named ? "host" + std::to_string(i % 5000) + ".isp.example.net" : "",
                 std::to_string(rng.bounded(1024, 65536)),
                 in ? "192.168.0.2" : remote,
                 !in && named ? "server" + std::to_string(i % 300) + ".example.com" : "",
                 std::to_string(ports[rng.bounded(int(std::size(ports)))]),
                 rng.bounded(4) ? "TCP" : "UDP"};
        // Twelve cells joined by tabs, one for each grid column: the row's number from 1, a number
        // from 0 to 5, then the ten cells that the table gets too.
        row = std::to_string(i + 1) + "\t" + std::to_string(rng.bounded(6));
        for (const std::string& c : cells)
            row += "\t" + c;
        grid.addItemUtf8(row.data(), int(row.size()));
        for (int c = 0; c < 10; ++c)
            insert.bindUtf8(c + 1, cells[std::size_t(c)].data(), int(cells[std::size_t(c)].size()));
        insert.run();
    }
    transaction.commit();
    grid.setRedraw(true);
}

double processCpu()
{
    // This clock adds up the time of all threads of the process, so work done in parallel can show
    // more CPU time than wall time.
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + t.tv_nsec / 1e9;
}

void resetPeakMemory()
{
    // On Linux, writing 5 here sets VmHWM back to the present resident size. The temporary stream
    // is destroyed at the end of the statement, which flushes the write at once.
    std::ofstream("/proc/self/clear_refs") << "5";
}

} // namespace

int main(int argc, char* argv[])
{
    if (kestrel::bench::AnswerHelp(argc, argv,
            "[ROWS]\n"
            "  export of a listing of ROWS rows (1,000,000) in each layout beside sqlite3 -csv"))
        return 0;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rows = argc > 1 ? std::atoi(argv[1]) : 1000000;
    QTemporaryDir dir;
    const QString dbPath = dir.filePath(QStringLiteral("rows.db"));

    auto host = std::make_unique<GridHost>();
    // Attached before any export, since the ListingExportRows below is constructed without being
    // handed a grid.
    AttachListingHost(host.get());
    {
        SqliteDb db;
        db.open(dbPath, true);
        QElapsedTimer t;
        t.start();
        makeListing(host->listingGrid(), db, rows);
        std::printf("listing of %d rows made in %.1f s\n", rows, t.nsecsElapsed() / 1e9);
    }

    // The shell, writing the same ten columns as CSV to a file.
    QElapsedTimer shellTimer;
    QProcess shell;
    // The shell writes straight into the file, so no time goes into passing its output through
    // this process.
    shell.setStandardOutputFile(dir.filePath(QStringLiteral("shell.csv")));
    shellTimer.start();
    shell.start(QStringLiteral("sqlite3"), {QStringLiteral("-csv"), dbPath, QStringLiteral("SELECT * FROM t")});
    // -1 waits without a limit; the default would give up after 30 seconds, too soon for a large
    // count.
    shell.waitForFinished(-1);
    const double shellSeconds = shellTimer.nsecsElapsed() / 1e9;
    std::printf("sqlite3 -csv to a file: %.3f s (%lld bytes)\n", shellSeconds,
                QFileInfo(dir.filePath(QStringLiteral("shell.csv"))).size());

    PortTypes ports;
    {
        SqliteDb db;
        db.open(dbPath, false);
        // The comma in each name is deliberate: in CSV such a field has to be quoted.
        for (int port : {80, 135, 137, 139, 445, 1433, 1434, 21, 22, 23, 25, 53, 110, 3389, 4899, 12345, 31337, 1026})
            ports.add(port, QStringLiteral("Service %1, with a comma").arg(port));
    }
    auto zoneless = std::make_shared<ZonelessEntries>();
    // Every tenth id up to the row count: 100,000 of them for 1,000,000 rows. All three layouts
    // share the one set.
    for (int id = 10; id <= rows; id += 10)
        zoneless->add(id);

    const struct {
        const char* name;
        ExportLayout layout;
    } layouts[] = {{"ZALog", ExportLayout::ZALog}, {"Extended1", ExportLayout::Extended1}, {"Extended2", ExportLayout::Extended2}};
    for (const auto& l : layouts) {
        ExportOptions options;
        options.layout = l.layout;
        options.zoneless = zoneless;
        const QString path = dir.filePath(QStringLiteral("export.csv"));
        // The order counts: resident size with the listing already in memory, then the reset, the
        // export, and the peak. From 900,000 KB before and a peak of 912,288 KB, the line reports
        // 12.0 MB. Without the reset, the peak could date from making the listing or from the
        // layout before.
        const long before = bench::StatusKb("VmRSS");
        resetPeakMemory();
        QElapsedTimer timer;
        const double cpu = processCpu();
        timer.start();
        ListingExportRows source;
        const ExportResult result = ExportToFile(path, source, options, &ports);
        const double seconds = timer.nsecsElapsed() / 1e9;
        const long peak = bench::StatusKb("VmHWM");
        // A failed export is only marked at the end of its line; the remaining layouts still run.
        std::printf("%-9s %lld rows in %.3f s wall, %.3f s cpu; ratio to sqlite3 -csv %.2f; %lld bytes; peak memory over the "
                    "listing %.1f MB%s\n",
                    l.name, result.rows, seconds, processCpu() - cpu, seconds / shellSeconds, QFileInfo(path).size(),
                    (peak - before) / 1024.0, result.ok ? "" : " FAILED");
    }
    // The attached pointer does not own the host, which is destroyed when main() returns, so it is
    // detached first.
    AttachListingHost(nullptr);
    return 0;
}
