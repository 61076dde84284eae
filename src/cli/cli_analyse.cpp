// kestrel-cli analyse: hits per source, destination or destination port.
#include "address/address_location.h"
#include "analysis/hit_counts.h"
#include "analysis/location_counts.h"
#include "cli/cli_command.h"
#include "cli/cli_output.h"
#include "cli/delimited.h"
#include "core/app_state.h"
#include "core/diagnostics.h"
#include "database/data_access.h"
#include "platform/console.h"

#include <optional>

namespace kestrel {

namespace {

// Gives a kind for the two words counted by location and nothing for any other. value(0) yields an
// empty string when there is no operand, so the lookup cannot run off the list.
std::optional<LocationCountKind> readLocationKind(const CliInvocation& invocation)
{
    const QString what = invocation.operands.value(0);
    if (what == QLatin1String("countries"))
        return LocationCountKind::Countries;
    if (what == QLatin1String("networks"))
        return LocationCountKind::Networks;
    return std::nullopt;
}

// The counterpart for the three words counted straight from the log. No word is known to both
// functions, so the order in which they are asked does not matter.
std::optional<HitCountKind> readKind(const CliInvocation& invocation)
{
    const QString what = invocation.operands.value(0);
    if (what == QLatin1String("sources"))
        return HitCountKind::SourceAddresses;
    if (what == QLatin1String("destinations"))
        return HitCountKind::DestinationAddresses;
    if (what == QLatin1String("ports"))
        return HitCountKind::DestinationPorts;
    return std::nullopt;
}

// Refuses a word that neither reader knows. runAnalyse depends on this when it takes the kind
// without testing it.
QString checkAnalyse(const CliInvocation& invocation)
{
    if (!readKind(invocation) && !readLocationKind(invocation))
        return QStringLiteral("analyse counts sources, destinations, ports, countries or networks, not \"%1\".")
            .arg(invocation.operands.value(0));
    return {};
}

// Collects the whole table in memory and writes it in one go at the end. Without location data it
// says why on err and fails before counting.
int runLocationCounts(LocationCountKind kind, std::FILE* out, std::FILE* err)
{
    AddressLocations& locations = Locations();
    if (!locations.available()) {
        Say(err, locations.problem());
        return kExitFailed;
    }
    // The heading has to match the order of the fields below: for countries the key is the
    // two-letter code, for networks the AS number.
    std::string text = kind == LocationCountKind::Countries ? "country,hits,name\n" : "asn,hits,name\n";
    try {
        for (const LocationCountRow& row : CountHitsByLocation(Db().connection(), App().CurrentLog, kind, locations)) {
            // The record is made from views that do not own their bytes, so these arrays need
            // names that live until DelimitedRecord returns.
            const QByteArray key = row.key.toUtf8(), hits = QByteArray::number(row.hits), name = row.name.toUtf8();
            text += DelimitedRecord({std::string_view(key.constData(), size_t(key.size())),
                                     std::string_view(hits.constData(), size_t(hits.size())),
                                     std::string_view(name.constData(), size_t(name.size()))},
                                    ListFormat::Csv);
        }
    } catch (const std::exception& e) {
        // The text is dropped here, so a failed count leaves nothing on out, not even the heading.
        ReportError(QStringLiteral("ExecuteQuery"), e);
        return kExitFailed;
    }
    std::fwrite(text.data(), 1, text.size(), out);
    return kExitOk;
}

// Location counts branch off first. The other kinds are written in pieces while the counting is
// still going on, so a long list need not be held in memory as one text.
int runAnalyse(const CliInvocation& invocation, std::FILE* out, std::FILE* err)
{
    if (const std::optional<LocationCountKind> where = readLocationKind(invocation))
        return runLocationCounts(*where, out, err);
    // Relies on checkAnalyse: a word that is not a location kind has to be one of the three known
    // to readKind.
    const HitCountKind kind = *readKind(invocation);
    // Without --all, an address or port with a single hit is left out of the list.
    const SingleHits singles = invocation.has(QStringLiteral("--all")) ? SingleHits::Include : SingleHits::LeaveOut;
    const bool ports = kind == HitCountKind::DestinationPorts;
    // The heading is the start of the first chunk, so a log with nothing to count still gives a
    // heading line.
    std::string chunk = ports ? "port,hits,type\n" : "address,hits,host\n";
    // The counts are read with the file's shared lock held: a pager that
    // waits must not keep imports and tags waiting too.
    OutputBesideARead output(out);
    try {
        // One vector serves all rows. Its views point into the arrays of the current row and are
        // used up by DelimitedRecord before those arrays go away.
        std::vector<std::string_view> fields(3);
        ForEachHitCount(Db().connection(), App().CurrentLog, kind, singles, [&](const HitCountRow& row) {
            const QByteArray value = row.value.toUtf8(), hits = QByteArray::number(row.hits), detail = row.detail.toUtf8();
            fields[0] = std::string_view(value.constData(), size_t(value.size()));
            fields[1] = std::string_view(hits.constData(), size_t(hits.size()));
            fields[2] = std::string_view(detail.constData(), size_t(detail.size()));
            chunk += DelimitedRecord(fields, ListFormat::Csv);
            // 1 << 16 is 65536 bytes. The size is tested after a record is added, so a chunk ends
            // on a whole record and may run over the mark by part of one.
            if (chunk.size() > (1 << 16)) {
                output.write(chunk);
                chunk.clear();
            }
        });
    } catch (const std::exception& e) {
        // Unlike the location counts, rows already counted are still sent. They are written and
        // drained before the error is reported, so the output ends on a whole record.
        output.write(chunk);
        output.drain();
        ReportError(QStringLiteral("ExecuteQuery"), e);
        return kExitFailed;
    }
    // Sends what is left since the last full chunk; for a short list that is the heading and all
    // the rows.
    output.write(chunk);
    output.drain();
    return kExitOk;
}

} // namespace

// Built once, on the first call, and returned by reference from then on. The words for WHAT are
// repeated in the description and in the message of checkAnalyse, so a new kind means changing
// those along with the two readers.
const CliCommandEntry& AnalyseCommand()
{
    static const CliCommandEntry entry = [] {
        CliCommandEntry s;
        s.name = QStringLiteral("analyse");
        s.operandsUsage = QStringLiteral("WHAT");
        s.minOperands = 1;
        s.maxOperands = 1;
        s.summary = QStringLiteral("Hits per source address, destination address, destination port, country or network, as CSV.");
        s.description = s.summary
            + QStringLiteral("\nWHAT is sources, destinations, ports, countries or networks. Counts over the whole current log, most hits first, as the IP/Port Analysis window does. "
                             "Columns: address,hits,host (sources, destinations), port,hits,type (ports), country,hits,name "
                             "(the two-letter code) or asn,hits,name (the AS number), the last two counting each entry by its "
                             "far address (the destination of an outgoing entry, the source of the others, as the listing's "
                             "Country column) placed by the location database. Addresses without a "
                             "dot or starting with 0 (0.0.0.0, program paths, empty sources) are left out, as are entries "
                             "without a destination port.");
        // runAnalyse asks for this option by the same literal, so the two spellings have to change
        // together.
        s.options = {{QStringLiteral("--all"), QString(), QStringLiteral("Also values seen only once.")}};
        s.check = checkAnalyse;
        s.run = runAnalyse;
        return s;
    }();
    return entry;
}

} // namespace kestrel
