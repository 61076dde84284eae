#include "address/address_tags.h"

#include "core/diagnostics.h"
#include "core/helpers.h"
#include "core/ip_address.h"
#include "database/address_key.h"
#include "database/data_access.h"
#include "database/read_check.h"
#include "platform/db_error.h"
#include "platform/jet_sql.h"
#include "platform/recordset.h"

namespace kestrel {

namespace {

QString storedAddress(const QString& address)
{
    if (!address.contains(QLatin1Char(':')))
        return address;
    const QString shortForm = ShortIPAddress(address);
    return shortForm.isNull() ? address : shortForm;
}

// The address goes in as a quoted literal: a text read from a log or typed
// by the user must never change what the statement does.
// An IPv6 address typed in a long form is the row of its short form, the
// form the listing, the cache and the tracking check use.
std::unique_ptr<Recordset> openRow(const QString& address)
{
    return Db().ExecuteQuery(QStringLiteral("SELECT * FROM IPLookup WHERE IPAddress = ") + SqlQuote(storedAddress(address)));
}

// NULL counts as false and any other whole number but 0 as true, so -1 and 1 both read as set.
bool isTrue(const QVariant& value)
{
    return !value.isNull() && value.toLongLong() != 0;
}

TaggedAddress rowAsTagged(const Recordset& row)
{
    TaggedAddress out;
    out.address = row.field(QStringLiteral("IPAddress")).toString();
    out.host = row.field(QStringLiteral("DomainName")).toString();
    out.friendly = isTrue(row.field(QStringLiteral("Friendly")));
    return out;
}

} // namespace

QString TagLetter(bool friendly)
{
    return friendly ? QStringLiteral("F") : QStringLiteral("U");
}

std::optional<AddressTag> ReadAddressTag(const QString& address)
{
    auto row = openRow(address);
    if (!HasRecords(row.get()))
        return std::nullopt;
    AddressTag tag;
    tag.tagged = isTrue(row->field(QStringLiteral("Tagged")));
    tag.friendly = isTrue(row->field(QStringLiteral("Friendly")));
    return tag;
}

bool SaveAddressTag(const QString& address, TagKind kind)
{
    if (!IsIPAddress(address))
        return false;
    auto row = openRow(address);
    if (!row)
        return false;
    if (HasRecords(row.get())) {
        row->edit();
    } else {
        // Not found may be an address a damaged index hides: a second row
        // for it would have the listing show its entries twice.
        try {
            RequireAddressCachesInOrder(Db().connection());
        } catch (const DbError& e) {
            ReportError(QStringLiteral("Tag"), e);
            return false;
        }
        row->addNew();
        row->setField(QStringLiteral("IPAddress"), storedAddress(address));
        row->setField(QStringLiteral("IPDouble"), AddressKeyValue(storedAddress(address)));
    }
    row->setField(QStringLiteral("Tagged"), true);
    row->setField(QStringLiteral("Friendly"), kind == TagKind::Friendly);
    row->update();
    return true;
}

bool RemoveAddressTag(const QString& address)
{
    auto row = openRow(address);
    if (!HasRecords(row.get()))
        return false;
    if (!isTrue(row->field(QStringLiteral("Tagged"))))
        return false;
    row->edit();
    row->setField(QStringLiteral("Tagged"), false);
    row->update();
    return true;
}

std::optional<std::vector<TaggedAddress>> TaggedAddresses()
{
    auto rows = Db().ExecuteQuery(QStringLiteral("SELECT * FROM IPLookup WHERE Tagged=True ORDER BY IPDouble, IPAddress"));
    if (!rows)
        return std::nullopt;
    // From here an empty list means that nothing is tagged, while nullopt above means failure.
    std::vector<TaggedAddress> out;
    if (!HasRecords(rows.get()))
        return out;
    for (; !rows->eof(); rows->moveNext())
        out.push_back(rowAsTagged(*rows));
    return out;
}

std::optional<TaggedAddress> TaggedAddressRow(const QString& address)
{
    auto row = openRow(address);
    if (!HasRecords(row.get()))
        return std::nullopt;
    // Tagged is not tested here, so a row whose tag was cleared is returned too.
    return rowAsTagged(*row);
}

} // namespace kestrel
