// A million-line firewall log imported four ways, timed in one run:
//   import_bench [LINES] [--lines N] [--batch ROWS] [--rounds K] [--format zalog|netfilter|pfirewall|all] [--zalog-in-date-order]
//
// The log is a ZALog (the default), a kernel firewall log (ufw.log, with
// the rest of a kernel's messages, repeats and broken lines) or a Windows
// Firewall pfirewall.log, each as bench/firewall_generator.h writes it;
// `all` runs the three one after the other and prints their medians side
// by side at the end. The ZALog's entries fall on any date of a year unless
// --zalog-in-date-order (the order a firewall writes them in).
//
// - engine: DoImport inside this process (progress window and all, on the
//   offscreen platform), the import alone;
// - kestrel-cli: `kestrel-cli import` started on a fresh program folder that
//   holds the log (the firewall's settings name it), from the start of the
//   process until it has exited;
// - start-up: the real `kestrel` window program (QT_QPA_PLATFORM=offscreen)
//   started on a program folder whose log imports automatically at start,
//   from the start of the process until the import has committed its last
//   row. That moment is when the import lock (Kestrel.kdb.import.lock) goes:
//   the run releases it right after its last commit, and the bench sees it
//   through inotify, so the program needs no switch of its own for this;
//   the program is then stopped and its rows counted.
// - sqlite3: SQLite's own shell on a database the program created (the same
//   `Kestrel` table, checks and index): the same rows as CSV into a
//   temporary table, then INSERT ... SELECT into `Kestrel`, with the
//   program's connection settings.
//
// Each is printed with lines per second and its ratio to the shell's time
// (wall clock, and CPU beside it: the machine is shared, the CPU ratio
// moves less). With --rounds K the four runs are repeated K times; the
// fastest of each is compared, and the median of each round's ratio (the
// machine is shared: one round's ratio can be off by a fifth). Peak memory of the engine after a
// run of a tenth of the lines and after the full run shows the import
// streams. Needs `sqlite3` in PATH, `kestrel` and `kestrel-cli` beside this
// program; with KEEP set in the environment the temporary folder is left
// for a look.
#include "firewall_generator.h"
#include "zalog_generator.h"

#include "core/app_state.h"
#include "database/data_access.h"
#include "import/db_settings.h"
#include "import/import_run.h"
#include "import/log_location.h"
#include "platform/modal.h"
#include "platform/settings_store.h"
#include "platform/sqlite_db.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "bench_support.h"

extern char** environ;

using namespace kestrel;

namespace {

const char* const kColumns =
    "Type, Date, Time, Source, Destination, Transport, SourcePort, DestPort, GMT, SourceDouble, DestDouble, Rule, Detail";

enum class BenchFormat { ZALog, Netfilter, Pfirewall };
BenchFormat g_format = BenchFormat::ZALog;
// The ZALog's entries in date order (as a firewall writes them) instead of
// any date of a year.
bool g_inDateOrder = false;

// The name the firewall gives its log.
QString logName()
{
    switch (g_format) {
    case BenchFormat::Netfilter:
        return QStringLiteral("ufw.log");
    case BenchFormat::Pfirewall:
        return QStringLiteral("pfirewall.log");
    case BenchFormat::ZALog:
        break;
    }
    return QStringLiteral("ZALog.txt");
}

struct Timing {
    double seconds = 0;
    double cpuSeconds = 0;
    long peakKb = 0;      // a program's peak resident memory
};

struct Round {
    Timing engine, cli, startUp, shell;
    double startUpBeforeImport = 0; // the window program's start until its import began
};

[[noreturn]] void die(const QString& text)
{
    std::fprintf(stderr, "%s\n", qPrintable(text));
    std::exit(1);
}

// What a correct import makes of a generated log.
struct Expected {
    long long lines = 0;      // lines of entries and noise, not counting a header
    long long entries = 0;
    long long problems = 0;
    long long bytes = 0;
};

template <class Generator>
bool generateFirewallLog(const QString& path, long long lines, Expected& expected)
{
    bench::FirewallLogOptions options;
    options.lines = lines;
    std::FILE* out = std::fopen(QFile::encodeName(path).constData(), "wb");
    Generator generator(options);
    const bool ok = out && generator.write(out);
    if (out && std::fclose(out) != 0)
        return false;
    expected = {lines, generator.counts().entries, generator.counts().problems, generator.counts().bytes};
    return ok;
}

bool generate(const QString& path, long long lines, Expected& expected)
{
    if (g_format == BenchFormat::Netfilter)
        return generateFirewallLog<bench::NetfilterLogGenerator>(path, lines, expected);
    if (g_format == BenchFormat::Pfirewall)
        return generateFirewallLog<bench::PfirewallLogGenerator>(path, lines, expected);
    bench::GeneratorOptions options;
    options.lines = lines;
    options.switchDelimiter = true;
    options.inDateOrder = g_inDateOrder;
    std::FILE* out = std::fopen(QFile::encodeName(path).constData(), "wb");
    bench::ZaLogGenerator generator(options);
    const bool ok = out && generator.write(out);
    if (out && std::fclose(out) != 0)
        return false;
    expected = {generator.counts().entries + generator.counts().problems, generator.counts().entries, generator.counts().problems,
                generator.counts().bytes};
    return ok;
}

qint64 countRows(const QString& database)
{
    SqliteDb db;
    db.open(database, false);
    Statement s = db.prepare(QStringLiteral("SELECT count(*) FROM Kestrel"));
    return s.step() ? s.columnInt(0) : -1;
}

double cpuOf(const rusage& usage)
{
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// User and system time a running process has used so far.
double cpuOfRunning(pid_t pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = stat.readAll();
    // The fields after the command name, which is in parentheses and may
    // hold spaces: state is the 3rd field, utime the 14th, stime the 15th.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return 0;
    return (fields[11].toDouble() + fields[12].toDouble()) / double(sysconf(_SC_CLK_TCK));
}

// The peak resident memory of a running process so far.
long peakOfRunning(pid_t pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return 0;
}

// A program started with a few variables added to this process's
// environment, standard input from a file (or /dev/null), standard output
// and error to files.
class Child {
public:
    Child(const QString& program, const QStringList& arguments, const QStringList& environment, const QString& input,
          const QString& output)
    {
        std::vector<QByteArray> storage;
        std::vector<char*> argv, envp;
        storage.push_back(QFile::encodeName(program));
        for (const QString& a : arguments)
            storage.push_back(a.toLocal8Bit());
        const size_t argc = storage.size();
        for (char** e = environ; *e; ++e) {
            const QByteArray entry(*e);
            const QByteArray name = entry.left(entry.indexOf('=') + 1);
            if (std::none_of(environment.begin(), environment.end(), [&](const QString& v) { return v.toLocal8Bit().startsWith(name); }))
                storage.push_back(entry);
        }
        for (const QString& v : environment)
            storage.push_back(v.toLocal8Bit());
        for (size_t i = 0; i < storage.size(); ++i)
            (i < argc ? argv : envp).push_back(storage[i].data());
        argv.push_back(nullptr);
        envp.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        const QByteArray in = input.isEmpty() ? QByteArray("/dev/null") : QFile::encodeName(input);
        const QByteArray out = QFile::encodeName(output);
        posix_spawn_file_actions_addopen(&actions, 0, in.constData(), O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, out.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        m_timer.start();
        const int rc = posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0)
            die(QStringLiteral("cannot start %1: %2").arg(program, QString::fromLocal8Bit(std::strerror(rc))));
    }
    ~Child()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    pid_t pid() const { return m_pid; }
    double elapsed() const { return m_timer.nsecsElapsed() / 1e9; }

    // Waits for the end; the exit code, or -1 when it did not exit.
    int wait(Timing& timing)
    {
        int status = 0;
        rusage usage{};
        wait4(m_pid, &status, 0, &usage);
        timing.seconds = elapsed();
        timing.cpuSeconds = cpuOf(usage);
        timing.peakKb = usage.ru_maxrss;
        m_pid = 0;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // Whether it has ended already (reaped then).
    bool ended()
    {
        int status = 0;
        if (waitpid(m_pid, &status, WNOHANG) != m_pid)
            return false;
        m_pid = 0;
        return true;
    }

    void stop()
    {
        kill(m_pid, SIGTERM);
        waitpid(m_pid, nullptr, 0);
        m_pid = 0;
    }

private:
    pid_t m_pid = 0;
    QElapsedTimer m_timer;
};

QString fileText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(file.readAll()).trimmed() : QString();
}

// A program folder as a new user has it: the firewall's settings naming
// its log, which lies in the folder.
struct ProgramFolder {
    QString path;
    QStringList environment;

    ProgramFolder(const QString& root, const QString& name, const QString& log) : path(QDir(root).filePath(name))
    {
        QDir(path).removeRecursively();
        if (!QDir().mkpath(path) || !QFile::copy(log, file(logName())))
            die(QStringLiteral("cannot make %1").arg(path));
        environment = {QStringLiteral("KESTREL_HOME=") + path, QStringLiteral("XDG_CONFIG_HOME=") + file("config"),
                       QStringLiteral("KESTREL_SYSTEM_REGISTRY=") + file("MiniLog.conf"),
                       QStringLiteral("QT_QPA_PLATFORM=offscreen")};
        // Where the firewall says it writes its log.
        const QByteArray own = qgetenv("KESTREL_SYSTEM_REGISTRY");
        qputenv("KESTREL_SYSTEM_REGISTRY", file("MiniLog.conf").toUtf8());
        cRegReadWrite registry;
        const QString key = QString::fromLatin1(kMiniLogKey);
        const bool written = registry.WriteValue(key, QStringLiteral("Directory"), path + u'/')
            && registry.WriteValue(key, QStringLiteral("Filename"), logName())
            && registry.WriteValue(key, QStringLiteral("EnableLog"), QStringLiteral("1"));
        qputenv("KESTREL_SYSTEM_REGISTRY", own);
        if (!written)
            die(QStringLiteral("cannot write %1").arg(file("MiniLog.conf")));
    }
    QString file(const char* name) const { return QDir(path).filePath(QString::fromLatin1(name)); }
    QString file(const QString& name) const { return QDir(path).filePath(name); }
};

// A database the program made: every table, the port data, the Settings
// row; `logLocation` and automatic import at start when given.
void createDatabase(const QString& path, const QString& logLocation = QString())
{
    QFile::remove(path);
    Db().CreateLog(path);
    if (!Db().LogLoaded())
        die(QStringLiteral("could not create %1").arg(path));
    if (!logLocation.isEmpty()) {
        SetDBSetting(QStringLiteral("Kestrel"), QStringLiteral("LogLoc"), logLocation);
        SetDBSetting(QStringLiteral("Kestrel"), QStringLiteral("AutoImport"), 1);
    }
    Db().CloseLog();
}

void checkRows(const char* what, qint64 rows, qint64 expected)
{
    if (rows != expected)
        die(QStringLiteral("MISMATCH: %1 stored %2 rows, the generator wrote %3 entries").arg(QLatin1String(what)).arg(rows).arg(expected));
}

Timing importInProcess(const QString& database, const QString& log, int batchRows, qint64 expected)
{
    createDatabase(database);
    Db().OpenLog(database);
    ResetImportOverrides();
    DoImportOverrides().batchRows = batchRows;
    Timing timing;
    const std::clock_t cpuStart = std::clock();
    QElapsedTimer timer;
    timer.start();
    DoImport(log, DoImportOptions{.mayEmpty = false});
    timing.seconds = timer.nsecsElapsed() / 1e9;
    timing.cpuSeconds = double(std::clock() - cpuStart) / CLOCKS_PER_SEC;
    Db().CloseLog();
    checkRows("the engine", countRows(database), expected);
    return timing;
}

QString binary(const char* name) { return QDir(QCoreApplication::applicationDirPath()).filePath(QString::fromLatin1(name)); }

Timing importWithCli(const QString& root, const QString& log, qint64 expected)
{
    const ProgramFolder folder(root, "cli", log);
    Child child(binary("kestrel-cli"), {QStringLiteral("import")}, folder.environment, QString(), folder.file("cli.out"));
    Timing timing;
    if (const int code = child.wait(timing); code != 0)
        die(QStringLiteral("kestrel-cli import ended with %1: %2").arg(code).arg(fileText(folder.file("cli.out"))));
    checkRows("kestrel-cli", countRows(folder.file("Kestrel.kdb")), expected);
    return timing;
}

// The window program until its start-up import has let go of the import
// lock, which it does right after the import's last commit.
Timing importAtStartUp(const QString& root, const QString& log, qint64 expected, double& beforeImport)
{
    const ProgramFolder folder(root, "window", log);
    createDatabase(folder.file("Kestrel.kdb"), folder.file(logName()));
    const QByteArray lockName = "Kestrel.kdb.import.lock";

    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (watch < 0 || inotify_add_watch(watch, QFile::encodeName(folder.path).constData(), IN_CREATE | IN_DELETE) < 0)
        die(QStringLiteral("inotify: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
    Child child(binary("kestrel"), {}, folder.environment, QString(), folder.file("window.out"));
    Timing timing;
    bool locked = false, released = false;
    alignas(inotify_event) char buffer[4096];
    while (!released) {
        pollfd p{watch, POLLIN, 0};
        poll(&p, 1, 500);
        for (ssize_t n; (n = read(watch, buffer, sizeof buffer)) > 0;) {
            for (char* at = buffer; at < buffer + n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(at);
                at += sizeof(inotify_event) + event->len;
                if (!event->len || lockName != event->name || released)
                    continue;
                if ((event->mask & IN_CREATE) && !locked) {
                    locked = true;
                    beforeImport = child.elapsed();
                } else if ((event->mask & IN_DELETE) && locked) {
                    released = true;
                    timing.seconds = child.elapsed();
                    timing.cpuSeconds = cpuOfRunning(child.pid());
                    timing.peakKb = peakOfRunning(child.pid());
                }
            }
        }
        if (!released && child.ended())
            die(QStringLiteral("kestrel ended before its start-up import did: %1").arg(fileText(folder.file("window.out"))));
        if (!released && child.elapsed() > 1800)
            die(QStringLiteral("kestrel's start-up import did not end within half an hour"));
    }
    child.stop();
    close(watch);
    checkRows("the start-up import", countRows(folder.file("Kestrel.kdb")), expected);
    return timing;
}

QByteArray csvField(const QByteArray& text)
{
    if (!text.contains(',') && !text.contains('"') && !text.contains('\n') && !text.contains('\r'))
        return text;
    QByteArray quoted = text;
    quoted.replace("\"", "\"\"");
    return "\"" + quoted + "\"";
}

// The stored rows, every column but the ID, as CSV (NULL as an empty
// field), in the order they were stored.
void dumpRows(const QString& database, const QString& csvPath)
{
    SqliteDb db;
    db.open(database, false);
    QFile out(csvPath);
    if (!out.open(QIODevice::WriteOnly))
        die(QStringLiteral("cannot write %1").arg(csvPath));
    Statement rows = db.prepare(QStringLiteral("SELECT %1 FROM Kestrel ORDER BY ID").arg(QLatin1String(kColumns)));
    QByteArray line;
    while (rows.step()) {
        line.clear();
        for (int c = 0; c < rows.columnCount(); ++c) {
            if (c)
                line += ',';
            if (!rows.isNull(c))
                line += csvField(rows.columnUtf8(c));
        }
        line += '\n';
        if (out.write(line) != line.size())
            die(QStringLiteral("cannot write %1").arg(csvPath));
    }
}

Timing importWithShell(const QString& root, const QString& csv, qint64 expected)
{
    const QString database = QDir(root).filePath("Shell.kdb");
    createDatabase(database);
    const QString script = QDir(root).filePath("shell.sql");
    {
        QFile out(script);
        if (!out.open(QIODevice::WriteOnly))
            die(QStringLiteral("cannot write %1").arg(script));
        // The settings the program's own connection uses; the staging table
        // has the columns' types, so the INSERT converts nothing the
        // program would not.
        out.write("PRAGMA journal_mode=DELETE;\nPRAGMA synchronous=NORMAL;\nPRAGMA foreign_keys=OFF;\nPRAGMA cache_size=-16000;\n"
                  "CREATE TEMP TABLE Staging AS SELECT " + QByteArray(kColumns) + " FROM Kestrel LIMIT 0;\n"
                  ".import --csv " + QFile::encodeName(csv) + " Staging\n"
                  "INSERT INTO Kestrel (" + QByteArray(kColumns) + ") SELECT Type, Date, Time, Source, Destination, "
                  "Transport, NULLIF(SourcePort, ''), NULLIF(DestPort, ''), GMT, SourceDouble, DestDouble, NULLIF(Rule, ''), "
                  "NULLIF(Detail, '') FROM Staging;\n"
                  "SELECT count(*) FROM Kestrel;\n");
    }
    const QString output = QDir(root).filePath("shell.out");
    Child child(QStringLiteral("/usr/bin/env"), {QStringLiteral("sqlite3"), database}, {}, script, output);
    Timing timing;
    const int code = child.wait(timing);
    const QString said = fileText(output);
    // The journal mode it was set to, then the count.
    if (code != 0 || said.section(u'\n', -1) != QString::number(expected))
        die(QStringLiteral("sqlite3 went wrong (exit %1): %2").arg(code).arg(said));
    checkRows("sqlite3", countRows(database), expected);
    return timing;
}

void print(const char* name, const Timing& t, const Timing& shell, long long lines)
{
    std::printf("  %-34s %8.3f s  %8.0f lines/s  CPU %7.3f s   ratio %.2f (CPU %.2f)", name, t.seconds, lines / t.seconds,
                t.cpuSeconds, t.seconds / shell.seconds, t.cpuSeconds / shell.cpuSeconds);
    if (t.peakKb > 0)
        std::printf("  peak %ld kB", t.peakKb);
    std::printf("\n");
}

void printRound(const Round& r, long long lines)
{
    std::printf("  %-34s %8.3f s  %8.0f lines/s  CPU %7.3f s\n", "sqlite3: CSV to temp table, INSERT", r.shell.seconds,
                lines / r.shell.seconds, r.shell.cpuSeconds);
    print("engine (DoImport in this process)", r.engine, r.shell, lines);
    print("kestrel-cli import (whole process)", r.cli, r.shell, lines);
    print("kestrel start-up import", r.startUp, r.shell, lines);
    std::printf("  %-34s %8.3f s before the import began\n", "", r.startUpBeforeImport);
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The median of the rounds' ratios of `which` to the shell.
double medianRatio(const std::vector<Round>& rounds, Timing Round::*which)
{
    std::vector<double> ratios;
    for (const Round& r : rounds)
        ratios.push_back((r.*which).seconds / r.shell.seconds);
    return median(ratios);
}

double medianSeconds(const std::vector<Round>& rounds, Timing Round::*which)
{
    std::vector<double> seconds;
    for (const Round& r : rounds)
        seconds.push_back((r.*which).seconds);
    return median(seconds);
}

struct Summary {
    const char* format;
    int rounds;
    double shell, engine, cli, startUp;          // median seconds
    double engineRatio, cliRatio, startUpRatio;  // median of the rounds' ratios
};

Timing fastest(const std::vector<Round>& rounds, Timing Round::*which)
{
    Timing best = rounds.front().*which;
    for (const Round& r : rounds) {
        best.seconds = std::min(best.seconds, (r.*which).seconds);
        best.cpuSeconds = std::min(best.cpuSeconds, (r.*which).cpuSeconds);
    }
    return best;
}

// Every round of one format; the medians.
Summary benchFormat(const QTemporaryDir& dir, long long lines, int batchRows, int roundCount)
{
    const QString smallLog = dir.filePath("Small.txt");
    const QString log = dir.filePath(logName());
    Expected smallCounts, counts;
    if (!generate(smallLog, lines / 10, smallCounts) || !generate(log, lines, counts))
        die(QStringLiteral("could not write the logs"));
    const long long total = counts.lines;
    std::printf("%s: generated %lld lines (%lld entries, %lld problem lines), %.1f MB\n", qPrintable(logName()), total, counts.entries, counts.problems,
                counts.bytes / 1e6);

    importInProcess(dir.filePath("Small.kdb"), smallLog, batchRows, smallCounts.entries);
    const long smallPeak = bench::StatusKb("VmHWM");

    std::vector<Round> rounds;
    QString csv;
    for (int n = 0; n < roundCount; ++n) {
        Round r;
        r.engine = importInProcess(dir.filePath("Kestrel.kdb"), log, batchRows, counts.entries);
        if (csv.isEmpty()) {
            std::printf("engine peak memory (VmHWM): %ld kB after %lld lines, %ld kB after %lld lines\n", smallPeak,
                        smallCounts.lines, bench::StatusKb("VmHWM"), total);
            csv = dir.filePath("rows.csv");
            dumpRows(dir.filePath("Kestrel.kdb"), csv);
        }
        r.cli = importWithCli(dir.path(), log, counts.entries);
        r.startUp = importAtStartUp(dir.path(), log, counts.entries, r.startUpBeforeImport);
        r.shell = importWithShell(dir.path(), csv, counts.entries);
        std::printf("round %d of %d, %lld lines, %lld rows; ratios to the shell's time, target at most 0.8:\n", n + 1,
                    roundCount, total, counts.entries);
        printRound(r, total);
        std::fflush(stdout);
        rounds.push_back(r);
    }
    if (rounds.size() > 1) {
        Round best;
        best.engine = fastest(rounds, &Round::engine);
        best.cli = fastest(rounds, &Round::cli);
        best.startUp = fastest(rounds, &Round::startUp);
        best.shell = fastest(rounds, &Round::shell);
        best.startUpBeforeImport = rounds.front().startUpBeforeImport;
        for (const Round& r : rounds)
            best.startUpBeforeImport = std::min(best.startUpBeforeImport, r.startUpBeforeImport);
        std::printf("fastest of %d rounds:\n", roundCount);
        printRound(best, total);
    }
    Summary summary{};
    summary.format = g_format == BenchFormat::ZALog ? "zalog" : g_format == BenchFormat::Netfilter ? "netfilter" : "pfirewall";
    summary.rounds = roundCount;
    summary.shell = medianSeconds(rounds, &Round::shell);
    summary.engine = medianSeconds(rounds, &Round::engine);
    summary.cli = medianSeconds(rounds, &Round::cli);
    summary.startUp = medianSeconds(rounds, &Round::startUp);
    summary.engineRatio = medianRatio(rounds, &Round::engine);
    summary.cliRatio = medianRatio(rounds, &Round::cli);
    summary.startUpRatio = medianRatio(rounds, &Round::startUp);
    if (rounds.size() > 1)
        std::printf("median of %d rounds' ratios: engine %.2f, kestrel-cli %.2f, start-up %.2f\n", roundCount, summary.engineRatio,
                    summary.cliRatio, summary.startUpRatio);
    return summary;
}

} // namespace

int main(int argc, char** argv)
{
    if (kestrel::bench::AnswerHelp(argc, argv,
            "[LINES] [--lines N] [--batch ROWS] [--rounds K] [--format zalog|netfilter|pfirewall|all] [--zalog-in-date-order]\n"
            "  an import of a generated log of N lines (1,000,000)"))
        return 0;
    long long lines = 1000000;
    int batchRows = 0;
    int roundCount = 1;
    std::vector<BenchFormat> formats{BenchFormat::ZALog};
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--lines") && i + 1 < argc)
            lines = std::atoll(argv[++i]);
        else if (!std::strcmp(argv[i], "--batch") && i + 1 < argc)
            batchRows = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--rounds") && i + 1 < argc)
            roundCount = std::max(1, std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--format") && i + 1 < argc && !std::strcmp(argv[i + 1], "zalog"))
            formats = {BenchFormat::ZALog}, ++i;
        else if (!std::strcmp(argv[i], "--format") && i + 1 < argc && !std::strcmp(argv[i + 1], "netfilter"))
            formats = {BenchFormat::Netfilter}, ++i;
        else if (!std::strcmp(argv[i], "--format") && i + 1 < argc && !std::strcmp(argv[i + 1], "pfirewall"))
            formats = {BenchFormat::Pfirewall}, ++i;
        else if (!std::strcmp(argv[i], "--zalog-in-date-order"))
            g_inDateOrder = true;
        else if (!std::strcmp(argv[i], "--format") && i + 1 < argc && !std::strcmp(argv[i + 1], "all"))
            formats = {BenchFormat::ZALog, BenchFormat::Netfilter, BenchFormat::Pfirewall}, ++i;
        else if (argv[i][0] != '-' && std::atoll(argv[i]) > 0)
            lines = std::atoll(argv[i]);
        else {
            std::fprintf(stderr, "usage: %s [LINES] [--lines N] [--batch ROWS] [--rounds K] [--format zalog|netfilter|pfirewall|all] [--zalog-in-date-order]\n",
                         argv[0]);
            return 2;
        }
    }

    QTemporaryDir dir;
    if (!dir.isValid())
        die(QStringLiteral("no temporary folder"));
    dir.setAutoRemove(qEnvironmentVariableIsEmpty("KEEP"));
    if (!qEnvironmentVariableIsEmpty("KEEP"))
        std::printf("folder: %s\n", qPrintable(dir.path()));
    qputenv("KESTREL_HOME", dir.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", dir.filePath("config").toUtf8());
    qputenv("KESTREL_SYSTEM_REGISTRY", dir.filePath("MiniLog.conf").toUtf8());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The note about problem lines at the end is answered without a person.
    Modal::setScripted(true);
    App().ProgramFolder = ResolveProgramFolder();
    QFile::copy(QCoreApplication::applicationDirPath() + "/DefPorts.dat", dir.filePath("DefPorts.dat"));

    std::vector<Summary> summaries;
    for (const BenchFormat format : formats) {
        g_format = format;
        summaries.push_back(benchFormat(dir, lines, batchRows, roundCount));
    }
    if (summaries.size() > 1) {
        std::printf("\nmedians, %lld lines (ratio: median of the rounds' ratios to the shell):\n", lines);
        std::printf("  %-10s %6s %9s %9s %6s %9s %6s %9s %6s\n", "format", "rounds", "sqlite3", "engine", "ratio", "cli",
                    "ratio", "start-up", "ratio");
        for (const Summary& s : summaries)
            std::printf("  %-10s %6d %8.3fs %8.3fs %6.2f %8.3fs %6.2f %8.3fs %6.2f\n", s.format, s.rounds, s.shell, s.engine,
                        s.engineRatio, s.cli, s.cliRatio, s.startUp, s.startUpRatio);
    }
    return 0;
}
