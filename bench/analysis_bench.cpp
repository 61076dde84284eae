// The analysis tools over a database of 1,000,000 entries, headless, each
// beside SQLite's own shell running the queries the tools stand for, with
// the output thrown away: the IP/port counts (window fill included), the
// attack analyser (N = 3, G = 5, whole database) beside the groups query
// alone, and the activity summary beside its four queries. Peak memory per
// result row. Best of three runs each, wall and processor time.
//
//   analysis_bench              makes a sample of 1,000,000 entries with
//                               listing_bench --sample in a temporary folder
//   analysis_bench DIR          uses DIR/Kestrel.kdb as it is
#include "analysis/activity_summary.h"
#include "analysis/analysis_window.h"
#include "analysis/attack_scan.h"
#include "analysis/hit_counts.h"
#include "bench_support.h"
#include "core/app_state.h"
#include "database/data_access.h"
#include "platform/flex_grid.h"
#include "platform/jet_sql.h"
#include "platform/modal.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <fstream>

using namespace kestrel;

namespace {

struct Timing {
    double wall = 1e9;
    double cpu = 1e9;
    void keepBest(const Timing& t)
    {
        wall = std::min(wall, t.wall);
        cpu = std::min(cpu, t.cpu);
    }
};

double processCpu()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + t.tv_nsec / 1e9;
}

double childrenCpu()
{
    rusage u{};
    getrusage(RUSAGE_CHILDREN, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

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
    timer.start();
    shell.start(QStringLiteral("sqlite3"), {database});
    shell.waitForStarted();
    shell.write(".output /dev/null\n");
    for (const QString& sql : statements)
        shell.write(TranslateJetSql(sql).toUtf8() + ";\n");
    shell.write(".quit\n");
    shell.closeWriteChannel();
    shell.waitForFinished(-1);
    return {timer.nsecsElapsed() / 1e9, childrenCpu() - cpuBefore};
}

void resetPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

void report(const char* what, const Timing& ours, const Timing& shell, long peakKb, long long rows)
{
    std::printf("%-40s %7.3f s wall %7.3f s cpu | shell %7.3f s wall %7.3f s cpu | ratio %.2f wall %.2f cpu | rows %lld, peak +%ld kB = %.0f B/row\n",
                what, ours.wall, ours.cpu, shell.wall, shell.cpu, ours.wall / shell.wall, ours.cpu / shell.cpu, rows, peakKb,
                rows ? peakKb * 1024.0 / double(rows) : 0.0);
    std::fflush(stdout);
}

constexpr int kRuns = 3;

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Modal::setScripted(true);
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
    for (const auto& a : analyses) {
        window.chkOneHit->setChecked(a.singles == SingleHits::LeaveOut);
        Timing ours, shell;
        long peak = 0;
        window.runAnalysis(a.kind);   // warms the engine's page cache, which is no cost of a result row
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
    {
        Timing ours, shell;
        long peak = 0;
        size_t blocks = FindAttackBlocks(db, attack).size();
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

    // The activity summary over the whole database, FWIN only and all types.
    for (const SummaryTypes types : {SummaryTypes::IncomingOnly, SummaryTypes::AllTypes}) {
        SummaryRequest request;
        request.types = types;
        Timing ours, shell;
        long peak = 0;
        ActivitySummary summary = ComputeActivitySummary(db, request);
        for (int i = 0; i < kRuns; ++i) {
            const long before = bench::StatusKb("VmRSS");
            resetPeak();
            ours.keepBest(timing([&] { summary = ComputeActivitySummary(db, request); }));
            peak = std::max(peak, bench::StatusKb("VmHWM") - before);
            shell.keepBest(shellTiming(database, ActivitySummaryQueries(request, summary.rangeStart, summary.rangeEnd)));
        }
        report(types == SummaryTypes::IncomingOnly ? "summary, FWIN only (vs its 4 queries)" : "summary, all types (vs its 4 queries)",
               ours, shell, peak, qint64(summary.dailyHits.size()));
    }
    Db().CloseLog();
    return 0;
}
