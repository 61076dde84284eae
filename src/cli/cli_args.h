#pragma once

// The command line of kestrel-cli, read into plain values. Nothing here
// touches a file, the settings or the database, so every argument list can
// be tried on its own (tests, a fuzzer).

#include <QDate>
#include <QString>
#include <QStringList>

#include <optional>

namespace kestrel {

enum class CliCommand { Help, Import, List };
enum class ListFormat { Csv, Tsv };

struct CliImportArgs {
    QString file;              // empty: the current log's firewall log
    bool empty = false;        // empty the file after importing it
    int waitSeconds = 5;       // for another import to finish
};

// Filters of `list`. Dates alone give the raw listing of that range; any
// other filter makes it a report. Texts are checked by the parser: ports
// are whole numbers, times read as times of day.
struct CliListArgs {
    std::optional<QDate> from;
    std::optional<QDate> to;
    QString sourcePort;        // empty: not filtered
    QString destPort;
    QString sourcePattern;     // LIKE pattern: * any run, ? one character
    QString destPattern;
    QString timeFrom;          // both or neither
    QString timeTo;
    std::optional<int> group;  // 0-6
    bool excludeFriendly = false;
    ListFormat format = ListFormat::Csv;

    bool datesGiven() const { return from || to; }
    bool isReport() const;
};

struct CliArgs {
    QString home;              // empty: KESTREL_HOME or the window's folder
    QString logDesc;           // empty: the log the window would open
    CliCommand command = CliCommand::Help;
    CliImportArgs import;
    CliListArgs list;
};

// The outcome of reading the arguments: the values, or why they are wrong.
struct CliParse {
    std::optional<CliArgs> args;
    QString error;             // set when args is not
};

// Reads the arguments (without the program's name). Options take their
// value as the next argument or after "="; "--" ends the options.
CliParse ParseCliArguments(const QStringList& arguments);

// The usage text printed with a usage error and for --help.
QString CliUsage();

} // namespace kestrel
