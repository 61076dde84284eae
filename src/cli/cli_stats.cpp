// kestrel-cli stats: the About box's four figures.
#include "cli/cli_command.h"
#include "cli/cli_output.h"
#include "core/app_state.h"
#include "database/about_stats.h"
#include "database/data_access.h"

namespace kestrel {

namespace {

int runStats(const CliInvocation&, std::FILE* out, std::FILE*)
{
    const AboutStatistics stats = ReadAboutStatistics(Db().connection(), App().CurrentLog, App().ProgramFolder);
    // A count that could not be read says so: a blank would read as a figure
    // to a script that takes the line's end.
    const auto figure = [](const std::optional<qint64>& n) {
        return n ? QString::number(*n) : QStringLiteral("(could not be read)");
    };
    WriteBytes(out, QStringLiteral("No. of Log Entries: %1\nNo. of DNS Entries: %2\nNo. of known Ports: %3\nPort Data Version: %4\n")
                        .arg(figure(stats.logEntries), figure(stats.dnsEntries), figure(stats.knownPorts), stats.portDataVersion)
                        .toUtf8());
    return kExitOk;
}

} // namespace

const CliCommandEntry& StatsCommand()
{
    static const CliCommandEntry entry = [] {
        CliCommandEntry s;
        s.name = QStringLiteral("stats");
        s.summary = QStringLiteral("The About box's figures: log entries, cached addresses, known ports, port data version.");
        s.description = s.summary;
        s.run = runStats;
        return s;
    }();
    return entry;
}

} // namespace kestrel
