// The bulk look-up of N distinct unresolved addresses (10,000 unless given)
// against a DNS server on 127.0.0.1 that answers 70% of the queries and
// never answers the other 30%. One look-up after another would wait the
// whole second for every silent address; this prints the wall time of the
// run, the peak memory, and that one-at-a-time estimate.
//
//   bulk_lookup_bench [N] [in-flight]

#include "address/bulk_lookup.h"
#include "bench_support.h"
#include "core/app_state.h"
#include "database/data_access.h"
#include "platform/modal.h"
#include "platform/sqlite_db.h"

#include <QApplication>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The bench's addresses: number i as 20.0.0.0 + i, never in 10.x or 127.x.
QString AddressOf(int i)
{
    const quint32 a = (20u << 24) + quint32(i) + 1;
    return QStringLiteral("%1.%2.%3.%4").arg(a >> 24).arg((a >> 16) & 255).arg((a >> 8) & 255).arg(a & 255);
}

// A UDP server on 127.0.0.1 that answers a PTR query when the address's
// number modulo 10 is 3 or more (70%) and drops the rest (30%).
class LoopbackServer {
public:
    LoopbackServer()
    {
        m_fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        int buffer = 4 << 20;
        ::setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
        if (::bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0
            || ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
            std::fprintf(stderr, "cannot bind a UDP socket on 127.0.0.1\n");
            std::exit(1);
        }
        m_port = ntohs(a.sin_port);
        m_thread = std::thread([this] { serve(); });
    }
    ~LoopbackServer()
    {
        m_stop = true;
        m_thread.join();
        ::close(m_fd);
    }
    QString server() const { return QStringLiteral("127.0.0.1:%1").arg(m_port); }
    long answered() const { return m_answered; }
    long dropped() const { return m_dropped; }

private:
    void serve()
    {
        unsigned char q[512];
        while (!m_stop) {
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0)
                continue;
            sockaddr_in from{};
            socklen_t len = sizeof from;
            const ssize_t n = ::recvfrom(m_fd, q, sizeof q, 0, reinterpret_cast<sockaddr*>(&from), &len);
            if (n < 12)
                continue;
            // The question's name: d.c.b.a.in-addr.arpa.
            int octets[4] = {0, 0, 0, 0};
            size_t at = 12;
            for (int k = 0; k < 4 && at < size_t(n); ++k) {
                const int labelLength = q[at++];
                octets[k] = std::atoi(std::string(reinterpret_cast<const char*>(q + at), size_t(labelLength)).c_str());
                at += size_t(labelLength);
            }
            while (at < size_t(n) && q[at] != 0)
                at += size_t(q[at]) + 1;
            const size_t questionEnd = at + 1 + 4;
            if (questionEnd > size_t(n))
                continue;
            const quint32 address = (quint32(octets[3]) << 24) | (quint32(octets[2]) << 16) | (quint32(octets[1]) << 8)
                                    | quint32(octets[0]);
            const quint32 number = address - (20u << 24) - 1;
            if (number % 10 < 3) {
                ++m_dropped;
                continue;
            }
            std::string answer(reinterpret_cast<const char*>(q), questionEnd);
            answer[2] = char(0x81); // response, recursion desired
            answer[3] = char(0x80); // recursion available, no error
            answer[6] = 0;
            answer[7] = 1; // one answer
            answer[8] = answer[9] = answer[10] = answer[11] = 0;
            // Appended rather than "h" + ...: gcc 12 warns falsely of an
            // overflow in the inlined operator+.
            std::string host = "h";
            host += std::to_string(number);
            std::string rdata;
            rdata += char(host.size());
            rdata += host;
            rdata += "\x05" "bench\x04" "test";
            rdata += '\0';
            answer += "\xc0\x0c";                       // the question's name
            answer += std::string("\x00\x0c\x00\x01", 4); // PTR, IN
            answer += std::string("\x00\x00\x0e\x10", 4); // TTL
            answer += char(rdata.size() >> 8);
            answer += char(rdata.size() & 0xFF);
            answer += rdata;
            ::sendto(m_fd, answer.data(), answer.size(), 0, reinterpret_cast<sockaddr*>(&from), len);
            ++m_answered;
        }
    }

    int m_fd = -1;
    quint16 m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<long> m_answered{0};
    std::atomic<long> m_dropped{0};
    std::thread m_thread;
};

void FillLog(int first, int count)
{
    kestrel::SqliteDb& db = kestrel::Db().connection();
    db.exec(QStringLiteral("DELETE FROM Kestrel"));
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

double Seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

} // namespace

int main(int argc, char** argv)
{
    if (kestrel::bench::AnswerHelp(argc, argv,
            "[ADDRESSES [IN_FLIGHT]]\n"
            "  distinct unresolved addresses (10,000) looked up against a server on 127.0.0.1"))
        return 0;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    kestrel::Modal::setScripted(true);
    const int n = argc > 1 ? std::atoi(argv[1]) : 10000;
    const int inFlight = argc > 2 ? std::atoi(argv[2]) : kestrel::BulkLookupOptions{}.maxInFlight;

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
    LoopbackServer server;
    kestrel::BulkLookupOptions options;
    options.servers = server.server();
    options.maxInFlight = inFlight;

    // One answered look-up after another, as the serial rule would ask: the
    // time an answer takes on this machine.
    const int sample = 200;
    std::vector<int> answeredSample;
    for (int i = n + 1000; int(answeredSample.size()) < sample; ++i)
        if (i % 10 >= 3)
            answeredSample.push_back(i);
    {
        kestrel::SqliteDb& db = kestrel::Db().connection();
        kestrel::Transaction transaction(db);
        kestrel::Statement insert = db.prepare(QStringLiteral(
            "INSERT INTO Kestrel (Type, Date, Time, Source, SourcePort, Destination, DestPort, Transport) "
            "VALUES ('FWIN', '2026-12-15', '10:00:00', ?, 1024, '10.0.0.1', 80, 'TCP')"));
        for (int i : answeredSample) {
            insert.bind(1, AddressOf(i));
            insert.run();
        }
        transaction.commit();
    }
    kestrel::BulkLookupOptions serialOptions = options;
    serialOptions.maxInFlight = 1;
    Quiet quiet;
    const auto sampleStart = Clock::now();
    kestrel::RunBulkLookup(QStringLiteral("Kestrel"), serialOptions, quiet);
    const double perAnswer = Seconds(Clock::now() - sampleStart) / sample;

    FillLog(0, n);
    kestrel::Db().connection().exec(QStringLiteral("DELETE FROM IPLookup; DELETE FROM IPLookup2"));
    const long rssBefore = kestrel::bench::StatusKb("VmRSS");
    const long answeredBefore = server.answered();
    const auto start = Clock::now();
    const kestrel::BulkLookupResult result = kestrel::RunBulkLookup(QStringLiteral("Kestrel"), options, quiet);
    const double wall = Seconds(Clock::now() - start);

    const int silent = n - int(server.answered() - answeredBefore);
    const double serialEstimate = silent * 1.0 + (n - silent) * perAnswer;
    std::printf("bulk look-up of %d distinct addresses, %d in flight, 70%% answered / 30%% silent\n", n, inFlight);
    std::printf("  resolved %d, unresolved %d%s%s\n", result.resolved, result.unresolved,
                result.failure.isEmpty() ? "" : ", failed: ", result.failure.toUtf8().constData());
    std::printf("  wall time            %.2f s\n", wall);
    std::printf("  peak memory (VmHWM)  %ld kB (RSS before the run %ld kB, after %ld kB)\n",
                kestrel::bench::StatusKb("VmHWM"), rssBefore, kestrel::bench::StatusKb("VmRSS"));
    std::printf("  one at a time        %.0f s estimated (%d silent x 1 s + %d answered x %.2f ms)\n", serialEstimate,
                silent, n - silent, perAnswer * 1000);
    kestrel::ResetDb();
    return result.failure.isEmpty() ? 0 : 1;
}
