#pragma once

// The command line of kestrel-cli, read into plain values. Nothing here
// touches a file, the settings or the database, so every argument list can
// be tried on its own (tests, a fuzzer).

#include "cli/cli_command.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace kestrel {

struct CliArgs {
    QString home;              // empty: KESTREL_HOME or the window's folder
    QString logDesc;           // empty: the log the window would open
    // The command to run; null with `help` set: the general usage.
    const CliCommandEntry* command = nullptr;
    bool help = false;         // print the help of `command` (or the usage)
    CliInvocation invocation;
};

// The outcome of reading the arguments: the values, or why they are wrong.
struct CliParse {
    std::optional<CliArgs> args;
    QString error;             // set when args is not
};

// Reads the arguments (without the program's name). Options take their
// value as the next argument or after "="; "--" ends the options. The
// command's own check has run on what it returns.
CliParse ParseCliArguments(const QStringList& arguments);

// The usage text printed with a usage error and for --help.
QString CliUsage();
// The help of one command: its usage line, what it does, its options.
QString CliCommandHelp(const CliCommandEntry& command);

} // namespace kestrel
