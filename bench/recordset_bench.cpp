// Opens the main window's listing query over a large log and reports the time
// and the memory it costs. The listing holds every row in memory, so its
// packed storage must stay near the text size of the rows.
//
//   recordset_bench [rows=1000000] [database path to keep]
#include "bench_support.h"
#include "database/log_schema.h"
#include "platform/recordset.h"
#include "platform/schema.h"
#include "platform/sqlite_db.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <fstream>
#include <string>

using namespace kestrel;

namespace {

// Finds the first line that starts with the key and parses the number after it: stol skips the
// blanks and stops at the unit, so "VmHWM:   2048 kB" gives 2048. The key must include the colon.
// Returns -1 when no line matches.
long statusKb(const char* key)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(key, 0) == 0)
            return std::stol(line.substr(std::string(key).size()));
    return -1;
}

// The same n gives the same text each time. For example, n = 1000 gives 24.142.77.247. The first
// and last parts repeat together only after 200 * 251 = 50200 steps, so the 40,000 host numbers in
// fill give distinct addresses and a cached address is never entered twice.
QString address(int n) { return QStringLiteral("%1.%2.%3.%4").arg(24 + n % 200).arg(n / 7 % 256).arg(n / 3 % 256).arg(n % 251); }

// Expects a database without these tables, so main calls it only for a file that did not exist.
// All values derive from the loop counters, so equal row counts give equal data.
void fill(SqliteDb& db, int rows)
{
    CreateTable(db, PortsTableDef());
    CreateTable(db, IPLookupTableDef());
    CreateTable(db, IPLookup2TableDef());
    CreateTable(db, LogTableDef(QStringLiteral("Kestrel")));
    // One transaction spans all the inserts; otherwise SQLite would commit each row by itself,
    // which is far slower.
    Transaction t(db);
    Statement port = db.prepare(QStringLiteral("INSERT INTO Ports (Port, Type, Notes, Attack, IO, Colour) VALUES (?, ?, ?, 'scan', '', ?)"));
    for (int p = 1; p <= 1500; ++p) {
        port.bind(1, p);
        port.bind(2, QStringLiteral("Service %1").arg(p));
        // The join repeats this long text in every listing row whose port matches, so it adds much
        // to the text total that main counts.
        port.bind(3, QStringLiteral("Known use of port %1: a service that worms and scanners probe often. ").arg(p).repeated(2));
        port.bind(4, p % 6);
        port.run();
    }
    const int hosts = 40000;
    Statement cache = db.prepare(QStringLiteral("INSERT INTO IPLookup (IPAddress, DomainName, IPDouble) VALUES (?, ?, 0)"));
    Statement cache2 = db.prepare(QStringLiteral("INSERT INTO IPLookup2 (IPAddress, DomainName) VALUES (?, ?)"));
    for (int h = 0; h < hosts; h += 2) { // half of the addresses resolved
        const QString name = QStringLiteral("host%1.dsl.provider-example.net").arg(h);
        cache.bind(1, address(h));
        cache.bind(2, name);
        cache.run();
        cache2.bind(1, address(h));
        cache2.bind(2, name);
        cache2.run();
    }
    Statement entry = db.prepare(QStringLiteral(
        "INSERT INTO Kestrel (Type, Date, Time, Source, Destination, Transport, SourcePort, DestPort, GMT, SourceDouble, DestDouble) "
        "VALUES (?, ?, ?, ?, ?, 'TCP (flags:S)', ?, ?, '+1:00 GMT', ?, ?)"));
    for (int i = 0; i < rows; ++i) {
        entry.bind(1, i % 10 == 0 ? QStringLiteral("FWOUT") : QStringLiteral("FWIN"));
        // The month moves on every 100,000 rows and the day every 3,000: i = 250000 gives
        // 2003-03-28. Days stop at 28, so the date is valid in any month. They wrap within a
        // month, so insertion order is not date order and the query has real sorting to do.
        entry.bind(2, QStringLiteral("2003-%1-%2").arg(1 + i / 100000 % 12, 2, 10, QLatin1Char('0')).arg(1 + i / 3000 % 28, 2, 10, QLatin1Char('0')));
        entry.bind(3, QStringLiteral("%1:%2:%3").arg(i / 3600 % 24, 2, 10, QLatin1Char('0')).arg(i / 60 % 60, 2, 10, QLatin1Char('0')).arg(i % 60, 2, 10, QLatin1Char('0')));
        entry.bind(4, address(i * 7919 % hosts));
        entry.bind(5, QStringLiteral("192.168.0.%1").arg(i % 4 + 1));
        entry.bind(6, 1024 + i % 60000);
        // Gives ports 1 to 2000, while Ports holds 1 to 1500, so some entries find no port row.
        entry.bind(7, 1 + i * 13 % 2000);
        entry.bind(8, double(i));
        entry.bind(9, 3232235521.0);
        entry.run();
    }
    t.commit();
}

} // namespace

int main(int argc, char** argv)
{
    if (kestrel::bench::AnswerHelp(argc, argv,
            "[ROWS [DATABASE]]\n"
            "  the listing query over ROWS rows (1,000,000) into the recordset"))
        return 0;
    const int rows = argc > 1 ? std::atoi(argv[1]) : 1000000;
    QTemporaryDir dir;
    const QString path = argc > 2 ? QString::fromLocal8Bit(argv[2]) : dir.filePath(QStringLiteral("bench.kdb"));

    SqliteDb db;
    // Checked before the open, which can create the file. An existing database is used as it
    // stands and ROWS has no effect on it; the listing line prints the count really read.
    const bool exists = QFileInfo::exists(path);
    db.open(path, true);
    if (!exists) {
        QElapsedTimer fillTimer;
        fillTimer.start();
        fill(db, rows);
        std::printf("filled %d rows in %.1f s (file %.0f MB)\n", rows, fillTimer.elapsed() / 1000.0,
                    QFileInfo(path).size() / 1048576.0);
    }

    // The left joins keep log entries that have no port or host name, with nulls in the joined
    // fields.
    const QString listing = QStringLiteral(
        "SELECT * FROM ((Kestrel LEFT JOIN Ports ON Kestrel.DestPort = Ports.Port) LEFT JOIN IPLookup ON "
        "Kestrel.Source = IPLookup.IPAddress) LEFT JOIN IPLookup2 ON Kestrel.Destination = IPLookup2.IPAddress "
        "ORDER BY Date, Time");
    // This is the peak so far, including any filling above, so the later difference shows only how
    // far the listing pushes beyond it.
    const long before = statusKb("VmHWM:");
    QElapsedTimer timer;
    timer.start();
    Recordset rs(db, listing);
    const qint64 openMs = timer.elapsed();
    rs.moveLast();
    rs.moveFirst();
    // Read every cell once, as a grid fill would.
    qint64 textBytes = 0;
    // Restarted so that the cursor moves above fall into neither time. The reading time includes
    // turning each cell into a string and then UTF-8.
    timer.restart();
    for (; !rs.eof(); rs.moveNext())
        for (int c = 0; c < rs.fieldCount(); ++c)
            textBytes += rs.field(c).toString().toUtf8().size();
    const qint64 readMs = timer.elapsed();
    const long after = statusKb("VmHWM:");

    std::printf("listing: %d rows x %d fields\n", rs.recordCount(), rs.fieldCount());
    std::printf("open (query + packing): %.2f s; reading every cell: %.2f s\n", openMs / 1000.0, readMs / 1000.0);
    std::printf("peak RSS: %.0f MB before, %.0f MB after (+%.0f MB); the rows as text: %.0f MB\n", before / 1024.0,
                after / 1024.0, (after - before) / 1024.0, textBytes / 1048576.0);
    return 0;
}
