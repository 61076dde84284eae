// Addresses as logs and users write them: any text is either no address or
// one whose short form reads back as the same address and is its own short
// form; the C library's reading of plain IPv4 and IPv6 text agrees with
// ours, and the sort key orders as the bytes do.
#include "core/ip_address.h"
#include "fuzz_support.h"

#include <arpa/inet.h>

#include <cstring>
#include <string>

using namespace kestrel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 128)
        return 0;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const QString text = QString::fromLatin1(bytes.data(), qsizetype(bytes.size()));
    const auto address = ParseIPAddress(text);
    const QString shortForm = ShortIPAddress(text);
    fuzz::Check(address.has_value() == !shortForm.isNull(), QStringLiteral("parse and short form disagree: ") + text);

    // The C library reads plain text only (no brackets, zone or spaces,
    // no leading zeros in IPv4): where it reads an address, so do we, the
    // same one.
    if (bytes.find('\0') == std::string::npos) {
        unsigned char six[16];
        unsigned char four[4];
        if (inet_pton(AF_INET6, bytes.c_str(), six) == 1) {
            fuzz::Check(address && address->isV6() && std::memcmp(address->bytes.data(), six, 16) == 0,
                        QStringLiteral("the C library reads another IPv6 address: ") + text);
        } else if (inet_pton(AF_INET, bytes.c_str(), four) == 1) {
            fuzz::Check(address && address->isV4() && std::memcmp(address->bytes.data(), four, 4) == 0,
                        QStringLiteral("the C library reads another IPv4 address: ") + text);
        }
    }
    if (!address)
        return 0;
    fuzz::Check(shortForm.size() <= 45, QStringLiteral("a short form longer than 45: ") + shortForm);
    fuzz::Check(ParseIPAddress(shortForm) == address, QStringLiteral("the short form is another address: ") + text);
    fuzz::Check(ShortIPAddress(shortForm) == shortForm, QStringLiteral("the short form is not its own: ") + shortForm);
    if (address->isV6() && !address->mappedV4()) {
        // The short form's own rules: lower case, no "::" for one group.
        for (const QChar c : shortForm)
            fuzz::Check(!c.isUpper(), QStringLiteral("upper case in ") + shortForm);
        fuzz::Check(shortForm.count(QStringLiteral("::")) <= 1, QStringLiteral("two runs in ") + shortForm);
    }
    // The key orders as the family, then the bytes.
    const IPSortKey key = SortKeyOf(*address);
    IPAddress next = *address;
    const int last = address->isV4() ? 3 : 15;
    int i = last;
    while (i >= 0 && next.bytes[size_t(i)] == 0xff)
        next.bytes[size_t(i--)] = 0;
    if (i >= 0) {
        ++next.bytes[size_t(i)];
        fuzz::Check(key < SortKeyOf(next), QStringLiteral("the next address does not sort after ") + shortForm);
    }
    return 0;
}
