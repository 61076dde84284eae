// kestrel-cli: the program's engines from the command line, on the same
// program folder, database and settings as the window, without one.
#include "cli/cli_args.h"
#include "cli/cli_output.h"
#include "cli/cli_run.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <cstdio>
#include <memory>

int main(int argc, char* argv[])
{
    using namespace kestrel;
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const CliParse parse = ParseCliArguments(arguments);

    // A command that lays out pages needs fonts, so a GUI application, on
    // the offscreen platform: no display is needed or touched.
    std::unique_ptr<QCoreApplication> app;
    if (parse.args && parse.args->command && parse.args->command->drawsPages && !parse.args->help) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        app = std::make_unique<QGuiApplication>(argc, argv);
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    QCoreApplication::setApplicationName(QStringLiteral("Kestrel"));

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
