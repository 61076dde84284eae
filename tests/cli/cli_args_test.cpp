// Reading kestrel-cli's arguments: what is accepted and what each mistake
// is told.
#include "cli/cli_args.h"
#include "cli/cli_listing.h"
#include "cli/delimited.h"

#include <gtest/gtest.h>

using namespace kestrel;

namespace {

// Splits on spaces and drops empty parts, so an argument that is empty or holds a space cannot be
// written this way; those are passed as lists.
QStringList split(const char* line) { return QString::fromUtf8(line).split(QLatin1Char(' '), Qt::SkipEmptyParts); }

TEST(CliArguments, WhatIsAccepted)
{
    {
        // --log takes just the next word, so Second is its value and import is left to be the
        // command.
        const CliParse p = ParseCliArguments(split("--home /tmp/k --log Second import"));
        ASSERT_TRUE(p.args) << p.error.toStdString();
        ASSERT_TRUE(p.args->command);
        EXPECT_EQ(p.args->command->name, "import");
        EXPECT_EQ(p.args->home, "/tmp/k");
        EXPECT_EQ(p.args->logDesc, "Second");
        EXPECT_TRUE(p.args->invocation.operands.isEmpty());
        EXPECT_FALSE(p.args->invocation.has("--empty"));
    }
    {
        // Global options may follow the command; "=" joins a value.
        const CliParse p = ParseCliArguments(split("import log.txt --empty --wait=0 --home=/h"));
        ASSERT_TRUE(p.args) << p.error.toStdString();
        EXPECT_EQ(p.args->invocation.operands, QStringList{"log.txt"});
        EXPECT_TRUE(p.args->invocation.has("--empty"));
        EXPECT_EQ(p.args->invocation.value("--wait"), "0");
        EXPECT_EQ(p.args->home, "/h");
    }
    {
        // After -- the rest are operands even with a leading dash; the name here is one argument
        // with a space in it.
        const CliParse p = ParseCliArguments({"import", "--", "-odd name.txt"});
        ASSERT_TRUE(p.args) << p.error.toStdString();
        EXPECT_EQ(p.args->invocation.operands, QStringList{"-odd name.txt"});
    }
    QString error;
    {
        const CliParse p = ParseCliArguments(split("list --from 2031-01-01 --to 2031-12-31 --format tsv"));
        ASSERT_TRUE(p.args) << p.error.toStdString();
        // The second step: the parsed options become typed filters. It works on an invocation that
        // ParseCliArguments has already accepted.
        const auto l = ReadListingFilters(p.args->invocation, error);
        ASSERT_TRUE(l) << error.toStdString();
        EXPECT_EQ(l->from, QDate(2031, 1, 1));
        EXPECT_EQ(l->to, QDate(2031, 12, 31));
        EXPECT_EQ(p.args->invocation.value("--format"), "tsv");
        EXPECT_FALSE(l->isReport());
    }
    {
        const CliParse p = ParseCliArguments(split("list --sport 1025 --dport 80 --src 10.* --dst 192.168.?.1 "
                                                   "--time-from 22:00:00 --time-to 6:00 --group 0 --no-friendly"));
        ASSERT_TRUE(p.args) << p.error.toStdString();
        const auto l = ReadListingFilters(p.args->invocation, error);
        ASSERT_TRUE(l) << error.toStdString();
        EXPECT_EQ(l->sourcePort, "1025");
        EXPECT_EQ(l->destPort, "80");
        EXPECT_EQ(l->sourcePattern, "10.*");
        EXPECT_EQ(l->destPattern, "192.168.?.1");
        EXPECT_EQ(l->timeFrom, "22:00:00");
        // Kept as typed; 6:00 is accepted without a leading zero or seconds.
        EXPECT_EQ(l->timeTo, "6:00");
        // Zero is one of the groups 0 to 6, so it cannot serve as the sign for no group given.
        EXPECT_EQ(l->group, 0);
        EXPECT_TRUE(l->excludeFriendly);
        EXPECT_TRUE(l->isReport());
    }
    // Help: the general usage, or one command's.
    const struct {
        const char* line;
        const char* command;   // nullptr: the general usage
    } helps[] = {{"--help", nullptr}, {"help", nullptr}, {"-h", nullptr},   {"list --help", "list"},
                 {"help import", "import"}, {"--help list", nullptr}, {"import -h --bogus", "import"}};
    // The position decides: list --help gives the help of list, while --help list has met no
    // command yet and gives the general usage. After -h the unknown --bogus is no longer a
    // mistake.
    for (const auto& h : helps) {
        const CliParse p = ParseCliArguments(split(h.line));
        ASSERT_TRUE(p.args) << h.line << ": " << p.error.toStdString();
        EXPECT_TRUE(p.args->help) << h.line;
        if (h.command) {
            ASSERT_TRUE(p.args->command) << h.line;
            EXPECT_EQ(p.args->command->name, h.command) << h.line;
        } else {
            EXPECT_FALSE(p.args->command) << h.line;
        }
    }
}

TEST(CliArguments, HelpTextsNameEveryCommandAndOption)
{
    // Both texts are checked against the program's own table, so a command or option added there
    // is covered without a change here.
    const QString usage = CliUsage();
    for (const CliCommandEntry* command : CliCommands()) {
        // The line break and two spaces tie the name to the start of a usage line, so a mention
        // inside a sentence does not count.
        EXPECT_TRUE(usage.contains("\n  " + command->name)) << command->name.toStdString();
        const QString help = CliCommandHelp(*command);
        EXPECT_TRUE(help.startsWith("Usage: kestrel-cli")) << command->name.toStdString();
        for (const CliOption& option : command->options)
            EXPECT_TRUE(help.contains(option.name)) << command->name.toStdString() << " " << option.name.toStdString();
        for (const QString& line : help.split('\n'))
            EXPECT_LE(line.size(), 80) << line.toStdString();
    }
}

TEST(CliArguments, MistakesAreNamed)
{
    // The place of an argument matters as well as its text: --from before a command is told about
    // its position, and --home= followed by list is a missing value, not the value list. In
    // --dport -1 the -1 is read as a value and not as an option.
    const struct {
        const char* line;
        const char* told;
    } cases[] = {
        {"", "No command given."},
        {"--home /h", "No command given."},
        {"frobnicate", "Unknown command \"frobnicate\"."},
        {"help frobnicate", "Unknown command \"frobnicate\"."},
        {"--home", "--home needs a value."},
        {"--home= list", "--home needs a value."},
        {"--log a --log b list", "--log is given more than once."},
        {"--from 2003-01-01 list", "--from comes after a command."},
        {"import a.txt b.txt", "import takes one file at most."},
        {"import --from 2003-01-01", "Unknown option --from for import."},
        {"import --empty=yes", "--empty takes no value."},
        {"import --wait soon", "--wait needs a number of seconds from 0 to 3600, not \"soon\"."},
        {"list extra", "Unexpected argument \"extra\"."},
        {"list --sport", "--sport needs a value."},
        {"list --from 03/01/2003", "--from needs a date written YYYY-MM-DD, not \"03/01/2003\"."},
        {"list --from 2003-02-30", "--from needs a date written YYYY-MM-DD, not \"2003-02-30\"."},
        {"list --to 2003-1-5", "--to needs a date written YYYY-MM-DD, not \"2003-1-5\"."},
        {"list --from 2003-02-01 --to 2003-01-31", "--to is before --from."},
        {"list --sport 80;DROP", "--sport needs a port number, not \"80;DROP\"."},
        {"list --dport -1", "--dport needs a port number, not \"-1\"."},
        {"list --time-from 25:00:00 --time-to 01:00:00", "--time-from needs a time of day written HH:MM:SS, not \"25:00:00\"."},
        {"list --time-from 22:00:00", "--time-from and --time-to go together."},
        {"list --group 7", "--group needs a colour group from 0 to 6, not \"7\"."},
        {"list --format xml", "--format is csv or tsv, not \"xml\"."},
        {"list --no-friendly --no-friendly", "--no-friendly is given more than once."},
        {"list --colour", "Unknown option --colour for list."},
    };
    // Values are checked during parsing, so 2003-02-30 is refused here without ReadListingFilters.
    // The whole message is compared, which makes a change of wording show up here.
    for (const auto& c : cases) {
        const CliParse p = ParseCliArguments(split(c.line));
        EXPECT_FALSE(p.args) << c.line;
        EXPECT_EQ(p.error, QString::fromUtf8(c.told)) << c.line;
    }
    // An empty address pattern or file name is a mistake, not "everything".
    EXPECT_EQ(ParseCliArguments({"list", "--src", ""}).error, "--src needs an address pattern.");
    // Passed as a list, like the pattern above, since split would drop the empty argument.
    EXPECT_EQ(ParseCliArguments({"import", ""}).error, "The file name is empty.");
}

TEST(DelimitedRecords, QuotingOfEachFormat)
{
    const std::vector<std::string_view> fields = {"plain", "a,b", "say \"hi\"", "two\nlines", "tab\there", ""};
    // CSV quotes a field with a comma, a quote or a line break and doubles the inner quotes; a tab
    // passes as it is, and the empty field leaves nothing after its comma.
    EXPECT_EQ(DelimitedRecord(fields, ListFormat::Csv), "plain,\"a,b\",\"say \"\"hi\"\"\",\"two\nlines\",tab\there,\n");
    // TSV has no quoting: a tab or line break inside a field becomes a space, so that a record
    // stays one line, and quotes are left alone.
    EXPECT_EQ(DelimitedRecord(fields, ListFormat::Tsv), "plain\ta,b\tsay \"hi\"\ttwo lines\ttab here\t\n");
}

} // namespace
