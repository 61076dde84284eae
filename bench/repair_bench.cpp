// The repair over a set of damaged copies of one large database:
//   repair_bench [ENTRIES] [--seed N]     (default 200,000 entries)
//
// The database has the program's tables and two log tables filled in turns
// (nine entries in ten in the default log), as a file used for a while has
// them. Each damage of the set (page 1 zeroed and flipped, a bit and a
// zeroed page in a leaf and an interior page of every table and index,
// cuts at several sizes) is done to a copy, which is repaired. Printed per
// damage: the log rows on the pages the damage left alone, counted by the
// engine on the sound file (tests/support/damaged_files.h), the log rows the
// repair saved, whether it said rows were lost, and its time; then the
// totals. A repair that saved fewer rows than were counted, or that lost
// rows without saying so, is marked "SHORT" / "SILENT". Before each repair,
// `kestrel-cli list` (beside this program) reads the default log's year
// through the date index from another copy of the damaged file: it must
// end with exit status 1 or give every entry; one that exits 0 with fewer
// is marked "LISTED SHORT".
#include "bench_support.h"
#include "support/damaged_files.h"

#include "core/app_state.h"
#include "database/data_access.h"
#include "database/maintenance.h"
#include "platform/sqlite_db.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

using namespace kestrel;

namespace {

qint64 savedIn(const RepairResult& r, const char* table)
{
    for (const TableRepair& t : r.tables)
        if (t.name.compare(QLatin1String(table), Qt::CaseInsensitive) == 0)
            return t.rowsSaved;
    return 0;
}

void fill(qint64 entries)
{
    SqliteDb& db = Db().connection();
    Db().NewLogTable(QStringLiteral("Office"), QStringLiteral("The office"));
    const QString tables[2] = {QStringLiteral("Kestrel"), QStringLiteral("Office")};
    qint64 written[2] = {0, 0};
    const qint64 wanted[2] = {entries - entries / 10, entries / 10};
    for (int round = 0; written[0] < wanted[0] || written[1] < wanted[1]; ++round) {
        const int which = round % 10 == 9 ? 1 : 0;
        Transaction t(db);
        Statement insert = db.prepare(
            QStringLiteral("INSERT INTO %1 (Type, [Date], [Time], Source, Destination, Transport, SourcePort, DestPort, "
                           "GMT, SourceDouble, DestDouble) VALUES ('FWIN', ?, ?, ?, '192.168.1.2', 'TCP', ?, ?, "
                           "'+1:00 GMT', ?, 3232235778)")
                .arg(tables[which]));
        for (int i = 0; i < 1000 && written[which] < wanted[which]; ++i, ++written[which]) {
            const qint64 n = written[which];
            insert.bind(1, QStringLiteral("2003-%1-%2").arg(1 + n / 5000 % 12, 2, 10, QLatin1Char('0')).arg(1 + n / 200 % 28, 2, 10, QLatin1Char('0')));
            insert.bind(2, QStringLiteral("%1:%2:%3").arg(n % 24, 2, 10, QLatin1Char('0')).arg(n / 24 % 60, 2, 10, QLatin1Char('0')).arg(n % 60, 2, 10, QLatin1Char('0')));
            insert.bind(3, QStringLiteral("10.%1.%2.%3").arg(which).arg(n / 256 % 256).arg(n % 256));
            insert.bind(4, qint64(1024 + n % 60000));
            insert.bind(5, qint64(n % 9 == 0 ? 80 : 135 + n % 400));
            insert.bind(6, double(167772160 + which * 65536 + n));
            insert.run();
        }
        insert = Statement();
        t.commit();
    }
}

// `kestrel-cli list` of the year in the program folder `home`: its exit
// status and the entries it wrote (-1 when it could not be run).
std::pair<int, qint64> listYear(const QString& home)
{
    QProcess cli;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("KESTREL_HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), QDir(home).filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    cli.setProcessEnvironment(env);
    cli.setStandardOutputFile(QDir(home).filePath(QStringLiteral("list.tsv")));
    cli.start(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("kestrel-cli")),
              {QStringLiteral("list"), QStringLiteral("--from"), QStringLiteral("2003-01-01"), QStringLiteral("--to"),
               QStringLiteral("2003-12-31"), QStringLiteral("--format"), QStringLiteral("tsv")});
    if (!cli.waitForFinished(600000) || cli.exitStatus() != QProcess::NormalExit)
        return {-1, -1};
    QFile listed(QDir(home).filePath(QStringLiteral("list.tsv")));
    qint64 lines = 0;
    if (listed.open(QIODevice::ReadOnly))
        while (!listed.readLine().isEmpty())
            ++lines;
    return {cli.exitCode(), std::max<qint64>(0, lines - 1)};   // less the titles
}

} // namespace

int main(int argc, char** argv)
{
    if (kestrel::bench::AnswerHelp(argc, argv,
            "[ENTRIES] [--seed N]\n"
            "  repairs of damaged copies of a database of ENTRIES entries (200,000)"))
        return 0;
    QCoreApplication app(argc, argv);
    qint64 entries = 200'000;
    unsigned seed = 1;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--seed") && i + 1 < args.size())
            seed = args[++i].toUInt();
        else
            entries = args[i].toLongLong();
    }
    QTemporaryDir dir;
    App().ProgramFolder = dir.path() + u'/';
    QFile::copy(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("DefPorts.dat")),
                dir.filePath(QStringLiteral("DefPorts.dat")));
    const QString intact = dir.filePath(QStringLiteral("intact.kdb"));
    const QString path = dir.filePath(QStringLiteral("Kestrel.kdb"));
    Db().CreateLog(intact);
    if (!Db().LogLoaded()) {
        std::fprintf(stderr, "cannot create the database\n");
        return 1;
    }
    fill(entries);
    Db().CloseLog();

    std::vector<test::Damage> damages = test::DamageSet(intact, seed);
    const qint64 size = QFileInfo(intact).size();
    for (const double keep : {0.75, 0.8})
        damages.push_back(test::CutAt(qint64(double(size) * keep)));
    std::printf("%lld entries in two log tables, file %.1f MB, %zu damages\n", (long long)entries, double(size) / 1e6,
                damages.size());
    qint64 totalCounted = 0, totalSaved = 0;
    int shortRepairs = 0, silentLosses = 0, shortListings = 0;
    // The folder kestrel-cli reads each damaged copy in, apart from the one
    // repaired: opening a file may write to it (a missing port table refilled).
    QTemporaryDir cliHome;
    QFile::copy(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("DefPorts.dat")),
                QDir(cliHome.path()).filePath(QStringLiteral("DefPorts.dat")));
    const qint64 defaultLogEntries = entries - entries / 10;
    for (const test::Damage& damage : damages) {
        const std::map<QString, qint64> counted = test::RowsOnUntouchedPages(intact, damage);
        const qint64 logCounted = counted.at(QStringLiteral("Kestrel")) + counted.at(QStringLiteral("Office"));
        QFile::remove(path);
        test::WriteDamagedCopy(intact, path, damage);
        for (const QString& name : QDir(cliHome.path()).entryList({QStringLiteral("Kestrel.kdb*")}, QDir::Files))
            QFile::remove(QDir(cliHome.path()).filePath(name));
        QFile::copy(path, QDir(cliHome.path()).filePath(QStringLiteral("Kestrel.kdb")));
        const auto [listExit, listed] = listYear(cliHome.path());
        const bool listedShort = listExit == 0 && listed != defaultLogEntries;
        shortListings += listedShort;
        QElapsedTimer timer;
        timer.start();
        RepairResult r;
        QString failure;
        try {
            r = RepairDatabaseFile(path);
        } catch (const DbError& e) {
            failure = e.description();
        }
        const double seconds = timer.nsecsElapsed() / 1e9;
        if (!r.damagedCopy.isEmpty())
            QFile::remove(r.damagedCopy);
        const qint64 saved = r.wasIntact ? entries
                                         : savedIn(r, "Kestrel") + savedIn(r, "Office") + savedIn(r, "Recovered");
        const bool lossSaid = r.rowsLost > 0 || r.rowsMayBeLost;
        const bool isShort = saved < logCounted;
        const bool silent = !r.wasIntact && failure.isEmpty() && saved < entries && !lossSaid;
        shortRepairs += isShort;
        silentLosses += silent;
        totalCounted += logCounted;
        totalSaved += saved;
        std::printf("%-52s list exit %2d %7lld  counted %7lld  saved %7lld (recovered %5lld)  %-10s %6.2f s%s%s%s%s\n",
                    qPrintable(damage.describe()), listExit, (long long)listed, (long long)logCounted, (long long)saved,
                    (long long)savedIn(r, "Recovered"), r.wasIntact ? "intact" : lossSaid ? "loss said" : "whole",
                    seconds, listedShort ? "  LISTED SHORT" : "", isShort ? "  SHORT" : "", silent ? "  SILENT" : "",
                    failure.isEmpty() ? "" : qPrintable(QStringLiteral("  failed: ") + failure));
    }
    std::printf("total: %lld log rows saved, %lld on untouched pages; %d short, %d silent; %d listings short with "
                "exit 0\n",
                (long long)totalSaved, (long long)totalCounted, shortRepairs, silentLosses, shortListings);
    return shortRepairs + silentLosses + shortListings > 0 ? 1 : 0;
}
