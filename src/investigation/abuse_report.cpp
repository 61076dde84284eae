/*
 * Gathers the facts for an abuse report and composes its text. Small database readers supply an
 * entry's UTC time, the firewall that logged it, the type of a port and what the address cache
 * holds on an address. ComposeAbuseBody turns a filled summary and its entries into the body, and
 * ComposeAbuseMessage puts a greeting before it, either the built-in one or one read by
 * ReadHeaderFile. The two Asks functions decide from the cached facts which question applies. The
 * database is only read here, through prepared SELECT statements.
 */
#include "investigation/abuse_report.h"

#include "core/text.h"
#include "import/win1252.h"
#include "platform/schema.h"
#include "platform/sqlite_db.h"
#include "platform/user_file.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

namespace kestrel {

namespace {

// A whole number with blanks around it.
std::optional<qint64> portNumber(const QString& cell)
{
    // Empty text, letters and numbers too large for 64 bits all fail the conversion, and a
    // negative number is refused too. There is no upper limit at 65535. A cell " 80 " gives 80.
    bool ok = false;
    const qint64 n = cell.trimmed().toLongLong(&ok);
    return ok && n >= 0 ? std::optional<qint64>(n) : std::nullopt;
}

} // namespace

QString AbuseHostNote(const QString& host)
{
    // A name without a dot, the empty one included, adds nothing. The leading blank lets callers
    // append the note directly to the address.
    return host.contains(QLatin1Char('.')) ? QStringLiteral(" (") + host + QLatin1Char(')') : QString();
}

QString AbusePortNote(const QString& type)
{
    return type.isEmpty() ? QString() : QStringLiteral(" (") + type + QLatin1Char(')');
}

QString BuiltInAbuseHeader()
{
    // The text ends in a blank line, so ComposeAbuseMessage finds its closing line end and adds no
    // further spacing.
    return QStringLiteral("To whomever it may concern,") + kCrLf
        + QStringLiteral("It appears that my system has been under attack from a would-be intruder using your server.") + kCrLf
        + QStringLiteral("Please consider investigating this incident, I have included all available information below:")
        + kCrLf + kCrLf;
}

std::optional<QDateTime> EntryTimeInUtc(const QDate& date, const QTime& time, const QString& zone)
{
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    // The pattern is not anchored, so an offset is found behind a prefix, as in "GMT -5:00". The
    // colon and the minutes are optional: "+0530" is read as 5 hours and 30 minutes.
    static const QRegularExpression offset(QStringLiteral("([+-])\\s*(\\d{1,2})(?::?(\\d{2}))?"));
    const QString z = zone.trimmed();
    int seconds = 0;
    if (const QRegularExpressionMatch m = offset.match(z); m.hasMatch()) {
        // Without a minutes part the third capture is empty and converts to 0.
        const int hours = m.captured(2).toInt(), minutes = m.captured(3).toInt();
        if (hours > 14 || minutes > 59)
            return std::nullopt;
        // The sign covers hours and minutes together: "-3:30" gives -12600 seconds, not three
        // hours back and thirty minutes forward.
        seconds = (hours * 3600 + minutes * 60) * (m.captured(1) == QLatin1String("-") ? -1 : 1);
    } else if (z.compare(QLatin1String("GMT"), Qt::CaseInsensitive) != 0 && z.compare(QLatin1String("UTC"), Qt::CaseInsensitive) != 0
               && z != QLatin1String("Z")) {
        // A blank or unknown zone gives no result, so that a local time is not passed off as UTC.
        return std::nullopt;
    }
    // The offset is subtracted, as it says how far local time is ahead of UTC: 22:30 at "-5:00"
    // becomes 03:30 the next day. Building the value as UTC keeps this machine's own time zone and
    // daylight saving out of the sum.
    return QDateTime(date, time, Qt::UTC).addSecs(-seconds);
}

QString StoredEntryUtc(SqliteDb& db, const QString& table, qint64 id)
{
    // A table name cannot be a bound parameter, so it is quoted into the statement, while the ID
    // is bound.
    Statement row = db.prepare(QStringLiteral("SELECT Date, Time, GMT FROM %1 WHERE ID = ?").arg(QuoteIdentifier(table)));
    row.bind(1, id);
    if (!row.step())
        return QString();
    // Taking the first ten and the last eight characters works both for a bare date or time and
    // for a full "yyyy-MM-dd HH:mm:ss" value. Text of another shape parses as invalid, and the
    // result is then empty. A NULL zone ends the same way.
    const QDate date = QDate::fromString(row.columnText(0).left(10), Qt::ISODate);
    const QTime time = QTime::fromString(row.columnText(1).right(8), QStringLiteral("HH:mm:ss"));
    const std::optional<QDateTime> utc = EntryTimeInUtc(date, time, row.isNull(2) ? QString() : row.columnText(2));
    return utc ? utc->toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : QString();
}

QString StoredEntryFirewall(SqliteDb& db, const QString& table, qint64 id)
{
    // This test comes before the SELECT because a statement naming a column the table lacks cannot
    // be prepared.
    if (!FieldExists(db, table, QStringLiteral("Rule")))
        return QString();
    Statement row = db.prepare(QStringLiteral("SELECT Rule, Detail FROM %1 WHERE ID = ?").arg(QuoteIdentifier(table)));
    row.bind(1, id);
    if (!row.step())
        return QString();
    const QString rule = row.isNull(0) ? QString() : row.columnText(0);
    const QString detail = row.isNull(1) ? QString() : row.columnText(1);
    // The order of the tests decides: a detail starting with "path=" wins whatever the rule says,
    // then the ufw prefix in either case, and then any other rule or detail text counts as the
    // kernel firewall. With both empty the result is empty, which makes ComposeAbuseBody fall back
    // to its default firewall name.
    if (detail.startsWith(QLatin1String("path=")))
        return QStringLiteral("Windows Firewall");
    if (rule.startsWith(QLatin1String("[UFW"), Qt::CaseInsensitive))
        return QStringLiteral("ufw, the Linux kernel firewall");
    if (!rule.isEmpty() || !detail.isEmpty())
        return QStringLiteral("the Linux kernel firewall");
    return QString();
}

QString ComposeAbuseBody(const AbuseSummary& summary, const std::vector<AbuseEntry>& entries, const QString& homePage)
{
    // The summary's entry feeds the heading lines only; the log lines further down come from the
    // entries list, also for a single hit.
    const AbuseEntry& e = summary.entry;
    QString body;
    const auto line = [&body](const QString& text) { body += text + kCrLf; };
    if (summary.single) {
        line(QStringLiteral("Date: ") + e.date);
        line(QStringLiteral("Time: ") + e.time);
        // The UTC line is left out when no UTC time is known, rather than printed without a value.
        if (!e.utc.isEmpty())
            line(QStringLiteral("Time in UTC: ") + e.utc);
        line(QStringLiteral("Transport: ") + e.transport);
        line(QStringLiteral("From: ") + e.source + AbuseHostNote(summary.sourceHost));
        line(QStringLiteral("Source Port: ") + e.sourcePort);
        line(QStringLiteral("To: ") + e.destination + AbuseHostNote(summary.destHost));
        line(QStringLiteral("Destination Port: ") + e.destPort + AbusePortNote(summary.destPortType));
        line(QString());
        line(QStringLiteral("Firewall log entry:"));
    } else {
        line(QStringLiteral("From: ") + e.source + AbuseHostNote(summary.sourceHost));
        line(QStringLiteral("To: ") + e.destination + AbuseHostNote(summary.destHost));
        line(QString());
        line(QStringLiteral("Firewall log entries:"));
    }
    line(QString());
    line(QStringLiteral("type,date,time,source,destination,transport"));
    // The order of the fields must match the column line above. Each port is joined to its address
    // by a colon and has no column of its own.
    for (const AbuseEntry& entry : entries)
        line(entry.type + QLatin1Char(',') + entry.date + QLatin1Char(',') + entry.time + QLatin1Char(',') + entry.source
             + QLatin1Char(':') + entry.sourcePort + QLatin1Char(',') + entry.destination + QLatin1Char(':')
             + entry.destPort + QLatin1Char(',') + entry.transport);
    // Only the first and last entries are looked at, so the range relies on the list being in time
    // order, in either direction. If one of the two has no UTC time, the range is left out.
    if (!summary.single && !entries.empty() && !entries.front().utc.isEmpty() && !entries.back().utc.isEmpty()) {
        // Comparing the times as text works for the "yyyy-MM-dd HH:mm:ss" form that StoredEntryUtc
        // returns, since its parts run from largest to smallest. A list with the newest entry
        // first still prints the earlier time first. The results refer to strings inside entries,
        // which outlive this block.
        const auto [first, last] = std::minmax(entries.front().utc, entries.back().utc);
        line(QString());
        line(QStringLiteral("Times in UTC: from %1 to %2").arg(first, last));
    }
    line(QString());
    line(QString());
    line(summary.firewall.isEmpty() ? QStringLiteral("The above information supplied by Zone Lab's ZoneAlarm personal firewall.")
                                    : QStringLiteral("The above information supplied by %1.").arg(summary.firewall));
    line(QStringLiteral("Report generated by Kestrel Analyser, ") + homePage);
    return body;
}

HeaderFileText ReadHeaderFile(const QString& path)
{
    HeaderFileText result;
    // The messages show the absolute path, so the user can tell where a relative one was looked
    // up.
    const QString shown = QFileInfo(path).absoluteFilePath();
    // Only an ordinary file is read: a pipe or a device could block the
    // composer for good, waiting for a writer that never comes.
    const RegularFileRead read = ReadRegularFile(path, kMaxHeaderFileBytes);
    // Each refused outcome returns early with a sentence for the user and without setting used;
    // that flag is set only after the checks have passed.
    switch (read.outcome) {
    case RegularFileRead::Outcome::Missing:
        result.problem = QStringLiteral("The header file %1 was not found, the built-in header is used.").arg(shown);
        return result;
    case RegularFileRead::Outcome::Folder:
        result.problem = QStringLiteral("%1 is a folder, not a header file; the built-in header is used.").arg(shown);
        return result;
    case RegularFileRead::Outcome::Special:
        result.problem = QStringLiteral("%1 is not an ordinary file (a device or a pipe), not a header file; the built-in "
                                        "header is used.")
                             .arg(shown);
        return result;
    case RegularFileRead::Outcome::TooLarge:
        result.problem = QStringLiteral("The header file %1 is too large for a greeting (over %2 KB); the built-in "
                                        "header is used.")
                             .arg(shown)
                             .arg(kMaxHeaderFileBytes / 1024);
        return result;
    case RegularFileRead::Outcome::Read:
    case RegularFileRead::Outcome::Failed:
        // What could be read before a failure is the header (possibly
        // nothing).
        break;
    }
    const QByteArray& bytes = read.bytes;
    // A zero byte marks the file as not plain text. This also turns down UTF-16 files with
    // ordinary Latin letters, which hold a zero byte for each of them.
    if (bytes.contains('\0')) {
        result.problem = QStringLiteral("The header file %1 is not a text file; the built-in header is used.").arg(shown);
        return result;
    }
    result.used = true;
    // Lines end at CR LF, CR or LF; each is taken as it stands.
    const QString text = DecodeWindows1252(bytes);
    qsizetype start = 0;
    const qsizetype n = text.size();
    // Each line gets a fresh CR LF, including a last line that had no line end. "A", CR LF, CR LF,
    // "B" becomes three lines, the middle one empty. An empty file skips the loop and gives an
    // empty header that still counts as used.
    while (start < n) {
        qsizetype end = start;
        while (end < n && text[end] != QLatin1Char('\r') && text[end] != QLatin1Char('\n'))
            ++end;
        result.text += text.mid(start, end - start) + kCrLf;
        // A CR LF pair is stepped over as one line end; otherwise its LF would add an empty line
        // after each line.
        if (end < n && text[end] == QLatin1Char('\r') && end + 1 < n && text[end + 1] == QLatin1Char('\n'))
            ++end;
        start = end + 1;
    }
    return result;
}

QString ComposeAbuseMessage(const QString& header, const QString& body)
{
    QString text = header;
    // A header without a closing line end gets one plus a blank line. One that already ends in CR
    // LF is left as it is, so its author controls the spacing. An empty header also takes this
    // branch, and the body then starts after two line ends.
    if (!text.endsWith(kCrLf))
        text += kCrLf + kCrLf;
    return text + body;
}

AddressFacts ReadAddressFacts(SqliteDb& db, const QString& address)
{
    AddressFacts facts;
    Statement select = db.prepare(QStringLiteral("SELECT Tagged, Friendly, Flags, DomainName FROM IPLookup WHERE IPAddress = ?"));
    select.bind(1, address);
    // With no row for the address the facts go back as constructed; cached is what tells an
    // unknown address from a known one without a tag.
    if (!select.step())
        return facts;
    facts.cached = true;
    // NULL counts as not set, for this column and the next, and any value other than zero counts
    // as set.
    facts.tagged = !select.isNull(0) && select.columnInt(0) != 0;
    facts.friendly = !select.isNull(1) && select.columnInt(1) != 0;
    facts.flags = select.columnText(2);
    facts.domainName = select.columnText(3);
    return facts;
}

QString PortTypeOf(SqliteDb& db, const QString& portCell)
{
    // A cell that holds no port number returns before the database is asked.
    const auto port = portNumber(portCell);
    if (!port)
        return QString();
    // A port may be listed more than once, so the order by rowid makes the lowest row win and
    // keeps the answer the same from call to call.
    Statement select = db.prepare(QStringLiteral("SELECT Type FROM Ports WHERE Port = ? ORDER BY rowid LIMIT 1"));
    select.bind(1, *port);
    return select.step() ? select.columnText(0) : QString();
}

QString FriendlyTagQuestionText()
{
    return QStringLiteral("You have previously tagged this Address as friendly,\r\nare you sure you want to create an abuse report?");
}

QString TestingSiteQuestionText()
{
    return QStringLiteral("This IP address is known to belong to a firewall testing site.\r\n"
                          "It is, therefore, very likely that you agreed to having these\r\n"
                          "ports probed in order to test your firewall.\r\n"
                          "Please check the date and time of the probes to confirm the above.\r\n\r\n"
                          "Do you wish to continue with the abuse report?");
}

QString HostLookupQuestionText()
{
    return QStringLiteral("It is recommended that you run a DNS Lookup on the source IP address\r\n"
                          "so that the host name can be included in the report.\r\n\r\n"
                          "Would you like to do a lookup now?");
}

QString SingleHitWarningText()
{
    return QStringLiteral("You have only selected a single hit for your email report, if this is\r\n"
                          "because there is only a single entry from this source then the chances\r\n"
                          "are that this is nothing to be concerned about. May I suggest that you\r\n"
                          "use the Attack Analyser module from the Tools menu to find more likely\r\n"
                          "threats from multiple hits on 'suspicious' ports from the same address.\r\n\r\n"
                          "Please remember that sending off too many abuse reports without proper\r\n"
                          "investigation will only lead to these reports not being taken seriously.\r\n"
                          "Please read the Brief Tutorial in the help file for full details.");
}

bool AsksFriendlyQuestion(const AddressFacts& facts)
{
    // Both marks are needed, as an address can be tagged without being friendly. Flags equal to
    // "TS" are excluded because AsksTestingSiteQuestion covers them, so at most one of the two
    // questions applies to an address.
    return facts.cached && facts.tagged && facts.friendly && facts.flags != QLatin1String("TS");
}

bool AsksTestingSiteQuestion(const AddressFacts& facts)
{
    // The tagged and friendly marks play no part here. The comparison is exact, so flags holding
    // "TS" among other text do not count.
    return facts.cached && facts.flags == QLatin1String("TS");
}

} // namespace kestrel
