#pragma once

// Country and network of addresses, offline, from the location database the
// settings name (Debian's libloc-database file by default). Each address is
// looked up once per run and kept: a listing column, a report or an
// analysis reads the kept answers, never a database search per painted cell.

#include "platform/location_db.h"

#include <QHash>
#include <QString>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace kestrel {

class AddressLocations {
public:
    // What the database says of `address`; nullopt when the address is
    // none, the database knows nothing of it, or there is no database.
    std::optional<AddressLocation> find(const QString& address);
    // Whether a database could be opened (opening it on first use).
    bool available();
    // Why there is none: where the program looked and what to do; empty when
    // the database is open.
    QString problem();
    // The file the answers come from; empty when none could be opened.
    QString databasePath();
    // The name of a country code, from the database.
    QString countryName(const QString& code);
    // Forgets the database and the kept answers (the setting changed, or a
    // test names another file).
    void reset();

private:
    bool ensureOpen();

    bool m_tried = false;
    std::unique_ptr<LocationDatabase> m_db;
    QString m_problem;
    QHash<QString, std::optional<AddressLocation>> m_kept;
};

// The program's one set of kept answers.
AddressLocations& Locations();

// "United States of America (US)", "US" when the name is not known, empty
// for no country.
QString CountryText(const AddressLocation& where);
// "AS15169 GOOGLE, 8.8.8.0/24"; empty when nothing is known.
QString NetworkText(const AddressLocation& where);
// The listing's Country cell: the two-letter code ("DE"), empty when none.
QString CountryCellText(const AddressLocation& where);
// The listing's Network cell: "AS15169 GOOGLE", or the network itself
// ("81.2.64.0/18") when the data names no AS for it; empty when nothing is
// known. The full NetworkText goes into the cell's tool tip.
QString NetworkCellText(const AddressLocation& where);

// The entry's far side: the address whose country and network say who is
// behind it. That is the destination of an entry going out (type FWOUT or
// ALLOWOUT, and PE: a program reaching out, whose source field names the
// program) and the source of every other entry (coming in, forwarded, and
// the blocked local programs of ACCESS and LOCK, placed nowhere). The listing's Country and Network columns take their address
// here; the report filter by country must put the same rule into SQL.
bool IsOutgoingEntryType(std::string_view type);
std::string_view FarAddress(std::string_view type, std::string_view source, std::string_view destination);

// What the listing's Country and Network cells say of one address, UTF-8.
struct LocationCells {
    std::string country;
    std::string network;
};
// The cells for `address` from Locations() (kept per address there; empty
// cells when it is not placed or there is no database).
LocationCells LocationCellsOf(std::string_view address);

// The flags the data gives, in words ("anycast", "satellite provider",
// "anonymous proxy"), comma-separated; empty when none.
QString LocationFlagsText(const AddressLocation& where);

// Everything the data says of an address on one line, as the details window
// shows it and the short lists' Country cells give as their tool tip:
// "Germany (DE) · AS60729 Zwiebelfreunde e.V., 185.220.101.0/24 · anonymous
// proxy" (the parts known).
QString LocationLine(const AddressLocation& where);

} // namespace kestrel
