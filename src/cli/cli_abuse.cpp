// kestrel-cli abuse: the abuse report of one source address, as the
// composer writes it.
#include "browser/listing_rows.h"
#include "cli/cli_command.h"
#include "cli/cli_listing.h"
#include "cli/cli_output.h"
#include "core/app_state.h"
#include "core/diagnostics.h"
#include "core/ip_address.h"
#include "core/settings.h"
#include "database/data_access.h"
#include "investigation/abuse_report.h"
#include "platform/flex_grid_store.h"
#include "platform/modal.h"

namespace kestrel {

namespace {

// Shared by the option table, the check and the run, so that all three use the same spelling.
const QString kHeader = QStringLiteral("--header");

// Returns the message for a bad command line, or an empty string when it is fine. The filters are
// read here just for their error; runAbuse reads them again for their values.
QString checkAbuse(const CliInvocation& invocation)
{
    QString error;
    if (!ReadListingFilters(invocation, error))
        return error;
    const QString address = invocation.operands.front();
    // The report is about one source, while the listing filter would take * and ? as wildcards and
    // mix several sources into it.
    if (address.isEmpty() || address.contains(QLatin1Char('*')) || address.contains(QLatin1Char('?')))
        return QStringLiteral("abuse takes one source address, not a pattern.");
    // Catches an option given with an empty value, which would leave no file to read.
    if (invocation.has(kHeader) && invocation.value(kHeader).isEmpty())
        return QStringLiteral("--header needs a file.");
    return {};
}

// The field is a view into the row's bytes. The conversion copies them, so the text stays valid
// after the next row is read.
QString cellOf(std::string_view row, int col)
{
    const std::string_view cell = FlexGridStore::field(row, col);
    return QString::fromUtf8(cell.data(), qsizetype(cell.size()));
}

// The members are filled by position, so the order here must follow AbuseEntry. Nearly all are
// plain texts, and a swapped pair would compile without complaint.
AbuseEntry entryOf(std::string_view row)
{
    // The time in UTC needs the stored entry: the caller fills it in.
    return {cellOf(row, col::Type),   cellOf(row, col::Date),        cellOf(row, col::Time),     cellOf(row, col::Source),
            cellOf(row, col::SourcePort), cellOf(row, col::Destination), cellOf(row, col::DestPort), cellOf(row, col::Transport),
            QString()};
}

// Collects the entries of the source, looks up what is known about the address and writes the
// finished message. The report goes to out and the remarks made through Say go to err, so
// redirected output holds the report alone.
int runAbuse(const CliInvocation& invocation, std::FILE* out, std::FILE* err)
{
    QString error;
    // The result is used below without a test; that relies on checkAbuse having accepted the same
    // options.
    std::optional<CliListArgs> filters = ReadListingFilters(invocation, error);
    // An IPv6 source typed in a long form is the one the log holds in its
    // short form; the report, the cache and the tags know that one.
    const QString typed = invocation.operands.front();
    // Just a text with a colon is tried as IPv6. A null result, for an IPv4 address or a text that
    // cannot be shortened, leaves the address as typed.
    const QString shortForm = typed.contains(QLatin1Char(':')) ? ShortIPAddress(typed) : QString();
    const QString address = shortForm.isNull() ? typed : shortForm;
    filters->sourcePattern = address;
    // Without dates the report covers every entry of the source, as a
    // report from the grid's source does.
    const std::optional<QString> sql = CliListingQuery(*filters);
    if (!sql)
        return kExitFailed;

    std::vector<AbuseEntry> entries;
    QString firewall;
    try {
        CliListingRows listing(*sql, QLocale::system(), ListingTextStyle::System);
        std::string_view row;
        while (listing.next(row)) {
            // The ID cell leads from the listing row back to the stored entry, which supplies the
            // UTC time for each row. The firewall is taken from the first entry alone, the same
            // one the summary describes.
            const qint64 id = cellOf(row, col::ID).toLongLong();
            entries.push_back(entryOf(row));
            entries.back().utc = StoredEntryUtc(Db().connection(), App().CurrentLog, id);
            if (entries.size() == 1)
                firewall = StoredEntryFirewall(Db().connection(), App().CurrentLog, id);
        }
    } catch (const std::exception& e) {
        // A failure part way drops the entries read so far. Nothing has gone to out yet, so no
        // half report is left there.
        ReportError(QStringLiteral("ExecuteQuery"), e);
        return kExitFailed;
    }
    // The summary takes the first entry, so there has to be one.
    if (entries.empty()) {
        Say(err, QStringLiteral("No entries from %1 in the chosen range.").arg(address));
        return kExitFailed;
    }

    SqliteDb& db = Db().connection();
    // Read once and used twice: for the two questions and for the host name in the summary.
    const AddressFacts source = ReadAddressFacts(db, address);
    // The composer's questions; nobody answers here, so a friendly or
    // testing-site address is told and not reported.
    if (AsksFriendlyQuestion(source)
        && Modal::message(nullptr, FriendlyTagQuestionText(), MsgIcon::Question, MsgButtons::YesNoCancel) != MsgResult::Yes)
        return kExitFailed;
    if (AsksTestingSiteQuestion(source)
        && Modal::message(nullptr, TestingSiteQuestionText(), MsgIcon::Question, MsgButtons::YesNoCancel) != MsgResult::Yes)
        return kExitFailed;

    AbuseSummary summary;
    // One entry gives the long form and also needs the port type. With three entries single is
    // false, and the first still supplies the destination whose host name is looked up.
    summary.single = entries.size() == 1;
    summary.entry = entries.front();
    summary.sourceHost = source.domainName;
    summary.firewall = firewall;
    summary.destHost = ReadAddressFacts(db, summary.entry.destination).domainName;
    if (summary.single)
        summary.destPortType = PortTypeOf(db, summary.entry.destPort);

    // The built-in greeting is the fallback. A header file that cannot be used is mentioned on
    // err, but the report is still written and the command succeeds.
    QString header = BuiltInAbuseHeader();
    if (invocation.has(kHeader)) {
        const HeaderFileText read = ReadHeaderFile(invocation.value(kHeader));
        if (read.used)
            header = read.text;
        else
            Say(err, read.problem);
    }
    const QString body = ComposeAbuseBody(summary, entries, ReadSettingOrDefault(keys::Section, QString::fromLatin1(keys::HomePage)));
    if (summary.single)
        Say(err, SingleHitWarningText());
    // The report as the clipboard gets it: CR LF line ends.
    WriteBytes(out, ComposeAbuseMessage(header, body).toUtf8());
    return kExitOk;
}

} // namespace

// The entry is built on the first call and kept for the life of the program, so the reference
// returned stays valid.
const CliCommandEntry& AbuseCommand()
{
    static const CliCommandEntry entry = [] {
        CliCommandEntry s;
        s.name = QStringLiteral("abuse");
        s.operandsUsage = QStringLiteral("ADDRESS");
        // Exactly one operand: both checkAbuse and runAbuse take the front of the list without
        // testing that it is there.
        s.minOperands = 1;
        s.maxOperands = 1;
        s.tooManyOperands = QStringLiteral("abuse takes one source address.");
        s.summary = QStringLiteral("The abuse report for the entries from ADDRESS, as the composer writes it.");
        s.description = s.summary
            + QStringLiteral("\nSeveral entries give the short summary, one entry the long one (and the single-hit warning "
                             "on standard error). The greeting is the built-in one, or the text of --header FILE. An "
                             "address tagged friendly or known as a testing site is not reported.");
        s.options = {
            {QStringLiteral("--from"), QStringLiteral("DATE"), QStringLiteral("Entries from this date on.")},
            {QStringLiteral("--to"), QStringLiteral("DATE"), QStringLiteral("Entries up to this date.")},
            {kHeader, QStringLiteral("FILE"), QStringLiteral("A header file for the greeting (Windows-1252 text).")},
        };
        s.check = checkAbuse;
        s.run = runAbuse;
        return s;
    }();
    return entry;
}

} // namespace kestrel
