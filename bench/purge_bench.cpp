// Purges half of a million-entry log by date with an archive, as the purge
// window and `kestrel-cli purge --through` do (select, archive written and
// synced, delete, compaction), and compares it with SQLite's own shell
// doing the same work on a copy of the same file: the rows written to a
// file, deleted, VACUUM INTO a fresh file and that renamed over the old.
//   purge_bench [--entries N]
// Needs `sqlite3` in PATH; with KEEP set the temporary folder is left.
#include "bench_support.h"
#include "core/app_state.h"
#include "database/data_access.h"
#include "database/maintenance.h"
#include "database/purge.h"
#include "platform/sqlite_db.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace kestrel;

namespace {

// A log of `entries` rows over 730 days from 2004-01-01, every type, ports
// and zones as an import stores them.
void fillLog(const QString& path, long long entries)
{
    CDataAccess db;
    db.CreateLog(path);
    if (!db.LogLoaded()) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(path));
        std::exit(1);
    }
    // Built by concatenation: printf's %02d would meet QString::arg's markers.
    const QString last = QString::number(entries - 1);
    const QString count = QString::number(entries);
    db.connection().exec(QStringLiteral(
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < ") + last + QStringLiteral(") "
        "INSERT INTO Kestrel (Type, Date, Time, Source, Destination, Transport, SourcePort, DestPort, GMT, SourceDouble, DestDouble) "
        "SELECT CASE i % 7 WHEN 0 THEN 'FWOUT' WHEN 1 THEN 'PE' ELSE 'FWIN' END, "
        "date('2004-01-01', '+' || (i * 730 / ") + count + QStringLiteral(") || ' days'), "
        "printf('%02d:%02d:%02d', (i / 3600) % 24, (i / 60) % 60, i % 60), "
        "printf('%d.%d.%d.%d', 1 + i % 223, (i / 7) % 256, (i / 13) % 256, 1 + i % 254), "
        "'192.168.0.' || (1 + i % 20), CASE i % 5 WHEN 0 THEN 'UDP' ELSE 'TCP (flags:S)' END, "
        "CASE WHEN i % 11 = 0 THEN NULL ELSE 1024 + i % 60000 END, CASE WHEN i % 11 = 0 THEN NULL ELSE i % 1024 END, "
        "' -5:00 GMT', (1 + i % 223) * 16777216.0, 3232235520.0 + 1 + i % 20 FROM n"));
}

double seconds(const QElapsedTimer& timer) { return double(timer.nsecsElapsed()) / 1e9; }

} // namespace

int main(int argc, char** argv)
{
    if (kestrel::bench::AnswerHelp(argc, argv,
            "[--entries N]\n"
            "  purging half of N entries (1,000,000) beside the sqlite3 shell; needs sqlite3 in PATH"))
        return 0;
    QCoreApplication app(argc, argv);
    long long entries = 1000000;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--entries") == 0)
            entries = std::atoll(argv[i + 1]);

    QTemporaryDir dir;
    dir.setAutoRemove(!std::getenv("KEEP"));
    qputenv("KESTREL_HOME", dir.path().toUtf8());
    const QString ours = dir.filePath(QStringLiteral("Kestrel.kdb"));
    const QString theirs = dir.filePath(QStringLiteral("shell.kdb"));
    fillLog(ours, entries);
    QFile::copy(ours, theirs);
    const QDate through(2004, 12, 31);   // day 365 of 730: half
    std::printf("entries: %lld, file %lld KB\n", entries, QFileInfo(ours).size() / 1024);

    // Ours: the engine and the compaction, as the window and the CLI run them.
    App().DatabasePath = ours;
    Db().OpenLog(ours);
    QElapsedTimer timer;
    timer.start();
    PurgeSelection selection;
    selection.through = through;
    PurgeOptions options;
    options.table = QStringLiteral("Kestrel");
    options.archivePath = dir.filePath(QStringLiteral("archive.txt"));
    options.defaultZone = QStringLiteral(" GMT");
    const qint64 purged = PurgeEntries(selection, options);
    const double purgeOnly = seconds(timer);
    CompactDatabaseFile(ours);
    const double oursTotal = seconds(timer);
    Db().CloseLog();

    // The shell: the same rows in the same line format, the delete, the
    // copy and the rename.
    const QString archive2 = dir.filePath(QStringLiteral("archive2.txt"));
    const QString fresh = dir.filePath(QStringLiteral("shell.fresh"));
    const QString script = QStringLiteral(
        ".output %1\n"
        "SELECT Type || ',' || replace(Date, '-', '/') || ',' || Time || coalesce(GMT, '') || ',' || Source || "
        "coalesce(':' || SourcePort, '') || ',' || Destination || coalesce(':' || DestPort, '') || ',' || "
        "coalesce(nullif(Transport, ''), 'N/A') FROM Kestrel WHERE Date <= '2004-12-31' ORDER BY Date, Time, ID;\n"
        ".output stdout\n"
        "DELETE FROM Kestrel WHERE Date <= '2004-12-31';\n"
        "VACUUM INTO '%2';\n")
                               .arg(archive2, fresh);
    QProcess shell;
    timer.restart();
    shell.start(QStringLiteral("sqlite3"), {theirs});
    shell.write(script.toUtf8());
    shell.closeWriteChannel();
    if (!shell.waitForFinished(-1) || shell.exitCode() != 0) {
        std::fprintf(stderr, "sqlite3 failed: %s\n", shell.readAllStandardError().constData());
        return 1;
    }
    QFile::remove(theirs);
    QFile::rename(fresh, theirs);
    const double shellTotal = seconds(timer);

    std::printf("purged: %lld entries, archive %lld KB (shell's %lld KB)\n", purged,
                QFileInfo(options.archivePath).size() / 1024, QFileInfo(archive2).size() / 1024);
    std::printf("ours: %.2f s (select, archive and delete %.2f s; compaction %.2f s), file after %lld KB\n", oursTotal, purgeOnly,
                oursTotal - purgeOnly, QFileInfo(ours).size() / 1024);
    std::printf("sqlite3 shell: %.2f s, file after %lld KB\n", shellTotal, QFileInfo(theirs).size() / 1024);
    std::printf("ratio: %.2f (target at most 2)\n", oursTotal / shellTotal);
    return 0;
}
