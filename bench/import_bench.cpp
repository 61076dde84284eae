// Imports a generated firewall log headless through DoImport (progress
// window and all, on the offscreen platform) and compares it with SQLite's
// own shell loading the same rows as CSV into a table of the same schema.
//   import_bench [--lines N] [--batch ROWS]
// Prints lines per second, peak memory after a run of a tenth of the lines
// and after the full run (the import streams, so the two should be close),
// the shell's time and the ratio of the two. Needs `sqlite3` in PATH; with
// KEEP set in the environment the temporary folder is left for a look.
#include "zalog_generator.h"

#include "core/app_state.h"
#include "database/data_access.h"
#include "import/import_run.h"
#include "platform/modal.h"
#include "platform/sqlite_db.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string>

#include "bench_support.h"

using namespace kestrel;

namespace {


double childCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

bool generate(const QString& path, long long lines, bench::GeneratorCounts& counts)
{
    bench::GeneratorOptions options;
    options.lines = lines;
    options.switchDelimiter = true;
    std::FILE* out = std::fopen(QFile::encodeName(path).constData(), "wb");
    bench::ZaLogGenerator generator(options);
    const bool ok = out && generator.write(out);
    if (out && std::fclose(out) != 0)
        return false;
    counts = generator.counts();
    return ok;
}

qint64 count(SqliteDb& db, const char* sql)
{
    Statement s = db.prepare(QString::fromLatin1(sql));
    return s.step() ? s.columnInt(0) : -1;
}

struct Run {
    double seconds = 0;
    double cpuSeconds = 0;
    qint64 rows = 0;
};

Run importLog(const QString& database, const QString& log, int batchRows)
{
    Db().CloseLog();
    QFile::remove(database);
    Db().CreateLog(database);
    if (!Db().LogLoaded()) {
        std::fprintf(stderr, "could not create %s\n", qPrintable(database));
        std::exit(1);
    }
    ResetImportOverrides();
    DoImportOverrides().batchRows = batchRows;
    Run run;
    const std::clock_t cpuStart = std::clock();
    QElapsedTimer timer;
    timer.start();
    DoImport(log, DoImportOptions{.mayEmpty = false});
    run.seconds = timer.nsecsElapsed() / 1e9;
    run.cpuSeconds = double(std::clock() - cpuStart) / CLOCKS_PER_SEC;
    run.rows = count(Db().connection(), "SELECT count(*) FROM Kestrel");
    return run;
}

QString csvField(const QByteArray& text)
{
    if (!text.contains(',') && !text.contains('"') && !text.contains('\n') && !text.contains('\r'))
        return QString::fromUtf8(text);
    QByteArray quoted = text;
    quoted.replace("\"", "\"\"");
    return QString::fromUtf8("\"" + quoted + "\"");
}

// Every row of the table, every column, as CSV (NULL as an empty field),
// and the statements that make a table of the same schema.
bool dumpRows(SqliteDb& db, const QString& csvPath, QStringList& schema)
{
    Statement sql = db.prepare(QStringLiteral("SELECT sql FROM sqlite_master WHERE tbl_name = 'Kestrel' AND sql IS NOT NULL"));
    while (sql.step())
        schema << sql.columnText(0) + u';';
    QFile out(csvPath);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    Statement rows = db.prepare(QStringLiteral("SELECT * FROM Kestrel ORDER BY ID"));
    QByteArray line;
    while (rows.step()) {
        line.clear();
        for (int c = 0; c < rows.columnCount(); ++c) {
            if (c)
                line += ',';
            if (!rows.isNull(c))
                line += csvField(rows.columnUtf8(c)).toUtf8();
        }
        line += '\n';
        if (out.write(line) != line.size())
            return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    long long lines = 1000000;
    int batchRows = 0;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--lines") && i + 1 < argc)
            lines = std::atoll(argv[++i]);
        else if (!std::strcmp(argv[i], "--batch") && i + 1 < argc)
            batchRows = std::atoi(argv[++i]);
    }

    QTemporaryDir dir;
    if (!dir.isValid()) {
        std::fprintf(stderr, "no temporary folder\n");
        return 1;
    }
    dir.setAutoRemove(qEnvironmentVariableIsEmpty("KEEP"));
    qputenv("KESTREL_HOME", dir.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", dir.filePath("config").toUtf8());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The note about problem lines at the end is answered without a person.
    Modal::setScripted(true);
    App().ProgramFolder = ResolveProgramFolder();
    QFile::copy(QCoreApplication::applicationDirPath() + "/DefPorts.dat", dir.filePath("DefPorts.dat"));

    const QString smallLog = dir.filePath("Small.txt");
    const QString log = dir.filePath("ZALog.txt");
    bench::GeneratorCounts smallCounts, counts;
    if (!generate(smallLog, lines / 10, smallCounts) || !generate(log, lines, counts)) {
        std::fprintf(stderr, "could not write the logs\n");
        return 1;
    }
    std::printf("generated %lld lines (%lld entries, %lld problem lines), %.1f MB\n", counts.entries + counts.problems,
                counts.entries, counts.problems, counts.bytes / 1e6);

    const Run small = importLog(dir.filePath("Small.kdb"), smallLog, batchRows);
    const long smallPeak = bench::StatusKb("VmHWM");
    const Run run = importLog(dir.filePath("Kestrel.kdb"), log, batchRows);
    const long peak = bench::StatusKb("VmHWM");
    if (small.rows != smallCounts.entries || run.rows != counts.entries) {
        std::fprintf(stderr, "MISMATCH: stored %lld and %lld rows, the generator wrote %lld and %lld entries\n",
                     small.rows, run.rows, smallCounts.entries, counts.entries);
        return 1;
    }
    const long long total = counts.entries + counts.problems;
    std::printf("import: %lld lines in %.3f s: %.0f lines/s (CPU %.3f s)\n", total, run.seconds, total / run.seconds,
                run.cpuSeconds);
    std::printf("peak memory (VmHWM): %ld kB after %lld lines, %ld kB after %lld lines\n", smallPeak,
                smallCounts.entries + smallCounts.problems, peak, total);

    // The same rows through the shell.
    QStringList schema;
    const QString csv = dir.filePath("rows.csv");
    if (!dumpRows(Db().connection(), csv, schema)) {
        std::fprintf(stderr, "could not write the CSV\n");
        return 1;
    }
    Db().CloseLog();
    const QString script = dir.filePath("import.sql");
    {
        QFile out(script);
        if (!out.open(QIODevice::WriteOnly))
            return 1;
        // The settings the program's own connection uses.
        out.write("PRAGMA journal_mode=DELETE;\nPRAGMA synchronous=NORMAL;\nPRAGMA cache_size=-16000;\n");
        out.write(schema.join(u'\n').toUtf8() + "\n");
        out.write(".import --csv " + QFile::encodeName(csv) + " Kestrel\n");
        out.write("SELECT count(*) FROM Kestrel;\n");
    }
    QProcess shell;
    shell.setStandardInputFile(script);
    const double cpuBefore = childCpuSeconds();
    QElapsedTimer timer;
    timer.start();
    shell.start(QStringLiteral("sqlite3"), {dir.filePath("Shell.kdb")});
    if (!shell.waitForFinished(-1) || shell.exitStatus() != QProcess::NormalExit) {
        std::fprintf(stderr, "sqlite3 did not run: %s\n", qPrintable(shell.errorString()));
        return 1;
    }
    const double shellSeconds = timer.nsecsElapsed() / 1e9;
    const double shellCpu = childCpuSeconds() - cpuBefore;
    const QByteArray shellOut = shell.readAllStandardOutput().trimmed();
    const QByteArray shellErr = shell.readAllStandardError().trimmed();
    if (!shellOut.endsWith(QByteArray::number(run.rows)) || !shellErr.isEmpty()) {
        std::fprintf(stderr, "sqlite3 .import went wrong: %s %s\n", shellOut.constData(), shellErr.constData());
        return 1;
    }
    std::printf("sqlite3 .import of the same %lld rows as CSV: %.3f s (CPU %.3f s)\n", run.rows, shellSeconds, shellCpu);
    std::printf("ratio import / shell: %.2f (CPU %.2f); target at most 2\n", run.seconds / shellSeconds,
                run.cpuSeconds / shellCpu);
    return 0;
}
