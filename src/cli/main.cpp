// kestrel-cli: the import and the listing from the command line, on the
// same program folder, database and settings as the window, without one.
#include "cli/cli_args.h"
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

    const kestrel::CliParse parse = kestrel::ParseCliArguments(arguments);
    if (!parse.args) {
        const QByteArray text = ("kestrel-cli: " + parse.error + "\n\n" + kestrel::CliUsage()).toUtf8();
        std::fwrite(text.constData(), 1, std::size_t(text.size()), stderr);
        return kestrel::kExitUsage;
    }
    if (parse.args->command == kestrel::CliCommand::Help) {
        const QByteArray text = kestrel::CliUsage().toUtf8();
        std::fwrite(text.constData(), 1, std::size_t(text.size()), stdout);
        return kestrel::kExitOk;
    }
    return kestrel::RunCli(*parse.args, stdout, stderr);
}
