#include "support/ptr_load_server.h"

#include <QStringList>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <stdexcept>
#include <string>
#include <vector>

namespace kestrel::test {

namespace {

using Clock = std::chrono::steady_clock;

// The four octets of a question "d.c.b.a.in-addr.arpa." starting at
// `at`; false for any other name. `end` is set past the question.
bool ReadPtrQuestion(const unsigned char* q, size_t n, size_t at, std::uint32_t* address, size_t* end)
{
    std::vector<std::string> labels;
    while (at < n && q[at] != 0) {
        const size_t length = q[at++];
        if (length > 63 || at + length > n)
            return false;
        labels.emplace_back(reinterpret_cast<const char*>(q + at), length);
        at += length;
    }
    // After the labels come the zero byte and four bytes of type and class. This also refuses a
    // name that runs to the packet's end without its zero.
    if (at + 1 + 4 > n || labels.size() != 6 || labels[4] != "in-addr" || labels[5] != "arpa")
        return false;
    std::uint32_t value = 0;
    for (int k = 3; k >= 0; --k) {
        const std::string& label = labels[size_t(k)];
        // At most three characters, all digits, so stoi below can neither throw nor overflow.
        if (label.empty() || label.size() > 3 || label.find_first_not_of("0123456789") != std::string::npos)
            return false;
        const int octet = std::stoi(label);
        if (octet > 255)
            return false;
        value = (value << 8) | std::uint32_t(octet);
    }
    *address = value;
    *end = at + 1 + 4;
    return true;
}

// Gives the first label only. serve() adds example.test, and the whole must match what nameOf()
// gives for the same address.
std::string NameFor(std::uint32_t address)
{
    return std::to_string(address >> 24) + '-' + std::to_string((address >> 16) & 255) + '-'
           + std::to_string((address >> 8) & 255) + '-' + std::to_string(address & 255);
}

// A finished reply with the time to send it and the client it goes to.
struct Held {
    Clock::time_point due;
    std::string reply;
    sockaddr_in to;
};

} // namespace

PtrLoadServer::PtrLoadServer(const Shape& shape)
    : m_shape(shape)
{
    m_fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (m_fd < 0)
        throw std::runtime_error("cannot make a UDP socket");
    // Room for a burst of thousands of queries: drops are to come from
    // maxOutstanding alone, never from a full socket buffer.
    int buffer = 8 << 20;
    ::setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
    // The port stays 0, so the system picks one, and getsockname reads it back.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (::bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0
        || ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        ::close(m_fd);
        throw std::runtime_error("cannot bind a UDP socket on 127.0.0.1");
    }
    m_port = ntohs(a.sin_port);
    m_thread = std::thread([this] { serve(); });
}

PtrLoadServer::~PtrLoadServer()
{
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    ::close(m_fd);
}

QString PtrLoadServer::server() const
{
    return QStringLiteral("127.0.0.1:%1").arg(m_port);
}

QString PtrLoadServer::nameOf(const QString& address)
{
    return QString(address).replace(QLatin1Char('.'), QLatin1Char('-')) + QStringLiteral(".example.test");
}

bool PtrLoadServer::isSilent(const QString& address) const
{
    const QStringList parts = address.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return false;
    std::uint32_t value = 0;
    for (const QString& p : parts)
        value = (value << 8) | std::uint32_t(p.toUInt());
    return int(value % 10) < m_shape.silentTenths;
}

void PtrLoadServer::serve()
{
    std::deque<Held> held;   // in arrival order, so in order of `due`
    unsigned char q[512];
    while (!m_stop) {
        int waitMs = 20;
        if (!held.empty()) {
            // Rounded up, so that 0.4 ms left waits 1 ms instead of spinning with a wait of 0. The
            // result is kept between 0 and 20 ms so that m_stop is seen soon.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(held.front().due - Clock::now()).count();
            waitMs = int(std::max<long long>(0, std::min<long long>(waitMs, left)));
        }
        pollfd p{m_fd, POLLIN, 0};
        ::poll(&p, 1, waitMs);
        // Empties the socket on each wake-up; it is non-blocking, so recvfrom returns -1 once
        // nothing is waiting.
        for (;;) {
            sockaddr_in from{};
            socklen_t len = sizeof from;
            const ssize_t n = ::recvfrom(m_fd, q, sizeof q, 0, reinterpret_cast<sockaddr*>(&from), &len);
            if (n < 0)
                break;
            if (n < 12)
                continue;
            ++m_received;
            std::uint32_t address = 0;
            size_t questionEnd = 0;
            std::string reply(reinterpret_cast<const char*>(q), size_t(n));
            if (!ReadPtrQuestion(q, size_t(n), 12, &address, &questionEnd)) {
                reply[2] = char(0x81);
                reply[3] = char(0x85); // REFUSED
                ::sendto(m_fd, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&from), len);
                continue;
            }
            // With silentTenths 2 and noNameTenths 3, tenths 0 and 1 get nothing, 2 to 4 get
            // NXDOMAIN and 5 to 9 get a name.
            const int tenth = int(address % 10);
            if (tenth < m_shape.silentTenths)
                continue;
            if (tenth < m_shape.silentTenths + m_shape.noNameTenths) {
                reply[2] = char(0x85); // response, authoritative, recursion desired
                reply[3] = char(0x83); // NXDOMAIN
                ::sendto(m_fd, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&from), len);
                ++m_answered;
                continue;
            }
            // Only replies with a name are held, so only they count towards the limit. A limit of
            // 0 means none.
            if (m_shape.maxOutstanding > 0 && int(held.size()) >= m_shape.maxOutstanding) {
                ++m_dropped;
                continue;
            }
            // Cuts off whatever followed the question, such as an EDNS record; the counts set
            // below must agree with that.
            reply.resize(questionEnd);
            reply[2] = char(0x81); // response, recursion desired
            reply[3] = char(0x80); // recursion available, no error
            reply[6] = 0;
            reply[7] = 1; // one answer
            reply[8] = reply[9] = reply[10] = reply[11] = 0;
            const std::string host = NameFor(address);
            std::string rdata;
            rdata += char(host.size());
            rdata += host;
            // The literal is split because "\x07e" would be read as one hex escape.
            rdata += "\x07" "example\x04" "test";
            rdata += '\0';
            reply += "\xc0\x0c";                        // the question's name
            reply += std::string("\x00\x0c\x00\x01", 4); // PTR, IN
            // 0x0e10 is 3600 seconds.
            reply += std::string("\x00\x00\x0e\x10", 4); // TTL
            reply += char(rdata.size() >> 8);
            reply += char(rdata.size() & 0xFF);
            reply += rdata;
            // Every entry waits equally long, which keeps the queue sorted by `due` and lets the
            // sending loop look at the front only.
            held.push_back({Clock::now() + m_shape.hold, std::move(reply), from});
            if (int(held.size()) > m_mostHeld)
                m_mostHeld = int(held.size());
            if (m_shape.hold.count() > 0)
                continue;
            // Answered at once: nothing stays held.
            Held& h = held.back();
            ::sendto(m_fd, h.reply.data(), h.reply.size(), 0, reinterpret_cast<sockaddr*>(&h.to), sizeof h.to);
            ++m_answered;
            held.pop_back();
        }
        // One reading of the clock serves the whole pass, so the loop sends what is due now and
        // goes back to reading queries.
        const auto now = Clock::now();
        while (!held.empty() && held.front().due <= now) {
            Held& h = held.front();
            ::sendto(m_fd, h.reply.data(), h.reply.size(), 0, reinterpret_cast<sockaddr*>(&h.to), sizeof h.to);
            ++m_answered;
            held.pop_front();
        }
    }
}

} // namespace kestrel::test
