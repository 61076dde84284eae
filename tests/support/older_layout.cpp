/*
 * Builds a small SQLite file in an earlier table layout, with two log entries, one cached host
 * name and one port, for start-up to bring up to date.
 */
#include "support/older_layout.h"

#include "database/log_schema.h"
#include "platform/schema.h"
#include "platform/sqlite_db.h"

namespace kestrel::test {

void WriteOlderLayoutDatabase(const QString& path)
{
    SqliteDb db;
    db.open(path, true);
    // Spelled out here and not built from the current table definitions, so that a change to those
    // cannot alter what the upgrade starts from.
    db.exec(QStringLiteral(
        "CREATE TABLE Kestrel (ID INTEGER PRIMARY KEY AUTOINCREMENT, Type VARCHAR(255), Date DATETIME, Time DATETIME, "
        "Source VARCHAR(255), Destination VARCHAR(255), Transport VARCHAR(255), SourcePort INTEGER, DestPort INTEGER, GMT VARCHAR(50));"
        "CREATE INDEX DateIdx ON Kestrel (Date);"
        "CREATE TABLE IPLookup (ID INTEGER PRIMARY KEY AUTOINCREMENT, IPAddress VARCHAR(255), DomainName VARCHAR(255));"
        "CREATE TABLE IPLookup2 (ID INTEGER PRIMARY KEY AUTOINCREMENT, IPAddress VARCHAR(255), DomainName VARCHAR(255));"
        "INSERT INTO Kestrel (Type, Date, Time, Source, Destination, Transport, SourcePort, DestPort, GMT) VALUES "
        "('FWIN', '2002-01-31', '10:20:30', '1.2.3.4', '10.0.0.1', 'TCP', 1025, 80, ' -5:00 GMT'),"
        "('FWIN', '2002-02-01', '11:00:00', '200.1.2.3', '10.0.0.2', 'UDP', 53, 53, ' -5:00 GMT');"
        "INSERT INTO IPLookup (IPAddress, DomainName) VALUES ('1.2.3.4', 'host.example');"));
    // The port table has not changed since.
    CreateTable(db, PortsTableDef());
    // Needs the table just made, and the Port, Type and Colour columns in its current definition.
    db.exec(QStringLiteral("INSERT INTO Ports (Port, Type, Colour) VALUES (80, 'HTTP', 1)"));
}

} // namespace kestrel::test
