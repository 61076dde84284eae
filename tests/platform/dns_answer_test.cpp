// The name a PTR reply gives, as the look-ups hand it on: read by the
// resolver library as a reply off the wire is, then kept only when it reads
// as a host name. The replies are built here byte by byte, as a server
// (any server that answers the port) could send them.
#include "platform/dns_resolver.h"

#include <QByteArray>
#include <QByteArrayList>

#include <gtest/gtest.h>

namespace kestrel {
namespace {

const Ipv4Octets Address{192, 0, 2, 7};

QByteArray wireName(const QByteArrayList& labels)
{
    QByteArray out;
    for (const QByteArray& label : labels)
        out += char(label.size()) + label;
    return out + '\0';
}

// A reply to the PTR query of 7.2.0.192.in-addr.arpa: header, question and
// one answer whose data is `data`.
QByteArray reply(const QByteArray& data, const char* flags = "8180", int answers = 1)
{
    QByteArray out = QByteArray::fromHex(QByteArray("1234") + flags + "0001000" + QByteArray::number(answers) + "00000000");
    out += wireName({"7", "2", "0", "192", "in-addr", "arpa"}) + QByteArray::fromHex("000c0001");
    if (answers > 0) {
        out += QByteArray::fromHex("c00c000c000100000e10");
        out += char(data.size() >> 8) + QByteArray(1, char(data.size() & 0xff)) + data;
    }
    return out;
}

QString nameOf(const QByteArray& bytes)
{
    return HostNameFromPtrReply(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size())),
        Address);
}

TEST(DnsAnswer, AHostNameComesOutAsItIsAndAnythingElseAsNoName)
{
    const QByteArray label63(63, 'a');
    const QByteArray longest = QByteArrayList{label63, label63, label63, QByteArray(63, 'b')}.join('.'); // 255
    const struct {
        const char* what;
        QByteArray reply;
        QString name;
    } cases[] = {
        {"plain", reply(wireName({"host7", "example", "test"})), QStringLiteral("host7.example.test")},
        {"underscore, dash and slash", reply(wireName({"_a-b", "c/d"})), QStringLiteral("_a-b.c/d")},
        {"name ending in the question's",
         reply(QByteArray("\x04host") + QByteArray::fromHex("c01e")), QStringLiteral("host.arpa")},
        {"255 characters", reply(wireName(longest.split('.'))), QString::fromLatin1(longest)},
        // More than a name may have: labels that go on in the question's
        // name. The library reads it, but a cut name would be another
        // host's (the cache keeps 255 characters).
        {"over 255 characters",
         reply(wireName({label63, label63, label63, QByteArray(60, 'c')}).chopped(1) + QByteArray::fromHex("c00c")),
         QString()},
        {"markup", reply(wireName({"<b>x</b>", "example"})), QString()},
        {"line break", reply(wireName({"a\r\nb", "example"})), QString()},
        {"control character", reply(wireName({"bell\x07", "example"})), QString()},
        {"blank", reply(wireName({"a b", "example"})), QString()},
        {"wildcard", reply(wireName({"*", "example"})), QString()},
        {"dot inside a label", reply(wireName({"a.b", "example"})), QString()},
        {"no such name", reply(QByteArray(), "8183", 0), QString()},
        {"cut short", reply(wireName({"host7", "example", "test"})).left(50), QString()},
        {"nothing", QByteArray(), QString()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(nameOf(c.reply), c.name) << c.what;
}

} // namespace
} // namespace kestrel
