#pragma once

// DNS servers on 127.0.0.1 for the look-up tests: a real one (dnsmasq with
// a hosts file of the test's own), one that reads and never answers, and
// one that answers every query with bytes no resolver can use. Each stops
// when it goes out of scope.

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <atomic>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

namespace kestrel::test {

// (address, host name) pairs a test server knows.
using DnsHosts = std::vector<std::pair<QString, QString>>;

// dnsmasq on a free port of 127.0.0.1, answering reverse look-ups for the
// given (address, name) pairs and "no such name" (NXDOMAIN) for every other
// address. Throws std::runtime_error when it cannot be started.
class DnsmasqServer {
public:
    explicit DnsmasqServer(const DnsHosts& hosts);
    // What the hosts file does not answer is forwarded to `upstream`
    // ("127.0.0.1:port"), unanswered by any cache, with at most
    // `forwardMax` queries forwarded at once: dnsmasq drops every query
    // beyond them (its dns-forward-max, 150 by default).
    DnsmasqServer(const DnsHosts& hosts, const QString& upstream, int forwardMax = 150);
    ~DnsmasqServer();
    DnsmasqServer(const DnsmasqServer&) = delete;
    DnsmasqServer& operator=(const DnsmasqServer&) = delete;

    quint16 port() const { return m_port; }
    // "127.0.0.1:port", as KESTREL_DNS_SERVERS takes it.
    QString server() const;

private:
    bool start(quint16 port);

    QTemporaryDir m_dir;
    QProcess m_process;
    quint16 m_port = 0;
    QString m_upstream;
    int m_forwardMax = 150;
};

// A UDP socket on 127.0.0.1 served by a thread of its own.
class UdpTestServer {
public:
    enum class Behaviour {
        Silent,    // reads every query, never answers
        Garbage,   // answers with random bytes
        Truncated, // a response marked truncated, cut inside its question
        WrongId,   // a well-formed answer to a query with another id
    };
    explicit UdpTestServer(Behaviour behaviour);
    ~UdpTestServer();
    UdpTestServer(const UdpTestServer&) = delete;
    UdpTestServer& operator=(const UdpTestServer&) = delete;

    quint16 port() const { return m_port; }
    QString server() const;
    // Queries received so far.
    int received() const { return m_received.load(); }

private:
    void serve();

    Behaviour m_behaviour;
    int m_fd = -1;
    quint16 m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_received{0};
    std::thread m_thread;
};

// A UDP server on 127.0.0.1 that answers every PTR query of an IPv4
// address a.b.c.d with the name "a-b-c-d.example.test", except the
// queries for one address, which get a reply no resolver can use: its id
// and question, marked truncated, then junk. It takes no TCP connection, as
// a plain UDP server would not.
class PtrTestServer {
public:
    explicit PtrTestServer(const QString& garbageFor);
    ~PtrTestServer();
    PtrTestServer(const PtrTestServer&) = delete;
    PtrTestServer& operator=(const PtrTestServer&) = delete;

    QString server() const;
    // The name it gives an address.
    static QString nameOf(const QString& address);
    int garbageSent() const { return m_garbage.load(); }

private:
    void serve();

    QByteArray m_garbageName;   // the question's name, as labels
    int m_fd = -1;
    quint16 m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_garbage{0};
    std::thread m_thread;
};

// KESTREL_DNS_SERVERS set for a scope, the earlier value put back after.
class DnsServersScope {
public:
    explicit DnsServersScope(const QString& servers);
    ~DnsServersScope();
    DnsServersScope(const DnsServersScope&) = delete;
    DnsServersScope& operator=(const DnsServersScope&) = delete;

private:
    QByteArray m_previous;
    bool m_hadPrevious;
};

// A port of 127.0.0.1 where nothing listens (look-ups sent there fail at
// once): the default for every test, so none ever asks the system's
// servers.
QString ClosedLocalDnsServer();

} // namespace kestrel::test
