// Every shape of SQL the program sends, in the Jet dialect, with the rows it
// must give on a small hand-made log built with the program's own tables.
// A change to the dialect translation, the storage of dates and times, the
// text collation or the recordset's field naming shows up here as a wrong
// row, not only as a wrong SQL text.
#include "database/log_schema.h"
#include "platform/jet_sql.h"
#include "platform/recordset.h"
#include "platform/schema.h"
#include "platform/sqlite_db.h"

#include <QDate>
#include <QTemporaryDir>
#include <QTime>

#include <gtest/gtest.h>

#include <algorithm>

namespace kestrel {
namespace {

// ID, Type, Date, Time, Source, Destination, Transport, SourcePort,
// DestPort, GMT, SourceDouble, DestDouble.
const char* const Entries = R"(
INSERT INTO Kestrel (ID, Type, Date, Time, Source, Destination, Transport, SourcePort, DestPort, GMT, SourceDouble, DestDouble) VALUES
 (1, 'FWIN', '2002-01-30', '23:59:59', '10.0.0.1', '192.168.0.1', 'TCP', 1025, 80, '+1:00 GMT', 167772161, 3232235521),
 (2, 'FWIN', '2002-01-31', '00:00:01', '10.0.0.1', '192.168.0.1', 'TCP', 1026, 80, '+1:00 GMT', 167772161, 3232235521),
 (3, 'FWIN', '2002-01-31', '00:02:00', '10.0.0.1', '192.168.0.1', 'TCP', 1027, 135, '+1:00 GMT', 167772161, 3232235521),
 (4, 'FWIN', '2002-01-31', '10:00:00', '10.0.0.2', '192.168.0.1', 'UDP', 53, 53, '', 167772162, 3232235521),
 (5, 'FWIN', '2002-01-31', '22:30:00', '9.9.9.9', '192.168.0.1', 'TCP', 4000, 27374, '+1:00 GMT', 151587081, 3232235521),
 (6, 'FWOUT', '2002-01-31', '12:00:00', '192.168.0.1', '10.0.0.2', 'UDP', 1030, 137, '+1:00 GMT', 3232235521, 167772162),
 (7, 'PE', '2002-02-01', '08:00:00', 'C:\Program Files\app.exe', '24.1.2.3', '', NULL, NULL, '+1:00 GMT', 0, 402719235),
 (8, 'FWIN', '2002-02-01', '05:59:59', '192.168.1.5', '192.168.0.1', 'TCP', 2000, 21, '+1:00 GMT', 3232235781, 3232235521),
 (9, 'FWIN', '2002-02-01', '06:00:00', '123.45.67.89', '192.168.0.1', 'TCP', 2001, 9999, '+1:00 GMT', 2066563929, 3232235521),
 (10, 'LOCK', '2002-02-02', '09:00:00', 'C:\Windows\x.exe', '', '', NULL, NULL, '+1:00 GMT', 0, 0),
 (11, 'FWIN', '2002-02-02', '09:00:30', '10.0.0.1', '192.168.0.1', 'TCP', 1028, 80, '+1:00 GMT', 167772161, 3232235521),
 (12, 'ACCESS', '2002-02-02', '09:01:00', 'C:\y.exe', '', '', NULL, NULL, '+1:00 GMT', 0, 0),
 (13, 'FWIN', '2002-02-03', '09:05:00', '1.2.3.4''', '192.168.0.1', 'TCP', 3000, 137, '+1:00 GMT', 16909060, 3232235521);
INSERT INTO Ports (Port, Type, Notes, Attack, IO, Colour) VALUES
 (21, 'FTP', 'File transfer.', 'scan', '', 0), (53, 'DNS', 'Name service.', '', '', 1),
 (80, 'HTTP', 'Web server.', 'attack', '', 2), (135, 'DCE', 'RPC end point mapper.', 'dos', '', 3),
 (137, 'NetBIOS', 'Name service.', 'scan', '', 4), (27374, 'SubSeven', 'A trojan.', 'trojan', '', 5);
INSERT INTO IPLookup (IPAddress, DomainName, Tagged, Friendly, Flags, IPDouble) VALUES
 ('10.0.0.1', 'one.example', 1, 0, '', 167772161), ('10.0.0.2', 'N/A', 0, 0, '', 167772162),
 ('192.168.1.5', 'friend.example', 1, 1, '', 3232235781), ('9.9.9.9', NULL, 0, 0, NULL, 151587081),
 ('24.1.2.3', 'Zed.example', 1, 0, 'TS', 402719235);
INSERT INTO IPLookup2 (IPAddress, DomainName) VALUES ('10.0.0.1', 'one.example'), ('10.0.0.2', 'N/A'),
 ('192.168.1.5', 'friend.example'), ('24.1.2.3', 'Zed.example'), ('192.168.0.1', 'me.local');
INSERT INTO Settings (LogName, LogDesc) VALUES ('Kestrel', 'Default Log'), ('abcdefgh', 'Bob''s log');
)";

// This is a macro and not a constant because the shapes build their SQL by placing string literals
// side by side, which the compiler joins. A shape continues it with a leading space, as in " WHERE
// ..." or " ORDER BY ...". The left joins keep entries without a match: entry 9 goes to port 9999,
// which Ports lacks, and still appears with Null port data. IPLookup is matched on the source and
// IPLookup2 on the destination, so one row can show both host names.
#define LISTING "SELECT * FROM ((Kestrel LEFT JOIN Ports ON Kestrel.DestPort = Ports.Port) LEFT JOIN IPLookup ON " \
                "Kestrel.Source = IPLookup.IPAddress) LEFT JOIN IPLookup2 ON Kestrel.Destination = IPLookup2.IPAddress"
// The same joins as in LISTING without the SELECT, so that a DELETE can be put in front. Keep the
// two in step: the purge shapes stand for deleting what a listing shows. Only log entries may go,
// which "purge keeps other tables" proves by still counting 6 rows in Ports.
#define JOIN "((Kestrel LEFT JOIN Ports ON Kestrel.DestPort = Ports.Port) LEFT JOIN IPLookup ON " \
             "Kestrel.Source = IPLookup.IPAddress) LEFT JOIN IPLookup2 ON Kestrel.Destination = IPLookup2.IPAddress"
// A source missing from IPLookup has a Null Friendly after the left join, and Null = False is not
// true, so the second test is what keeps such entries. Here it excludes entry 8 alone, whose
// source is flagged friendly; entries 6, 7, 9, 10, 12 and 13 have no cached address and stay. The
// outer parentheses let the text follow an AND, as in "purge report".
#define NOT_FRIENDLY "(IPLookup.Friendly = False OR IPLookup.Friendly IS NULL)"
// The last parenthesis closes one that the shape itself opens before its Colour test, so this
// fragment cannot stand alone. The type tests matter most for "group unknown": entries 7, 10 and
// 12 have no port and therefore a Null Colour, and would join entries 8 and 9 there if their types
// were not ruled out.
#define NOT_LOCAL " AND Kestrel.Type <> 'FWOUT' AND Kestrel.Type <> 'PE' AND Kestrel.Type <> 'LOCK'  AND Kestrel.Type <> 'ACCESS')"
#define SOURCES_BY_COUNT(having)                                                                                     \
    "SELECT Kestrel.Source, Kestrel.SourceDouble, IPLookup.IPAddress, IPLookup.DomainName, COUNT(Kestrel.Source) AS " \
    "CountIP FROM Kestrel LEFT JOIN IPLookup ON IPLookup.IPAddress=Kestrel.Source GROUP BY Kestrel.Source, "          \
    "Kestrel.SourceDouble, IPLookup.IPAddress, IPLookup.DomainName" having " ORDER BY COUNT(Kestrel.Source) DESC"
// Here HAVING is already present, so the second argument must go on with " AND ...", unlike in
// SOURCES_BY_COUNT, while the first is a full " WHERE ..." clause. Entries 7, 10 and 12 have a
// Null port and would otherwise form a group of their own with a count of 0. With a count above 1
// required, port 80 (entries 1, 2, 11) and port 137 (entries 6, 13) remain.
#define PORTS_BY_COUNT(where, having)                                                                                 \
    "SELECT Kestrel.DestPort, Ports.Port, Ports.Type, COUNT(Kestrel.DestPort) AS CountPort FROM Kestrel LEFT JOIN "   \
    "Ports ON Ports.Port=Kestrel.DestPort" where " GROUP BY Kestrel.DestPort, Ports.Port, Ports.Type HAVING "         \
    "Kestrel.DestPort IS NOT NULL" having " ORDER BY COUNT(Kestrel.DestPort) DESC"
#define UNRESOLVED(field, extra)                                                                                     \
    "SELECT DISTINCT Kestrel." field ", IPLookup.DomainName FROM Kestrel LEFT JOIN IPLookup ON Kestrel." field        \
    " = IPLookup.IPAddress WHERE (IPLookup.IPAddress IS NULL OR IPLookup.DomainName IS NULL" extra ") AND (Kestrel."  \
    field " LIKE '?.*.*.*' OR Kestrel." field " LIKE '??.*.*.*' OR Kestrel." field " LIKE '???.*.*.*')"

// One table row of the test. The members are filled by position, so a shape that needs `check`
// must also spell out the two defaults before it, as the purge shapes do with "false, 0".
struct Shape {
    // Shown with a failure through SCOPED_TRACE, so it should tell the shape apart from its
    // neighbours.
    const char* name;
    // Written in the Jet dialect, for example #01 31 02# for a date. The test translates a
    // statement itself but hands a query to Recordset as it stands.
    const char* sql;    // a query, or a statement when `check` is set
    // Names carry the table where joined tables share a column: Kestrel.Type and Ports.Type are
    // different values in "listing fields".
    const char* fields; // fields shown per row, by the names the program uses
    // An empty string is written as nothing, so "|-|2" is an empty destination, a Null name and a
    // count of 2. The separators cannot be escaped; a value containing ';' or '|' would be split.
    const char* rows;   // rows separated by ';', fields by '|', Null as '-'
    // Set where ties or a missing ORDER BY leave the order open; both sides are then sorted as
    // text before comparing.
    bool unordered = false; // the query fixes no complete order
    // Useful when the leading rows are certain but later ones tie. Only the result is cut, so
    // `rows` must list exactly this many.
    int firstRows = 0;      // compare only these first rows (0: all)
    // A statement returns no rows to compare, so this query shows its effect; `fields` and `rows`
    // then describe this query's result.
    const char* check = nullptr; // query run after the statement
};

const Shape Shapes[] = {
    // Listing of the main window: every sort order, ascending and descending.
    {"sort date", LISTING " ORDER BY Date, Time", "Kestrel.ID", "1;2;3;4;6;5;8;9;7;10;11;12;13"},
    {"sort date desc", LISTING " ORDER BY Date DESC, Time DESC", "Kestrel.ID", "13;12;11;10;7;9;8;5;6;4;3;2;1"},
    {"sort type", LISTING " ORDER BY Kestrel.Type, Date, Time", "Kestrel.ID", "12;1;2;3;4;5;8;9;11;13;6;10;7"},
    {"sort type desc", LISTING " ORDER BY Kestrel.Type DESC, Date DESC, Time DESC", "Kestrel.ID", "7;10;6;13;11;9;8;5;4;3;2;1;12"},
    {"sort time", LISTING " ORDER BY Time, Date", "Kestrel.ID", "2;3;8;9;7;10;11;12;13;4;6;5;1"},
    {"sort time desc", LISTING " ORDER BY Time DESC, Date DESC", "Kestrel.ID", "1;5;6;4;13;12;11;10;7;9;8;3;2"},
    {"sort source", LISTING " ORDER BY SourceDouble, Source, Date, Time", "Kestrel.ID", "7;10;12;13;5;1;2;3;11;4;9;6;8"},
    {"sort source desc", LISTING " ORDER BY SourceDouble DESC, Source DESC, Date, Time", "Kestrel.ID", "8;6;9;4;1;2;3;11;5;13;12;10;7"},
    {"sort source host", LISTING " ORDER BY IPLookup.DomainName, Date, Time", "Kestrel.ID", "6;5;9;7;10;12;13;8;4;1;2;3;11"},
    {"sort source host desc", LISTING " ORDER BY IPLookup.DomainName DESC, Date, Time", "Kestrel.ID", "1;2;3;11;4;8;6;5;9;7;10;12;13"},
    {"sort source port desc", LISTING " ORDER BY SourcePort DESC, Date, Time", "Kestrel.ID", "5;13;9;8;6;11;3;2;1;4;7;10;12"},
    {"sort destination", LISTING " ORDER BY DestDouble, Date, Time", "Kestrel.ID", "10;12;6;7;1;2;3;4;5;8;9;11;13"},
    {"sort destination host desc", LISTING " ORDER BY IPLookup2.DomainName DESC, Date, Time", "Kestrel.ID", "7;6;1;2;3;4;5;8;9;11;13;10;12"},
    {"sort destination port", LISTING " ORDER BY DestPort, Date, Time", "Kestrel.ID", "7;10;12;8;4;1;2;11;3;6;13;9;5"},
    {"sort transport desc", LISTING " ORDER BY Transport DESC, Date DESC, Time DESC", "Kestrel.ID", "6;4;13;11;9;8;5;3;2;1;12;10;7"},
    {"sort severity", LISTING " ORDER BY Kestrel.Type, Ports.Colour, Date, Time", "Kestrel.ID", "12;9;8;4;1;2;11;3;13;5;6;10;7"},
    {"sort severity desc", LISTING " ORDER BY Kestrel.Type, Ports.Colour DESC, Date DESC, Time DESC", "Kestrel.ID", "12;5;13;3;11;2;1;4;8;9;6;10;7"},
    {"listing fields", LISTING " WHERE Kestrel.ID = 1", "Kestrel.Type|Date|Time|Source|IPLookup.DomainName|SourcePort|Destination|IPLookup2.DomainName|DestPort|Transport|Ports.Type|Colour|GMT",
     "FWIN|2002-01-30|23:59:59|10.0.0.1|one.example|1025|192.168.0.1|me.local|80|TCP|HTTP|2|+1:00 GMT"},

    // Date ranges of the listing ("mm dd yy").
    {"today only", LISTING " WHERE Date = #01 31 02# ORDER BY Date, Time", "Kestrel.ID", "2;3;4;6;5"},
    {"range", LISTING " WHERE Date >= #01 31 02# AND Date <= #02 01 02# ORDER BY Date, Time", "Kestrel.ID", "2;3;4;6;5;8;9;7"},

    // Report criteria.
    {"time range", LISTING " WHERE Time >= #09:00:00 A# AND Time <= #10:00:00 A# ORDER BY Date, Time", "Kestrel.ID", "4;10;11;12;13"},
    {"time across midnight", LISTING " WHERE (Time >= #10:00:00 P# OR Time <= #06:00:00 A#) ORDER BY Date, Time", "Kestrel.ID", "1;2;3;5;8;9"},
    {"equal times take all", LISTING " WHERE (Time >= #09:00:00 A# OR Time <= #09:00:00 A#) ORDER BY Date, Time", "Kestrel.ID", "1;2;3;4;6;5;8;9;7;10;11;12;13"},
    {"source port", LISTING " WHERE SourcePort = 1025 ORDER BY Date, Time", "Kestrel.ID", "1"},
    {"destination port", LISTING " WHERE DestPort = 80 ORDER BY Date, Time", "Kestrel.ID", "1;2;11"},
    {"source pattern", LISTING " WHERE Source LIKE '10.0.0.*' ORDER BY Date, Time", "Kestrel.ID", "1;2;3;4;11"},
    {"source prefix", LISTING " WHERE Source LIKE '192.168.*' ORDER BY Date, Time", "Kestrel.ID", "6;8"},
    {"source exact", LISTING " WHERE Source LIKE '10.0.0.1' ORDER BY Date, Time", "Kestrel.ID", "1;2;3;11"},
    {"source with quote", LISTING " WHERE Source LIKE '1.2.3.4''' ORDER BY Date, Time", "Kestrel.ID", "13"},
    {"destination pattern", LISTING " WHERE Destination LIKE '24.1.2.?' ORDER BY Date, Time", "Kestrel.ID", "7"},
    {"exclude friendly", LISTING " WHERE " NOT_FRIENDLY " ORDER BY Date, Time", "Kestrel.ID", "1;2;3;4;6;5;9;7;10;11;12;13"},
    {"group attack", LISTING " WHERE (Colour = 2" NOT_LOCAL " ORDER BY Date, Time", "Kestrel.ID", "1;2;11"},
    {"group trojan", LISTING " WHERE (Colour = 5" NOT_LOCAL " ORDER BY Date, Time", "Kestrel.ID", "5"},
    {"group unknown", LISTING " WHERE ((Colour < 1 OR Colour IS NULL)" NOT_LOCAL " ORDER BY Date, Time", "Kestrel.ID", "8;9"},
    {"group outgoing", LISTING " WHERE (Kestrel.Type = 'FWOUT' OR Kestrel.Type = 'PE') ORDER BY Date, Time", "Kestrel.ID", "6;7"},
    {"criteria together", LISTING " WHERE Date >= #01 31 02# AND Date <= #01 31 02# AND Time >= #12:00:00 A# AND Time <= #11:00:00 A# AND Source LIKE '10.*' ORDER BY SourceDouble DESC, Source DESC, Date, Time",
     "Kestrel.ID", "4;2;3"},

    // Purge: the selection, its deletes in both modes, and the grid's delete.
    {"purge selection", "SELECT Kestrel.* FROM Kestrel WHERE Date <= #01/31/02# ORDER BY Date,Time", "ID|Type", "1|FWIN;2|FWIN;3|FWIN;4|FWIN;6|FWOUT;5|FWIN"},
    {"purge by date", "DELETE Kestrel.* FROM Kestrel WHERE Date <= #01/31/02#", "ID", "7;8;9;10;11;12;13", false, 0,
     "SELECT ID FROM Kestrel ORDER BY ID"},
    {"purge report", "DELETE Kestrel.* FROM " JOIN " WHERE Source LIKE '10.*' AND " NOT_FRIENDLY, "ID", "5;6;7;8;9;10;12;13", false, 0,
     "SELECT ID FROM Kestrel ORDER BY ID"},
    {"purge listing of a day", "DELETE * FROM " JOIN " WHERE Date = #01 31 02#", "ID", "1;7;8;9;10;11;12;13", false, 0,
     "SELECT ID FROM Kestrel ORDER BY ID"},
    {"purge all entries", "DELETE Kestrel.* FROM " JOIN, "n", "0", false, 0, "SELECT Count(*) AS n FROM Kestrel"},
    {"purge keeps other tables", "DELETE Kestrel.* FROM " JOIN, "n", "6", false, 0, "SELECT Count(*) AS n FROM Ports"},
    {"delete one entry", "DELETE * FROM Kestrel WHERE Kestrel.ID = 5", "n", "12", false, 0, "SELECT Count(*) AS n FROM Kestrel"},
    {"delete database", "DROP TABLE abcdefgh; DELETE FROM Settings WHERE LogDesc = 'Bob''s log'", "LogName", "Kestrel", false, 0,
     "SELECT * FROM Settings"},

    // IP/port analysis.
    {"sources counted", SOURCES_BY_COUNT(" HAVING COUNT(Kestrel.Source)>1"), "Source|SourceDouble|IPAddress|DomainName|CountIP",
     "10.0.0.1|167772161|10.0.0.1|one.example|4"},
    {"sources all", SOURCES_BY_COUNT(""), "Source|CountIP", "10.0.0.1|4", false, 1},
    {"sources all count", SOURCES_BY_COUNT(""), "Source|CountIP",
     "10.0.0.1|4;10.0.0.2|1;9.9.9.9|1;192.168.0.1|1;C:\\Program Files\\app.exe|1;192.168.1.5|1;123.45.67.89|1;C:\\Windows\\x.exe|1;C:\\y.exe|1;1.2.3.4'|1",
     true},
    {"destinations counted",
     "SELECT Kestrel.Destination, Kestrel.DestDouble, IPLookup.IPAddress, IPLookup.DomainName, COUNT(Kestrel.Destination) AS CountIP "
     "FROM Kestrel LEFT JOIN IPLookup ON IPLookup.IPAddress=Kestrel.Destination GROUP BY Kestrel.Destination, Kestrel.DestDouble, "
     "IPLookup.IPAddress, IPLookup.DomainName HAVING COUNT(Kestrel.Destination)>1 ORDER BY COUNT(Kestrel.Destination) DESC",
     "Destination|DomainName|CountIP", "192.168.0.1|-|9;|-|2"},
    {"ports counted", PORTS_BY_COUNT("", " AND COUNT(Kestrel.DestPort)>1"), "DestPort|Type|CountPort", "80|HTTP|3;137|NetBIOS|2"},
    {"ports all", PORTS_BY_COUNT("", ""), "DestPort|Port|Type|CountPort",
     "80|80|HTTP|3;137|137|NetBIOS|2;21|21|FTP|1;53|53|DNS|1;135|135|DCE|1;9999|-|-|1;27374|27374|SubSeven|1", true},

    // Attack analyser: the groups and the hits of one group.
    {"attack groups",
     "SELECT Kestrel.Source, Kestrel.SourceDouble, Kestrel.Date, IPLookup.IPAddress, IPLookup.DomainName, COUNT(Kestrel.Source) AS CountIP "
     "FROM Kestrel LEFT JOIN IPLookup ON IPLookup.IPAddress=Kestrel.Source WHERE Kestrel.Date>=#01 01 1980# AND "
     "Kestrel.Date<=#12 31 2003# AND Kestrel.Type<>'PE' AND (IPLookup.Friendly IS NULL OR IPLookup.Friendly <> True) GROUP BY "
     "Kestrel.Date, Kestrel.Source, Kestrel.SourceDouble, IPLookup.IPAddress, IPLookup.DomainName HAVING COUNT(Kestrel.Source)>=2 "
     "ORDER BY Kestrel.Date",
     "Date|Source|DomainName|CountIP", "2002-01-31|10.0.0.1|one.example|2"},
    {"attack hits", "SELECT * FROM Kestrel LEFT JOIN Ports ON Kestrel.DestPort = Ports.Port WHERE Kestrel.Date = #01 31 2002# AND "
                    "Kestrel.Source = '10.0.0.1' ORDER BY Kestrel.Time",
     "Kestrel.ID|Time|Colour", "2|00:00:01|2;3|00:02:00|3"},

    // Activity summary.
    {"busiest day", "SELECT Date, Count(*) AS Hits FROM Kestrel WHERE Date >= #01 01 2002# AND Date <= #12 31 2002# AND Type='FWIN' "
                    "GROUP BY Date ORDER BY Count(*) DESC, Date DESC",
     "Date|Hits", "2002-01-31|4;2002-02-01|2;2002-02-03|1;2002-02-02|1;2002-01-30|1"},
    {"busiest day all types", "SELECT Date, Count(*) AS Hits FROM Kestrel GROUP BY Date ORDER BY Count(*) DESC, Date DESC",
     "Date|Hits", "2002-01-31|5;2002-02-02|3;2002-02-01|3;2002-02-03|1;2002-01-30|1"},
    {"daily hits", "SELECT Date, Count(*) AS Hits FROM Kestrel WHERE Type='FWIN' GROUP BY Date ORDER BY Date",
     "Date|Hits", "2002-01-30|1;2002-01-31|4;2002-02-01|2;2002-02-02|1;2002-02-03|1"},
    {"busiest source",
     "SELECT Kestrel.Source, IPLookup.IPAddress, IPLookup.DomainName, COUNT(Kestrel.Source) AS CountIP FROM Kestrel LEFT JOIN "
     "IPLookup ON IPLookup.IPAddress=Kestrel.Source WHERE Kestrel.Date >= #01 30 2002# AND Kestrel.Date <= #02 03 2002# AND "
     "Kestrel.Type='FWIN' GROUP BY Kestrel.Source, IPLookup.IPAddress, IPLookup.DomainName ORDER BY COUNT(Kestrel.Source) DESC",
     "Source|DomainName|CountIP", "10.0.0.1|one.example|4", false, 1},
    {"busiest port", PORTS_BY_COUNT(" WHERE Kestrel.Date >= #01 30 2002# AND Kestrel.Date <= #02 03 2002# AND Kestrel.Type='FWIN'", ""),
     "DestPort|Type|CountPort", "80|HTTP|3", false, 1},

    // Address cache: tags, bulk look-up phases, single look-ups.
    {"tagged addresses", "SELECT * FROM IPLookup WHERE Tagged=True ORDER BY IPDouble", "IPAddress|DomainName|Friendly",
     "10.0.0.1|one.example|false;24.1.2.3|Zed.example|false;192.168.1.5|friend.example|true"},
    {"unresolved sources", UNRESOLVED("Source", ""), "Source|DomainName", "1.2.3.4'|-;123.45.67.89|-;192.168.0.1|-;9.9.9.9|-", true},
    {"unresolved sources retried", UNRESOLVED("Source", " OR IPLookup.DomainName = 'N/A'"), "Source|DomainName",
     "1.2.3.4'|-;10.0.0.2|N/A;123.45.67.89|-;192.168.0.1|-;9.9.9.9|-", true},
    {"unresolved destinations", UNRESOLVED("Destination", ""), "Destination|DomainName", "192.168.0.1|-", true},
    {"address look-up", "SELECT * FROM IPLookup WHERE IPAddress = '10.0.0.1'", "DomainName|Tagged|Flags", "one.example|true|"},
    {"address look-up 2", "SELECT * FROM IPLookup2 WHERE IPAddress = '192.168.0.1'", "DomainName", "me.local"},

    // Tracking alert after an import whose first entry was 01/31/2002 00:00:01.
    {"tracked unfriendly",
     "SELECT * FROM (Kestrel LEFT JOIN Ports ON Kestrel.DestPort = Ports.Port) LEFT JOIN IPLookup ON Kestrel.Source = "
     "IPLookup.IPAddress WHERE (Kestrel.Date > #01/31/2002# OR (Kestrel.Date = #01/31/2002# AND Kestrel.Time >= #00:00:01#)) "
     "AND IPLookup.Tagged = True AND IPLookup.Friendly = False",
     "Kestrel.ID|Source|Ports.Type", "2|10.0.0.1|HTTP;3|10.0.0.1|DCE;11|10.0.0.1|HTTP", true},

    // Details window, port data, databases, import checks, About box.
    {"port details", "SELECT * FROM Ports WHERE Port = 135", "Type|Notes|Attack|Colour", "DCE|RPC end point mapper.|dos|3"},
    {"ports by number", "SELECT * From Ports ORDER BY Port", "Port", "21;53;80;135;137;27374"},
    {"cache by address", "SELECT * From IPLookup ORDER BY IPAddress", "IPAddress", "10.0.0.1;10.0.0.2;192.168.1.5;24.1.2.3;9.9.9.9"},
    {"databases by name", "SELECT * FROM Settings ORDER BY LogDesc", "LogName|LogDesc|FirstNew|UpdateInterval",
     "abcdefgh|Bob's log|1980-01-01 00:00:00|5;Kestrel|Default Log|1980-01-01 00:00:00|5"},
    {"entries oldest first", "SELECT * FROM Kestrel ORDER BY Date, Time", "ID", "1;2;3;4;6;5;8;9;7;10;11;12;13"},
    {"newest entry", "SELECT * FROM Kestrel ORDER BY Date DESC, Time DESC", "ID|Date|Time", "13|2002-02-03|09:05:00", false, 1},
    {"whole table", "SELECT * FROM Ports", "Port", "21;53;80;135;137;27374", true},
};

// Gives a field the spelling used in the `rows` column of the table, so a change of format here
// means changing the expected rows as well.
QString show(const QVariant& v)
{
    // Tested before the type so that Null stays distinct from an empty string, which falls through
    // to the default case and shows as nothing.
    if (v.isNull())
        return QStringLiteral("-");
    switch (v.typeId()) {
    case QMetaType::QDate:
        return v.toDate().toString(Qt::ISODate);
    case QMetaType::QTime:
        return v.toTime().toString(QStringLiteral("HH:mm:ss"));
    case QMetaType::QDateTime:
        // Matches values such as the FirstNew of a log, expected as "1980-01-01 00:00:00".
        return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    case QMetaType::Double:
        // Fifteen significant digits keep addresses stored as numbers whole: 167772161 stays as it
        // is, where the default of six would give 1.67772e+08.
        return QString::number(v.toDouble(), 'g', 15);
    default:
        // Booleans come out as "true" and "false", which is how the shapes write Tagged and
        // Friendly.
        return v.toString();
    }
}

// Reads from the recordset's current position to its end and leaves it there, so it can be used
// once per recordset. No rows give an empty list.
QStringList rowsOf(Recordset& rs, const QStringList& fields)
{
    QStringList rows;
    // The end is tested before a field is read, so an empty result never reaches field().
    for (; !rs.eof(); rs.moveNext()) {
        QStringList values;
        // Fields are fetched by name and not by position, which puts the recordset's naming of
        // joined columns under test along with the values.
        for (const QString& f : fields)
            values << show(rs.field(f));
        rows << values.join(u'|');
    }
    return rows;
}

// The fixture is built once for the single test below, so the shapes share one database and depend
// on each being undone before the next.
class QueryShapes : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here makes googletest skip the test body, so no shape runs without its
        // database.
        ASSERT_TRUE(m_dir.isValid());
        m_db.open(m_dir.filePath(QStringLiteral("Kestrel.kdb")), true);
        // The tables must exist before the entries are inserted. The second log table is there for
        // "delete database" to drop. Columns that the inserts leave out take their values from
        // these definitions, such as the UpdateInterval of 5 expected in "databases by name".
        for (const TableDef& t : {PortsTableDef(), IPLookupTableDef(), IPLookup2TableDef(), SettingsTableDef(),
                                  LogTableDef(QStringLiteral("Kestrel")), LogTableDef(QStringLiteral("abcdefgh"))})
            CreateTable(m_db, t);
        // Sent without translation, which is why the dates in the entries are plain quoted text
        // and not Jet's # literals.
        m_db.executeAtomic(QString::fromUtf8(Entries));
    }

    // Declared before the database so that it is destroyed after it: members go in reverse order,
    // and the folder is deleted only once the database object is gone.
    QTemporaryDir m_dir;
    SqliteDb m_db;
};

TEST_F(QueryShapes, GiveTheExpectedRows)
{
    // One loop in one test: a wrong shape is reported as a non-fatal failure and the remaining
    // shapes still run.
    for (const Shape& shape : Shapes) {
        SCOPED_TRACE(shape.name);
        // Statements run inside a transaction that is undone afterwards, so
        // every shape sees the same fixture.
        Transaction undo(m_db);
        // Declared outside the try block because the comparison below needs the rows after the
        // recordset is gone.
        QStringList rows;
        // The recordset lives only inside this block, so it is destroyed before the transaction,
        // which ends with the loop's pass. Keep it that way: it must not outlast the rollback of
        // the data it reads.
        try {
            if (shape.check)
                m_db.exec(TranslateJetSql(QString::fromUtf8(shape.sql)));
            // After a statement this reads through the same connection inside the still open
            // transaction, so it sees the uncommitted change. For "purge by date" entries 1 to 6
            // are gone and 7 to 13 remain.
            Recordset rs(m_db, QString::fromUtf8(shape.check ? shape.check : shape.sql));
            rows = rowsOf(rs, QString::fromUtf8(shape.fields).split(u'|'));
        } catch (const DbError& e) {
            ADD_FAILURE() << e.number() << " " << e.what();
            // Without this the empty row list would be compared too and add a second, misleading
            // failure. Leaving the pass also ends the transaction, so the next shape starts from
            // the full fixture.
            continue;
        }
        QStringList expected = QString::fromUtf8(shape.rows).split(u';');
        // The cut comes before any sorting, since only the query's own order says which rows are
        // first. For "sources all" ten groups shrink to the one with count 4.
        if (shape.firstRows > 0)
            rows = rows.mid(0, shape.firstRows);
        if (shape.unordered) {
            // Whole rows are sorted as text on both sides, so the table may list ports as
            // 21;53;80;135 though text order differs. Duplicates are kept, so a row returned twice
            // still fails.
            rows.sort();
            expected.sort();
        }
        // Comparing the joined text checks values, order and number of rows at once, and a
        // standard string lets googletest print both sides readably.
        EXPECT_EQ(rows.join(u';').toStdString(), expected.join(u';').toStdString());
    }
}

} // namespace
} // namespace kestrel
