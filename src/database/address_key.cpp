/*
 * Turns an address text into the value stored for sorting, and a stored value back into an
 * IPSortKey. On the way in, v6Of alone decides between blob and number, so the QVariant, the
 * precomputed AddressKey and the direct bind agree for the same text. On the way out, the type
 * found in the field picks keyOfNumber or keyOfBytes.
 */
#include "database/address_key.h"

#include "core/helpers.h"
#include "platform/sqlite_db.h"
#include "platform/statement_text.h"

#include <QByteArray>

#include <cmath>

namespace kestrel {

namespace {

// The IPv6 address of a text that has a colon; nullopt for IPv4 and for
// texts that are no address, which keep IPToDouble's number.
std::optional<IPAddress> v6Of(QStringView address)
{
    if (IndexOfChar(address, QLatin1Char(':')) < 0)
        return std::nullopt;
    auto a = ParseIPAddress(address);
    if (!a || !a->isV6())
        return std::nullopt;
    return a;
}

IPSortKey keyOfNumber(double number)
{
    IPSortKey key;
    if (std::isfinite(number) && number > 0)
        key.low = number >= 4294967295.0 ? 4294967295u : std::uint64_t(number);
    return key;
}

IPSortKey keyOfBytes(const std::uint8_t* bytes, std::size_t size)
{
    // The copy below reads exactly 16 bytes, so a blob of another length, even an empty one, gets
    // the default key.
    if (size != 16)
        return {};
    IPAddress a;
    a.family = IPAddress::Family::V6;
    std::copy(bytes, bytes + 16, a.bytes.begin());
    return SortKeyOf(a);
}

} // namespace

QVariant AddressKeyValue(QStringView address)
{
    if (const auto a = v6Of(address))
        return QByteArray(reinterpret_cast<const char*>(a->bytes.data()), 16);
    return IPToDouble(address);
}

AddressKey AddressKeyOf(QStringView address)
{
    AddressKey key;
    if (const auto a = v6Of(address)) {
        key.v6 = true;
        key.bytes = a->bytes;
    } else {
        key.number = IPToDouble(address);
    }
    return key;
}

void BindAddressKey(Statement& statement, int index, const AddressKey& key)
{
    if (key.v6)
        statement.bindBlob(index, key.bytes.data(), 16);
    else
        statement.bind(index, key.number);
}

void BindAddressKey(Statement& statement, int index, QStringView address)
{
    if (const auto a = v6Of(address))
        statement.bindBlob(index, a->bytes.data(), 16);
    else
        statement.bind(index, IPToDouble(address));
}

IPSortKey AddressKeyOfColumn(const Statement& statement, int column)
{
    // One column holds both numbers and blobs, so each row's own storage class decides, not the
    // declared field type.
    switch (StorageClassOf(statement, column)) {
    case StorageClass::Integer:
    case StorageClass::Real:
        return keyOfNumber(statement.columnDouble(column));
    case StorageClass::Blob: {
        const auto bytes = statement.columnBytes(column);
        return keyOfBytes(bytes.data(), bytes.size());
    }
    default:
        return {};
    }
}

IPSortKey AddressKeyOfValue(const QVariant& value)
{
    if (value.typeId() == QMetaType::QByteArray) {
        const QByteArray bytes = value.toByteArray();
        return keyOfBytes(reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size()));
    }
    bool ok = false;
    const double number = value.toDouble(&ok);
    return ok ? keyOfNumber(number) : IPSortKey{};
}

} // namespace kestrel
