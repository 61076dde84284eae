// DNS answer handling: the bytes of a PTR reply go through the resolver
// library's reading and our own choice of name, as a reply off the wire
// does. Whatever the bytes, the name handed on is empty or one host name of
// at most 255 printable characters (no line break, control character or
// markup). The first byte chooses the form of the rest:
//   even: the rest is the reply as it stands;
//   odd:  the rest is a host name (labels split at '.'), which this target
//         wraps in a well-formed reply; a name that is a valid host name
//         must then come out exactly, any other must come out empty.
#include "fuzz_support.h"
#include "platform/dns_resolver.h"

#include <QByteArray>
#include <QByteArrayList>

using namespace kestrel;

namespace {

const Ipv4Octets Address{192, 0, 2, 7};

bool isHostChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.'
        || c == '_' || c == '/';
}

void appendName(QByteArray& out, const QByteArrayList& labels)
{
    for (const QByteArray& label : labels) {
        out += char(label.size());
        out += label;
    }
    out += '\0';
}

// A reply to the PTR query of 7.2.0.192.in-addr.arpa with one answer.
QByteArray replyFor(const QByteArrayList& labels)
{
    QByteArray reply = QByteArray::fromHex("123481800001000100000000");
    appendName(reply, {"7", "2", "0", "192", "in-addr", "arpa"});
    reply += QByteArray::fromHex("000c0001");             // PTR, IN
    reply += QByteArray::fromHex("c00c000c000100000e10"); // the question's name, PTR, IN, TTL
    QByteArray data;
    appendName(data, labels);
    reply += char((data.size() >> 8) & 0xff);
    reply += char(data.size() & 0xff);
    return reply + data;
}

void checkForm(const QString& name, const QByteArray& input)
{
    fuzz::Check(name.size() <= 255, QStringLiteral("a name over 255 characters from ") + QString::fromLatin1(input.toHex()));
    for (const QChar c : name)
        fuzz::Check(c.unicode() < 0x80 && isHostChar(char(c.unicode())),
                    QStringLiteral("a character that is no host name's: U+%1").arg(c.unicode(), 4, 16, QLatin1Char('0')));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const QByteArray rest(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    if ((data[0] & 1) == 0) {
        const QString name = HostNameFromPtrReply(
            std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(rest.constData()), std::size_t(rest.size())),
            Address);
        checkForm(name, rest);
        return 0;
    }

    QByteArrayList labels;
    for (const QByteArray& label : rest.split('.'))
        if (!label.isEmpty())
            labels << label.left(63);
    if (labels.isEmpty() || labels.size() > 127)
        return 0;
    const QByteArray expected = labels.join('.');
    const QByteArray reply = replyFor(labels);
    const QString name = HostNameFromPtrReply(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(reply.constData()), std::size_t(reply.size())),
        Address);
    checkForm(name, reply);
    bool valid = expected.size() <= 255;
    for (const char c : expected)
        valid = valid && isHostChar(c);
    if (valid)
        fuzz::Check(name == QLatin1String(expected), QStringLiteral("the host name %1 came out as %2")
                                                          .arg(QString::fromLatin1(expected), name));
    else
        fuzz::Check(name.isEmpty(), QStringLiteral("a name that is no host name came out: ") + name);
    return 0;
}
