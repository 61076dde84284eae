// The analysis tools over a database of 1,000,000 entries, headless, each
// beside SQLite's own shell running the queries the tools stand for, with
// the output thrown away: the IP/port counts (window fill included), the
// attack analyser (N = 3, G = 5, whole database) beside the groups query
// alone, the scan finder (default settings, whole database) beside a
// GROUP BY Source of the blocked incoming entries it reads, and the
// activity summary beside its four queries. Peak memory per
// result row. Best of three runs each, wall and processor time.
//
//   analysis_bench              makes a sample of 1,000,000 entries with
//                               listing_bench --sample in a temporary folder
//   analysis_bench DIR [WORD]   uses DIR/Kestrel.kdb as it is; with WORD,
//                               only the measurements whose name holds it
//   analysis_bench --sample DIR N
//                               writes a program folder whose log of N
//                               entries looks like a year of a real one (a
//                               weekly rhythm, a worm season, bursts of hits
//                               from single sources), to look at the windows
#include "analysis/activity_summary.h"
#include "analysis/analysis_window.h"
#include "analysis/attack_scan.h"
#include "analysis/hit_counts.h"
#include "analysis/port_scans.h"
#include "bench_support.h"
#include "core/app_state.h"
#include "core/helpers.h"
#include "database/data_access.h"
#include "platform/flex_grid.h"
#include "platform/jet_sql.h"
#include "platform/modal.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <fstream>

using namespace kestrel;

namespace {

// One measurement as a wall and processor time in seconds. Both start at 1e9 so that the first
// real run replaces them.
struct Timing {
    double wall = 1e9;
    double cpu = 1e9;
    // Takes the two minima separately, so the best wall time and the best processor time may come
    // from different runs: 2.0/1.5 followed by 1.8/1.6 leaves 1.8/1.5.
    void keepBest(const Timing& t)
    {
        wall = std::min(wall, t.wall);
        cpu = std::min(cpu, t.cpu);
    }
};

// The process clock adds up the processor time of every thread, so work handed to other threads
// counts too, and the result can exceed the wall time.
double processCpu()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + t.tv_nsec / 1e9;
}

// RUSAGE_CHILDREN covers only children that have ended and been waited for. A reading taken while
// the shell still runs would miss it, which is why shellTiming reads this after waitForFinished.
double childrenCpu()
{
    rusage u{};
    getrusage(RUSAGE_CHILDREN, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Runs f once and returns wall time first, then processor time. Braced initialisation evaluates
// left to right, so the timer is read before the clock call for the second value.
template <typename F>
Timing timing(F f)
{
    QElapsedTimer timer;
    const double cpuBefore = processCpu();
    timer.start();
    f();
    return {timer.nsecsElapsed() / 1e9, processCpu() - cpuBefore};
}

// The shell over the statements, every row formatted and thrown away.
Timing shellTiming(const QString& database, const QStringList& statements)
{
    QProcess shell;
    QElapsedTimer timer;
    const double cpuBefore = childrenCpu();
    // The timer starts before the process does, so the shell's start-up and its opening of the
    // database are part of its time.
    timer.start();
    shell.start(QStringLiteral("sqlite3"), {database});
    shell.waitForStarted();
    // This has to come before the statements: the shell then still formats every row but writes
    // none of them to the pipe.
    shell.write(".output /dev/null\n");
    for (const QString& sql : statements)
        shell.write(TranslateJetSql(sql).toUtf8() + ";\n");
    shell.write(".quit\n");
    shell.closeWriteChannel();
    // -1 waits without a time limit, since a query over a large database can outlast QProcess's
    // default of 30 seconds.
    shell.waitForFinished(-1);
    return {timer.nsecsElapsed() / 1e9, childrenCpu() - cpuBefore};
}

// Writing 5 to clear_refs makes Linux set VmHWM back to the current resident size. Without it the
// peak would be the highest since the program started and would hide what a single run needs.
void resetPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

// Prints one line for a measurement. A ratio below 1 means the tool was quicker than the shell.
// Bytes per row are the added peak over the rows: 2048 kB for 1000 rows gives 2097 B/row, and zero
// rows print 0 instead of dividing.
void report(const char* what, const Timing& ours, const Timing& shell, long peakKb, long long rows)
{
    std::printf("%-40s %7.3f s wall %7.3f s cpu | shell %7.3f s wall %7.3f s cpu | ratio %.2f wall %.2f cpu | rows %lld, peak +%ld kB = %.0f B/row\n",
                what, ours.wall, ours.cpu, shell.wall, shell.cpu, ours.wall / shell.wall, ours.cpu / shell.cpu, rows, peakKb,
                rows ? peakKb * 1024.0 / double(rows) : 0.0);
    std::fflush(stdout);
}

constexpr int kRuns = 3;

// Fills the engine's page cache (16 MB) with a scan of the whole table, so
// the peak of the run that follows is that run's own memory: the result and
// the engine's sorter, not pages any query would have cached.
void warmPageCache(SqliteDb& db)
{
    Statement scan = db.prepare(QStringLiteral("SELECT COUNT(*) FROM Kestrel WHERE Type IS NOT NULL"));
    scan.step();
}

// Turns a pool index into a fixed address by multiplying it in 32-bit arithmetic, so neighbouring
// indices land far apart. Index 0 gives 2654435761, hex 9E3779B1, and so 159.55.121.177. The first
// octet stays within 1 to 223. The same index must give the same address, because the look-up rows
// below are matched to the log by it.
QString poolAddress(int index)
{
    const quint32 n = quint32(index + 1) * 2654435761u;
    return QStringLiteral("%1.%2.%3.%4").arg(1 + (n >> 24) % 223).arg((n >> 16) & 255).arg((n >> 8) & 255).arg(n & 255);
}

bool writeRealisticSample(const QString& folder, int entries)
{
    QDir().mkpath(folder);
    qputenv("KESTREL_HOME", folder.toUtf8());
    App().ProgramFolder = ResolveProgramFolder();
    App().DatabasePath = ProgramFile(QStringLiteral("Kestrel.kdb"));
    // An old database is removed first so that CreateLog starts from nothing. The copy below works
    // differently: QFile::copy does not overwrite, so a DefPorts.dat already in the folder stays.
    QFile::remove(App().DatabasePath);
    QFile::copy(QCoreApplication::applicationDirPath() + QStringLiteral("/DefPorts.dat"), ProgramFile(QStringLiteral("DefPorts.dat")));
    Db().CreateLog(App().DatabasePath);
    if (!Db().LogLoaded())
        return false;
    SqliteDb& db = Db().connection();
    // The fixed seed repeats the same draws from run to run. Days, sources, ports and the draws
    // inside add share this one generator, so an extra draw anywhere changes every entry after it.
    QRandomGenerator rng(2003);
    constexpr int days = 365, pool = 4000;
    const QDate first(2003, 1, 1);
    // A weekly rhythm, a slow rise over the year, a worm season in August
    // and day-to-day noise.
    std::vector<double> weight(days);
    double sum = 0;
    for (int d = 0; d < days; ++d) {
        // Two bell curves on top of a base of 1: the large one peaks at day 222 (11 August) with a
        // factor of about 4.5, the small one at day 80 (22 March) with about 2.2.
        const double worm = 1 + 3.5 * std::exp(-std::pow((d - 222) / 9.0, 2)) + 1.2 * std::exp(-std::pow((d - 80) / 4.0, 2));
        // The factors are the weekly wave (0.65 to 1.35), the rise over the year (0.6 to about
        // 1.6), the worm curve and noise (0.55 to 1.45). All are positive, which pickDay relies
        // on.
        weight[size_t(d)] = (1 + 0.35 * std::sin(2 * M_PI * d / 7)) * (0.6 + d / 365.0) * worm * (0.55 + 0.9 * rng.generateDouble());
        sum += weight[size_t(d)];
    }
    // Draws a day in proportion to its weight by walking down from a random point of the total.
    // With weights 2, 3, 5 and a draw of 4, day 0 leaves 2 and day 1 leaves -1, so day 1 is
    // chosen. The last day catches a remainder left by rounding.
    const auto pickDay = [&] {
        double at = rng.generateDouble() * sum;
        for (int d = 0; d < days; ++d)
            if ((at -= weight[size_t(d)]) <= 0)
                return d;
        return days - 1;
    };
    // Cubing the draw favours low indices: half of the draws fall below 0.125, so the first 500 of
    // the 4000 sources make half of the hits.
    const auto pickSource = [&] { return int(pool * std::pow(rng.generateDouble(), 3)); };
    static const int ports[] = {80, 135, 137, 139, 445, 1433, 1434, 21, 23, 25, 53, 3389, 4899, 6129, 8080, 12345, 27374, 1026, 1080};
    static const int burstPorts[] = {135, 445, 1433, 137, 139, 3389, 4899};
    const QString local = QStringLiteral("192.168.0.2");

    // One transaction around all inserts spares SQLite a commit for each row, which would dominate
    // the time for a large sample.
    Transaction transaction(db);
    Statement insert = db.prepare(QStringLiteral("INSERT INTO Kestrel (Type, Date, Time, GMT, Source, SourcePort, SourceDouble, "
                                                 "Destination, DestPort, DestDouble, Transport) VALUES (?,?,?,?,?,?,?,?,?,?,?)"));
    // Writes one entry through the shared prepared statement. A negative port marks an entry
    // without ports: both port columns become NULL and the transport is empty. Otherwise the
    // source port is random from 1024 to 65535 and about one entry in four is UDP.
    const auto add = [&](const QString& type, int day, int second, const QString& source, const QString& dest, int port) {
        insert.bind(1, type);
        insert.bind(2, first.addDays(day).toString(Qt::ISODate));
        insert.bind(3, QTime(0, 0).addSecs(second).toString(QStringLiteral("HH:mm:ss")));
        insert.bind(4, QStringLiteral(" GMT"));
        insert.bind(5, source);
        if (port < 0) {
            insert.bindNull(6);
            insert.bindNull(9);
        } else {
            insert.bind(6, qint64(rng.bounded(1024, 65536)));
            insert.bind(9, qint64(port));
        }
        insert.bind(7, IPToDouble(source));
        insert.bind(8, dest);
        insert.bind(10, IPToDouble(dest));
        insert.bind(11, port < 0 ? QString() : rng.bounded(4) == 0 ? QStringLiteral("UDP") : QStringLiteral("TCP"));
        insert.run();
    };
    int written = 0;
    // Bursts: one source, one port, hits seconds to a minute or two apart.
    while (written < entries * 15 / 100) {
        // Squaring the draw makes short bursts common; sizes run from 3 to 42 hits. With gaps of 5
        // to 149 seconds they meet the rules main uses for the attack analyser, 3 hits at most 5
        // minutes apart.
        const int day = pickDay(), size = 3 + int(40 * std::pow(rng.generateDouble(), 2));
        const QString source = poolAddress(pickSource());
        const int port = burstPorts[rng.bounded(int(std::size(burstPorts)))];
        int second = rng.bounded(86400 - 3600);
        for (int i = 0; i < size && written < entries; ++i, ++written) {
            add(QStringLiteral("FWIN"), day, second, source, local, port);
            second += rng.bounded(5, 150);
        }
    }
    for (; written < entries; ++written) {
        // kind is a percentage that splits the remaining entries: 82 in 100 are FWIN, 8 FWOUT, 6
        // PE, 2 ACCESS and 2 LOCK.
        const int day = pickDay(), second = rng.bounded(86400), kind = rng.bounded(100);
        if (kind < 82) {
            // One hit in six goes to a random port from 1 to 65535, which gives the port counts a
            // long tail of rare values beside the common ones.
            const int port = rng.bounded(6) == 0 ? rng.bounded(1, 65536) : ports[rng.bounded(int(std::size(ports)))];
            add(QStringLiteral("FWIN"), day, second, poolAddress(pickSource()), local, port);
        } else if (kind < 90) {
            add(QStringLiteral("FWOUT"), day, second, local, poolAddress(rng.bounded(pool)), ports[rng.bounded(int(std::size(ports)))]);
        } else if (kind < 96) {
            add(QStringLiteral("PE"), day, second, QStringLiteral("C:\\Program Files\\Common\\updater%1.exe").arg(rng.bounded(12)),
                poolAddress(rng.bounded(300)), 80);
        } else {
            add(kind < 98 ? QStringLiteral("ACCESS") : QStringLiteral("LOCK"), day, second,
                QStringLiteral("C:\\Windows\\app%1.exe").arg(rng.bounded(8)), QString(), -1);
        }
    }
    // Host names for a third of the pool, a few tried in vain, a few tagged.
    Statement one = db.prepare(QStringLiteral("INSERT INTO IPLookup (IPAddress, DomainName, Tagged, Friendly, IPDouble) VALUES (?,?,?,?,?)"));
    Statement two = db.prepare(QStringLiteral("INSERT INTO IPLookup2 (IPAddress, DomainName) VALUES (?,?)"));
    // Steps by 3, so 1334 of the 4000 addresses get a name. Every seventh of those has N/A
    // instead. Tagged falls on multiples of 150 and Friendly on multiples of 300, so each friendly
    // address is tagged too.
    for (int i = 0; i < pool; i += 3) {
        const QString ip = poolAddress(i);
        const QString name = i % 21 == 0 ? QStringLiteral("N/A")
                                         : QStringLiteral("dsl-%1.pool%2.isp%3.example.net").arg(i).arg(i % 97).arg(i % 13);
        one.bind(1, ip);
        one.bind(2, name);
        one.bind(3, qint64(i % 150 == 0));
        one.bind(4, qint64(i % 300 == 0));
        one.bind(5, IPToDouble(ip));
        one.run();
        two.bind(1, ip);
        two.bind(2, name);
        two.run();
    }
    transaction.commit();
    Db().CloseLog();
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (kestrel::bench::AnswerHelp(argc, argv,
            "[DIR [WORD]] | --sample DIR N\n"
            "  without DIR: a sample of 1,000,000 entries in a temporary folder; DIR: DIR/Kestrel.kdb as it is,\n"
            "  with WORD only the measurements whose name holds it; --sample writes a program folder of N entries"))
        return 0;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Modal::setScripted(true);
    const QStringList args = app.arguments();
    if (args.size() == 4 && args[1] == QLatin1String("--sample")) {
        const bool ok = writeRealisticSample(args[2], args[3].toInt());
        std::printf("%s\n", ok ? "sample written" : "could not write the sample");
        return ok ? 0 : 1;
    }
    QTemporaryDir temporary;
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    QString folder = app.arguments().value(1);
    if (folder.isEmpty()) {
        folder = temporary.path();
        std::printf("writing a sample of 1,000,000 entries ...\n");
        std::fflush(stdout);
        const int rc = QProcess::execute(QCoreApplication::applicationDirPath() + QStringLiteral("/listing_bench"),
                                         {QStringLiteral("--sample"), folder, QStringLiteral("1000000")});
        if (rc != 0) {
            std::printf("could not write the sample\n");
            return 1;
        }
    }
    const QString database = folder + QStringLiteral("/Kestrel.kdb");
    if (!QFileInfo::exists(database)) {
        std::printf("no database at %s\n", qPrintable(database));
        return 1;
    }
    Db().OpenLog(database);
    if (!Db().LogLoaded())
        return 1;
    SqliteDb& db = Db().connection();
    {
        Statement count = db.prepare(QStringLiteral("SELECT COUNT(*) FROM Kestrel"));
        count.step();
        std::printf("entries: %lld\n\n", count.columnInt(0));
    }

    // IP/port analysis: the window's whole fill.
    frmAnalysis window;
    window.resize(600, 500);
    window.show();
    QCoreApplication::processEvents();
    const struct {
        const char* name;
        HitCountKind kind;
        SingleHits singles;
    } analyses[] = {
        {"analyse sources (more than 1 hit)", HitCountKind::SourceAddresses, SingleHits::LeaveOut},
        {"analyse sources (all)", HitCountKind::SourceAddresses, SingleHits::Include},
        {"analyse destinations (more than 1 hit)", HitCountKind::DestinationAddresses, SingleHits::LeaveOut},
        {"analyse ports (more than 1 hit)", HitCountKind::DestinationPorts, SingleHits::LeaveOut},
        {"analyse ports (all)", HitCountKind::DestinationPorts, SingleHits::Include},
    };
    const QString only = app.arguments().value(2);
    const auto wanted = [&](const char* name) { return only.isEmpty() || QLatin1String(name).contains(only); };
    for (const auto& a : analyses) {
        if (!wanted(a.name))
            continue;
        window.chkOneHit->setChecked(a.singles == SingleHits::LeaveOut);
        Timing ours, shell;
        long peak = 0;
        warmPageCache(db);
        for (int i = 0; i < kRuns; ++i) {
            window.flxAnal->clearRows();
            QCoreApplication::processEvents();
            const long before = bench::StatusKb("VmRSS");
            resetPeak();
            ours.keepBest(timing([&] { window.runAnalysis(a.kind); }));
            peak = std::max(peak, bench::StatusKb("VmHWM") - before);
            shell.keepBest(shellTiming(database, {HitCountQuery(QStringLiteral("Kestrel"), a.kind, a.singles)}));
        }
        report(a.name, ours, shell, peak, window.flxAnal->rows() - 1);
    }
    window.close();

    // The attack analyser over the whole database.
    AttackRequest attack;
    attack.from = QDate(1980, 1, 1);
    attack.to = QDate::currentDate();
    attack.rules.minHits = 3;
    attack.rules.maxGapMinutes = 5;
    if (wanted("attacks")) {
        Timing ours, shell;
        long peak = 0;
        size_t blocks = 0;
        warmPageCache(db);
        for (int i = 0; i < kRuns; ++i) {
            const long before = bench::StatusKb("VmRSS");
            resetPeak();
            ours.keepBest(timing([&] { blocks = FindAttackBlocks(db, attack).size(); }));
            peak = std::max(peak, bench::StatusKb("VmHWM") - before);
            shell.keepBest(shellTiming(database, {AttackGroupsQuery(attack)}));
        }
        report("attacks N=3 G=5 (vs groups query alone)", ours, shell, peak, qint64(blocks));
        Statement groups = db.prepare(TranslateJetSql(QStringLiteral("SELECT COUNT(*) FROM (") + AttackGroupsQuery(attack) + QLatin1Char(')')));
        groups.step();
        std::printf("   (%lld qualifying (source, day) groups)\n", groups.columnInt(0));
        attack.friendly = FriendlyAddresses::LeaveOut;
        Timing friendly;
        for (int i = 0; i < kRuns; ++i)
            friendly.keepBest(timing([&] { FindAttackBlocks(db, attack); }));
        Timing friendlyShell;
        for (int i = 0; i < kRuns; ++i)
            friendlyShell.keepBest(shellTiming(database, {AttackGroupsQuery(attack)}));
        report("attacks, friendly left out", friendly, friendlyShell, 0, 0);
    }

    // The scan finder over the whole database with its default settings,
    // beside the shell counting the same entries per source. Rounds
    // alternate (the machine's speed wanders); median and best are shown.
    if (wanted("scans")) {
        ScanRequest scans;
        scans.from = QDate(1980, 1, 1);
        scans.to = QDate::currentDate();
        constexpr int rounds = 5;
        std::vector<double> oursWall, shellWall, oursCpu, shellCpu;
        long peak = 0;
        size_t found = 0;
        warmPageCache(db);
        for (int i = 0; i < rounds; ++i) {
            const long before = bench::StatusKb("VmRSS");
            resetPeak();
            const Timing t = timing([&] { found = FindPortScans(db, scans).scans.size(); });
            peak = std::max(peak, bench::StatusKb("VmHWM") - before);
            const Timing s = shellTiming(database, {QStringLiteral("SELECT Source, COUNT(*) FROM Kestrel WHERE Type = 'FWIN' GROUP BY Source")});
            oursWall.push_back(t.wall);
            oursCpu.push_back(t.cpu);
            shellWall.push_back(s.wall);
            shellCpu.push_back(s.cpu);
        }
        const auto median = [](std::vector<double> v) {
            std::sort(v.begin(), v.end());
            return v[v.size() / 2];
        };
        const Timing ours{median(oursWall), median(oursCpu)}, shell{median(shellWall), median(shellCpu)};
        report("scans, defaults (vs GROUP BY Source), median", ours, shell, peak, qint64(found));
        report("scans, defaults (vs GROUP BY Source), best",
               {*std::min_element(oursWall.begin(), oursWall.end()), *std::min_element(oursCpu.begin(), oursCpu.end())},
               {*std::min_element(shellWall.begin(), shellWall.end()), *std::min_element(shellCpu.begin(), shellCpu.end())}, 0, 0);
        std::printf("   (%d rounds)\n", rounds);
    }

    // The activity summary over the whole database, FWIN only and all types,
    // beside its four queries and beside one pass of the shell that reads
    // the same fields of the same entries and only counts them (the floor
    // of any method); on the database as it is and on a copy whose entries
    // are stored in no date order (as a log merged from several files, or
    // imported out of turn, leaves them).
    QTemporaryDir shuffledDir;
    const QString shuffled = shuffledDir.filePath(QStringLiteral("shuffled.kdb"));
    if (wanted("summary")) {
        // Made by the shell, which attaches files as the program does not.
        const int rc = QProcess::execute(QStringLiteral("sqlite3"), {shuffled,
            QStringLiteral("ATTACH DATABASE '%1' AS m; "
                           "CREATE TABLE Kestrel AS SELECT * FROM m.Kestrel ORDER BY (ID * 7919) % 1000003, ID; "
                           "CREATE INDEX Kestrel_DateIdx ON Kestrel (Date); "
                           "CREATE TABLE IPLookup AS SELECT * FROM m.IPLookup; CREATE TABLE Ports AS SELECT * FROM m.Ports;")
                .arg(database)});
        if (rc != 0) {
            std::printf("could not make the shuffled copy\n");
            return 1;
        }
    }
    for (const bool inDateOrder : {true, false}) {
        for (const SummaryTypes types : {SummaryTypes::IncomingOnly, SummaryTypes::AllTypes}) {
            if (!wanted("summary"))
                break;
            SqliteDb other;
            if (!inDateOrder)
                other.open(shuffled, false);
            SqliteDb& on = inDateOrder ? db : other;
            const QString file = inDateOrder ? database : shuffled;
            SummaryRequest request;
            request.types = types;
            Timing ours, shell, floor, fields;
            long peak = 0;
            ActivitySummary summary;
            warmPageCache(on);
            const QString pass = QStringLiteral("SELECT COUNT(Date), COUNT(Source), COUNT(DestPort) FROM Kestrel WHERE Date IS NOT NULL")
                + (types == SummaryTypes::IncomingOnly ? QStringLiteral(" AND Type = 'FWIN'") : QString());
            // The same pass giving each entry's three values (the engine's
            // count alone need not read them).
            const QString fieldsPass = QStringLiteral("SELECT Date, Source, DestPort FROM Kestrel WHERE +Date IS NOT NULL")
                + (types == SummaryTypes::IncomingOnly ? QStringLiteral(" AND Type = 'FWIN'") : QString());
            for (int i = 0; i < kRuns; ++i) {
                const long before = bench::StatusKb("VmRSS");
                resetPeak();
                ours.keepBest(timing([&] { summary = ComputeActivitySummary(on, request); }));
                peak = std::max(peak, bench::StatusKb("VmHWM") - before);
                shell.keepBest(shellTiming(file, ActivitySummaryQueries(request, summary.rangeStart, summary.rangeEnd)));
                floor.keepBest(shellTiming(file, {pass}));
                fields.keepBest(shellTiming(file, {fieldsPass}));
            }
            const char* order = inDateOrder ? "in date order" : "in no date order";
            const bool incoming = types == SummaryTypes::IncomingOnly;
            report(qPrintable(QStringLiteral("summary, %1, %2 (vs its 4 queries)").arg(QLatin1String(incoming ? "FWIN" : "all types"), QLatin1String(order))),
                   ours, shell, peak, qint64(summary.dailyHits.size()));
            report(qPrintable(QStringLiteral("summary, %1, %2 (vs one counting pass)").arg(QLatin1String(incoming ? "FWIN" : "all types"), QLatin1String(order))),
                   ours, floor, peak, qint64(summary.dailyHits.size()));
            report(qPrintable(QStringLiteral("summary, %1, %2 (vs the pass giving its fields)").arg(QLatin1String(incoming ? "FWIN" : "all types"), QLatin1String(order))),
                   ours, fields, peak, qint64(summary.dailyHits.size()));
        }
    }
    Db().CloseLog();
    return 0;
}
