#include "platform/dns_resolver.h"

#include <ares.h>

#include <QByteArray>
#include <QRegularExpression>
#include <QStringList>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace kestrel {

namespace {

using Clock = std::chrono::steady_clock;

void InitialiseLibraryOnce()
{
    static std::once_flag once;
    static int status = ARES_SUCCESS;
    std::call_once(once, [] { status = ares_library_init(ARES_LIB_INIT_ALL); });
    if (status != ARES_SUCCESS)
        throw DnsResolverError(QStringLiteral("The DNS resolver could not start: %1")
                                   .arg(QString::fromUtf8(ares_strerror(status))));
}

// Rounds over the servers: see the constructor.
constexpr int Rounds = 2;

// Many answers may arrive between two reads when hundreds of look-ups are
// in flight; a larger receive buffer keeps the kernel from dropping them.
constexpr int ReceiveBufferBytes = 1 << 20;

// c-ares reads the list itself; it lets a port beyond 65535 through (it
// would ask another port than the one named), so the ports are checked here.
bool PortsAreValid(const QString& servers)
{
    static const QRegularExpression withPort(QStringLiteral("^(\\[[^\\]]*\\]|[0-9.]+):([0-9]+)$"));
    for (const QString& item : servers.split(QLatin1Char(','))) {
        const auto match = withPort.match(item.trimmed());
        if (!match.hasMatch())
            continue;
        bool ok = false;
        const int port = match.captured(2).toInt(&ok);
        if (!ok || port < 1 || port > 65535)
            return false;
    }
    return true;
}

} // namespace

QString DnsServersFromEnvironment()
{
    return QString::fromLocal8Bit(qgetenv(DnsServersVariable)).trimmed();
}

struct ReverseResolver::Impl {
    struct Query {
        Done done;
        Clock::time_point deadline;
    };
    struct Socket {
        ares_socket_t fd;
        bool read;
        bool write;
    };

    ares_channel channel = nullptr;
    DnsResolverOptions options;
    int servers = 0;
    int received = 0;   // replies read from any server
    std::unordered_map<std::uint64_t, Query> queries;
    std::uint64_t nextId = 1;
    std::vector<Socket> sockets;
    // Results gathered inside c-ares's callbacks, handed out after it
    // returns, so a caller's `done` may start new look-ups freely.
    std::vector<std::pair<Done, QString>> finished;

    ~Impl() { destroyChannel(); }

    void destroyChannel()
    {
        if (channel) {
            queries.clear(); // the callbacks c-ares runs while ending find nothing
            ares_destroy(channel);
            channel = nullptr;
        }
        sockets.clear();
    }

    static void socketState(void* data, ares_socket_t fd, int readable, int writable)
    {
        auto* self = static_cast<Impl*>(data);
        auto it = std::find_if(self->sockets.begin(), self->sockets.end(), [fd](const Socket& s) { return s.fd == fd; });
        if (!readable && !writable) {
            if (it != self->sockets.end())
                self->sockets.erase(it);
            return;
        }
        if (it == self->sockets.end())
            self->sockets.push_back({fd, readable != 0, writable != 0});
        else
            *it = {fd, readable != 0, writable != 0};
    }

    // What c-ares carries to the answer: the look-up's number, so a late
    // answer to a look-up that already timed out finds nothing.
    struct AnswerTag {
        Impl* owner;
        std::uint64_t id;
    };
    static void hostAnswer(void* arg, int status, int /*timeouts*/, struct hostent* host);

    // The resolver's own socket calls, to count what servers send back: a
    // failed reverse look-up ends "not found" whether the server said so or
    // never replied, and only the second says the network failed.
    // Non-blocking as the library's own sockets are: it reads until a
    // socket has nothing more.
    static ares_socket_t openSocket(int domain, int type, int protocol, void*)
    {
        return ::socket(domain, type | SOCK_NONBLOCK | SOCK_CLOEXEC, protocol);
    }
    static int closeSocket(ares_socket_t fd, void*) { return ::close(fd); }
    static int connectSocket(ares_socket_t fd, const struct sockaddr* to, ares_socklen_t length, void*)
    {
        return ::connect(fd, to, length);
    }
    static ares_ssize_t receive(ares_socket_t fd, void* buffer, size_t length, int flags, struct sockaddr* from,
                                ares_socklen_t* fromLength, void* data)
    {
        const ares_ssize_t n = from ? ::recvfrom(fd, buffer, length, flags, from, fromLength) : ::recv(fd, buffer, length, flags);
        if (n > 0)
            ++static_cast<Impl*>(data)->received;
        return n;
    }
    static ares_ssize_t sendVector(ares_socket_t fd, const struct iovec* parts, int count, void*)
    {
        return ::writev(fd, parts, count);
    }
    static constexpr ares_socket_functions SocketCalls = {&openSocket, &closeSocket, &connectSocket, &receive, &sendVector};

    void openChannel(int perTryMs)
    {
        ares_options opts{};
        int mask = ARES_OPT_TIMEOUTMS | ARES_OPT_TRIES | ARES_OPT_LOOKUPS | ARES_OPT_SOCK_STATE_CB
                   | ARES_OPT_SOCK_RCVBUF | ARES_OPT_FLAGS;
        // A reply marked truncated (or longer than a UDP answer may be) is
        // read as it came, never retried over TCP: one such reply, junk
        // from whoever answers the port, would otherwise send its query to
        // a TCP port that a UDP-only server does not open, and the failed
        // connection makes c-ares give up every query in flight to that
        // server. A PTR answer's first name fits in any real reply; a junk
        // one fails its own look-up alone.
        opts.flags = ARES_FLAG_IGNTC;
        opts.timeout = perTryMs;
        opts.tries = Rounds;
        // DNS only: the local hosts file is not what a reverse look-up of a
        // remote address asks.
        static char dnsOnly[] = "b";
        opts.lookups = dnsOnly;
        opts.sock_state_cb = &Impl::socketState;
        opts.sock_state_cb_data = this;
        opts.socket_receive_buffer_size = ReceiveBufferBytes;
        const int status = ares_init_options(&channel, &opts, mask);
        if (status != ARES_SUCCESS) {
            channel = nullptr;
            throw DnsResolverError(QStringLiteral("The DNS resolver could not start: %1")
                                       .arg(QString::fromUtf8(ares_strerror(status))));
        }
        if (!options.servers.isEmpty()) {
            const QByteArray csv = options.servers.toLatin1();
            const int set = ares_set_servers_ports_csv(channel, csv.constData());
            if (set != ARES_SUCCESS || options.servers.contains(QLatin1Char(' ')) || !PortsAreValid(options.servers)) {
                destroyChannel();
                throw DnsResolverError(QStringLiteral("The DNS servers \"%1\" are not a list of addresses "
                                                      "such as 127.0.0.1:5353,127.0.0.1:5354.")
                                           .arg(options.servers));
            }
        }
        ares_set_socket_functions(channel, &SocketCalls, this);
        servers = countServers();
    }

    int countServers() const
    {
        ares_addr_port_node* list = nullptr;
        if (ares_get_servers_ports(channel, &list) != ARES_SUCCESS)
            return 0;
        int n = 0;
        for (ares_addr_port_node* p = list; p; p = p->next)
            ++n;
        ares_free_data(list);
        return n;
    }

    // The earliest moment something must happen without a socket waking us.
    Clock::time_point nextDeadline(Clock::time_point now, std::chrono::milliseconds wait) const
    {
        Clock::time_point until = now + wait;
        for (const auto& [id, q] : queries)
            until = std::min(until, q.deadline);
        timeval tv{};
        if (timeval* t = ares_timeout(channel, nullptr, &tv)) {
            const auto aresWait = std::chrono::seconds(t->tv_sec) + std::chrono::microseconds(t->tv_usec);
            until = std::min(until, now + std::chrono::duration_cast<Clock::duration>(aresWait));
        }
        return until;
    }

    void expireOverdue()
    {
        const auto now = Clock::now();
        for (auto it = queries.begin(); it != queries.end();) {
            if (it->second.deadline <= now) {
                finished.emplace_back(std::move(it->second.done), QString());
                it = queries.erase(it);
            } else {
                ++it;
            }
        }
    }

    void handOut()
    {
        // Moved out first: a `done` may start look-ups that finish into
        // `finished` on the next round.
        std::vector<std::pair<Done, QString>> ready;
        ready.swap(finished);
        for (auto& [done, host] : ready)
            if (done)
                done(host);
    }
};

void ReverseResolver::Impl::hostAnswer(void* arg, int status, int, struct hostent* host)
{
    std::unique_ptr<AnswerTag> tag(static_cast<AnswerTag*>(arg));
    if (status == ARES_EDESTRUCTION || status == ARES_ECANCELLED)
        return;
    Impl* self = tag->owner;
    auto it = self->queries.find(tag->id);
    if (it == self->queries.end())
        return; // already timed out
    QString name = HostNameFromAnswer(status, host);
    self->finished.emplace_back(std::move(it->second.done), name);
    self->queries.erase(it);
}

QString HostNameFromAnswer(int status, const hostent* host)
{
    if (status != ARES_SUCCESS || !host || !host->h_name)
        return QString();
    std::string_view name(host->h_name);
    if (name.size() > 1 && name.back() == '.')
        name.remove_suffix(1);
    constexpr std::size_t MaxHostName = 255;
    if (name.empty() || name.size() > MaxHostName)
        return QString();
    for (const char c : name) {
        const bool hostChar = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-'
            || c == '.' || c == '_' || c == '/';
        if (!hostChar)
            return QString();
    }
    return QString::fromLatin1(name.data(), qsizetype(name.size()));
}

QString HostNameFromPtrReply(std::span<const std::uint8_t> reply, const Ipv4Octets& address)
{
    InitialiseLibraryOnce();
    in_addr addr{};
    std::memcpy(&addr.s_addr, address.data(), address.size());
    hostent* host = nullptr;
    const int status = ares_parse_ptr_reply(reply.data(), int(reply.size()), &addr, sizeof addr, AF_INET, &host);
    const QString name = HostNameFromAnswer(status, host);
    if (host)
        ares_free_hostent(host);
    return name;
}

ReverseResolver::ReverseResolver(const DnsResolverOptions& options)
    : m(std::make_unique<Impl>())
{
    InitialiseLibraryOnce();
    m->options = options;
    const int total = int(std::max<std::chrono::milliseconds::rep>(1, options.timeout.count()));
    m->openChannel(total);
    // Every server is asked twice within the time-out: a query lost on the
    // way (a server's queue overflowing while hundreds are in flight) gets a
    // second chance, and a silent first server leaves the next one time to
    // answer. c-ares doubles the wait of the second round, so the first
    // round's wait is a third of each server's share.
    const int servers = std::max(1, m->servers);
    m->destroyChannel();
    m->openChannel(std::max(1, total / (3 * servers)));
}

ReverseResolver::~ReverseResolver() = default;

int ReverseResolver::serverCount() const
{
    return m->servers;
}

int ReverseResolver::answeredCount() const
{
    return m->received;
}

QString ReverseResolver::serverListText() const
{
    ares_addr_port_node* list = nullptr;
    if (!m->channel || ares_get_servers_ports(m->channel, &list) != ARES_SUCCESS)
        return QString();
    QStringList servers;
    for (ares_addr_port_node* p = list; p; p = p->next) {
        char text[INET6_ADDRSTRLEN] = {};
        if (!inet_ntop(p->family, &p->addr, text, sizeof text))
            continue;
        const int port = p->udp_port ? p->udp_port : 53;
        servers << (p->family == AF_INET6 ? QStringLiteral("[%1]:%2") : QStringLiteral("%1:%2")).arg(QString::fromLatin1(text)).arg(port);
    }
    ares_free_data(list);
    return servers.join(QStringLiteral(", "));
}

void ReverseResolver::lookup(const Ipv4Octets& address, Done done)
{
    const std::uint64_t id = m->nextId++;
    m->queries.emplace(id, Impl::Query{std::move(done), Clock::now() + m->options.timeout});
    in_addr addr{};
    const std::uint32_t hostOrder = (std::uint32_t(address[0]) << 24) | (std::uint32_t(address[1]) << 16)
                                    | (std::uint32_t(address[2]) << 8) | std::uint32_t(address[3]);
    addr.s_addr = htonl(hostOrder);
    // c-ares may answer at once (a bad address, no servers): the callback
    // then only files the result, handed out by the next process(). The tag
    // is c-ares's until its callback, which runs exactly once per query
    // (also on cancel and destroy) and deletes it.
    ares_gethostbyaddr(m->channel, &addr, sizeof addr, AF_INET, &Impl::hostAnswer, new Impl::AnswerTag{m.get(), id});
}

void ReverseResolver::lookupIpv6(const Ipv6Bytes& address, Done done)
{
    const std::uint64_t id = m->nextId++;
    m->queries.emplace(id, Impl::Query{std::move(done), Clock::now() + m->options.timeout});
    in6_addr addr{};
    std::memcpy(addr.s6_addr, address.data(), address.size());
    ares_gethostbyaddr(m->channel, &addr, sizeof addr, AF_INET6, &Impl::hostAnswer, new Impl::AnswerTag{m.get(), id});
}

void ReverseResolver::lookupPacked(std::int32_t packed, Done done)
{
    const auto bits = std::uint32_t(packed);
    lookup(Ipv4Octets{std::uint8_t(bits & 0xFF), std::uint8_t((bits >> 8) & 0xFF), std::uint8_t((bits >> 16) & 0xFF),
            std::uint8_t((bits >> 24) & 0xFF)},
           std::move(done));
}

int ReverseResolver::pending() const
{
    return int(m->queries.size() + m->finished.size());
}

void ReverseResolver::cancelAll()
{
    m->queries.clear();
    m->finished.clear();
    ares_cancel(m->channel);
}

void ReverseResolver::process(std::chrono::milliseconds wait)
{
    if (!m->finished.empty()) {
        // Results are already waiting: hand them out without sleeping.
        wait = std::chrono::milliseconds(0);
    } else if (m->queries.empty()) {
        return;
    }
    const auto now = Clock::now();
    const auto until = m->nextDeadline(now, wait);
    const int timeoutMs = int(std::max<long long>(
        0, std::chrono::ceil<std::chrono::milliseconds>(until - now).count()));

    std::vector<pollfd> fds;
    fds.reserve(m->sockets.size());
    for (const auto& s : m->sockets)
        fds.push_back({s.fd, short((s.read ? POLLIN : 0) | (s.write ? POLLOUT : 0)), 0});

    int ready = 0;
    if (!fds.empty())
        ready = ::poll(fds.data(), nfds_t(fds.size()), timeoutMs);
    else if (timeoutMs > 0)
        ::poll(nullptr, 0, timeoutMs);

    if (ready > 0) {
        for (const pollfd& p : fds) {
            if (!p.revents)
                continue;
            const bool readable = p.revents & (POLLIN | POLLERR | POLLHUP);
            const bool writable = p.revents & POLLOUT;
            ares_process_fd(m->channel, readable ? p.fd : ARES_SOCKET_BAD, writable ? p.fd : ARES_SOCKET_BAD);
        }
    }
    // Time-outs and retries to the next server.
    ares_process_fd(m->channel, ARES_SOCKET_BAD, ARES_SOCKET_BAD);
    m->expireOverdue();
    m->handOut();
}

void ReverseResolver::drain(const std::function<void()>& whileWaiting, std::chrono::milliseconds slice)
{
    while (pending() > 0) {
        process(slice);
        if (whileWaiting)
            whileWaiting();
    }
}

} // namespace kestrel
