#include "platform/dns_resolver.h"

#include <ares.h>

#include <QByteArray>
#include <QRegularExpression>
#include <QStringList>

#include <arpa/inet.h>
#include <arpa/nameser.h>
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
#include <map>
#include <string>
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
        Answered done;
        Clock::time_point started;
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
    // By number, which is also by deadline: every query gets the same
    // time-out, so the first one is always the next to expire and nothing
    // walks all of them (thousands are in flight in a bulk run).
    std::map<std::uint64_t, Query> queries;
    std::uint64_t nextId = 1;
    std::vector<Socket> sockets;
    // Results gathered inside c-ares's callbacks, handed out after it
    // returns, so a caller's `done` may start new look-ups freely.
    std::vector<std::pair<Answered, DnsAnswer>> finished;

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
    // answer to a look-up that already timed out finds nothing, and the
    // address the reply must be about.
    struct AnswerTag {
        Impl* owner;
        std::uint64_t id;
        int family;
        std::array<std::uint8_t, 16> address;
    };
    static void ptrAnswer(void* arg, int status, int timeouts, unsigned char* reply, int length);

    void ask(int family, const std::uint8_t* address, Answered done);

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

    // `handOnRefusals`: a refusal or failure reply ends the query with
    // that status instead of sending it to the next server. c-ares would
    // otherwise end a query every server refused as "could not contact
    // DNS servers", which a server that is not there also gives; with one
    // server there is no next one to try anyway.
    void openChannel(int perTryMs, bool handOnRefusals)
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
        opts.flags = ARES_FLAG_IGNTC | (handOnRefusals ? ARES_FLAG_NOCHECKRESP : 0);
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
        if (!queries.empty())
            until = std::min(until, queries.begin()->second.deadline);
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
        while (!queries.empty() && queries.begin()->second.deadline <= now) {
            Query& q = queries.begin()->second;
            DnsAnswer answer;
            answer.outcome = DnsOutcome::TimedOut;
            answer.elapsed = std::chrono::duration_cast<std::chrono::microseconds>(now - q.started);
            finished.emplace_back(std::move(q.done), std::move(answer));
            queries.erase(queries.begin());
        }
    }

    void handOut()
    {
        // Moved out first: a `done` may start look-ups that finish into
        // `finished` on the next round.
        std::vector<std::pair<Answered, DnsAnswer>> ready;
        ready.swap(finished);
        for (auto& [done, answer] : ready)
            if (done)
                done(answer);
    }
};

void ReverseResolver::Impl::ptrAnswer(void* arg, int status, int timeouts, unsigned char* reply, int length)
{
    std::unique_ptr<AnswerTag> tag(static_cast<AnswerTag*>(arg));
    if (status == ARES_EDESTRUCTION || status == ARES_ECANCELLED)
        return;
    Impl* self = tag->owner;
    auto it = self->queries.find(tag->id);
    if (it == self->queries.end())
        return; // already timed out
    DnsAnswer answer;
    answer.outcome = OutcomeOfStatus(status);
    answer.resent = timeouts;
    if (status == ARES_SUCCESS) {
        // A reply without a readable name for this address is a reply all
        // the same: the server was heard, the address stays without a name.
        hostent* host = nullptr;
        int parsed = ARES_EBADRESP;
        if (tag->family == AF_INET) {
            in_addr addr{};
            std::memcpy(&addr.s_addr, tag->address.data(), 4);
            parsed = ares_parse_ptr_reply(reply, length, &addr, sizeof addr, AF_INET, &host);
        } else {
            in6_addr addr{};
            std::memcpy(addr.s6_addr, tag->address.data(), 16);
            parsed = ares_parse_ptr_reply(reply, length, &addr, sizeof addr, AF_INET6, &host);
        }
        answer.host = HostNameFromAnswer(parsed, host);
        if (host)
            ares_free_hostent(host);
        answer.outcome = answer.host.isEmpty() ? DnsOutcome::NoName : DnsOutcome::Name;
    }
    answer.elapsed = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - it->second.started);
    self->finished.emplace_back(std::move(it->second.done), std::move(answer));
    self->queries.erase(it);
}

void ReverseResolver::Impl::ask(int family, const std::uint8_t* address, Answered done)
{
    // The question's name: the octets backwards under in-addr.arpa, or the
    // hex digits backwards under ip6.arpa.
    std::string name;
    if (family == AF_INET) {
        for (int i = 3; i >= 0; --i) {
            name += std::to_string(address[i]);
            name += '.';
        }
        name += "in-addr.arpa";
    } else {
        static constexpr char Hex[] = "0123456789abcdef";
        for (int i = 15; i >= 0; --i) {
            name += Hex[address[i] & 0xF];
            name += '.';
            name += Hex[address[i] >> 4];
            name += '.';
        }
        name += "ip6.arpa";
    }
    const std::uint64_t id = nextId++;
    const auto now = Clock::now();
    queries.emplace(id, Query{std::move(done), now, now + options.timeout});
    auto* tag = new AnswerTag{this, id, family, {}};
    std::memcpy(tag->address.data(), address, family == AF_INET ? 4 : 16);
    // c-ares may answer at once (no servers): the callback then only files
    // the result, handed out by the next process(). The tag is c-ares's
    // until its callback, which runs exactly once per query (also on cancel
    // and destroy) and deletes it.
    ares_query(channel, name.c_str(), ns_c_in, ns_t_ptr, &Impl::ptrAnswer, tag);
}

bool ServerReplied(DnsOutcome outcome)
{
    return outcome != DnsOutcome::TimedOut;
}

DnsOutcome OutcomeOfStatus(int aresStatus)
{
    switch (aresStatus) {
    case ARES_SUCCESS:
        return DnsOutcome::Name;
    case ARES_ENOTFOUND: // NXDOMAIN
    case ARES_ENODATA:   // the name exists, no PTR record
    case ARES_EBADRESP:  // a reply that cannot be read
        return DnsOutcome::NoName;
    case ARES_EREFUSED:
    case ARES_ENOTIMP:
    case ARES_EFORMERR:
        return DnsOutcome::Refused;
    case ARES_ETIMEOUT:
        return DnsOutcome::TimedOut;
    default: // SERVFAIL, connection refused, no memory, ...
        return DnsOutcome::ServerFailure;
    }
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
    m->openChannel(total, false);
    // Every server is asked twice within the time-out: a query lost on the
    // way (a server's queue overflowing while hundreds are in flight) gets a
    // second chance, and a silent first server leaves the next one time to
    // answer. c-ares doubles the wait of the second round, so the first
    // round's wait is a third of each server's share.
    const int servers = std::max(1, m->servers);
    m->destroyChannel();
    m->openChannel(std::max(1, total / (3 * servers)), m->servers == 1);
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
    lookup(address, Answered([done = std::move(done)](const DnsAnswer& answer) {
        if (done)
            done(answer.host);
    }));
}

void ReverseResolver::lookupIpv6(const Ipv6Bytes& address, Done done)
{
    lookupIpv6(address, Answered([done = std::move(done)](const DnsAnswer& answer) {
        if (done)
            done(answer.host);
    }));
}

void ReverseResolver::lookup(const Ipv4Octets& address, Answered answered)
{
    m->ask(AF_INET, address.data(), std::move(answered));
}

void ReverseResolver::lookupIpv6(const Ipv6Bytes& address, Answered answered)
{
    m->ask(AF_INET6, address.data(), std::move(answered));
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
