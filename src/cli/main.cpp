// kestrel-cli: the program's engines from the command line, on the same
// program folder, database and settings as the window, without one.
#include "cli/cli_args.h"
#include "cli/cli_output.h"
#include "cli/cli_run.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Kestrel"));
    QStringList arguments = QCoreApplication::arguments();
    if (!arguments.isEmpty())
        arguments.removeFirst();

    using namespace kestrel;
    const CliParse parse = ParseCliArguments(arguments);
    if (!parse.args) {
        WriteBytes(stderr, ("kestrel-cli: " + parse.error + "\n\n" + CliUsage()).toUtf8());
        return kExitUsage;
    }
    if (parse.args->help) {
        WriteBytes(stdout, (parse.args->command ? CliCommandHelp(*parse.args->command) : CliUsage()).toUtf8());
        return kExitOk;
    }
    return RunCli(*parse.args, stdout, stderr);
}
