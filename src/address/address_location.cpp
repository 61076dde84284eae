/*
 * Places addresses by country and network from an offline database and turns the result into the
 * texts shown for them. AddressLocations opens the database on first use, tries that only once,
 * and remembers what it found for an address, misses included, until reset. The functions after it
 * format one AddressLocation and leave out what is unknown. LocationCellsOf joins the two halves,
 * going through the shared Locations() object to a pair of UTF-8 cells.
 */
#include "address/address_location.h"

#include "core/ip_address.h"
#include "core/settings.h"

#include <QStringList>

namespace kestrel {

bool AddressLocations::ensureOpen()
{
    if (m_tried)
        return m_db != nullptr;
    // Set before the attempt, so a failure is remembered as well: later calls return false at once
    // and problem() keeps its text until reset() allows another try.
    m_tried = true;
    QString path = ReadSettingOrDefault(keys::Section, QLatin1String(keys::LocationDatabase)).trimmed();
    QString error;
    bool partMissing = false;
    m_db = LocationDatabase::open(path, &error, &partMissing);
    // A missing part is a matter of the program's own installation, so the advice differs from
    // that for a database file that did not open.
    if (!m_db && partMissing)
        m_problem = error + QStringLiteral(" Countries and networks are not shown; the program is not installed whole: "
                                           "install it again.");
    else if (!m_db)
        m_problem = error + QStringLiteral(" Countries and networks are not shown; install the package libloc-database, "
                                           "or name the file under Options.");
    return m_db != nullptr;
}

bool AddressLocations::available() { return ensureOpen(); }

QString AddressLocations::problem()
{
    // The text is only filled in by the attempt to open, so that has to happen first.
    ensureOpen();
    return m_problem;
}

std::optional<AddressLocation> AddressLocations::find(const QString& address)
{
    // The key is the text as given: two spellings of one IPv6 address are searched and kept
    // separately.
    const auto kept = m_kept.constFind(address);
    if (kept != m_kept.constEnd())
        return *kept;
    std::optional<AddressLocation> where;
    // Only public addresses are in the data; the rest (the local network,
    // program paths of local entries) need no search, and the blocks set
    // aside for documentation would be "placed" in the range around them.
    const std::optional<IPAddress> parsed = ParseIPAddress(address);
    if (parsed && IsGlobalAddress(*parsed) && ensureOpen())
        where = m_db->lookup(address);
    // An empty result is stored too, also when no database could be opened. That is why reset()
    // must clear these answers along with the database.
    m_kept.insert(address, where);
    return where;
}

QString AddressLocations::databasePath()
{
    return ensureOpen() ? m_db->path() : QString();
}

QString AddressLocations::countryName(const QString& code)
{
    return ensureOpen() ? m_db->countryName(code) : QString();
}

void AddressLocations::reset()
{
    // The four fields go together: with m_tried left true the new setting would not be read, and
    // with m_kept left filled the old database would go on answering.
    m_tried = false;
    m_db.reset();
    m_problem.clear();
    m_kept.clear();
}

AddressLocations& Locations()
{
    static AddressLocations locations;
    return locations;
}

QString CountryText(const AddressLocation& where)
{
    if (where.countryCode.isEmpty())
        return QString();
    if (where.countryName.isEmpty())
        return where.countryCode;
    return QStringLiteral("%1 (%2)").arg(where.countryName, where.countryCode);
}

QString NetworkText(const AddressLocation& where)
{
    QString as;
    // An AS number of 0 stands for none. With a number but no name the trimming removes the space
    // at the end, giving "AS15169".
    if (where.asn != 0)
        as = (QStringLiteral("AS%1 %2").arg(where.asn).arg(where.asName)).trimmed();
    if (as.isEmpty())
        return where.network;
    return where.network.isEmpty() ? as : as + QStringLiteral(", ") + where.network;
}

QString CountryCellText(const AddressLocation& where) { return where.countryCode; }

QString NetworkCellText(const AddressLocation& where)
{
    // Unlike in NetworkText, the network stands in only when there is no AS number; the two are
    // not shown together.
    if (where.asn == 0)
        return where.network;
    return QStringLiteral("AS%1 %2").arg(where.asn).arg(where.asName).trimmed();
}

bool IsOutgoingEntryType(std::string_view type) { return type == "FWOUT" || type == "ALLOWOUT" || type == "PE"; }

std::string_view FarAddress(std::string_view type, std::string_view source, std::string_view destination)
{
    return IsOutgoingEntryType(type) ? destination : source;
}

LocationCells LocationCellsOf(std::string_view address)
{
    LocationCells cells;
    if (address.empty())
        return cells;
    // The length is passed along because a string_view need not end in a zero byte.
    const std::optional<AddressLocation> where
        = Locations().find(QString::fromUtf8(address.data(), qsizetype(address.size())));
    if (!where)
        return cells;
    const QByteArray country = CountryCellText(*where).toUtf8();
    const QByteArray network = NetworkCellText(*where).toUtf8();
    cells.country.assign(country.constData(), std::size_t(country.size()));
    cells.network.assign(network.constData(), std::size_t(network.size()));
    return cells;
}

QString LocationFlagsText(const AddressLocation& where)
{
    QStringList flags;
    if (where.anycast)
        flags << QStringLiteral("anycast");
    if (where.satellite)
        flags << QStringLiteral("satellite provider");
    if (where.anonymousProxy)
        flags << QStringLiteral("anonymous proxy");
    return flags.join(QStringLiteral(", "));
}

QString LocationLine(const AddressLocation& where)
{
    QStringList parts;
    // Empty parts are dropped before joining, so no separator stands at either end or twice in a
    // row.
    for (const QString& part : {CountryText(where), NetworkText(where), LocationFlagsText(where)})
        if (!part.isEmpty())
            parts << part;
    return parts.join(QStringLiteral(" \u00b7 "));
}

} // namespace kestrel
