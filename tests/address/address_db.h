#pragma once

// A real database file for the look-up tests, with helpers that read and
// write the address cache and a log table straight through SQL.

#include "core/app_state.h"
#include "database/data_access.h"
#include "platform/sqlite_db.h"
#include "support/qt_text.h"
#include "support/test_env.h"

#include <QString>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace kestrel::test {

// What a look-up that found no name leaves in the cache and the grid.
inline const QString NA = QStringLiteral("N/A");

// What the cache holds for an address: nullopt = no row, a null QString =
// a Null DomainName.
struct CachedHost {
    std::optional<QString> first;  // IPLookup
    std::optional<QString> second; // IPLookup2
    int rows = 0;                  // rows of the address over both tables
};

class AddressDb {
public:
    AddressDb()
    {
        Db().CreateLog(App().DatabasePath);
        if (!Db().LogLoaded())
            throw std::runtime_error("cannot create the test database");
    }

    SqliteDb& db() { return Db().connection(); }

    // One row in each cache table; a null QString stores Null; `second`
    // false leaves IPLookup2 without a row.
    void cache(const QString& address, const QString& name, bool second = true)
    {
        Statement a = db().prepare(QStringLiteral("INSERT INTO IPLookup (IPAddress, DomainName) VALUES (?, ?)"));
        a.bind(1, address);
        if (name.isNull())
            a.bindNull(2);
        else
            a.bind(2, name);
        a.run();
        if (!second)
            return;
        Statement b = db().prepare(QStringLiteral("INSERT INTO IPLookup2 (IPAddress, DomainName) VALUES (?, ?)"));
        b.bind(1, address);
        if (name.isNull())
            b.bindNull(2);
        else
            b.bind(2, name);
        b.run();
    }

    CachedHost cached(const QString& address)
    {
        CachedHost out;
        for (const bool first : {true, false}) {
            Statement q = db().prepare(QStringLiteral("SELECT DomainName FROM %1 WHERE IPAddress = ? ORDER BY ID")
                                           .arg(first ? QStringLiteral("IPLookup") : QStringLiteral("IPLookup2")));
            q.bind(1, address);
            std::optional<QString>& slot = first ? out.first : out.second;
            while (q.step()) {
                if (!slot)
                    slot = q.isNull(0) ? QString() : q.columnText(0);
                ++out.rows;
            }
        }
        return out;
    }

    double ipDouble(const QString& address)
    {
        Statement q = db().prepare(QStringLiteral("SELECT IPDouble FROM IPLookup WHERE IPAddress = ?"));
        q.bind(1, address);
        return q.step() ? q.columnDouble(0) : -1;
    }

    // Entries of the default log table with these sources and destinations.
    void entries(const std::vector<std::pair<QString, QString>>& sourceAndDestination,
                 const QString& table = QStringLiteral("Kestrel"))
    {
        Transaction t(db());
        Statement insert = db().prepare(QStringLiteral("INSERT INTO %1 (Type, Date, Time, Source, SourcePort, "
                                                       "Destination, DestPort, Transport) "
                                                       "VALUES ('FWIN', '2026-12-15', '10:00:00', ?, 1024, ?, 80, 'TCP')")
                                            .arg(QuoteIdentifier(table)));
        for (const auto& [source, destination] : sourceAndDestination) {
            insert.bind(1, source);
            insert.bind(2, destination);
            insert.run();
        }
        t.commit();
    }

    int cacheRows(const QString& table)
    {
        Statement q = db().prepare(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table));
        q.step();
        return int(q.columnInt(0));
    }

private:
    TestHome m_home;
};

} // namespace kestrel::test
