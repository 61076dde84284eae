/*
 * Builds the one table that command names are looked up in. A command's function hands out a
 * reference to its entry and the table keeps the addresses, so an entry has to live as long as the
 * program does. FindCliCommand walks the same table, so a command missing from it cannot be found
 * by name.
 */
#include "cli/cli_command.h"

namespace kestrel {

// Each command's file defines its own.
const CliCommandEntry& ImportCommand();
const CliCommandEntry& ListCommand();
const CliCommandEntry& LogsCommand();
const CliCommandEntry& PurgeCommand();
const CliCommandEntry& CompactCommand();
const CliCommandEntry& RepairCommand();
const CliCommandEntry& AnalyseCommand();
const CliCommandEntry& AttacksCommand();
const CliCommandEntry& ScansCommand();
const CliCommandEntry& SummaryCommand();
const CliCommandEntry& LookupCommand();
const CliCommandEntry& ResolveCommand();
const CliCommandEntry& WhoisCommand();
const CliCommandEntry& TagCommand();
const CliCommandEntry& TaggedCommand();
const CliCommandEntry& ExportCommand();
const CliCommandEntry& PrintCommand();
const CliCommandEntry& AbuseCommand();
const CliCommandEntry& StatsCommand();

const QList<const CliCommandEntry*>& CliCommands()
{
    // Filled on the first call. The entries copy file-level QString constants, so a call during
    // static initialisation could come before those are constructed.
    static const QList<const CliCommandEntry*> table = {
        &ImportCommand(),
        &ListCommand(),
        &LogsCommand(),
        &PurgeCommand(),
        &CompactCommand(),
        &RepairCommand(),
        &AnalyseCommand(),
        &AttacksCommand(),
        &ScansCommand(),
        &SummaryCommand(),
        &LookupCommand(),
        &ResolveCommand(),
        &WhoisCommand(),
        &TagCommand(),
        &TaggedCommand(),
        &ExportCommand(),
        &PrintCommand(),
        &AbuseCommand(),
        &StatsCommand(),
    };
    return table;
}

// Case counts: "export" is found, "Export" gives null, which the caller has to test for.
const CliCommandEntry* FindCliCommand(const QString& name)
{
    for (const CliCommandEntry* entry : CliCommands())
        if (entry->name == name)
            return entry;
    return nullptr;
}

} // namespace kestrel
