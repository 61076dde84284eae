#include "cli/cli_command.h"

namespace kestrel {

// Each command's file defines its own.
const CliCommandSpec& ImportCommand();
const CliCommandSpec& ListCommand();
const CliCommandSpec& LogsCommand();
const CliCommandSpec& PurgeCommand();
const CliCommandSpec& CompactCommand();
const CliCommandSpec& RepairCommand();
const CliCommandSpec& AnalyseCommand();
const CliCommandSpec& AttacksCommand();
const CliCommandSpec& SummaryCommand();
const CliCommandSpec& LookupCommand();
const CliCommandSpec& ResolveCommand();
const CliCommandSpec& TagCommand();
const CliCommandSpec& TaggedCommand();
const CliCommandSpec& ExportCommand();
const CliCommandSpec& PrintCommand();
const CliCommandSpec& AbuseCommand();
const CliCommandSpec& StatsCommand();

const QList<const CliCommandSpec*>& CliCommands()
{
    static const QList<const CliCommandSpec*> table = {
        &ImportCommand(),
        &ListCommand(),
        &LogsCommand(),
        &PurgeCommand(),
        &CompactCommand(),
        &RepairCommand(),
        &AnalyseCommand(),
        &AttacksCommand(),
        &SummaryCommand(),
        &LookupCommand(),
        &ResolveCommand(),
        &TagCommand(),
        &TaggedCommand(),
        &ExportCommand(),
        &PrintCommand(),
        &AbuseCommand(),
        &StatsCommand(),
    };
    return table;
}

const CliCommandSpec* FindCliCommand(const QString& name)
{
    for (const CliCommandSpec* spec : CliCommands())
        if (spec->name == name)
            return spec;
    return nullptr;
}

} // namespace kestrel
