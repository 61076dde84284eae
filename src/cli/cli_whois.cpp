// kestrel-cli whois: who is behind each address given — its country and
// network from the location database, offline, and its abuse contact from
// the registries by RDAP.
#include "address/abuse_contact.h"
#include "address/address_location.h"
#include "cli/cli_command.h"
#include "cli/cli_output.h"
#include "cli/delimited.h"
#include "core/ip_address.h"

namespace kestrel {

namespace {

QString checkWhois(const CliInvocation& invocation)
{
    for (const QString& operand : invocation.operands)
        if (!ParseIPAddress(operand))
            return QStringLiteral("\"%1\" is not an IP address.").arg(operand.left(60));
    return {};
}

// Prints one row for each operand, in the order given; an address given twice gets two rows. A
// failed lookup leaves cells empty rather than dropping the row, so rows can be matched to
// operands by position.
int runWhois(const CliInvocation& invocation, std::FILE* out, std::FILE* err)
{
    AddressLocations& locations = Locations();
    // A missing location database is reported once and does not change the exit code, because the
    // abuse contacts can still be asked for.
    if (!locations.available())
        Say(err, locations.problem());
    std::fputs("address,country,network,asn,as_name,abuse\n", out);
    int status = kExitOk;
    for (const QString& operand : invocation.operands) {
        // Both lookups and the first column use this form, so the address printed may be spelled
        // differently from the operand.
        const QString address = ShortIPAddress(operand);
        const std::optional<AddressLocation> where = locations.find(address);
        const AbuseContactResult contact = FindAbuseContact(address);
        using Outcome = AbuseContactResult::Outcome;
        // These two outcomes make the exit code a failure, and a later success does not reset it.
        // The loop goes on, so one refusal does not cost the remaining addresses their rows.
        if (contact.outcome == Outcome::RateLimited || contact.outcome == Outcome::Failed) {
            Say(err, contact.message);
            status = kExitFailed;
        }
        const QByteArray fields[] = {
            address.toUtf8(),
            where ? where->countryCode.toUtf8() : QByteArray(),
            where ? where->network.toUtf8() : QByteArray(),
            where && where->asn ? QByteArray::number(where->asn) : QByteArray(),
            where ? where->asName.toUtf8() : QByteArray(),
            contact.contact.email.toUtf8(),
        };
        std::vector<std::string_view> views;
        for (const QByteArray& f : fields)
            views.emplace_back(f.constData(), size_t(f.size()));
        const std::string line = DelimitedRecord(views, ListFormat::Csv);
        std::fwrite(line.data(), 1, line.size(), out);
        // Flushed row by row so that a reader at the other end of a pipe gets each answer before
        // the next lookup starts, and finished rows survive an interrupted run.
        std::fflush(out);
    }
    return status;
}

} // namespace

const CliCommandEntry& WhoisCommand()
{
    static const CliCommandEntry entry = [] {
        CliCommandEntry s;
        s.name = QStringLiteral("whois");
        s.operandsUsage = QStringLiteral("ADDRESS...");
        s.minOperands = 1;
        s.maxOperands = 1000;
        s.summary = QStringLiteral("Country, network and abuse contact of addresses, as CSV.");
        s.description = s.summary
            + QStringLiteral("\nColumns: address,country,network,asn,as_name,abuse. The country (its two-letter code), the "
                             "network and its AS come from the location database (libloc's, offline; the setting "
                             "LocationDatabase names the file; \"location update\", run as root, fetches newer "
                             "data); the abuse e-mail is asked of the registries by RDAP "
                             "(the setting RdapService, https://rdap.org/ by default, or $KESTREL_RDAP_URL) and kept for "
                             "30 days. Local, private and documentation addresses are not sent. Exits 1 when a registry "
                             "refused, asked to wait or did not answer; one that asked to wait is not asked again, by "
                             "this run or the next, until its time is up.");
        s.check = checkWhois;
        // Answers are kept in the database.
        s.writesData = true;
        s.run = runWhois;
        return s;
    }();
    return entry;
}

} // namespace kestrel
