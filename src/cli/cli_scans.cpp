// kestrel-cli scans: port scans, address sweeps and slow scans, each with a
// danger level and a sentence in plain words; the network noise apart.
#include "analysis/port_scans.h"
#include "cli/cli_command.h"
#include "cli/cli_listing.h"
#include "cli/cli_output.h"
#include "cli/delimited.h"
#include "core/app_state.h"
#include "core/diagnostics.h"
#include "database/data_access.h"
#include "import/db_settings.h"

namespace kestrel {

namespace {

// Ties an option's name to the ScanRules field it sets through a pointer to member, so one loop
// reads all the numbers. Both limits are allowed values, and what is the unit named in the
// refusal. A new number needs a row in kScanNumbers and an entry in the options of ScansCommand.
struct ScanNumberOption {
    const char* name;
    int low;
    int high;
    int ScanRules::*field;
    const char* what;
};

// A gap of a week is already longer than any scan a log can show; a count
// above 65,536 could never be reached by distinct ports.
constexpr ScanNumberOption kScanNumbers[] = {
    {"--gap", 1, 604800, &ScanRules::gapSeconds, "seconds"},
    {"--ports", 2, 65536, &ScanRules::minPorts, "ports"},
    {"--hosts", 2, 1000000, &ScanRules::minHosts, "addresses"},
    {"--slow-gap", 1, 604800, &ScanRules::slowGapSeconds, "seconds"},
    {"--slow-ports", 2, 65536, &ScanRules::slowMinPorts, "ports"},
};

// The initial values stand for options that were not given; those of the numbers come from
// ScanRules itself. The last day is taken from the clock whenever a ScanArgs is made.
struct ScanArgs {
    QDate from = QDate(1980, 1, 1);
    QDate to = QDate::currentDate();
    ScanRules rules;
    FriendlySources friendly = FriendlySources::Include;
    ListFormat format = ListFormat::Csv;
};

// Stops at the first refusal with error set and no value. On success error is left as it came,
// which checkScans depends on.
std::optional<ScanArgs> readScanArgs(const CliInvocation& invocation, QString& error)
{
    ScanArgs args;
    // The third character tells the two names apart below: it is f in "--from" and t in "--to". A
    // third name in this list would need another test.
    for (const char* name : {"--from", "--to"}) {
        if (!invocation.has(QLatin1String(name)))
            continue;
        const auto date = ReadCliDate(invocation.value(QLatin1String(name)));
        if (!date) {
            error = QStringLiteral("Dates are written YYYY-MM-DD.");
            return std::nullopt;
        }
        (name[2] == 'f' ? args.from : args.to) = *date;
    }
    // Compared after both options are read, so the initial values take part: --from alone with a
    // date after today is refused here. The same day for both is accepted and gives a period of
    // one day.
    if (args.to < args.from) {
        error = QStringLiteral("--to is earlier than --from.");
        return std::nullopt;
    }
    for (const ScanNumberOption& option : kScanNumbers) {
        if (!invocation.has(QLatin1String(option.name)))
            continue;
        bool ok = false;
        // Read as 64 bits and checked before it is narrowed: 3000000000 is refused by the range
        // test instead of wrapping round to some other int. An empty or partly numeric value such
        // as "5x" leaves ok false.
        const qint64 value = invocation.value(QLatin1String(option.name)).toLongLong(&ok);
        if (!ok || value < option.low || value > option.high) {
            error = QStringLiteral("%1 is a whole number of %2 from %3 to %4.")
                        .arg(QLatin1String(option.name), QLatin1String(option.what))
                        .arg(option.low)
                        .arg(option.high);
            return std::nullopt;
        }
        // The cast loses nothing, as the largest limit in the table is 1,000,000.
        args.rules.*option.field = int(value);
    }
    // Waits until all the numbers are in, since an option not given counts with its default: with
    // a slow gap of 3600, --gap 7200 alone is refused. Equal gaps are accepted.
    if (args.rules.slowGapSeconds < args.rules.gapSeconds) {
        error = QStringLiteral("--slow-gap is shorter than --gap: a slow episode holds the short ones.");
        return std::nullopt;
    }
    if (invocation.has(QStringLiteral("--no-friendly")))
        args.friendly = FriendlySources::LeaveOut;
    if (invocation.has(QStringLiteral("--format"))) {
        // The comparison is exact, so "TSV" is refused. "csv" changes nothing, being the initial
        // value.
        const QString text = invocation.value(QStringLiteral("--format"));
        if (text == QLatin1String("tsv"))
            args.format = ListFormat::Tsv;
        else if (text != QLatin1String("csv")) {
            error = QStringLiteral("--format is csv or tsv, not \"%1\".").arg(text);
            return std::nullopt;
        }
    }
    return args;
}

// The arguments themselves are dropped; an empty error is what says that they were accepted.
QString checkScans(const CliInvocation& invocation)
{
    QString error;
    readScanArgs(invocation, error);
    return error;
}

int runScans(const CliInvocation& invocation, std::FILE* out, std::FILE* err)
{
    QString error;
    // Used without a test, so the invocation must have passed checkScans.
    const ScanArgs args = *readScanArgs(invocation, error);
    ScanRequest request;
    request.table = App().CurrentLog;
    request.from = args.from;
    request.to = args.to;
    request.rules = args.rules;
    request.friendly = args.friendly;

    ScanResult result;
    try {
        // When the search throws, leaving this block destroys the bar and clears its line before
        // the error is reported.
        ProgressBar bar(err, QStringLiteral("Looking for scans"));
        result = FindPortScans(Db().connection(), request, [&](qint64 done, qint64 total) {
            bar.show(done, total);
            return true;
        });
        bar.finish();
    } catch (const std::exception& e) {
        ReportError(QStringLiteral("ScanFinder"), e);
        return kExitFailed;
    }
    // These ten names, the cells in the loop and the size of fields must agree in number and
    // order; a new column changes them all.
    std::string text = DelimitedRecord({"kind", "source", "first", "last", "hits", "ports", "addresses", "level", "flags", "explanation"},
                                       args.format);
    // Reused for each record. Its views point into cells, which lasts for one pass of the loop, so
    // the record must be made before the pass ends.
    std::vector<std::string_view> fields(10);
    const QString stamp = QStringLiteral("yyyy-MM-dd HH:mm:ss");
    // The records keep the order in which FindPortScans returned them; nothing is sorted here.
    for (const PortScan& s : result.scans) {
        const QByteArray cells[10] = {ScanKindWord(s.kind).toUtf8(),      s.source.toUtf8(),
                                      s.first.toString(stamp).toUtf8(),   s.last.toString(stamp).toUtf8(),
                                      QByteArray::number(s.hits),         QByteArray::number(s.ports),
                                      QByteArray::number(s.addresses),    QByteArray::number(s.level),
                                      s.flags.toUtf8(),                   s.explanation.toUtf8()};
        for (int i = 0; i < 10; ++i)
            fields[size_t(i)] = std::string_view(cells[i].constData(), size_t(cells[i].size()));
        text += DelimitedRecord(fields, args.format);
    }
    // Written in one go after the search has succeeded, so a failed search puts nothing on
    // standard output, not even the header.
    std::fwrite(text.data(), 1, text.size(), out);
    // From here on the remarks go to err, so that out holds nothing but the header and the
    // records.
    Say(err, NoiseSummaryText(result.noise));
    const QString location = GetDBSetting(App().CurrentLog, QStringLiteral("LogLoc"), QString()).toString();
    if (CountsAreSampled(result, location))
        Say(err, SampledCountsText());
    // Finding nothing is a success: out still gets the header line and the exit code stays
    // kExitOk, so a script has to look at the records.
    if (result.scans.empty())
        Say(err, QStringLiteral("No scans found"));
    return kExitOk;
}

} // namespace

const CliCommandEntry& ScansCommand()
{
    static const CliCommandEntry entry = [] {
        CliCommandEntry s;
        s.name = QStringLiteral("scans");
        s.summary = QStringLiteral("Port scans, address sweeps and slow scans, with danger levels, as CSV.");
        s.description = s.summary
            + QStringLiteral("\nOnly blocked incoming entries (FWIN) count, and never the chatter of your own network "
                             "(multicast and broadcast, DHCP, NetBIOS, SSDP, WS-Discovery, mDNS, LLMNR, IGMP, link-local "
                             "senders), which is counted apart on standard error. A source's hits form an episode while "
                             "each follows the one before within --gap seconds. A port scan tried at least --ports "
                             "distinct ports in one episode; an address sweep tried one port on at least --hosts "
                             "addresses; a slow scan tried at least --slow-ports ports in an episode formed with "
                             "--slow-gap seconds, none of whose short episodes was a scan or a sweep. The danger level "
                             "is 1 below 15 hits, 2 from 15, 3 from 150, 4 from 1,500, 5 from 10,000, one more (at most "
                             "5) when a port of the Attack or Trojan group was tried. Columns "
                             "kind,source,first,last,hits,ports,addresses,level,flags,explanation; highest level first. "
                             "Period: the whole log unless --from or --to says otherwise.");
        // The names are spelled again here as literals and must match those that readScanArgs
        // looks up. The defaults in these texts are written by hand too, so a change to those in
        // ScanRules has to be carried over.
        s.options = {
            {QStringLiteral("--from"), QStringLiteral("DATE"), QStringLiteral("First day of the period (YYYY-MM-DD).")},
            {QStringLiteral("--to"), QStringLiteral("DATE"), QStringLiteral("Last day of the period (default today).")},
            {QStringLiteral("--gap"), QStringLiteral("S"), QStringLiteral("Largest gap in seconds within an episode (default 5).")},
            {QStringLiteral("--ports"), QStringLiteral("N"), QStringLiteral("Distinct ports that make a port scan (default 15).")},
            {QStringLiteral("--hosts"), QStringLiteral("N"), QStringLiteral("Addresses one port is tried on that make a sweep (default 10).")},
            {QStringLiteral("--slow-gap"), QStringLiteral("S"), QStringLiteral("Largest gap in seconds within a slow episode (default 3600).")},
            {QStringLiteral("--slow-ports"), QStringLiteral("N"), QStringLiteral("Distinct ports that make a slow scan (default 8).")},
            {QStringLiteral("--no-friendly"), QString(), QStringLiteral("Leave out sources marked friendly.")},
            {QStringLiteral("--format"), QStringLiteral("csv|tsv"), QStringLiteral("Output format (default csv).")},
        };
        s.check = checkScans;
        s.run = runScans;
        return s;
    }();
    return entry;
}

} // namespace kestrel
