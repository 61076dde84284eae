// What opening the database costs where a user meets it, on a large file:
//   open_bench [ENTRIES] [--rounds K]        (default 5,000,000 entries, 5 rounds)
//
// - `kestrel-cli stats` and `kestrel-cli tagged` as processes, beside the
//   `sqlite3` shell running the same queries on the same file, each from a
//   warm page cache and from a cold one (the file's cached pages dropped
//   with posix_fadvise, so other processes on the machine keep theirs);
//   wall time and peak memory (the child's maximum resident size);
// - the window program `kestrel -d` (QT_QPA_PLATFORM=offscreen) from its
//   start to its main window shown: the diagnostic log's "Begin AutoImport"
//   line, written right after the window is shown and the events it caused
//   are handled, on a cold file;
// - both after a clean close (the light check at open) and after a run that
//   did not close the file (its marker left behind: the thorough check), so
//   the price of each check is seen;
// - first, the floor under every command: `kestrel-cli --help` beside
//   `sqlite3 -version`, a start that opens nothing (the shared libraries
//   loaded, the program set up, a text written), five starts a round.
// Medians of K rounds. Needs `sqlite3` in PATH and `kestrel`, `kestrel-cli`
// beside this program; KEEP=1 leaves the folder (and reuses a database of
// the same size made by an earlier run in OPEN_BENCH_DIR).
#include "bench_process.h"
#include "bench_support.h"
#include "core/app_state.h"
#include "database/data_access.h"
#include "import/log_location.h"
#include "platform/settings_store.h"
#include "platform/sqlite_db.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <fcntl.h>
#include <signal.h>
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

// The file's pages out of the page cache: the next read comes from disk.
void dropFromCache(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    if (fd < 0)
        return;
    fdatasync(fd);
    posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
}

void readIntoCache(const QString& path)
{
    QFile f(path);
    if (f.open(QIODevice::ReadOnly))
        while (!f.read(1 << 20).isEmpty()) {
        }
}

long medianKb(std::vector<long> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// A program folder with a database of `entries` log entries, a few
// thousand cached names of which some are tagged, and the firewall's
// settings naming a log that is not there (so that start-up asks nothing).
void makeFolder(const QString& folder, qint64 entries)
{
    const QString db = QDir(folder).filePath(QStringLiteral("Kestrel.kdb"));
    QFile::copy(BesideThisProgram("DefPorts.dat"), QDir(folder).filePath(QStringLiteral("DefPorts.dat")));
    App().ProgramFolder = folder + u'/';
    if (!QFile::exists(db)) {
        std::printf("making %lld entries...\n", (long long)entries);
        std::fflush(stdout);
        Db().CreateLog(db);
        if (!Db().LogLoaded())
            Die(QStringLiteral("cannot create %1").arg(db));
        SqliteDb& c = Db().connection();
        Transaction t(c);
        Statement insert = c.prepare(QStringLiteral(
            "INSERT INTO Kestrel (Type, [Date], [Time], Source, Destination, Transport, SourcePort, DestPort, GMT, "
            "SourceDouble, DestDouble) VALUES ('FWIN', ?, ?, ?, '192.168.1.2', 'TCP', ?, ?, '+1:00 GMT', ?, 3232235778)"));
        for (qint64 i = 0; i < entries; ++i) {
            const qint64 day = i * 3650 / std::max<qint64>(entries, 1);
            insert.bind(1, QStringLiteral("%1-%2-%3")
                               .arg(2000 + day / 365)
                               .arg(1 + day % 365 / 31, 2, 10, QLatin1Char('0'))
                               .arg(1 + day % 31 % 28, 2, 10, QLatin1Char('0')));
            insert.bind(2, QStringLiteral("%1:%2:%3").arg(i % 24, 2, 10, QLatin1Char('0')).arg(i / 24 % 60, 2, 10, QLatin1Char('0')).arg(i % 60, 2, 10, QLatin1Char('0')));
            const qint64 source = 167772160 + (i * 7919) % 200000;
            insert.bind(3, QStringLiteral("%1.%2.%3.%4").arg(source >> 24).arg(source >> 16 & 255).arg(source >> 8 & 255).arg(source & 255));
            insert.bind(4, qint64(1024 + i % 60000));
            insert.bind(5, qint64(i % 9 == 0 ? 80 : 135 + i % 400));
            insert.bind(6, double(source));
            insert.run();
        }
        insert = Statement();
        Statement cache = c.prepare(QStringLiteral(
            "INSERT INTO IPLookup (IPAddress, DomainName, Tagged, Friendly, IPDouble) VALUES (?, ?, ?, 0, ?)"));
        for (qint64 i = 0; i < 20000; ++i) {
            const qint64 address = 167772160 + i * 10;
            cache.bind(1, QStringLiteral("%1.%2.%3.%4").arg(address >> 24).arg(address >> 16 & 255).arg(address >> 8 & 255).arg(address & 255));
            cache.bind(2, QStringLiteral("host-%1.example.net").arg(i));
            cache.bind(3, qint64(i % 200 == 0));
            cache.bind(4, double(address));
            cache.run();
        }
        cache = Statement();
        t.commit();
        Db().CloseLog();
    }
    qputenv("KESTREL_SYSTEM_REGISTRY", QDir(folder).filePath(QStringLiteral("MiniLog.conf")).toUtf8());
    cRegReadWrite registry;
    const QString key = QString::fromLatin1(kMiniLogKey);
    registry.WriteValue(key, QStringLiteral("Directory"), folder + u'/');
    registry.WriteValue(key, QStringLiteral("Filename"), QStringLiteral("ZALog.txt"));
    registry.WriteValue(key, QStringLiteral("EnableLog"), QStringLiteral("1"));
}

// The window program from its start to its main window shown.
double windowShown(const QString& folder, bool& ok)
{
    const QString log = QDir(folder).filePath(QStringLiteral("diagnostic.log"));
    QFile::remove(log);
    QElapsedTimer timer;
    timer.start();
    const QByteArray program = QFile::encodeName(BesideThisProgram("kestrel"));
    const QByteArray outPath = QFile::encodeName(QDir(folder).filePath(QStringLiteral("window.out")));
    char* argv[] = {const_cast<char*>(program.constData()), const_cast<char*>("-d"), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        Die(QStringLiteral("cannot start %1").arg(QString::fromLocal8Bit(program)));
    double shown = -1;
    while (timer.elapsed() < 60000) {
        QFile f(log);
        if (f.open(QIODevice::ReadOnly) && f.readAll().contains("Begin AutoImport")) {
            shown = timer.nsecsElapsed() / 1e9;
            break;
        }
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid)
            break;
        QThread::usleep(500);
    }
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    ok = shown >= 0;
    return shown;
}

} // namespace

int main(int argc, char** argv)
{
    if (kestrel::bench::AnswerHelp(argc, argv,
            "[ENTRIES] [--rounds K]\n"
            "  opening a database of ENTRIES entries (5,000,000) by kestrel-cli and the window beside sqlite3"))
        return 0;
    QCoreApplication app(argc, argv);
    qint64 entries = 5'000'000;
    int rounds = 5;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--rounds") && i + 1 < args.size())
            rounds = args[++i].toInt();
        else
            entries = args[i].toLongLong();
    }
    QTemporaryDir temporary;
    const QString base = qEnvironmentVariableIsSet("OPEN_BENCH_DIR") ? qEnvironmentVariable("OPEN_BENCH_DIR") : temporary.path();
    temporary.setAutoRemove(!qEnvironmentVariableIsSet("KEEP"));
    const QString folder = QDir(base).filePath(QStringLiteral("open%1").arg(entries));
    QDir().mkpath(folder);
    qputenv("KESTREL_HOME", folder.toUtf8());
    qputenv("XDG_CONFIG_HOME", QDir(folder).filePath(QStringLiteral("config")).toUtf8());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    makeFolder(folder, entries);
    const QString db = QDir(folder).filePath(QStringLiteral("Kestrel.kdb"));
    const QString marker = db + QStringLiteral(".open");
    const QString out = QDir(folder).filePath(QStringLiteral("run.out"));
    std::printf("%lld entries, file %.0f MB, %d rounds (medians)\n", (long long)entries,
                double(QFileInfo(db).size()) / 1e6, rounds);

    {
        std::vector<double> cliTimes, shellTimes;
        std::vector<long> cliRss, shellRss;
        for (int r = 0; r < rounds * 5; ++r) {
            const ProcessRun cli = RunToEnd(BesideThisProgram("kestrel-cli"), {QStringLiteral("--help")}, out);
            const ProcessRun shell = RunToEnd(QStringLiteral("sqlite3"), {QStringLiteral("-version")}, out);
            cliTimes.push_back(cli.seconds);
            cliRss.push_back(cli.maxRssKb);
            shellTimes.push_back(shell.seconds);
            shellRss.push_back(shell.maxRssKb);
        }
        const double c = Median(cliTimes), s = Median(shellTimes);
        std::printf("start  %-19s kestrel-cli %7.3f s %7.1f MB | sqlite3 %7.3f s %6.1f MB | ratio %.2f\n", "(nothing opened)",
                    c, medianKb(cliRss) / 1024.0, s, medianKb(shellRss) / 1024.0, s > 0 ? c / s : 0.0);
        std::fflush(stdout);
    }

    struct Query {
        const char* name;
        QStringList cli;
        QString sql;
    };
    const std::vector<Query> queries = {
        {"stats", {QStringLiteral("stats")},
         QStringLiteral("SELECT COUNT(*) FROM Kestrel; SELECT COUNT(*) FROM IPLookup; SELECT COUNT(*) FROM Ports;")},
        {"tagged", {QStringLiteral("tagged")},
         QStringLiteral("SELECT * FROM IPLookup WHERE Tagged=1 ORDER BY IPDouble, IPAddress;")},
    };
    for (const bool cold : {false, true}) {
        for (const bool unclean : {false, true}) {
            for (const Query& q : queries) {
                std::vector<double> cliTimes, shellTimes;
                std::vector<long> cliRss, shellRss;
                for (int r = 0; r < rounds; ++r) {
                    if (unclean) {
                        QFile m(marker);
                        m.open(QIODevice::WriteOnly);
                    } else {
                        QFile::remove(marker);
                    }
                    cold ? dropFromCache(db) : readIntoCache(db);
                    const ProcessRun cli = RunToEnd(BesideThisProgram("kestrel-cli"), QStringList{QStringLiteral("--home"), folder} + q.cli, out);
                    cold ? dropFromCache(db) : readIntoCache(db);
                    const ProcessRun shell = RunToEnd(QStringLiteral("sqlite3"), {db, q.sql}, out);
                    cliTimes.push_back(cli.seconds);
                    cliRss.push_back(cli.maxRssKb);
                    shellTimes.push_back(shell.seconds);
                    shellRss.push_back(shell.maxRssKb);
                }
                const double c = Median(cliTimes), s = Median(shellTimes);
                std::printf("%-6s %-4s %-14s kestrel-cli %7.3f s %7.1f MB | sqlite3 %7.3f s %6.1f MB | ratio %.2f\n",
                            q.name, cold ? "cold" : "warm", unclean ? "after a kill" : "after a close", c,
                            medianKb(cliRss) / 1024.0, s, medianKb(shellRss) / 1024.0, s > 0 ? c / s : 0.0);
                std::fflush(stdout);
            }
        }
    }
    for (const bool unclean : {false, true}) {
        std::vector<double> shown;
        for (int r = 0; r < rounds; ++r) {
            if (unclean) {
                QFile m(marker);
                m.open(QIODevice::WriteOnly);
            } else {
                QFile::remove(marker);
            }
            dropFromCache(db);
            bool ok = false;
            const double t = windowShown(folder, ok);
            if (!ok)
                Die(QStringLiteral("the window was not shown; see %1").arg(QDir(folder).filePath(QStringLiteral("window.out"))));
            shown.push_back(t);
        }
        std::printf("window cold %-14s shown after %.3f s\n", unclean ? "after a kill" : "after a close", Median(shown));
        std::fflush(stdout);
    }
    QFile::remove(marker);
    return 0;
}
