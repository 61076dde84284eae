#pragma once

// The commands of kestrel-cli as a table. Each command says what it takes
// (operands, options with their help) and how it runs; the argument reader,
// the usage texts and the dispatch all work from the table, so a command is
// added in a file of its own plus one line in cli_commands.cpp.

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <cstdio>

namespace kestrel {

// One option of a command: "--retest" (a switch) or "--from DATE".
struct CliOption {
    QString name;
    QString valueName;   // empty: a switch, which takes no value
    QString help;
};

// What the command line said, read but not yet interpreted. Options given
// are keyed by name; a switch maps to an empty text. Each option is given
// at most once.
struct CliInvocation {
    QString command;
    QStringList operands;
    QMap<QString, QString> options;

    bool has(const QString& name) const { return options.contains(name); }
    QString value(const QString& name) const { return options.value(name); }
};

struct CliCommandEntry {
    QString name;
    QString operandsUsage;     // as the usage shows them: "[FILE]", "ADDRESS"
    int minOperands = 0;
    int maxOperands = 0;
    QString tooManyOperands;   // the message for too many; empty: a general one
    QString summary;           // one line for the list of commands
    QString description;       // the paragraphs of `COMMAND --help`
    QList<CliOption> options;

    // Checks the option values and operands before anything is opened;
    // returns the mistake, or an empty text.
    QString (*check)(const CliInvocation&) = nullptr;

    // Whether the program folder's database is opened (and the log chosen)
    // before `run` is called.
    bool opensDatabase = true;

    // Whether the command writes into the database on its own (neither
    // through the import lock nor its own maintenance locks): it then holds
    // a DataWriterLock while it runs (shared with other such commands), and
    // is refused while a purge, compaction or repair holds the maintenance
    // lock, since what it wrote would be lost with the file those replace.
    bool writesData = false;

    // Whether the command lays out text on pages (fonts need a GUI
    // application, which kestrel-cli then starts on the offscreen platform).
    bool drawsPages = false;

    // Runs the command; results to `out`, messages to `err`. Returns the
    // exit code.
    int (*run)(const CliInvocation&, std::FILE* out, std::FILE* err) = nullptr;
};

// Every command, in the order the usage lists them.
const QList<const CliCommandEntry*>& CliCommands();
const CliCommandEntry* FindCliCommand(const QString& name);

// Exit codes of kestrel-cli.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

} // namespace kestrel
