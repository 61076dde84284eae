// Reads the kernel firewall entries of a journal the way an import does
// (sd-journal, the kernel transport only, each message through the kernel
// firewall reader) and compares the time with journalctl writing the same
// journal in its export format to /dev/null: the floor of reading the
// journal at all.
//   journal_bench [--entries N] [--rounds R] [--keep DIR]
// A journal of N kernel entries (default 1,000,000; one in ten another
// kernel message) is made first by systemd-journal-remote in a temporary
// folder (or DIR, reused when it already holds one).
#include "import/log_format.h"
#include "import/netfilter_message.h"
#include "platform/journal_reader.h"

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

QString journalRemote()
{
    for (const char* path : {"/lib/systemd/systemd-journal-remote", "/usr/lib/systemd/systemd-journal-remote"})
        if (QFileInfo(QLatin1String(path)).isExecutable())
            return QLatin1String(path);
    return QString();
}

bool makeJournal(const QString& folder, long long entries)
{
    QProcess remote;
    remote.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    remote.start(journalRemote(), {QStringLiteral("--output=") + folder + QStringLiteral("/bench.journal"), QStringLiteral("-")});
    if (!remote.waitForStarted())
        return false;
    const long long start = 1704110462000000LL;
    QByteArray chunk;
    for (long long i = 0; i < entries; ++i) {
        chunk += "__REALTIME_TIMESTAMP=" + QByteArray::number(start + i * 1000) + '\n';
        chunk += "__MONOTONIC_TIMESTAMP=" + QByteArray::number(1000000 + i * 1000) + '\n';
        chunk += "_BOOT_ID=0123456789abcdef0123456789abcdef\n_HOSTNAME=benchbox\n_TRANSPORT=kernel\nSYSLOG_IDENTIFIER=kernel\n";
        if (i % 10 == 9) {
            chunk += "MESSAGE=usb 1-1: new high-speed USB device number " + QByteArray::number(i) + "\n\n";
        } else {
            chunk += "MESSAGE=[UFW BLOCK] IN=eth0 OUT= MAC=52:54:00:12:34:56:52:54:00:65:43:21:08:00 SRC=203.0.113."
                + QByteArray::number(i % 250) + " DST=192.168.1.10 LEN=60 TOS=0x00 PREC=0x00 TTL=52 ID="
                + QByteArray::number(i % 65536) + " DF PROTO=TCP SPT=" + QByteArray::number(1024 + i % 60000)
                + " DPT=" + QByteArray::number(i % 1024) + " WINDOW=64240 RES=0x00 SYN URGP=0\n\n";
        }
        if (chunk.size() > (1 << 20)) {
            remote.write(chunk);
            remote.waitForBytesWritten(-1);
            chunk.clear();
        }
    }
    remote.write(chunk);
    remote.waitForBytesWritten(-1);
    remote.closeWriteChannel();
    return remote.waitForFinished(-1) && remote.exitCode() == 0;
}

struct Counts {
    long long kernel = 0;
    long long entries = 0;
};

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
        const QDateTime at = QDateTime::fromSecsSinceEpoch(seconds);
        stamp.date = at.date();
        stamp.time = at.time();
        if (ReadNetfilterMessage(je.message, stamp, entry, problem) == NetfilterLine::Entry)
            ++c.entries;
    }
    return c;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    if (bench::AnswerHelp(argc, argv,
            "[--entries N] [--rounds R] [--keep DIR]\n"
            "  reads a journal of N kernel entries (1,000,000) as an import does, against journalctl -o export"))
        return 0;
    long long entries = 1000000;
    int rounds = 3;
    QString keep;
    for (int i = 1; i < argc; ++i) {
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
    return a / b <= 1.5 ? 0 : 2;
}
