#include "support/dns_servers.h"

#include <QFile>
#include <QStringList>
#include <QStandardPaths>

#include <arpa/inet.h>
#include <grp.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <algorithm>
#include <random>
#include <stdexcept>

namespace kestrel::test {

namespace {

sockaddr_in Loopback(quint16 port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    // Port and address both go into the structure in network byte order.
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

// A UDP socket bound to 127.0.0.1 on a port the system picks.
int BindLoopbackUdp(quint16* port)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0)
        throw std::runtime_error("cannot make a UDP socket");
    // Port 0 asks the system for a free port; getsockname then writes the port it chose into the
    // same structure.
    sockaddr_in a = Loopback(0);
    socklen_t len = sizeof a;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0
        || ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        ::close(fd);
        throw std::runtime_error("cannot bind a UDP socket on 127.0.0.1");
    }
    *port = ntohs(a.sin_port);
    // The caller owns the descriptor and has to close it.
    return fd;
}

// The PTR query of 127.0.0.1: any answer at all, a refusal included, shows
// the server is up.
QByteArray ProbeQuery()
{
    // The 12-byte DNS header: id abcd, flags 0100 (recursion desired), one question, no other
    // records.
    QByteArray q = QByteArray::fromHex("abcd01000001000000000000");
    // The octets go in backwards, each label with its length in front, so "127" becomes the byte 3
    // and three digits.
    for (const char* label : {"1", "0", "0", "127", "in-addr", "arpa"}) {
        q += char(std::strlen(label));
        q += label;
    }
    // The zero byte that ends the name, then type 12 (PTR) and class 1 (IN).
    q += QByteArray::fromHex("00000c0001");
    return q;
}

bool Answers(quint16 port)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0)
        return false;
    const sockaddr_in to = Loopback(port);
    const QByteArray q = ProbeQuery();
    ::sendto(fd, q.constData(), size_t(q.size()), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    pollfd p{fd, POLLIN, 0};
    // Waits up to 100 ms. POLLIN is tested as well because poll also returns for an error alone;
    // the reply itself is not read.
    const bool answered = ::poll(&p, 1, 100) > 0 && (p.revents & POLLIN);
    ::close(fd);
    return answered;
}

QString DnsmasqProgram()
{
    // Searches PATH first, then the sbin folders, which an ordinary user's PATH often leaves out.
    QString path = QStandardPaths::findExecutable(QStringLiteral("dnsmasq"));
    if (path.isEmpty())
        path = QStandardPaths::findExecutable(QStringLiteral("dnsmasq"), {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
    return path;
}

} // namespace

// An empty upstream makes start() declare the reverse zones local instead of forwarding.
DnsmasqServer::DnsmasqServer(const DnsHosts& hosts)
    : DnsmasqServer(hosts, QString())
{
}

DnsmasqServer::DnsmasqServer(const DnsHosts& hosts, const QString& upstream, int forwardMax)
    : m_upstream(upstream), m_forwardMax(forwardMax)
{
    if (!m_dir.isValid())
        throw std::runtime_error("cannot make a temporary folder for dnsmasq");
    QFile file(m_dir.filePath(QStringLiteral("hosts")));
    if (!file.open(QIODevice::WriteOnly))
        throw std::runtime_error("cannot write dnsmasq's hosts file");
    for (const auto& [address, name] : hosts)
        file.write((address + QLatin1Char(' ') + name + QLatin1Char('\n')).toUtf8());
    // Closing writes out the buffered lines, so dnsmasq finds the whole file when it starts.
    file.close();

    // A port picked free by the system may be taken again before dnsmasq
    // binds it: try a few.
    for (int attempt = 0; attempt < 5; ++attempt) {
        quint16 port = 0;
        ::close(BindLoopbackUdp(&port));
        if (start(port)) {
            m_port = port;
            return;
        }
    }
    throw std::runtime_error("dnsmasq did not start (is dnsmasq-base installed? scripts/setup.sh)");
}

bool DnsmasqServer::start(quint16 port)
{
    const QString program = DnsmasqProgram();
    if (program.isEmpty())
        return false;
    // dnsmasq gives up root for its own user unless told to stay who we
    // are; as that user it could not read our hosts file.
    const passwd* user = ::getpwuid(::getuid());
    const group* grp = ::getgrgid(::getgid());
    // The machine's own resolver settings, hosts file and configuration are kept out, so answers
    // come from the test's data alone. With -k dnsmasq stays in the foreground, so the process
    // QProcess started is the server itself and terminate() reaches it.
    QStringList args = {
        QStringLiteral("--no-resolv"),
        QStringLiteral("--no-hosts"),
        QStringLiteral("--addn-hosts=") + m_dir.filePath(QStringLiteral("hosts")),
        QStringLiteral("--listen-address=127.0.0.1"),
        QStringLiteral("--bind-interfaces"),
        QStringLiteral("--port=%1").arg(port),
        QStringLiteral("--conf-file=/dev/null"),
        QStringLiteral("-k"),
        QStringLiteral("--pid-file="),
        QStringLiteral("--log-facility=") + m_dir.filePath(QStringLiteral("dnsmasq.log")),
    };
    if (!m_upstream.isEmpty()) {
        args << QStringLiteral("--server=") + QString(m_upstream).replace(QLatin1Char(':'), QLatin1Char('#'))
             << QStringLiteral("--cache-size=0") << QStringLiteral("--dns-forward-max=%1").arg(m_forwardMax);
    } else {
        // The reverse zones are its own: an address its hosts file does not
        // name has no name (NXDOMAIN), as a server that knows says; without
        // this it refuses, having nobody to ask.
        args << QStringLiteral("--local=/in-addr.arpa/") << QStringLiteral("--local=/ip6.arpa/");
    }
    if (user)
        args << QStringLiteral("--user=") + QString::fromLocal8Bit(user->pw_name);
    if (grp)
        args << QStringLiteral("--group=") + QString::fromLocal8Bit(grp->gr_name);
    m_process.setProgram(program);
    m_process.setArguments(args);
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.start();
    if (!m_process.waitForStarted(3000))
        return false;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // Each probe waits up to 100 ms for its reply, so the loop needs no sleep of its own.
    while (std::chrono::steady_clock::now() < until) {
        if (m_process.state() != QProcess::Running)
            return false;
        if (Answers(port))
            return true;
    }
    // The process has to be gone before the next attempt, since a QProcess that is still running
    // cannot be started again.
    m_process.kill();
    m_process.waitForFinished(3000);
    return false;
}

DnsmasqServer::~DnsmasqServer()
{
    if (m_process.state() != QProcess::NotRunning) {
        // Asks politely first, and kills only if dnsmasq is still there after 3 seconds.
        m_process.terminate();
        if (!m_process.waitForFinished(3000)) {
            m_process.kill();
            m_process.waitForFinished(3000);
        }
    }
}

QString DnsmasqServer::server() const
{
    return QStringLiteral("127.0.0.1:%1").arg(m_port);
}

UdpTestServer::UdpTestServer(Behaviour behaviour)
    : m_behaviour(behaviour)
{
    m_fd = BindLoopbackUdp(&m_port);
    // Started last, because serve() uses m_fd from its first step.
    m_thread = std::thread([this] { serve(); });
}

UdpTestServer::~UdpTestServer()
{
    // The thread sees the flag after at most one 20 ms poll. The socket is closed only after the
    // join; closed earlier, its number could be given to another file while the thread still used
    // it.
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    if (m_fd >= 0)
        ::close(m_fd);
}

QString UdpTestServer::server() const
{
    return QStringLiteral("127.0.0.1:%1").arg(m_port);
}

void UdpTestServer::serve()
{
    // The fixed seed gives the same sequence of junk bytes in each run.
    std::mt19937 random(12345);
    unsigned char buffer[1500];
    while (!m_stop) {
        pollfd p{m_fd, POLLIN, 0};
        // The short timeout lets the loop look at m_stop even when no query comes.
        if (::poll(&p, 1, 20) <= 0)
            continue;
        sockaddr_in from{};
        socklen_t len = sizeof from;
        const ssize_t n = ::recvfrom(m_fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &len);
        // Twelve bytes is a DNS header. The test also catches a failed read (-1) and makes the
        // indexing below valid.
        if (n < 12)
            continue;
        // Counted before the behaviour is chosen, so queries left unanswered count too.
        ++m_received;
        QByteArray answer;
        switch (m_behaviour) {
        case Behaviour::Silent:
            continue;
        case Behaviour::Garbage: {
            // The query's id, so the resolver reads on into the junk.
            answer = QByteArray(reinterpret_cast<const char*>(buffer), 2);
            for (int i = 0; i < 60; ++i)
                answer += char(random() & 0xFF);
            break;
        }
        case Behaviour::Truncated:
            // A response marked truncated and cut inside its question.
            answer = QByteArray(reinterpret_cast<const char*>(buffer), int(n) - 6);
            // At least 6 of the 12 or more bytes are left, so index 2 exists. 0x83 sets response,
            // truncated and recursion desired.
            answer[2] = char(0x83);
            break;
        case Behaviour::WrongId:
            answer = QByteArray(reinterpret_cast<const char*>(buffer), int(n));
            // Inverting the first byte is certain to change the id: 0x1234 comes back as 0xED34.
            answer[0] = char(~buffer[0]);
            answer[2] = char(0x81);
            answer[3] = char(0x80);
            break;
        }
        ::sendto(m_fd, answer.constData(), size_t(answer.size()), 0, reinterpret_cast<sockaddr*>(&from), len);
    }
}

namespace {

// The question name of a.b.c.d's PTR query: d.c.b.a.in-addr.arpa as labels.
QByteArray ptrQuestionName(const QString& address)
{
    QStringList parts = address.split(QLatin1Char('.'));
    std::reverse(parts.begin(), parts.end());
    parts << QStringLiteral("in-addr") << QStringLiteral("arpa");
    QByteArray name;
    for (const QString& part : parts)
        name += char(part.size()) + part.toLatin1();
    return name + '\0';
}

} // namespace

PtrTestServer::PtrTestServer(const QString& garbageFor)
    : m_garbageName(ptrQuestionName(garbageFor))
{
    m_fd = BindLoopbackUdp(&m_port);
    m_thread = std::thread([this] { serve(); });
}

PtrTestServer::~PtrTestServer()
{
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    if (m_fd >= 0)
        ::close(m_fd);
}

QString PtrTestServer::server() const
{
    return QStringLiteral("127.0.0.1:%1").arg(m_port);
}

QString PtrTestServer::nameOf(const QString& address)
{
    return QString(address).replace(QLatin1Char('.'), QLatin1Char('-')) + QStringLiteral(".example.test");
}

void PtrTestServer::serve()
{
    std::mt19937 random(4242);
    unsigned char buffer[1500];
    while (!m_stop) {
        pollfd p{m_fd, POLLIN, 0};
        if (::poll(&p, 1, 20) <= 0)
            continue;
        sockaddr_in from{};
        socklen_t len = sizeof from;
        const ssize_t n = ::recvfrom(m_fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &len);
        if (n < 12)
            continue;
        const QByteArray query(reinterpret_cast<const char*>(buffer), int(n));
        // The question: its name's labels, then type and class.
        int end = 12;
        while (end < query.size() && query[end] != '\0')
            end += 1 + quint8(query[end]);
        // Five more bytes must follow: the zero, two of type and two of class. A label length that
        // points past the packet fails here too.
        if (end + 5 > query.size())
            continue;
        // The closing zero is included, as it is in m_garbageName.
        const QByteArray name = query.mid(12, end + 1 - 12);
        QByteArray answer;
        if (name == m_garbageName) {
            // A reply to this very question (its id, its question, so the
            // resolver takes it for the answer), marked truncated, with junk
            // where the answer should be.
            answer = query.left(2);
            answer += "\x83\x80";
            // The length is given because the text holds zero bytes, at which a plain append would
            // stop. It claims one question and one answer.
            answer += QByteArray("\x00\x01\x00\x01\x00\x00\x00\x00", 8);
            answer += query.mid(12, end + 5 - 12);
            for (int i = 0; i < 40; ++i)
                answer += char(random() & 0xFF);
            ++m_garbage;
        } else {
            // a.b.c.d back from d.c.b.a.in-addr.arpa.
            QStringList labels;
            for (int i = 12; i < end; i += 1 + quint8(query[i]))
                labels << QString::fromLatin1(query.mid(i + 1, quint8(query[i])));
            // Four octets plus in-addr and arpa make six labels; a query of another shape gets no
            // reply.
            if (labels.size() != 6)
                continue;
            const QString address = labels[3] + QLatin1Char('.') + labels[2] + QLatin1Char('.') + labels[1] + QLatin1Char('.') + labels[0];
            QByteArray host;
            for (const QString& label : nameOf(address).split(QLatin1Char('.')))
                host += char(label.size()) + label.toLatin1();
            host += '\0';
            answer = query.left(2);
            answer += "\x81\x80";               // a response, recursion asked and available
            answer += QByteArray("\x00\x01\x00\x01\x00\x00\x00\x00", 8);
            answer += query.mid(12, end + 5 - 12);   // the question
            // c00c is a compression pointer to offset 12, where the question's name begins.
            answer += QByteArray("\xc0\x0c\x00\x0c\x00\x01\x00\x00\x00\x3c", 10);   // its name, PTR, IN, 60 s
            // The length of the record's data, high byte first: 10-0-0-5.example.test takes 23
            // bytes as labels, sent as 0 and 23.
            answer += char(host.size() >> 8);
            answer += char(host.size() & 0xFF);
            answer += host;
        }
        ::sendto(m_fd, answer.constData(), size_t(answer.size()), 0, reinterpret_cast<sockaddr*>(&from), len);
    }
}

// The old value is read in the initialisers, before the body overwrites it.
DnsServersScope::DnsServersScope(const QString& servers)
    : m_previous(qgetenv("KESTREL_DNS_SERVERS")), m_hadPrevious(qEnvironmentVariableIsSet("KESTREL_DNS_SERVERS"))
{
    qputenv("KESTREL_DNS_SERVERS", servers.toUtf8());
}

DnsServersScope::~DnsServersScope()
{
    // qgetenv gives an empty value both for an unset variable and for an empty one; the flag tells
    // them apart, so each is put back as it was.
    if (m_hadPrevious)
        qputenv("KESTREL_DNS_SERVERS", m_previous);
    else
        qunsetenv("KESTREL_DNS_SERVERS");
}

QString ClosedLocalDnsServer()
{
    // The discard port: nothing answers DNS there, and the system says so
    // at once.
    return QStringLiteral("127.0.0.1:9");
}

} // namespace kestrel::test
