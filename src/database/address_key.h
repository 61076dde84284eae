#pragma once

// The value SourceDouble, DestDouble and IPDouble hold so that ORDER BY
// puts addresses in numeric order. An IPv4 address (and any text that is no
// address) keeps the number it has always had: a*2^24 + b*2^16 + c*2^8 + d
// as a REAL, 0 for no address. An IPv6 address has no such number, so its
// 16 bytes are stored as a BLOB in the same field: SQLite orders every
// number before every blob and blobs byte by byte, which is IPv4 first, then
// IPv6, each family numerically, with no second field to keep in step and
// no change to the files of earlier versions.

#include "core/ip_address.h"

#include <QStringView>
#include <QVariant>

#include <array>
#include <cstdint>

namespace kestrel {

class Statement;

// The stored key of an address text: a double, or a 16-byte QByteArray for
// IPv6 (binds as a blob).
QVariant AddressKeyValue(QStringView address);
// Binds the key of `address` to parameter `index` without a QVariant (the
// import does it twice per entry).
void BindAddressKey(Statement& statement, int index, QStringView address);
// The key worked out apart from its bind: the import does the one on the
// thread that reads the log, the other on the one that stores.
struct AddressKey {
    bool v6 = false;
    double number = 0;              // !v6
    std::array<std::uint8_t, 16> bytes{}; // v6
};
AddressKey AddressKeyOf(QStringView address);
void BindAddressKey(Statement& statement, int index, const AddressKey& key);
// The sort key a stored key field reads back as: a number is an IPv4 key
// (clamped to 0..2^32-1), a 16-byte blob an IPv6 key, anything else 0.
IPSortKey AddressKeyOfColumn(const Statement& statement, int column);
// The same for a value read through a Recordset.
IPSortKey AddressKeyOfValue(const QVariant& value);

} // namespace kestrel
