/*
 * Works out what the details of a log entry say: the captions, explanation and available commands
 * for its type, the notes on a port, and the rule and detail stored with it. The presentation
 * comes from the type text alone through fixed builder functions. Port notes and the entry's
 * origin are read from the database, and the three parts share no state, so they can be called in
 * any order. Failures differ by part: an unknown type or a failed port query gives no value, while
 * a database error on the origin leaves its fields empty.
 */
#include "investigation/entry_details.h"

#include "core/helpers.h"
#include "core/text.h"
#include "database/data_access.h"
#include "platform/recordset.h"
#include "platform/schema.h"
#include "platform/sqlite_db.h"

#include <stdexcept>

namespace kestrel {

namespace {

// Sets texts only. The switches for buttons and commands keep the initial values of
// EntryPresentation, as they do in forwarded().
EntryPresentation incoming()
{
    EntryPresentation p;
    p.destCaption = QStringLiteral("Destination (Your Machine)");
    p.sourceCaption = QStringLiteral("Source");
    p.sourceIPTitle = QStringLiteral("IP Address:");
    p.infoTitle = QStringLiteral("This is an incoming probe:");
    p.infoText = QStringLiteral(
        "Most attempted attacks will be made to a specific port on your machine, click on the 'Details' button next "
        "to the 'Port' number under 'Destination' to reveal information on any known attacks directed to that port.");
    return p;
}

// The source here is a program on this machine and not an address, hence the title "Application:".
// Look-up, port details, WHOIS and reporting are switched off for it, while the destination's
// buttons stay as they are.
EntryPresentation programEntry()
{
    EntryPresentation p;
    p.destCaption = QStringLiteral("Destination");
    p.sourceCaption = QStringLiteral("Source (Your Machine)");
    p.sourceIPTitle = QStringLiteral("Application:");
    p.sourceLookupAndDetails = false;
    p.sourceWhois = false;
    p.emailReportAndTag = false;
    p.infoTitle = QStringLiteral("This is an outgoing attempt:");
    p.infoText = QStringLiteral(
        "This is most likely an application that attempted to connect to the net before you gave it permission in "
        "ZA. If you are in doubt, click the 'Details' button under 'Destination' to reveal any known connections.");
    return p;
}

// The destination side is captioned "Source" for this type, and the captions of the source side
// are left unset. It is the one type that also switches off the destination's buttons, along with
// the source commands and reporting.
EntryPresentation mailEntry()
{
    EntryPresentation p;
    p.destCaption = QStringLiteral("Source");
    p.sourceLookupAndDetails = false;
    p.sourceWhois = false;
    p.emailReportAndTag = false;
    p.destButtons = false;
    p.infoTitle = QStringLiteral("This is a quarantined email attachment:");
    p.infoText = QStringLiteral("An email attachment has been considered a possible threat and, therefore, has had "
                                "it's suffix renamed pending investigation.");
    return p;
}

// Unlike a program entry, the source is shown as an IP address and its commands are left alone;
// only reporting and tagging are switched off.
EntryPresentation outgoing()
{
    EntryPresentation p;
    p.destCaption = QStringLiteral("Destination");
    p.sourceCaption = QStringLiteral("Source");
    p.sourceIPTitle = QStringLiteral("IP Address:");
    p.emailReportAndTag = false;
    p.infoTitle = QStringLiteral("This is an outgoing attempt:");
    p.infoText = QStringLiteral(
        "This is possibly an application that attempted to connect to the net. If you are in doubt, click the "
        "'Details' button under 'Destination' to reveal any known connections.");
    return p;
}

// Serves both ACCESS and LOCK, so its text has to cover a refused permission as well as a locked
// connection.
EntryPresentation blockedProgram()
{
    EntryPresentation p;
    p.destCaption = QStringLiteral("Destination");
    p.sourceCaption = QStringLiteral("Source");
    p.sourceIPTitle = QStringLiteral("IP Address:");
    p.sourceLookupAndDetails = false;
    p.emailReportAndTag = false;
    p.infoTitle = QStringLiteral("This is a blocked outgoing attempt:");
    p.infoText = QStringLiteral("This is a local application that attempted to make a connection but was disallowed "
                                "permission or the internet communications were 'Locked' by the user.");
    return p;
}

// The types of the kernel's and Windows' firewalls beyond the blocked
// incoming and outgoing ones: a packet passing through, and the packets the
// rules let through.
EntryPresentation forwarded()
{
    EntryPresentation p;
    p.destCaption = QStringLiteral("Destination");
    p.sourceCaption = QStringLiteral("Source");
    p.sourceIPTitle = QStringLiteral("IP Address:");
    p.infoTitle = QStringLiteral("This is a blocked packet passing through:");
    p.infoText = QStringLiteral(
        "The firewall stopped a packet that was on its way through this machine from one network to another (as a "
        "router, a host of virtual machines or containers forwards them). Neither end is this machine; click the "
        "'Details' button next to the destination 'Port' to see what that port is known for.");
    return p;
}

// Covers the three ALLOW types in one function and compares upper-case text, which PresentationOf
// supplies. "(Your Machine)" goes to the destination for ALLOWIN, to the source for ALLOWOUT and
// to neither side for ALLOWFWD, which is what the last branch describes.
EntryPresentation allowed(const QString& type)
{
    EntryPresentation p;
    p.destCaption = type == QLatin1String("ALLOWIN") ? QStringLiteral("Destination (Your Machine)") : QStringLiteral("Destination");
    p.sourceCaption = type == QLatin1String("ALLOWOUT") ? QStringLiteral("Source (Your Machine)") : QStringLiteral("Source");
    p.sourceIPTitle = QStringLiteral("IP Address:");
    // Nothing was refused: there is nobody to report.
    p.emailReportAndTag = false;
    if (type == QLatin1String("ALLOWIN")) {
        p.infoTitle = QStringLiteral("This is an allowed incoming connection:");
        p.infoText = QStringLiteral(
            "The firewall let this packet in, as one of its rules allows, and logged it. If you did not expect this "
            "service to be reached from outside, click the 'Details' button next to the destination 'Port' and check "
            "the rule that allowed it.");
    } else if (type == QLatin1String("ALLOWOUT")) {
        p.infoTitle = QStringLiteral("This is an allowed outgoing connection:");
        p.infoText = QStringLiteral(
            "A program on this machine connected out and the firewall let it, as its rules allow. Click the 'Details' "
            "button under 'Destination' to see what the port is known for.");
    } else {
        p.infoTitle = QStringLiteral("This is an allowed packet passing through:");
        p.infoText = QStringLiteral(
            "The firewall let a packet pass through this machine from one network to another, as its rules allow. "
            "Neither end is this machine.");
    }
    return p;
}

// A span of ports, both ends included, that shares one set of notes. The notes are stored in the
// Ports row of the first port, so that row has to exist for each range listed below.
struct PortRange {
    int first;
    int last;
};
// The ranges do not overlap, so a port matches one at most and their order does not matter. A new
// range needs a Ports row for its first number, or notesOf throws for ports in it that have no row
// of their own.
constexpr PortRange kRanges[] = {{32770, 32900}, {33434, 33600}, {61000, 65096}};

// The port's query failed; the data layer has already told the user.
struct QueryFailed {};

// The Ports row of a port, or null when it has none. The port is a number,
// so the statement text holds nothing from outside.
std::unique_ptr<Recordset> portRow(int port)
{
    // A null result means the query failed and is thrown, while a query that worked but found
    // nothing returns null from here. Callers can thus tell a port without notes from a database
    // that could not be read.
    auto row = Db().ExecuteQuery(QStringLiteral("SELECT * FROM Ports WHERE Port = ") + QString::number(port));
    if (!row)
        throw QueryFailed{};
    if (!HasRecords(row.get()))
        return nullptr;
    return row;
}

// Tries the port's own row first, then the range it falls in, and last the "No details" text. A
// row for a single port therefore wins over the range around it.
PortNotes notesOf(int port)
{
    PortNotes out;
    if (auto row = portRow(port)) {
        const QString notes = row->field(QStringLiteral("Notes")).toString();
        // The caution is about the notes, so a row with empty notes gets just its "Port" line.
        if (!notes.isEmpty())
            out.notes = QStringLiteral("The following information is only a guide as to what the port may have been "
                                       "used for and should not be considered final without further investigation!")
                + kCrLf + kCrLf;
        out.notes += QStringLiteral("Port ") + QString::number(port) + kCrLf + notes;
        // A warning is set only from the port's own row; notes taken from a range, or the "No
        // details" text, come without one.
        out.warning = AttackWarning(row->field(QStringLiteral("Attack")).toString());
        return out;
    }
    for (const PortRange& range : kRanges) {
        if (port < range.first || port > range.last)
            continue;
        // Port 33500, for example, has no row of its own in this branch and lies in the second
        // range, so the row of 33434 is read and the heading becomes "Ports 33434-33600".
        auto row = portRow(range.first);
        // A missing range row is a fault in the port data and not a failed query. It is thrown as
        // a different type, which PortNotesOf does not catch, so it reaches the caller.
        if (!row)
            throw std::runtime_error(QStringLiteral("The port data has no row for port %1.").arg(range.first).toStdString());
        out.notes = QStringLiteral("Ports %1-%2").arg(range.first).arg(range.last) + kCrLf
            + row->field(QStringLiteral("Notes")).toString();
        return out;
    }
    out.notes = QStringLiteral("Port ") + QString::number(port) + kCrLf + QStringLiteral("No details");
    return out;
}

} // namespace

// The type is compared in upper case, so "fwin" and "FWIN" give the same result, but otherwise it
// has to match exactly. An unknown type gives no value, and the caller must be ready for that.
std::optional<EntryPresentation> PresentationOf(const QString& type)
{
    const QString t = type.toUpper();
    if (t == QLatin1String("FWIN"))
        return incoming();
    if (t == QLatin1String("PE"))
        return programEntry();
    if (t == QLatin1String("MS"))
        return mailEntry();
    if (t == QLatin1String("FWOUT"))
        return outgoing();
    if (t == QLatin1String("ACCESS") || t == QLatin1String("LOCK"))
        return blockedProgram();
    if (t == QLatin1String("FWFWD"))
        return forwarded();
    if (t == QLatin1String("ALLOWIN") || t == QLatin1String("ALLOWOUT") || t == QLatin1String("ALLOWFWD"))
        return allowed(t);
    return std::nullopt;
}

// The match is exact and, unlike that of the entry types, case-sensitive: "scan" gives a warning
// and "Scan" does not. An empty result means there is nothing to warn about.
QString AttackWarning(const QString& attack)
{
    if (attack == QLatin1String("scan"))
        return QStringLiteral("Possible scan of your port");
    if (attack == QLatin1String("attack"))
        return QStringLiteral("Possible attempted attack");
    if (attack == QLatin1String("dos"))
        return QStringLiteral("Possible attempted DoS attack");
    if (attack == QLatin1String("trojan"))
        return QStringLiteral("Possible attempt to connect to a trojan server");
    return QString();
}

// No value means that the query failed. A port nobody has described still gives a value, with the
// "No details" text.
std::optional<PortNotes> PortNotesOf(int port)
{
    try {
        return notesOf(port);
    } catch (const QueryFailed&) {
        return std::nullopt;
    }
}

EntryOrigin EntryOriginOf(const QString& logTable, qint64 id)
{
    EntryOrigin origin;
    if (!Db().LogLoaded())
        return origin;
    try {
        SqliteDb& db = Db().connection();
        // Preparing a statement that names an absent column fails, so a log table without the Rule
        // column is left with an empty origin here. The check on Rule stands for Detail as well,
        // which the query also reads.
        if (!FieldExists(db, logTable, QStringLiteral("Rule")))
            return origin;
        // A table name cannot be bound as a parameter, so it is quoted as an identifier and placed
        // in the text; the ID is bound as a value.
        Statement row = db.prepare(QStringLiteral("SELECT Rule, Detail FROM %1 WHERE ID = ?").arg(QuoteIdentifier(logTable)));
        row.bind(1, id);
        // When no entry has this ID the loop-free read is skipped and both fields stay empty, the
        // same result as for stored nulls.
        if (row.step()) {
            origin.rule = row.isNull(0) ? QString() : SingleLine(row.columnText(0));
            origin.detail = row.isNull(1) ? QString() : SingleLine(row.columnText(1));
        }
    } catch (const DbError&) {
        // The facts the grid gives are shown all the same.
    }
    return origin;
}

// Replaces control characters one for one, so the length stays the same and a CR LF pair turns
// into two spaces. Tabs are replaced too. The work is done on a copy, and the caller's text is not
// changed.
QString SingleLine(const QString& text)
{
    QString out = text;
    for (QChar& c : out)
        if (c.category() == QChar::Other_Control)
            c = QLatin1Char(' ');
    return out;
}

} // namespace kestrel
