// What `kestrel-cli list` and `kestrel-cli export` cost where a user meets
// them, as processes from their start to their last byte written:
//   cli_list_bench [ENTRIES] [--rounds K]     (default 1,000,000 entries, 5 rounds)
//
// A database of ENTRIES entries over one year, a few thousand of whose
// sources have a cached host name, and the port classes of DefPorts.dat.
// Beside each command the `sqlite3` shell writes the same fields to a file:
// for the listing, as CSV, the joined query the window's listing runs (its
// port class and both host names, in date order); for the firewall's own
// layout its very lines, made by the shell from the log table alone. Medians of K rounds, each round's
// ratio from the same round; peak memory of the child.
// Needs `sqlite3` in PATH and `kestrel-cli` beside this program; KEEP=1
// leaves the folder (CLI_LIST_BENCH_DIR reuses one made before).
#include "bench_process.h"
#include "bench_support.h"
#include "core/app_state.h"
#include "database/data_access.h"
#include "database/read_check.h"
#include "platform/sqlite_db.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace kestrel;
using namespace kestrel::bench;

namespace {

// A program folder whose database holds `entries` entries of 2026, one in
// ten from a source with a cached name.
void makeFolder(const QString& folder, qint64 entries)
{
    const QString db = QDir(folder).filePath(QStringLiteral("Kestrel.kdb"));
    QFile::copy(BesideThisProgram("DefPorts.dat"), QDir(folder).filePath(QStringLiteral("DefPorts.dat")));
    App().ProgramFolder = folder + u'/';
    if (QFile::exists(db))
        return;
    std::printf("making %lld entries...\n", (long long)entries);
    std::fflush(stdout);
    Db().CreateLog(db);
    if (!Db().LogLoaded())
        Die(QStringLiteral("cannot create %1").arg(db));
    SqliteDb& c = Db().connection();
    Transaction t(c);
    Statement insert = c.prepare(QStringLiteral(
        "INSERT INTO Kestrel (Type, [Date], [Time], Source, Destination, Transport, SourcePort, DestPort, GMT, "
        "SourceDouble, DestDouble) VALUES (?, ?, ?, ?, '192.168.1.2', 'TCP', ?, ?, '+1:00 GMT', ?, 3232235778)"));
    const QDate first(2026, 1, 1);
    for (qint64 i = 0; i < entries; ++i) {
        // Not quite in date order, as a log that has met a clock change.
        const qint64 second = (i * 31536000 / std::max<qint64>(entries, 1) + (i % 7) * 3600) % 31536000;
        insert.bind(1, i % 50 == 0 ? QStringLiteral("FWOUT") : QStringLiteral("FWIN"));
        insert.bind(2, first.addDays(second / 86400).toString(Qt::ISODate));
        insert.bind(3, QStringLiteral("%1:%2:%3")
                           .arg(second / 3600 % 24, 2, 10, QLatin1Char('0'))
                           .arg(second / 60 % 60, 2, 10, QLatin1Char('0'))
                           .arg(second % 60, 2, 10, QLatin1Char('0')));
        const qint64 source = 167772160 + (i * 7919) % 200000;
        insert.bind(4, QStringLiteral("%1.%2.%3.%4").arg(source >> 24).arg(source >> 16 & 255).arg(source >> 8 & 255).arg(source & 255));
        insert.bind(5, qint64(1024 + i % 60000));
        insert.bind(6, qint64(i % 9 == 0 ? 80 : 135 + i % 400));
        insert.bind(7, double(source));
        insert.run();
    }
    insert = Statement();
    Statement cache = c.prepare(QStringLiteral(
        "INSERT INTO IPLookup (IPAddress, DomainName, Tagged, Friendly, IPDouble) VALUES (?, ?, 0, 0, ?)"));
    for (qint64 i = 0; i < 20000; ++i) {
        const qint64 address = 167772160 + i * 10;
        cache.bind(1, QStringLiteral("%1.%2.%3.%4").arg(address >> 24).arg(address >> 16 & 255).arg(address >> 8 & 255).arg(address & 255));
        cache.bind(2, QStringLiteral("host-%1.example.net").arg(i));
        cache.bind(3, double(address));
        cache.run();
    }
    cache = Statement();
    t.commit();
    Db().CloseLog();
}

} // namespace

int main(int argc, char** argv)
{
    if (kestrel::bench::AnswerHelp(argc, argv,
            "[ENTRIES] [--rounds K]\n"
            "  kestrel-cli list and export of ENTRIES entries (1,000,000) beside the sqlite3 shell's CSV of the same fields"))
        return 0;
    QCoreApplication app(argc, argv);
    qint64 entries = 1'000'000;
    int rounds = 5;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--rounds") && i + 1 < args.size())
            rounds = args[++i].toInt();
        else
            entries = args[i].toLongLong();
    }
    QTemporaryDir temporary;
    const QString base = qEnvironmentVariableIsSet("CLI_LIST_BENCH_DIR") ? qEnvironmentVariable("CLI_LIST_BENCH_DIR") : temporary.path();
    temporary.setAutoRemove(!qEnvironmentVariableIsSet("KEEP"));
    const QString folder = QDir(base).filePath(QStringLiteral("list%1").arg(entries));
    QDir().mkpath(folder);
    qputenv("KESTREL_HOME", folder.toUtf8());
    qputenv("XDG_CONFIG_HOME", QDir(folder).filePath(QStringLiteral("config")).toUtf8());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    makeFolder(folder, entries);
    const QString db = QDir(folder).filePath(QStringLiteral("Kestrel.kdb"));
    const QString out = QDir(folder).filePath(QStringLiteral("run.out"));
    const QString exported = QDir(folder).filePath(QStringLiteral("export.txt"));
    std::printf("%lld entries, %d rounds (medians)\n", (long long)entries, rounds);

    const QString joined = QStringLiteral(
        "SELECT k.Type, k.Date, k.Time || ' ' || k.GMT, k.Source, IPLookup.DomainName, k.SourcePort, k.Destination, "
        "IPLookup2.DomainName, k.DestPort, k.Transport, Ports.Colour FROM ((Kestrel k LEFT JOIN Ports ON k.DestPort = Ports.Port) LEFT JOIN IPLookup "
        "ON k.Source = IPLookup.IPAddress) LEFT JOIN IPLookup2 ON k.Destination = IPLookup2.IPAddress "
        "WHERE k.Date >= '2026-01-01' AND k.Date <= '2026-12-31' ORDER BY k.Date, k.Time, k.ID");
    // The firewall's own lines, as the export writes them (but for its
    // CR LF), from the log table alone.
    const QString logOnly = QStringLiteral(
        "SELECT Type || ',' || replace(Date, '-', '/') || ',' || Time || GMT || ',' || Source || ':' || SourcePort || ',' || "
        "Destination || ':' || DestPort || ',' || Transport FROM Kestrel "
        "WHERE Date >= '2026-01-01' AND Date <= '2026-12-31' ORDER BY Date, Time, Kestrel.ID");
    const QStringList dates{QStringLiteral("--from"), QStringLiteral("2026-01-01"), QStringLiteral("--to"), QStringLiteral("2026-12-31")};
    struct Case {
        const char* name;
        QStringList cli;
        QString sql;
        bool csv = true;   // the shell's CSV mode, else its plain list
    };
    const std::vector<Case> cases = {
        {"list", QStringList{QStringLiteral("list")} + dates, joined},
        {"export zalog", QStringList{QStringLiteral("export"), exported, QStringLiteral("--overwrite")} + dates, logOnly, false},
        {"export ext1", QStringList{QStringLiteral("export"), exported, QStringLiteral("--overwrite"), QStringLiteral("--format"),
                                    QStringLiteral("ext1")} + dates, joined},
        {"list one day", QStringList{QStringLiteral("list"), QStringLiteral("--from"), QStringLiteral("2026-06-01"), QStringLiteral("--to"),
                                     QStringLiteral("2026-06-01")},
         QString(joined).replace(QStringLiteral("k.Date >= '2026-01-01' AND k.Date <= '2026-12-31'"),
                                 QStringLiteral("k.Date >= '2026-06-01' AND k.Date <= '2026-06-01'"))},
    };
    for (const Case& c : cases) {
        std::vector<double> cliTimes, shellTimes, ratios;
        std::vector<double> cliRss;
        for (int r = 0; r < rounds; ++r) {
            const ProcessRun cli = RunToEnd(BesideThisProgram("kestrel-cli"), QStringList{QStringLiteral("--home"), folder} + c.cli, out);
            const ProcessRun shell = RunToEnd(QStringLiteral("sqlite3"), {c.csv ? QStringLiteral("-csv") : QStringLiteral("-list"), db, c.sql}, out);
            cliTimes.push_back(cli.seconds);
            shellTimes.push_back(shell.seconds);
            ratios.push_back(cli.seconds / shell.seconds);
            cliRss.push_back(double(cli.maxRssKb));
        }
        std::printf("%-13s kestrel-cli %7.3f s %6.1f MB | sqlite3 %7.3f s | ratio (median of rounds) %.2f\n", c.name,
                    Median(cliTimes), Median(cliRss) / 1024.0, Median(shellTimes), Median(ratios));
        std::fflush(stdout);
    }

    // The check every read through the date index ends with (the count
    // through the index beside the table's own count without it), alone,
    // in this process, warm: what it adds to the listings above.
    Db().OpenLog(db);
    if (!Db().LogLoaded())
        Die(QStringLiteral("cannot open %1").arg(db));
    const std::pair<const char*, const char*> ranges[] = {
        {"year", "Date >= '2026-01-01' AND Date <= '2026-12-31'"},
        {"one day", "Date >= '2026-06-01' AND Date <= '2026-06-01'"},
    };
    for (const auto& [name, condition] : ranges) {
        std::vector<double> times;
        IndexedReadCheck check;
        for (int r = 0; r < rounds; ++r) {
            QElapsedTimer clock;
            clock.start();
            check = CheckIndexedRead(Db().connection(), QStringLiteral("Kestrel"), QStringLiteral("Kestrel"),
                                     QString::fromLatin1(condition));
            times.push_back(double(clock.nsecsElapsed()) / 1e9);
        }
        std::printf("check %-8s %7.3f s (%lld entries through the index, %lld in the table)\n", name, Median(times),
                    (long long)check.throughIndex, (long long)check.withoutIndex);
    }
    Db().CloseLog();
    return 0;
}
