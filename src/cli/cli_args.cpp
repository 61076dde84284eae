/*
 * Turns an argument list into either parsed arguments or one error text, and lays out the help
 * texts. Reader walks the list once with m_next; an option takes its value from the part after "="
 * or by moving m_next on. Operands are gathered on the way, and their count and the command's own
 * check follow after the walk, provided there is no error and help was not asked for. The first
 * error ends the walk and is the one reported. Parser and help both read the same command entries,
 * so an option added to an entry is parsed and listed alike.
 */
#include "cli/cli_args.h"

#include <utility>

namespace kestrel {

namespace {

const QString kGlobalUsage = QStringLiteral("Usage: kestrel-cli [--home DIR] [--log DESC] ");

// Good for one run: position, error and result are not set back. It refers to the caller's list
// without copying it, so the list has to live as long as the reader.
class Reader {
public:
    explicit Reader(const QStringList& arguments) : m_args(arguments) {}

    CliParse run();

private:
    // The value of the option just read: after "=", or the next argument.
    std::optional<QString> value(const QString& name);
    // Keeps the first error, since later ones may just follow from it. An empty text counts as no
    // error, which lets run() pass the answer of a command's check straight in. It returns false
    // so that callers can fail and return in one statement.
    bool fail(const QString& text)
    {
        if (m_error.isEmpty())
            m_error = text;
        return false;
    }
    bool option(const QString& name);
    bool globalOption(const QString& name);
    bool commandOption(const QString& name);
    void command(const QString& word);
    void checkOperands();

    const QStringList& m_args;
    int m_next = 0;
    std::optional<QString> m_inline;   // the "=value" part of the current option
    QStringList m_seenGlobal;
    QString m_error;
    CliArgs m_result;
    bool m_commandGiven = false;
    bool m_helpCommand = false;        // "help [COMMAND]"
};

std::optional<QString> Reader::value(const QString& name)
{
    // Takes the inline value and empties it, so that run() can tell a used value from one that no
    // option wanted.
    if (m_inline)
        return std::exchange(m_inline, std::nullopt);
    if (m_next >= m_args.size()) {
        fail(QStringLiteral("%1 needs a value.").arg(name));
        return std::nullopt;
    }
    // The next argument is the value whatever it looks like, so a description that begins with a
    // dash can follow --log.
    return m_args[m_next++];
}

bool Reader::option(const QString& name)
{
    if (name == QLatin1String("--help") || name == QLatin1String("-h")) {
        m_result.help = true;
        // Moving to the end stops the loop in run(), so mistakes after --help go unread. The
        // inline part is dropped as well, which lets "--help=x" pass as help.
        m_next = int(m_args.size());   // nothing else matters
        m_inline.reset();
        return true;
    }
    if (name == QLatin1String("--home") || name == QLatin1String("--log"))
        return globalOption(name);
    // Before a command there is no table to look the name up in, so a misspelt global option gets
    // this message too.
    if (!m_commandGiven)
        return fail(QStringLiteral("%1 comes after a command.").arg(name));
    return commandOption(name);
}

bool Reader::globalOption(const QString& name)
{
    if (m_seenGlobal.contains(name))
        return fail(QStringLiteral("%1 is given more than once.").arg(name));
    m_seenGlobal << name;
    const auto v = value(name);
    if (!v)
        return false;
    // "--home=" and "--log=" are refused here, while a command's own option may be empty and is
    // left to that command's check.
    if (v->isEmpty())
        return fail(QStringLiteral("%1 needs a value.").arg(name));
    (name == QLatin1String("--home") ? m_result.home : m_result.logDesc) = *v;
    return true;
}

bool Reader::commandOption(const QString& name)
{
    const CliCommandEntry* entry = m_result.command;
    if (!entry)   // "help" takes no options but --help
        return fail(QStringLiteral("Unknown option %1 for help.").arg(name));
    const CliOption* known = nullptr;
    for (const CliOption& o : entry->options)
        if (o.name == name)
            known = &o;
    if (!known)
        return fail(QStringLiteral("Unknown option %1 for %2.").arg(name, entry->name));
    if (m_result.invocation.options.contains(name))
        return fail(QStringLiteral("%1 is given more than once.").arg(name));
    // A flag is stored with an empty value; its presence in the map is what counts.
    if (known->valueName.isEmpty()) {
        if (m_inline)
            return fail(QStringLiteral("%1 takes no value.").arg(name));
        m_result.invocation.options.insert(name, QString());
        return true;
    }
    const auto v = value(name);
    if (!v)
        return false;
    m_result.invocation.options.insert(name, *v);
    return true;
}

void Reader::command(const QString& word)
{
    m_commandGiven = true;
    // "help" is handled before the command table is searched, and leaves the command null until a
    // second word names one.
    if (word == QLatin1String("help")) {
        m_helpCommand = true;
        m_result.help = true;
        return;
    }
    m_result.command = FindCliCommand(word);
    if (!m_result.command) {
        fail(QStringLiteral("Unknown command \"%1\".").arg(word));
        return;
    }
    m_result.invocation.command = word;
}

// Needs a command to be set. With a maximum of 0 the first operand is named as unexpected;
// otherwise the command's own wording is preferred to the general one.
void Reader::checkOperands()
{
    const CliCommandEntry* entry = m_result.command;
    const QStringList& operands = m_result.invocation.operands;
    if (operands.size() > entry->maxOperands) {
        if (entry->maxOperands == 0)
            fail(QStringLiteral("Unexpected argument \"%1\".").arg(operands[entry->maxOperands]));
        else if (!entry->tooManyOperands.isEmpty())
            fail(entry->tooManyOperands);
        else
            fail(QStringLiteral("%1 takes %2 at most.").arg(entry->name, entry->operandsUsage));
    } else if (operands.size() < entry->minOperands) {
        fail(QStringLiteral("%1 needs %2.").arg(entry->name, entry->operandsUsage));
    }
}

CliParse Reader::run()
{
    bool optionsEnded = false;
    while (m_next < m_args.size() && m_error.isEmpty()) {
        const QString arg = m_args[m_next++];
        // The first "--" is dropped and makes everything after it an operand, so a second "--" is
        // kept as one.
        if (!optionsEnded && arg == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        // A lone "-" is treated as an operand, not as an option.
        if (!optionsEnded && arg.startsWith(QLatin1Char('-')) && arg.size() > 1) {
            // Splits at the first equals sign, so "--log=a=b" gives the name "--log" and the value
            // "a=b".
            const qsizetype equals = arg.indexOf(QLatin1Char('='));
            const QString name = equals < 0 ? arg : arg.left(equals);
            m_inline = equals < 0 ? std::nullopt : std::optional<QString>(arg.mid(equals + 1));
            option(name);
            if (m_inline && m_error.isEmpty())
                fail(QStringLiteral("%1 takes no value.").arg(name));
            m_inline.reset();
            continue;
        }
        if (!m_commandGiven) {
            command(arg);
            continue;
        }
        // The first word after "help" names a command. Further words become operands, which are
        // not counted because help skips that check.
        if (m_helpCommand && !m_result.command) {
            // "help COMMAND": that command's help.
            m_result.command = FindCliCommand(arg);
            if (!m_result.command)
                fail(QStringLiteral("Unknown command \"%1\".").arg(arg));
            continue;
        }
        m_result.invocation.operands << arg;
    }

    CliParse parse;
    if (m_error.isEmpty() && !m_commandGiven && !m_result.help)
        fail(QStringLiteral("No command given."));
    // Help skips these checks, so "abuse --help" works without an address. The count comes first
    // because a command's check may read its operands without testing that they exist.
    if (m_error.isEmpty() && !m_result.help && m_result.command) {
        checkOperands();
        if (m_error.isEmpty() && m_result.command->check)
            fail(m_result.command->check(m_result.invocation));
    }
    if (!m_error.isEmpty()) {
        parse.error = m_error;
        return parse;
    }
    parse.args = m_result;
    return parse;
}

QString optionUsage(const CliOption& option)
{
    return option.valueName.isEmpty() ? option.name : option.name + QLatin1Char(' ') + option.valueName;
}

// Help text laid out under a heading, indented by `indent` blanks and
// wrapped at 78 columns.
QString wrapped(const QString& text, int indent)
{
    QString result;
    const QString pad(indent, QLatin1Char(' '));
    for (const QString& paragraph : text.split(QLatin1Char('\n'))) {
        QString line = pad;
        for (const QString& word : paragraph.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            // A line longer than its indent already holds a word. That test lets a word too long
            // for the width stand on a line of its own unsplit, and avoids an empty line before
            // it. The 78 columns include the indent: at 6, the text gets 72.
            if (line.size() > indent && line.size() + 1 + word.size() > 78) {
                result += line + QLatin1Char('\n');
                line = pad;
            }
            if (line.size() > indent)
                line += QLatin1Char(' ');
            line += word;
        }
        result += line + QLatin1Char('\n');
    }
    return result;
}

} // namespace

CliParse ParseCliArguments(const QStringList& arguments)
{
    return Reader(arguments).run();
}

QString CliUsage()
{
    QString text = kGlobalUsage + QStringLiteral("COMMAND [options]\n"
                                                 "\n"
                                                 "  --home DIR   program folder (default: $KESTREL_HOME, else the program's\n"
                                                 "               own folder)\n"
                                                 "  --log DESC   the log of that description, for this command only\n"
                                                 "               (default: the log the window opens)\n"
                                                 "\n"
                                                 "Commands:\n");
    // The commands come from the table, so a new entry appears here by itself; "help" is not in
    // that loop and is added by hand below.
    for (const CliCommandEntry* entry : CliCommands()) {
        QString line = QStringLiteral("  ") + entry->name;
        if (!entry->operandsUsage.isEmpty())
            line += QLatin1Char(' ') + entry->operandsUsage;
        text += line + QLatin1Char('\n') + wrapped(entry->summary, 6);
    }
    text += QStringLiteral("  help [COMMAND]\n"
                           "      This text, or the options of one command (also: COMMAND --help).\n"
                           "\n"
                           "Dates are written YYYY-MM-DD. Exit status: 0 done, 1 failed, 2 usage error.\n");
    return text;
}

QString CliCommandHelp(const CliCommandEntry& command)
{
    QString text = kGlobalUsage + command.name;
    if (!command.operandsUsage.isEmpty())
        text += QLatin1Char(' ') + command.operandsUsage;
    if (!command.options.isEmpty())
        text += QStringLiteral(" [options]");
    // A command without a description shows its summary. wrapped() ends each paragraph with a line
    // break, so the options heading starts after one blank line.
    text += QStringLiteral("\n\n") + wrapped(command.description.isEmpty() ? command.summary : command.description, 0);
    if (!command.options.isEmpty()) {
        text += QStringLiteral("\nOptions:\n");
        for (const CliOption& option : command.options)
            text += QStringLiteral("  ") + optionUsage(option) + QLatin1Char('\n') + wrapped(option.help, 6);
    }
    return text;
}

} // namespace kestrel
