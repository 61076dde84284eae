#pragma once

// The text of an abuse report for the provider of an attacking address: the
// greeting (built in, or a header file of the user's), a summary, the
// entries in the firewall's comma-separated form and a two-line footer. No
// window here: the composer window, kestrel-cli and the tests share it.

#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

namespace kestrel {

class SqliteDb;

// One entry as the report lists it: texts as the grid shows them.
struct AbuseEntry {
    QString type;
    QString date;
    QString time;
    QString source;
    QString sourcePort;
    QString destination;
    QString destPort;
    QString transport;
    // The entry's time in UTC, "YYYY-MM-DD HH:MM:SS"; empty when its zone is
    // not known (a provider's logs run on UTC).
    QString utc;
};

// The time in UTC of a stored date and time whose zone text gives the
// offset ("-5:00 GMT", "+10:00 GMT", "+0100", "+01:00", a bare "GMT" or
// "UTC" for none); nullopt when it gives none.
std::optional<QDateTime> EntryTimeInUtc(const QDate& date, const QTime& time, const QString& zone);
// The UTC text of the stored entry `id` of log table `table`, empty when its
// zone gives no offset or the entry is gone. Throws DbError.
QString StoredEntryUtc(SqliteDb& db, const QString& table, qint64 id);
// The firewall that logged the stored entry `id`, told by what its reader
// kept (a ufw rule, a Windows Firewall path, another kernel rule); empty
// for an entry of the firewall's text log. Throws DbError.
QString StoredEntryFirewall(SqliteDb& db, const QString& table, qint64 id);

// What the summary above the entries says. A single entry gets the long
// summary (date, time, transport, ports); several get "From:" and "To:".
struct AbuseSummary {
    bool single = false;
    AbuseEntry entry;          // the entry the summary describes
    QString sourceHost;
    QString destHost;
    QString destPortType;      // the Ports table's Type of the destination port
    // The firewall that logged the entries, as the last lines name it;
    // empty: the firewall whose text log the program was made for.
    QString firewall;
};

// " (host)" when the name has a dot, else empty ("N/A", "Localhost",
// "No data found" and empty names add nothing).
QString AbuseHostNote(const QString& host);
// " (type)" when the port has a type, else empty.
QString AbusePortNote(const QString& type);
// The built-in greeting: three lines and a blank one.
QString BuiltInAbuseHeader();
// The summary, the entries and the footer naming `homePage`.
QString ComposeAbuseBody(const AbuseSummary& summary, const std::vector<AbuseEntry>& entries, const QString& homePage);

// A header file's text, read as bytes in Windows-1252 (the firewall's world
// writes no other), each line taken unchanged and followed by CR LF.
struct HeaderFileText {
    bool used = false;         // the file's text is the header
    QString text;
    // Why the built-in header stands instead (missing, a folder, not text,
    // too large), in words for the user; empty when there is nothing to say.
    QString problem;
};
// A header larger than this is surely not a greeting: it is refused rather
// than pasted into the message.
inline constexpr qint64 kMaxHeaderFileBytes = 64 * 1024;
HeaderFileText ReadHeaderFile(const QString& path);
// The message: the header, made to end in a line break (two are added when
// it does not end with one), then the body.
QString ComposeAbuseMessage(const QString& header, const QString& body);

// The address cache's facts about an address, read with the address as a
// parameter.
struct AddressFacts {
    bool cached = false;       // IPLookup has a row
    bool tagged = false;
    bool friendly = false;
    QString flags;
    QString domainName;        // empty also for Null
};
// Throws DbError.
AddressFacts ReadAddressFacts(SqliteDb& db, const QString& address);
// The Type of the first Ports row of the port a cell names; empty when
// there is none or the cell holds no number. Throws DbError.
QString PortTypeOf(SqliteDb& db, const QString& portCell);

// The questions asked before composing, in the program's words.
QString FriendlyTagQuestionText();
QString TestingSiteQuestionText();
QString HostLookupQuestionText();
// The warning when the report holds a single hit.
QString SingleHitWarningText();
// A friendly tag asks first, unless the address is a testing site ("TS"),
// which asks its own question instead.
bool AsksFriendlyQuestion(const AddressFacts& facts);
bool AsksTestingSiteQuestion(const AddressFacts& facts);

} // namespace kestrel
