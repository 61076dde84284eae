#pragma once

// A DNS server on 127.0.0.1 shaped like the servers a bulk look-up meets:
// it answers PTR queries of IPv4 addresses, may never answer some
// addresses (their own name servers are dead), may take a while for each
// answer (it asks an upstream server), and may hold only so many queries
// at once, dropping every query beyond them without a word, as dnsmasq
// does past its dns-forward-max. The tests of the bulk look-up and its
// benchmark both start it.

#include <QString>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

namespace kestrel::test {

class PtrLoadServer {
public:
    struct Shape {
        // Addresses a.b.c.d whose 32-bit value modulo 10 is below this are
        // never answered (3: 30% of a run of consecutive addresses).
        int silentTenths = 0;
        // The next this many tenths get "no such name" (NXDOMAIN).
        int noNameTenths = 0;
        // Each answer leaves this long after its query came.
        std::chrono::milliseconds hold{0};
        // Queries held (not yet answered) at most; one that comes while
        // this many wait is dropped. 0: no limit.
        int maxOutstanding = 0;
    };

    explicit PtrLoadServer(const Shape& shape);
    ~PtrLoadServer();
    PtrLoadServer(const PtrLoadServer&) = delete;
    PtrLoadServer& operator=(const PtrLoadServer&) = delete;

    // "127.0.0.1:port", as KESTREL_DNS_SERVERS takes it.
    QString server() const;
    // The name it gives an address it answers: "a-b-c-d.example.test".
    static QString nameOf(const QString& address);
    // Whether it never answers this address.
    bool isSilent(const QString& address) const;

    long received() const { return m_received.load(); }
    long answered() const { return m_answered.load(); }
    long dropped() const { return m_dropped.load(); }   // beyond maxOutstanding
    int mostHeld() const { return m_mostHeld.load(); }

private:
    void serve();

    Shape m_shape;
    int m_fd = -1;
    std::uint16_t m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<long> m_received{0};
    std::atomic<long> m_answered{0};
    std::atomic<long> m_dropped{0};
    std::atomic<int> m_mostHeld{0};
    std::thread m_thread;
};

} // namespace kestrel::test
