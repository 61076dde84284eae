/*
 * Builds the manual page as one string of roff source. The opening and closing sections are fixed
 * text, while the commands section is generated from CliCommands(), so a command or option added
 * there appears without a change here. Plain text goes through roff() to be escaped, and the
 * requests and font changes are added around the result. The string is only returned; nothing is
 * written here.
 */
#include "cli/cli_man_page.h"

#include "cli/cli_command.h"

namespace kestrel {

namespace {

// Text as roff reads it: a backslash doubled, a leading dot or quote kept
// from being read as a request, hyphens of options as minus signs.
QString roff(const QString& text)
{
    QString t = text;
    // Backslashes have to go first. "a-b" becomes "a\-b"; were hyphens replaced first, the new
    // backslash would itself be escaped and print as a visible one.
    t.replace(QLatin1Char('\\'), QStringLiteral("\\e"));
    t.replace(QLatin1Char('-'), QStringLiteral("\\-"));
    QStringList lines = t.split(QLatin1Char('\n'));
    // A dot or quote is a request only at the start of a line, so each line is tested after the
    // split. "\&" prints nothing but takes the first place: ".conf" becomes "\&.conf".
    for (QString& line : lines)
        if (line.startsWith(QLatin1Char('.')) || line.startsWith(QLatin1Char('\'')))
            line.prepend(QStringLiteral("\\&"));
    // roff would otherwise run the lines together into one paragraph; .br keeps the breaks of the
    // descriptions.
    return lines.join(QStringLiteral("\n.br\n"));
}

} // namespace

QString CliManPage()
{
    QString page;
    // Literals that hold requests are escaped by hand and must not pass through roff(), which
    // would turn their font changes into printed text.
    page += QStringLiteral(".TH KESTREL\\-CLI 1 \"\" \"Kestrel Analyser\" \"User Commands\"\n");
    page += QStringLiteral(".SH NAME\nkestrel\\-cli \\- the Kestrel Analyser firewall log tools from a shell\n");
    page += QStringLiteral(".SH SYNOPSIS\n.B kestrel\\-cli\n[\\fB\\-\\-home\\fR \\fIDIR\\fR] [\\fB\\-\\-log\\fR \\fIDESC\\fR] "
                           "\\fICOMMAND\\fR [\\fIoptions\\fR]\n");
    page += QStringLiteral(".SH DESCRIPTION\n")
        + roff(QStringLiteral("kestrel-cli works on the same program folder, database and settings as the Kestrel Analyser "
                              "window, and may run while the window is open. Messages are the window's, written to standard "
                              "error; results go to standard output."))
        + QLatin1Char('\n');
    page += QStringLiteral(".SH GLOBAL OPTIONS\n.TP\n\\fB\\-\\-home\\fR \\fIDIR\\fR\n")
        + roff(QStringLiteral("The program folder (default: $KESTREL_HOME, else the program's own folder, else for an installed "
                              "program $XDG_DATA_HOME/Kestrel)."))
        + QStringLiteral("\n.TP\n\\fB\\-\\-log\\fR \\fIDESC\\fR\n")
        + roff(QStringLiteral("The log of that description, for this command only (default: the log the window opens)."))
        + QStringLiteral("\n.TP\n\\fB\\-\\-help\\fR\n") + roff(QStringLiteral("The usage, or with a command that command's options."))
        + QLatin1Char('\n');
    page += QStringLiteral(".SH COMMANDS\n");
    for (const CliCommandEntry* command : CliCommands()) {
        page += QStringLiteral(".SS ") + roff(command->name);
        if (!command->operandsUsage.isEmpty())
            page += QLatin1Char(' ') + roff(command->operandsUsage);
        // A command without a description falls back on its summary, so no heading stands without
        // text.
        page += QLatin1Char('\n') + roff(command->description.isEmpty() ? command->summary : command->description) + QLatin1Char('\n');
        for (const CliOption& option : command->options) {
            // .TP takes the next line as the tag and what follows as the indented text. The option
            // and its value name therefore share one line, and the help starts on a new one.
            page += QStringLiteral(".TP\n\\fB") + roff(option.name) + QStringLiteral("\\fR");
            if (!option.valueName.isEmpty())
                page += QStringLiteral(" \\fI") + roff(option.valueName) + QStringLiteral("\\fR");
            page += QLatin1Char('\n') + roff(option.help) + QLatin1Char('\n');
        }
    }
    page += QStringLiteral(".SH EXIT STATUS\n0 done, 1 failed (the message on standard error), 2 a usage error.\n");
    page += QStringLiteral(".SH FILES\n")
        + roff(QStringLiteral("Kestrel.kdb (the database), DefPorts.dat (port data) and diagnostic.log in the program folder; "
                              "settings in $XDG_CONFIG_HOME/Kestrel/Kestrel.conf."))
        + QLatin1Char('\n');
    page += QStringLiteral(".SH SEE ALSO\n.BR kestrel (1)\n");
    return page;
}

} // namespace kestrel
