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
// The flags the data gives, in words ("anycast", "satellite provider",
// "anonymous proxy"), comma-separated; empty when none.
QString LocationFlagsText(const AddressLocation& where);

} // namespace kestrel
