// kestrel-cli's argument reading: any argument list (NUL-separated) is
// either refused with a reason or read into options the command declares,
// each at most once, with operands within the command's counts.
#include "cli/cli_args.h"
#include "fuzz_support.h"

using namespace kestrel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    QStringList arguments;
    for (const QByteArray& part : bytes.split('\0'))
        arguments << QString::fromUtf8(part);
    if (!bytes.isEmpty() && arguments.size() > 64)
        return 0;

    const CliParse parse = ParseCliArguments(arguments);
    if (!parse.args) {
        fuzz::Check(!parse.error.isEmpty(), QStringLiteral("refused without a reason"));
        return 0;
    }
    const CliArgs& args = *parse.args;
    if (args.help || !args.command)
        return 0;
    const CliCommandEntry& command = *args.command;
    fuzz::Check(args.invocation.operands.size() >= command.minOperands && args.invocation.operands.size() <= command.maxOperands,
                QStringLiteral("operand count outside the command's"));
    for (auto it = args.invocation.options.cbegin(); it != args.invocation.options.cend(); ++it) {
        bool declared = false;
        for (const CliOption& option : command.options)
            declared = declared || option.name == it.key();
        fuzz::Check(declared, QStringLiteral("an option the command does not take: ") + it.key());
    }
    return 0;
}
