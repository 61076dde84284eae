// The bulk look-up of N distinct unresolved addresses (10,000 unless given)
// against two DNS servers on 127.0.0.1 that the bench starts itself:
//  - "silent 30%": answers at once, but never answers 30% of the names (as
//    reverse zones whose name servers are dead);
//  - "holds 150": answers every name after 10 ms (it asks upstream), holds
//    150 queries at most and drops every query beyond them (as dnsmasq past
//    its dns-forward-max).
// For each it runs the look-up as it paces itself, with the old fixed 256
// in flight, and one address after another (on a sample, scaled up: one at
// a time the silent names alone take N x 0.3 s), and prints wall time and
// how many addresses ended without a name or without an answer.
//
//   bulk_lookup_bench [N] [--rounds R]   (R: runs of each paced and fixed
//                                         look-up; the median is printed)

#include "address/bulk_lookup.h"
#include "bench_support.h"
#include "core/app_state.h"
#include "database/data_access.h"
#include "platform/modal.h"
#include "platform/sqlite_db.h"
#include "support/dns_servers.h"
#include "support/ptr_load_server.h"

#include <QApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using kestrel::test::PtrLoadServer;

// The bench's addresses: number i as 20.0.0.1 + i, never in 10.x or
// 127.x; a run of ten holds three the silent server never answers.
QString AddressOf(int i)
{
    const quint32 a = (20u << 24) + quint32(i) + 1;
    return QStringLiteral("%1.%2.%3.%4").arg(a >> 24).arg((a >> 16) & 255).arg((a >> 8) & 255).arg(a & 255);
}

// The log holds addresses first .. first+count-1 as sources; the cache is
// emptied.
void FillLog(int first, int count)
{
    kestrel::SqliteDb& db = kestrel::Db().connection();
    db.exec(QStringLiteral("DELETE FROM Kestrel; DELETE FROM IPLookup; DELETE FROM IPLookup2"));
    kestrel::Transaction transaction(db);
    kestrel::Statement insert = db.prepare(QStringLiteral(
        "INSERT INTO Kestrel (Type, Date, Time, Source, SourcePort, Destination, DestPort, Transport) "
        "VALUES ('FWIN', '2026-12-15', '10:00:00', ?, 1024, '10.0.0.1', 80, 'TCP')"));
    for (int i = first; i < first + count; ++i) {
        insert.bind(1, AddressOf(i));
        insert.run();
    }
    transaction.commit();
}

class Quiet : public kestrel::BulkLookupListener {};

struct Figures {
    double seconds = 0;
    int resolved = 0;
    int unresolved = 0;   // unanswered included
    int unanswered = 0;
    int retried = 0;
    long dropped = 0;     // by the server, beyond what it holds
};

Figures Run(const PtrLoadServer::Shape& shape, int first, int count, int inFlight, bool adaptive, bool viaDnsmasq = false)
{
    FillLog(first, count);
    PtrLoadServer server(shape);
    std::unique_ptr<kestrel::test::DnsmasqServer> dnsmasq;
    if (viaDnsmasq)
        dnsmasq = std::make_unique<kestrel::test::DnsmasqServer>(kestrel::test::DnsHosts{}, server.server());
    kestrel::BulkLookupOptions options;
    options.servers = dnsmasq ? dnsmasq->server() : server.server();
    options.maxInFlight = inFlight;
    options.adaptive = adaptive;
    Quiet quiet;
    const auto start = Clock::now();
    const kestrel::BulkLookupResult result = kestrel::RunBulkLookup(QStringLiteral("Kestrel"), options, quiet);
    Figures f;
    f.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (!result.failure.isEmpty()) {
        std::fprintf(stderr, "the look-up failed: %s\n", result.failure.toUtf8().constData());
        std::exit(1);
    }
    f.resolved = result.resolved;
    f.unresolved = result.unresolved;
    f.unanswered = result.unanswered;
    f.retried = result.retried;
    // What dnsmasq refused is not counted anywhere.
    f.dropped = viaDnsmasq ? -1 : server.dropped();
    return f;
}

// The run whose time is the median of `rounds`.
Figures Median(int rounds, const std::function<Figures()>& run)
{
    std::vector<Figures> all;
    for (int r = 0; r < rounds; ++r)
        all.push_back(run());
    std::sort(all.begin(), all.end(), [](const Figures& a, const Figures& b) { return a.seconds < b.seconds; });
    return all[all.size() / 2];
}

void Print(const char* how, const Figures& f, const char* note = "")
{
    const std::string dropped = f.dropped < 0 ? std::string("     -") : std::to_string(f.dropped);
    std::printf("  %-26s %8.2f s   resolved %5d   unresolved %5d (no answer %5d)   asked again %5d   dropped by the server %6s%s\n",
                how, f.seconds, f.resolved, f.unresolved, f.unanswered, f.retried, dropped.c_str(), note);
}

// One address after another over the first `sample` addresses, scaled to
// `n`: the counts by proportion, the time by the sample's own. The one
// destination, 10.0.0.1 (never sent), is not scaled.
Figures Serial(const PtrLoadServer::Shape& shape, int n, int sample, bool viaDnsmasq = false)
{
    Figures f = Run(shape, 0, sample, 1, true, viaDnsmasq);
    const double scale = double(n) / sample;
    f.seconds *= scale;
    f.resolved = int(f.resolved * scale + 0.5);
    f.unresolved = int((f.unresolved - 1) * scale + 0.5) + 1;
    f.unanswered = int(f.unanswered * scale + 0.5);
    f.retried = int(f.retried * scale + 0.5);
    if (f.dropped > 0)
        f.dropped = long(f.dropped * scale + 0.5);
    return f;
}

} // namespace

int main(int argc, char** argv)
{
    if (kestrel::bench::AnswerHelp(argc, argv,
            "[ADDRESSES] [--rounds R]\n"
            "  distinct unresolved addresses (10,000) looked up against two servers on 127.0.0.1:\n"
            "  one that never answers 30% of names, one that drops every query beyond 150 held"))
        return 0;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    kestrel::Modal::setScripted(true);
    int n = 10000;
    int rounds = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc)
            rounds = std::max(1, std::atoi(argv[++i]));
        else
            n = std::max(10, std::atoi(argv[i]));
    }

    QTemporaryDir home;
    qputenv("KESTREL_HOME", home.path().toUtf8());
    kestrel::ResetDb();
    kestrel::App().ProgramFolder = kestrel::ResolveProgramFolder();
    // No port data needed: the database is kept without it.
    kestrel::Db().CreateLog(kestrel::ProgramFile("Kestrel.kdb"));
    if (!kestrel::Db().LogLoaded()) {
        std::fprintf(stderr, "cannot create the database\n");
        return 1;
    }
    const int paced = kestrel::BulkLookupOptions{}.maxInFlight;

    PtrLoadServer::Shape silent;
    silent.silentTenths = 3;
    std::printf("bulk look-up of %d distinct addresses, median of %d round%s\n", n, rounds, rounds == 1 ? "" : "s");
    std::printf("server \"silent 30%%\": answers at once, never answers 30%% of the names\n");
    Print("paced (at most 8192)", Median(rounds, [&] { return Run(silent, 0, n, paced, true); }));
    Print("fixed 256 in flight", Median(rounds, [&] { return Run(silent, 0, n, 256, false); }));
    // One at a time waits the whole time-out for every silent name: 30
    // addresses (9 silent) stand for the rest.
    Print("one at a time", Serial(silent, n, std::min(n, 30)), "   (30 addresses, scaled)");

    PtrLoadServer::Shape holds;
    holds.hold = std::chrono::milliseconds(10);
    holds.maxOutstanding = 150;
    std::printf("server \"holds 150\": answers every name after 10 ms, drops every query beyond 150 held\n");
    Print("paced (at most 8192)", Median(rounds, [&] { return Run(holds, 0, n, paced, true); }));
    Print("fixed 256 in flight", Median(rounds, [&] { return Run(holds, 0, n, 256, false); }));
    Print("one at a time", Serial(holds, n, std::min(n, 300)), "   (300 addresses, scaled)");

    PtrLoadServer::Shape upstream;
    upstream.hold = std::chrono::milliseconds(10);
    bool haveDnsmasq = true;
    try {
        kestrel::test::DnsmasqServer probe(kestrel::test::DnsHosts{});
    } catch (const std::exception& e) {
        haveDnsmasq = false;
        std::printf("dnsmasq: not run (%s)\n", e.what());
    }
    if (haveDnsmasq) {
        std::printf("dnsmasq forwarding (dns-forward-max 150, no cache) to a server that answers after 10 ms\n");
        Print("paced (at most 8192)", Median(rounds, [&] { return Run(upstream, 0, n, paced, true, true); }));
        Print("fixed 256 in flight", Median(rounds, [&] { return Run(upstream, 0, n, 256, false, true); }));
        Print("one at a time", Serial(upstream, n, std::min(n, 300), true), "   (300 addresses, scaled)");
    }
    kestrel::ResetDb();
    return 0;
}
