#include "cli/cli_args.h"

#include "browser/listing_query.h"

namespace kestrel {

namespace {

// A date as written on the command line: exactly YYYY-MM-DD.
std::optional<QDate> readDate(const QString& text)
{
    if (text.size() != 10)
        return std::nullopt;
    const QDate date = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
    if (!date.isValid())
        return std::nullopt;
    return date;
}

class Reader {
public:
    explicit Reader(const QStringList& arguments) : m_args(arguments) {}

    CliParse run();

private:
    // The value of the option just read: after "=", or the next argument.
    std::optional<QString> value(const QString& name);
    bool fail(const QString& text)
    {
        if (m_error.isEmpty())
            m_error = text;
        return false;
    }
    bool once(const QString& name);
    bool option(const QString& name);
    bool importOption(const QString& name);
    bool listOption(const QString& name);

    const QStringList& m_args;
    int m_next = 0;
    std::optional<QString> m_inline;   // the "=value" part of the current option
    QStringList m_seen;
    QString m_error;
    CliArgs m_result;
    bool m_commandGiven = false;
    QStringList m_operands;
};

std::optional<QString> Reader::value(const QString& name)
{
    if (m_inline)
        return std::exchange(m_inline, std::nullopt);
    if (m_next >= m_args.size()) {
        fail(QStringLiteral("%1 needs a value.").arg(name));
        return std::nullopt;
    }
    return m_args[m_next++];
}

bool Reader::once(const QString& name)
{
    if (m_seen.contains(name))
        return fail(QStringLiteral("%1 is given more than once.").arg(name));
    m_seen << name;
    return true;
}

bool Reader::option(const QString& name)
{
    if (name == QLatin1String("--help") || name == QLatin1String("-h")) {
        m_result.command = CliCommand::Help;
        m_commandGiven = true;
        m_next = int(m_args.size());   // nothing else matters
        return true;
    }
    if (name == QLatin1String("--home") || name == QLatin1String("--log")) {
        if (!once(name))
            return false;
        const auto v = value(name);
        if (!v)
            return false;
        if (v->isEmpty())
            return fail(QStringLiteral("%1 needs a value.").arg(name));
        (name == QLatin1String("--home") ? m_result.home : m_result.logDesc) = *v;
        return true;
    }
    if (!m_commandGiven)
        return fail(QStringLiteral("%1 comes after a command.").arg(name));
    if (m_result.command == CliCommand::Import)
        return importOption(name);
    return listOption(name);
}

bool Reader::importOption(const QString& name)
{
    if (name == QLatin1String("--empty")) {
        if (m_inline)
            return fail(QStringLiteral("--empty takes no value."));
        m_result.import.empty = true;
        return once(name);
    }
    if (name == QLatin1String("--wait")) {
        if (!once(name))
            return false;
        const auto v = value(name);
        if (!v)
            return false;
        const auto seconds = ParseWholeNumber(*v);
        if (!seconds || *seconds > 3600)
            return fail(QStringLiteral("--wait needs a number of seconds from 0 to 3600, not \"%1\".").arg(*v));
        m_result.import.waitSeconds = int(*seconds);
        return true;
    }
    return fail(QStringLiteral("Unknown option %1 for import.").arg(name));
}

bool Reader::listOption(const QString& name)
{
    CliListArgs& list = m_result.list;
    if (name == QLatin1String("--no-friendly")) {
        if (m_inline)
            return fail(QStringLiteral("--no-friendly takes no value."));
        list.excludeFriendly = true;
        return once(name);
    }
    static const QStringList valued = {QStringLiteral("--from"),      QStringLiteral("--to"),        QStringLiteral("--sport"),
                                       QStringLiteral("--dport"),     QStringLiteral("--src"),       QStringLiteral("--dst"),
                                       QStringLiteral("--time-from"), QStringLiteral("--time-to"),   QStringLiteral("--group"),
                                       QStringLiteral("--format")};
    if (!valued.contains(name))
        return fail(QStringLiteral("Unknown option %1 for list.").arg(name));
    if (!once(name))
        return false;
    const auto v = value(name);
    if (!v)
        return false;
    const QString& text = *v;

    if (name == QLatin1String("--from") || name == QLatin1String("--to")) {
        const auto date = readDate(text);
        if (!date)
            return fail(QStringLiteral("%1 needs a date written YYYY-MM-DD, not \"%2\".").arg(name, text));
        (name == QLatin1String("--from") ? list.from : list.to) = date;
    } else if (name == QLatin1String("--sport") || name == QLatin1String("--dport")) {
        if (!ParseWholeNumber(text))
            return fail(QStringLiteral("%1 needs a port number, not \"%2\".").arg(name, text));
        (name == QLatin1String("--sport") ? list.sourcePort : list.destPort) = text.trimmed();
    } else if (name == QLatin1String("--src") || name == QLatin1String("--dst")) {
        if (text.isEmpty())
            return fail(QStringLiteral("%1 needs an address pattern.").arg(name));
        (name == QLatin1String("--src") ? list.sourcePattern : list.destPattern) = text;
    } else if (name == QLatin1String("--time-from") || name == QLatin1String("--time-to")) {
        if (!ParseReportTime(text))
            return fail(QStringLiteral("%1 needs a time of day written HH:MM:SS, not \"%2\".").arg(name, text));
        (name == QLatin1String("--time-from") ? list.timeFrom : list.timeTo) = text.trimmed();
    } else if (name == QLatin1String("--group")) {
        const auto group = ParseWholeNumber(text);
        if (!group || *group > 6)
            return fail(QStringLiteral("--group needs a colour group from 0 to 6, not \"%1\".").arg(text));
        list.group = int(*group);
    } else if (name == QLatin1String("--format")) {
        if (text == QLatin1String("csv"))
            list.format = ListFormat::Csv;
        else if (text == QLatin1String("tsv"))
            list.format = ListFormat::Tsv;
        else
            return fail(QStringLiteral("--format is csv or tsv, not \"%1\".").arg(text));
    }
    return true;
}

CliParse Reader::run()
{
    bool optionsEnded = false;
    while (m_next < m_args.size() && m_error.isEmpty()) {
        const QString arg = m_args[m_next++];
        if (!optionsEnded && arg == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        if (!optionsEnded && arg.startsWith(QLatin1Char('-')) && arg.size() > 1) {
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
            if (arg == QLatin1String("import"))
                m_result.command = CliCommand::Import;
            else if (arg == QLatin1String("list"))
                m_result.command = CliCommand::List;
            else if (arg == QLatin1String("help"))
                m_result.command = CliCommand::Help;
            else {
                fail(QStringLiteral("Unknown command \"%1\".").arg(arg));
                break;
            }
            m_commandGiven = true;
            continue;
        }
        m_operands << arg;
    }

    CliParse parse;
    if (m_error.isEmpty() && !m_commandGiven)
        fail(QStringLiteral("No command given."));
    if (m_error.isEmpty()) {
        if (m_result.command == CliCommand::Import) {
            if (m_operands.size() > 1)
                fail(QStringLiteral("import takes one file at most."));
            else if (!m_operands.isEmpty()) {
                if (m_operands.front().isEmpty())
                    fail(QStringLiteral("The file name is empty."));
                m_result.import.file = m_operands.front();
            }
        } else if (!m_operands.isEmpty() && m_result.command != CliCommand::Help) {
            fail(QStringLiteral("Unexpected argument \"%1\".").arg(m_operands.front()));
        }
    }
    if (m_error.isEmpty() && m_result.command == CliCommand::List) {
        const CliListArgs& list = m_result.list;
        if (list.timeFrom.isEmpty() != list.timeTo.isEmpty())
            fail(QStringLiteral("--time-from and --time-to go together."));
        else if (list.from && list.to && *list.to < *list.from)
            fail(QStringLiteral("--to is before --from."));
    }
    if (!m_error.isEmpty()) {
        parse.error = m_error;
        return parse;
    }
    parse.args = m_result;
    return parse;
}

} // namespace

bool CliListArgs::isReport() const
{
    return !sourcePort.isEmpty() || !destPort.isEmpty() || !sourcePattern.isEmpty() || !destPattern.isEmpty()
        || !timeFrom.isEmpty() || group.has_value() || excludeFriendly;
}

CliParse ParseCliArguments(const QStringList& arguments)
{
    return Reader(arguments).run();
}

QString CliUsage()
{
    return QStringLiteral(
        "Usage: kestrel-cli [--home DIR] [--log DESC] COMMAND [options]\n"
        "\n"
        "  --home DIR   program folder (default: $KESTREL_HOME, else the program's own folder)\n"
        "  --log DESC   the log of that description, for this command only\n"
        "               (default: the log the window opens)\n"
        "\n"
        "Commands:\n"
        "  import [FILE] [--empty] [--wait SECONDS]\n"
        "      Without FILE, the new entries of the log's firewall log; with FILE,\n"
        "      every entry of that file. --empty empties the file after importing\n"
        "      it. --wait: how long to wait for another import (default 5).\n"
        "  list [--from DATE] [--to DATE] [--sport N] [--dport N] [--src PATTERN]\n"
        "       [--dst PATTERN] [--time-from HH:MM:SS] [--time-to HH:MM:SS]\n"
        "       [--group 0-6] [--no-friendly] [--format csv|tsv]\n"
        "      The listing as the window shows it, in its order. Dates alone give\n"
        "      the raw listing of that range (no dates: the window's saved range);\n"
        "      any other filter gives the report. Patterns use * and ?. Groups:\n"
        "      0 Unknown, 1 Harmless, 2 Attack, 3 DoS, 4 Scan, 5 Trojan, 6 Outgoing.\n"
        "  help\n"
        "\n"
        "Dates are written YYYY-MM-DD. Exit status: 0 done, 1 failed, 2 usage error.\n");
}

} // namespace kestrel
