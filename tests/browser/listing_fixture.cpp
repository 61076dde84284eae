/*
 * Builds a small log database for tests: its tables, its rows and a fixed set of sample data. The
 * tables must be created first, because the functions that add rows insert straight into them. Log
 * entries and host rows get their address keys from the same helper, so equal addresses have equal
 * keys in both. The sample entries are only returned, and the caller passes them on to be stored,
 * while the sample ports and hosts are written directly.
 */
#include "listing_fixture.h"

#include "database/log_schema.h"
#include "platform/schema.h"
#include <QStringList>

#include <arpa/inet.h>

namespace kestrel::test {

namespace {

double addressNumber(const QString& text);

// The key of an address as the import stores it: an IPv6 address's 16
// bytes as a blob (read here by the C library, not by the program's own
// parser), else the IPv4 number.
void bindAddressKey(Statement& insert, int index, const QString& text)
{
    unsigned char bytes[16];
    // A colon alone does not make an IPv6 address. The source "C:\app2.exe" has one, but inet_pton
    // refuses it, so it goes on to addressNumber, finds two parts instead of four and gets 0.
    if (text.contains(QLatin1Char(':')) && inet_pton(AF_INET6, text.toLatin1().constData(), bytes) == 1)
        insert.bindBlob(index, bytes, 16);
    else
        insert.bind(index, addressNumber(text));
}

// The address number the import stores (a.b.c.d read as one 32-bit number),
// 0 for a text that is no address.
double addressNumber(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return 0;
    double sum = 0;
    for (const QString& p : parts) {
        bool ok = false;
        const int v = p.toInt(&ok);
        if (!ok)
            return 0;
        sum = sum * 256 + v;
    }
    return sum;
}

} // namespace

// Only the log table's name can vary. Entries must then be added under the same name.
void CreateListingTables(SqliteDb& db, const QString& logTable)
{
    CreateTable(db, LogTableDef(logTable));
    CreateTable(db, PortsTableDef());
    CreateTable(db, IPLookupTableDef());
    CreateTable(db, IPLookup2TableDef());
}

void AddEntries(SqliteDb& db, const std::vector<LogEntry>& entries, const QString& logTable)
{
    // One transaction for all the rows, so they are committed together rather than one by one.
    Transaction transaction(db);
    // SQL cannot bind a table name as a parameter, so it is put into the text as a quoted
    // identifier. The values are bound.
    Statement insert = db.prepare(QStringLiteral("INSERT INTO \"%1\" (Type, Date, Time, GMT, Source, SourcePort, SourceDouble, "
                                                 "Destination, DestPort, DestDouble, Transport) VALUES (?,?,?,?,?,?,?,?,?,?,?)")
                                      .arg(logTable));
    for (const LogEntry& e : entries) {
        insert.bind(1, QString::fromUtf8(e.type));
        insert.bind(2, QString::fromLatin1(e.date));
        insert.bind(3, QString::fromLatin1(e.time));
        // An empty zone is stored as NULL. The statement is reused for each row and SQLite keeps
        // old bindings, so the NULL must be bound outright or the row would take the zone of the
        // one before. The ports below follow the same rule.
        if (*e.gmt)
            insert.bind(4, QString::fromUtf8(e.gmt));
        else
            insert.bindNull(4);
        insert.bind(5, QString::fromUtf8(e.source));
        // A negative port means none and becomes NULL. Port 0 is a real value and is stored, as in
        // the ICMP sample.
        if (e.sourcePort >= 0)
            insert.bind(6, qint64(e.sourcePort));
        else
            insert.bindNull(6);
        bindAddressKey(insert, 7, QString::fromUtf8(e.source));
        insert.bind(8, QString::fromUtf8(e.destination));
        if (e.destPort >= 0)
            insert.bind(9, qint64(e.destPort));
        else
            insert.bindNull(9);
        bindAddressKey(insert, 10, QString::fromUtf8(e.destination));
        insert.bind(11, QString::fromUtf8(e.transport));
        insert.run();
    }
    transaction.commit();
}

void AddPort(SqliteDb& db, int port, const QString& type, int colour)
{
    Statement insert = db.prepare(QStringLiteral("INSERT INTO Ports (Port, Type, Colour) VALUES (?,?,?)"));
    insert.bind(1, qint64(port));
    insert.bind(2, type);
    insert.bind(3, qint64(colour));
    insert.run();
}

// The name goes into both lookup tables, but the flags and the address key only into IPLookup. A
// name changed in one table alone would leave the two in disagreement.
void AddHost(SqliteDb& db, const QString& address, const QString& name, bool tagged, bool friendly)
{
    Statement one = db.prepare(QStringLiteral("INSERT INTO IPLookup (IPAddress, DomainName, Tagged, Friendly, IPDouble) VALUES (?,?,?,?,?)"));
    one.bind(1, address);
    one.bind(2, name);
    one.bind(3, qint64(tagged));
    one.bind(4, qint64(friendly));
    bindAddressKey(one, 5, address);
    one.run();
    Statement two = db.prepare(QStringLiteral("INSERT INTO IPLookup2 (IPAddress, DomainName) VALUES (?,?)"));
    two.bind(1, address);
    two.bind(2, name);
    two.run();
}

// The rows are not wholly in time order: on 2003-01-05 the 23:30 entry comes before the 02:00 one,
// so insertion order and time order differ. Sources that are program paths and empty destinations
// get the key 0.
std::vector<LogEntry> SampleEntries()
{
    return {
        {"FWIN", "2003-01-02", "10:00:00", " GMT", "1.2.3.4", 1025, "5.6.7.8", 80, "TCP"},
        {"FWIN", "2003-01-02", "10:05:00", "", "9.9.9.9", 3000, "5.6.7.8", 137, "UDP"},
        {"FWIN", "2003-01-02", "11:00:00", " GMT", "10.0.0.1", 4000, "5.6.7.8", 12345, "TCP"},
        {"FWOUT", "2003-01-03", "09:00:00", " GMT", "5.6.7.8", 1030, "1.2.3.4", 80, "TCP"},
        {"PE", "2003-01-03", "09:30:00", " GMT", "C:\\Program Files\\app.exe", -1, "8.8.8.8", 53, "UDP"},
        {"ACCESS", "2003-01-04", "12:00:00", " GMT", "C:\\app2.exe", -1, "", -1, ""},
        {"LOCK", "2003-01-04", "13:00:00", " GMT", "C:\\app3.exe", -1, "", -1, ""},
        {"FWIN", "2003-01-05", "23:30:00", " +0100", "192.168.1.5", 5000, "5.6.7.8", 31337, "TCP"},
        {"FWIN", "2003-01-05", "02:00:00", " +0100", "192.168.7.9", 6000, "5.6.7.8", 139, "TCP"},
        {"FWIN", "2003-01-06", "06:00:00", " GMT", "1.2.3.4", 1026, "5.6.7.8", 1433, "TCP"},
        {"FWIN", "2003-01-07", "12:00:00", " GMT", "2.2.2.2", 0, "5.6.7.8", 0, "ICMP"},
    };
}

void AddSampleReferenceData(SqliteDb& db)
{
    AddPort(db, 0, QStringLiteral("Reserved"), 0);
    AddPort(db, 53, QStringLiteral("DNS"), 1);
    AddPort(db, 80, QStringLiteral("HTTP"), 1);
    AddPort(db, 137, QStringLiteral("NetBIOS Name Service"), 2);
    AddPort(db, 139, QStringLiteral("NetBIOS Session"), 3);
    AddPort(db, 1433, QStringLiteral("MS SQL"), 4);
    AddPort(db, 12345, QStringLiteral("NetBus"), 5);
    AddHost(db, QStringLiteral("1.2.3.4"), QStringLiteral("host.example.com"), true, true);
    AddHost(db, QStringLiteral("9.9.9.9"), QStringLiteral("N/A"));
    AddHost(db, QStringLiteral("10.0.0.1"), QStringLiteral("zeta.example.net"), true, false);
    AddHost(db, QStringLiteral("5.6.7.8"), QStringLiteral("me.local"));
}

} // namespace kestrel::test
