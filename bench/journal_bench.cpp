// Reads the kernel firewall entries of a journal the way an import does
// (sd-journal, the kernel transport only, each message through the kernel
// firewall reader) and compares the time with journalctl writing the same
// journal in its export format to /dev/null: the floor of reading the
// journal at all. Then `kestrel-cli import` of the journal into a new store,
// against the sqlite3 shell importing the same rows as CSV into the same
// table with the program's settings (as import_bench does for files).
//   journal_bench [--entries N] [--rounds R] [--keep DIR]
// A journal of N kernel entries (default 1,000,000; one in ten another
// kernel message) is made first by systemd-journal-remote in a temporary
// folder (or DIR, reused when it already holds one).
#include "import/log_format.h"
#include "import/netfilter_message.h"
#include "platform/journal_reader.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench_support.h"

using namespace kestrel;

namespace {

// Takes the first of two fixed paths that holds an executable. An empty result means neither does;
// main stops on that before makeJournal could start a program with no name.
QString journalRemote()
{
    for (const char* path : {"/lib/systemd/systemd-journal-remote", "/usr/lib/systemd/systemd-journal-remote"})
        if (QFileInfo(QLatin1String(path)).isExecutable())
            return QLatin1String(path);
    return QString();
}

// Streams the entries in the journal export format into the tool's standard input (the "-"
// argument), so the journal is never held whole in memory. True only when the tool started,
// finished and returned 0.
bool makeJournal(const QString& folder, long long entries)
{
    QProcess remote;
    remote.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    remote.start(journalRemote(), {QStringLiteral("--output=") + folder + QStringLiteral("/bench.journal"), QStringLiteral("-")});
    if (!remote.waitForStarted())
        return false;
    // Microseconds. Entries are 1000 apart, that is 1 ms, and the start is a whole second, so
    // entries 0 to 999 share one second, 1000 to 1999 the next.
    const long long start = 1704110462000000LL;
    QByteArray chunk;
    for (long long i = 0; i < entries; ++i) {
        chunk += "__REALTIME_TIMESTAMP=" + QByteArray::number(start + i * 1000) + '\n';
        chunk += "__MONOTONIC_TIMESTAMP=" + QByteArray::number(1000000 + i * 1000) + '\n';
        chunk += "_BOOT_ID=0123456789abcdef0123456789abcdef\n_HOSTNAME=benchbox\n_TRANSPORT=kernel\nSYSLOG_IDENTIFIER=kernel\n";
        // Entries 9, 19, 29 and so on are the other kernel messages: 25 entries give 2 of them and
        // 23 firewall lines. The empty line after each MESSAGE ends the entry in the export
        // format.
        if (i % 10 == 9) {
            chunk += "MESSAGE=usb 1-1: new high-speed USB device number " + QByteArray::number(i) + "\n\n";
        } else {
            chunk += "MESSAGE=[UFW BLOCK] IN=eth0 OUT= MAC=52:54:00:12:34:56:52:54:00:65:43:21:08:00 SRC=203.0.113."
                + QByteArray::number(i % 250) + " DST=192.168.1.10 LEN=60 TOS=0x00 PREC=0x00 TTL=52 ID="
                + QByteArray::number(i % 65536) + " DF PROTO=TCP SPT=" + QByteArray::number(1024 + i % 60000)
                + " DPT=" + QByteArray::number(i % 1024) + " WINDOW=64240 RES=0x00 SYN URGP=0\n\n";
        }
        // Hands over about 1 MiB at a time. QProcess only buffers a write and no event loop runs
        // here, so without the wait the data would pile up in this process.
        if (chunk.size() > (1 << 20)) {
            remote.write(chunk);
            remote.waitForBytesWritten(-1);
            chunk.clear();
        }
    }
    remote.write(chunk);
    remote.waitForBytesWritten(-1);
    // The end of its input is what lets the tool finish; without it the wait below, which has no
    // time limit, would not return.
    remote.closeWriteChannel();
    return remote.waitForFinished(-1) && remote.exitCode() == 0;
}

// kernel counts what the reader delivered, entries only what the firewall reader accepted. The
// second is also the row count that importRound expects in both stores.
struct Counts {
    long long kernel = 0;
    long long entries = 0;
};

// Runs inside the timed part of main, so work added to the loop shows in the measured ratio. A
// journal that can't be opened ends the whole program, so the caller needs no error check.
Counts readAll(const QString& folder)
{
    Counts c;
    QString error;
    const auto reader = JournalReader::open(folder, &error);
    if (!reader) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        std::exit(1);
    }
    reader->startAfter(QString(), 0);
    JournalEntry je;
    LogEntry entry;
    LineProblem problem = LineProblem::None;
    LogStamp stamp;
    while (reader->next(je)) {
        ++c.kernel;
        // The stamp as the import makes it, once per second of entries.
        const qint64 seconds = je.realtimeUsec / 1000000;
        // Local date and time. The division has dropped the fraction: 1704110462999000 µs becomes
        // second 1704110462.
        const QDateTime at = QDateTime::fromSecsSinceEpoch(seconds);
        stamp.date = at.date();
        stamp.time = at.time();
        if (ReadNetfilterMessage(je.message, stamp, entry, problem) == NetfilterLine::Entry)
            ++c.entries;
    }
    return c;
}

// Shared by the CSV export, the staging table and the INSERT in importRound. That INSERT's SELECT
// spells the columns out again, and values are matched by position, so a change here must be made
// there in the same order.
const char* const kColumns =
    "Type, Date, Time, Source, Destination, Transport, SourcePort, DestPort, GMT, SourceDouble, DestDouble, Rule, Detail";

// Runs `program`; the seconds it took, or -1 when it failed (said on stderr).
double timed(const QString& program, const QStringList& arguments, const QProcessEnvironment& env,
             const QString& input = QString(), QByteArray* output = nullptr)
{
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    if (!input.isEmpty())
        child.setStandardInputFile(input);
    // The clock covers starting the child, its run and its exit, but not copying its output to the
    // caller.
    QElapsedTimer t;
    t.start();
    child.start(program, arguments);
    // A program that could not be started fails here too, as waitForFinished then returns false.
    if (!child.waitForFinished(-1) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
        std::fprintf(stderr, "%s failed (exit %d): %s\n", qPrintable(program), child.exitCode(), child.readAllStandardOutput().constData());
        return -1;
    }
    const double seconds = t.nsecsElapsed() / 1e9;
    if (output)
        *output = child.readAllStandardOutput();
    return seconds;
}

// The time from timed serves only as a failure sign. The -1 can't equal a real count, so the
// callers' comparison catches a failed query as well.
long long countRows(const QString& database, const QProcessEnvironment& env)
{
    QByteArray out;
    if (timed(QStringLiteral("sqlite3"), {database, QStringLiteral("SELECT count(*) FROM Kestrel")}, env, QString(), &out) < 0)
        return -1;
    return out.trimmed().toLongLong();
}

struct ImportRound {
    double cli = 0;
    double shell = 0;
};

// One round of kestrel-cli import of `journal` into a new store in
// `root`, then the shell's import of the same rows; false when either went
// wrong or stored another count than `expected`.
bool importRound(const QString& root, const QString& journal, long long expected, bool first, ImportRound& round)
{
    // A copy: the changes reach the children started with it, not this process.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QString home = root + QStringLiteral("/home");
    env.insert(QStringLiteral("KESTREL_HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), root + QStringLiteral("/config"));
    env.insert(QStringLiteral("KESTREL_SYSTEM_REGISTRY"), root + QStringLiteral("/config/registry.conf"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // The previous round's store goes with the folder; otherwise its rows could be counted again.
    QDir(home).removeRecursively();
    QDir().mkpath(home);
    QDir().mkpath(root + QStringLiteral("/config"));
    const QString cli = QCoreApplication::applicationDirPath() + QStringLiteral("/kestrel-cli");
    // Tells the program where the journal is. It must come before the import and is left out of
    // the measured time.
    if (timed(cli, {QStringLiteral("logs"), QStringLiteral("--location"), QStringLiteral("journal:") + journal}, env) < 0)
        return false;
    round.cli = timed(cli, {QStringLiteral("import")}, env);
    const QString store = home + QStringLiteral("/Kestrel.kdb");
    if (round.cli < 0 || countRows(store, env) != expected) {
        std::fprintf(stderr, "kestrel-cli import stored another count than %lld\n", expected);
        return false;
    }
    const QString csv = root + QStringLiteral("/rows.csv");
    const QString empty = root + QStringLiteral("/empty.kdb");
    const QString script = root + QStringLiteral("/shell.sql");
    // The CSV, the emptied store and the script are made once and reused, so a call with first
    // false needs an earlier successful one with first true in the same root.
    if (first) {
        QByteArray rows;
        if (timed(QStringLiteral("sqlite3"), {QStringLiteral("-csv"), store,
                  QStringLiteral("SELECT %1 FROM Kestrel ORDER BY ID").arg(QLatin1String(kColumns))}, env, QString(), &rows) < 0)
            return false;
        QFile out(csv);
        if (!out.open(QIODevice::WriteOnly) || out.write(rows) != rows.size())
            return false;
        out.close();
        // QFile::copy refuses to overwrite, so the target has to go first; the same holds for
        // shell.kdb below.
        QFile::remove(empty);
        // Emptying a copy keeps the program's own table and indexes for the shell to fill. VACUUM
        // gives back the freed pages, so the shell starts from a small file.
        if (!QFile::copy(store, empty) || timed(QStringLiteral("sqlite3"), {empty, QStringLiteral("DELETE FROM Kestrel; VACUUM;")}, env) < 0)
            return false;
        QFile sql(script);
        if (!sql.open(QIODevice::WriteOnly))
            return false;
        // The settings the program's own connection uses; the staging table
        // has the columns' types, so the INSERT converts nothing the
        // program would not.
        sql.write("PRAGMA journal_mode=DELETE;\nPRAGMA synchronous=NORMAL;\nPRAGMA foreign_keys=OFF;\nPRAGMA cache_size=-16000;\n"
                  "CREATE TEMP TABLE Staging AS SELECT " + QByteArray(kColumns) + " FROM Kestrel LIMIT 0;\n"
                  ".import --csv " + QFile::encodeName(csv) + " Staging\n"
                  "INSERT INTO Kestrel (" + QByteArray(kColumns) + ") SELECT Type, Date, Time, Source, Destination, "
                  "Transport, NULLIF(SourcePort, ''), NULLIF(DestPort, ''), GMT, SourceDouble, DestDouble, NULLIF(Rule, ''), "
                  "NULLIF(Detail, '') FROM Staging;\n");
    }
    // Each round fills a fresh copy of the emptied store, and the copying is not timed.
    const QString shellStore = root + QStringLiteral("/shell.kdb");
    QFile::remove(shellStore);
    if (!QFile::copy(empty, shellStore))
        return false;
    round.shell = timed(QStringLiteral("sqlite3"), {shellStore}, env, script);
    if (round.shell < 0 || countRows(shellStore, env) != expected) {
        std::fprintf(stderr, "the sqlite3 shell stored another count than %lld\n", expected);
        return false;
    }
    return true;
}

// Sorts its own copy, leaving the caller's order alone. Needs at least one value, which main
// ensures by raising --rounds to 1 or more. An even count takes the upper middle: of four values,
// the third.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

// Returns 0 when both ratios meet their targets, 1 when a step failed and 2 when everything ran
// but a target was missed.
int main(int argc, char** argv)
{
    if (bench::AnswerHelp(argc, argv,
            "[--entries N] [--rounds R] [--keep DIR]\n"
            "  reads a journal of N kernel entries (1,000,000) as an import does, against journalctl -o export"))
        return 0;
    QCoreApplication app(argc, argv);   // kestrel-cli is looked for beside this program
    long long entries = 1000000;
    int rounds = 3;
    QString keep;
    for (int i = 1; i < argc; ++i) {
        // An option given last, without its value, is passed over and the default stays; so are
        // unknown words.
        if (!std::strcmp(argv[i], "--entries") && i + 1 < argc)
            entries = std::atoll(argv[++i]);
        else if (!std::strcmp(argv[i], "--rounds") && i + 1 < argc)
            rounds = std::max(1, std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--keep") && i + 1 < argc)
            keep = QString::fromLocal8Bit(argv[++i]);
    }
    if (journalRemote().isEmpty()) {
        std::fprintf(stderr, "systemd-journal-remote is not installed\n");
        return 1;
    }
    QTemporaryDir temporary;
    const QString folder = keep.isEmpty() ? temporary.path() : keep;
    QDir().mkpath(folder);
    // A journal already in the folder is used as it is, and --entries then has no effect. The
    // figures printed later come from counting what was read.
    if (QDir(folder).entryList({QStringLiteral("*.journal")}).isEmpty()) {
        QElapsedTimer made;
        made.start();
        if (!makeJournal(folder, entries)) {
            std::fprintf(stderr, "systemd-journal-remote failed\n");
            return 1;
        }
        std::printf("journal of %lld entries made in %.1f s\n", entries, made.elapsed() / 1000.0);
    }

    std::vector<double> ours, floor;
    Counts counts;
    for (int round = 0; round < rounds; ++round) {
        // The two readings alternate within a round, so a slow spell of the machine is likelier to
        // touch both.
        QElapsedTimer t;
        t.start();
        counts = readAll(folder);
        ours.push_back(t.nsecsElapsed() / 1e9);

        t.restart();
        QProcess journalctl;
        journalctl.setStandardOutputFile(QStringLiteral("/dev/null"));
        journalctl.start(QStringLiteral("journalctl"), {QStringLiteral("--directory=") + folder, QStringLiteral("-o"), QStringLiteral("export")});
        if (!journalctl.waitForFinished(-1) || journalctl.exitCode() != 0) {
            std::fprintf(stderr, "journalctl failed\n");
            return 1;
        }
        floor.push_back(t.nsecsElapsed() / 1e9);
    }
    const double a = median(ours), b = median(floor);
    std::printf("kernel entries read: %lld, firewall entries: %lld\n", counts.kernel, counts.entries);
    std::printf("read + firewall reader: median %.3f s of %d rounds (%.0f entries/s)\n", a, rounds, counts.kernel / a);
    std::printf("journalctl -o export > /dev/null: median %.3f s\n", b);
    std::printf("ratio %.2f (target at most 1.50)\n", a / b);

    // Apart from the journal's folder, so a folder given with --keep gets no stores or scripts.
    QTemporaryDir work;
    std::vector<double> ratios;
    for (int round = 0; round < rounds; ++round) {
        ImportRound r;
        if (!importRound(work.path(), folder, counts.entries, round == 0, r))
            return 1;
        std::printf("kestrel-cli import %.3f s, sqlite3 CSV import %.3f s: ratio %.2f\n", r.cli, r.shell, r.cli / r.shell);
        ratios.push_back(r.cli / r.shell);
    }
    // The median of the rounds' own ratios, unlike a / b above, which divides two medians.
    const double importRatio = median(ratios);
    std::printf("kestrel-cli import against the shell: median ratio %.2f of %d rounds (target at most 0.80)\n", importRatio, rounds);
    return a / b <= 1.5 && importRatio <= 0.8 ? 0 : 2;
}
