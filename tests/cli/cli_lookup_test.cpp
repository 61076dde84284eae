// kestrel-cli lookup and resolve run as processes against DNS servers on
// 127.0.0.1.
#include "cli/cli_child.h"
#include "database/data_access.h"
#include "platform/sqlite_db.h"
#include "support/dns_servers.h"
#include "support/test_env.h"

#include <QStringList>

#include <gtest/gtest.h>

using namespace kestrel;
using test::CliResult;
using test::RunKestrelCli;

namespace {

// A test starts a DNS server, makes it the configured one through DnsServersScope, and calls
// prepare() to write and close a database. Only then does it run kestrel-cli as a child. The
// printed lines show what was answered, and cachedName() shows what the child left in the file.
class CliLookupTest : public ::testing::Test {
protected:
    test::TestHome home;

    // A database with entries of these (source, destination) pairs and
    // these cached names, closed again for the child.
    void prepare(const std::vector<std::pair<QString, QString>>& entries,
                 const std::vector<std::pair<QString, QString>>& cached = {})
    {
        Db().CreateLog(home.file(QStringLiteral("Kestrel.kdb")));
        ASSERT_TRUE(Db().LogLoaded());
        SqliteDb& db = Db().connection();
        // One transaction covers all rows, entries and names alike. It must be committed before
        // the log is closed, or the child would find none of them.
        Transaction t(db);
        // Only the two addresses vary. Date, ports and transport are fixed, since the look-up
        // tests tell entries apart by address alone.
        Statement entry = db.prepare(QStringLiteral(
            "INSERT INTO Kestrel (Type, Date, Time, Source, SourcePort, Destination, DestPort, Transport) "
            "VALUES ('FWIN', '2026-12-15', '10:00:00', ?, 1024, ?, 80, 'TCP')"));
        for (const auto& [source, destination] : entries) {
            entry.bind(1, source);
            entry.bind(2, destination);
            entry.run();
        }
        // A known name goes into both look-up tables, so the database looks the same whichever of
        // them a command reads.
        for (const auto& [address, name] : cached)
            for (const char* table : {"IPLookup", "IPLookup2"}) {
                // The table name cannot be a bound parameter and is put into the text instead. It
                // comes from the fixed pair above, while address and name are bound.
                Statement add = db.prepare(
                    QStringLiteral("INSERT INTO %1 (IPAddress, DomainName) VALUES (?, ?)").arg(QLatin1String(table)));
                add.bind(1, address);
                add.bind(2, name);
                add.run();
            }
        t.commit();
        Db().CloseLog();
    }

    // The IPLookup2 name of an address ("<none>" without a row), read with
    // the database opened again.
    QString cachedName(const QString& address)
    {
        SqliteDb db;
        db.open(home.file(QStringLiteral("Kestrel.kdb")), false);
        Statement q = db.prepare(QStringLiteral("SELECT DomainName FROM IPLookup2 WHERE IPAddress = ?"));
        q.bind(1, address);
        // A missing row and a stored "N/A" are different results: the first means nothing was kept
        // for the address, the second that a look-up failed and was remembered.
        return q.step() ? q.columnText(0) : QStringLiteral("<none>");
    }
};

// Answers may come back in any order, so outputs are compared sorted. The summary line is sorted
// along with the rest and ends up last, because "r" follows the digits, the colon and the "f" that
// the addresses here begin with.
QStringList SortedLines(const QString& text)
{
    QStringList lines = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    lines.sort();
    return lines;
}

TEST_F(CliLookupTest, LookupPrintsEachAddressAndTheCounts)
{
    test::DnsmasqServer dns(test::DnsHosts{{"192.0.2.7", "host7.example.test"}, {"198.51.100.9", "nine.example.test"}});
    test::DnsServersScope scope(dns.server());
    prepare({{"192.0.2.7", "198.51.100.9"}, {"10.1.2.3", "127.0.0.1"}, {"198.51.100.9", "203.0.113.5"}},
            {{"203.0.113.5", "N/A"}});

    const CliResult first = RunKestrelCli({QStringLiteral("lookup")});
    EXPECT_EQ(first.exitCode, 0) << first.err.toStdString();
    QStringList lines = first.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines.takeLast(), QStringLiteral("resolved 3, unresolved 1"));
    lines.sort();
    EXPECT_EQ(lines, (QStringList{"10.1.2.3,N/A", "127.0.0.1,Localhost", "192.0.2.7,host7.example.test",
                                  "198.51.100.9,nine.example.test"}));
    EXPECT_EQ(cachedName(QStringLiteral("192.0.2.7")), QStringLiteral("host7.example.test"));

    // Nothing left without a name; a retest asks again for the failures.
    const CliResult again = RunKestrelCli({QStringLiteral("lookup")});
    // A stored "N/A" counts as done, so a plain second run has nothing to ask.
    EXPECT_EQ(again.out, QStringLiteral("resolved 0, unresolved 0\n"));
    const CliResult retest = RunKestrelCli({QStringLiteral("lookup"), QStringLiteral("--retest")});
    // The retest takes both failures, the one from the first run and the one stored beforehand,
    // and leaves the addresses that have names alone.
    EXPECT_EQ(SortedLines(retest.out),
              (QStringList{"10.1.2.3,N/A", "203.0.113.5,N/A", "resolved 0, unresolved 2"}));
}

// The log has no entries here: resolve works on the address it is given and stores the name even
// though no entry mentions it.
TEST_F(CliLookupTest, ResolveLooksUpOneAddressAndKeepsTheAnswer)
{
    test::DnsmasqServer dns(test::DnsHosts{{"192.0.2.7", "host7.example.test"}});
    test::DnsServersScope scope(dns.server());
    // The server does not know this address, so the name can only come from the database. It shows
    // whether a failed look-up overwrites a good name.
    prepare({}, {{"198.51.100.9", "known.example.test"}});

    const CliResult found = RunKestrelCli({QStringLiteral("resolve"), QStringLiteral("192.0.2.7")});
    EXPECT_EQ(found.exitCode, 0);
    EXPECT_EQ(found.out, QStringLiteral("host7.example.test\n"));
    EXPECT_EQ(cachedName(QStringLiteral("192.0.2.7")), QStringLiteral("host7.example.test"));

    // No answer: printed as N/A, the known name kept.
    const CliResult failed = RunKestrelCli({QStringLiteral("resolve"), QStringLiteral("198.51.100.9")});
    // Getting no answer is a normal result for resolve, with exit code 0. Failure codes are left
    // for bad input and unusable servers.
    EXPECT_EQ(failed.exitCode, 0);
    EXPECT_EQ(failed.out, QStringLiteral("N/A\n"));
    EXPECT_EQ(cachedName(QStringLiteral("198.51.100.9")), QStringLiteral("known.example.test"));

    const CliResult local = RunKestrelCli({QStringLiteral("resolve"), QStringLiteral("127.0.0.1")});
    EXPECT_EQ(local.out, QStringLiteral("Localhost\n"));
}

// IPv6: the PTR under ip6.arpa, asked and cached in the short form however
// the address was typed; ::1 is Localhost and link-local is never sent.
TEST_F(CliLookupTest, ResolveAsksIPv6UnderIp6ArpaInItsShortForm)
{
    test::DnsmasqServer dns(test::DnsHosts{{"2001:db8::7", "six.example.test"}});
    test::DnsServersScope scope(dns.server());
    prepare({});
    // The second spelling pads its groups with zeros and uses capitals. The server knows a single
    // host, so both must lead to the same question.
    for (const char* typed : {"2001:db8::7", "2001:0DB8:0000::0007"}) {
        const CliResult found = RunKestrelCli({QStringLiteral("resolve"), QString::fromLatin1(typed)});
        EXPECT_EQ(found.exitCode, 0) << typed << found.err.toStdString();
        EXPECT_EQ(found.out, QStringLiteral("six.example.test\n")) << typed;
    }
    EXPECT_EQ(cachedName(QStringLiteral("2001:db8::7")), QStringLiteral("six.example.test"));
    // A row under the typed text would be a second one for the same address, and a look-up by the
    // short form would miss it.
    EXPECT_EQ(cachedName(QStringLiteral("2001:0DB8:0000::0007")), QStringLiteral("<none>"));
}

// The server never answers and only counts what reaches it. The bulk run and both single ones must
// therefore reach their results without it: the loopback address counts as resolved, the
// link-local one as unresolved.
TEST_F(CliLookupTest, LoopbackAndLinkLocalIPv6AreNeverSent)
{
    test::UdpTestServer silent(test::UdpTestServer::Behaviour::Silent);
    test::DnsServersScope scope(silent.server());
    prepare({{"fe80::213:46ff:fe3a:4136", "::1"}});
    const CliResult bulk = RunKestrelCli({QStringLiteral("lookup")});
    EXPECT_EQ(SortedLines(bulk.out), (QStringList{"::1,Localhost", "fe80::213:46ff:fe3a:4136,N/A", "resolved 1, unresolved 1"}));
    // The loopback address written out in full has to be recognised by its value, not by the text
    // "::1".
    EXPECT_EQ(RunKestrelCli({QStringLiteral("resolve"), QStringLiteral("0:0:0:0:0:0:0:1")}).out, QStringLiteral("Localhost\n"));
    EXPECT_EQ(RunKestrelCli({QStringLiteral("resolve"), QStringLiteral("fe80::1")}).out, QStringLiteral("N/A\n"));
    EXPECT_EQ(silent.received(), 0);
}

TEST_F(CliLookupTest, BulkLookupAsksIPv6BesideIPv4)
{
    test::DnsmasqServer dns(test::DnsHosts{{"2001:db8::7", "six.example.test"}, {"192.0.2.7", "host7.example.test"}});
    test::DnsServersScope scope(dns.server());
    prepare({{"2001:db8::7", "192.0.2.7"}, {"2001:db8::8", "192.0.2.7"}});
    const CliResult bulk = RunKestrelCli({QStringLiteral("lookup")});
    EXPECT_EQ(bulk.exitCode, 0) << bulk.err.toStdString();
    EXPECT_EQ(SortedLines(bulk.out), (QStringList{"192.0.2.7,host7.example.test", "2001:db8::7,six.example.test",
                                                  "2001:db8::8,N/A", "resolved 2, unresolved 1"}));
}

TEST_F(CliLookupTest, ResolveRefusesTextsThatAreNoAddressBeforeAnythingIsSent)
{
    test::UdpTestServer silent(test::UdpTestServer::Behaviour::Silent);
    test::DnsServersScope scope(silent.server());
    prepare({});
    // Mostly near misses: a part too few or too many, 256 in the last part, a space before or
    // after, a letter outside hexadecimal, brackets, an interface name, and "::" twice. The others
    // are a path, a very long number, text with quotes and one that begins like an option.
    const QString cases[] = {
        QStringLiteral("10.0.0"),
        QStringLiteral("C:\\Program Files\\Mail\\mail.exe"),
        QString(300, QLatin1Char('9')),
        QStringLiteral("1.2.3.4' OR '1'='1"),
        QStringLiteral("--help.1.2.3"),
        QStringLiteral("1.2.3.4.5"),
        QStringLiteral(" 1.2.3.4"),
        QStringLiteral("1.2.3.256"),
        QStringLiteral("fe80::g"),
        QStringLiteral("[2001:db8::1]"),
        QStringLiteral("fe80::1%eth0"),
        QStringLiteral("2001:db8::1 "),
        QStringLiteral("1::2::3"),
    };
    for (const QString& text : cases) {
        // Each text is tried twice, after "--", where it cannot be read as an option, and bare, as
        // a user would type it. Only the bare run may end as a usage error.
        const CliResult r = RunKestrelCli({QStringLiteral("resolve"), QStringLiteral("--"), text});
        const CliResult plain = RunKestrelCli({QStringLiteral("resolve"), text});
        for (const CliResult* run : {&r, &plain}) {
            if (run == &plain && text.startsWith(QLatin1Char('-')) && run->exitCode == 2)
                continue; // read as an option: a usage error, equally refused
            EXPECT_EQ(run->exitCode, 1) << text.toStdString();
            EXPECT_TRUE(run->out.isEmpty()) << text.toStdString();
            EXPECT_TRUE(run->err.contains(QLatin1String("is not an IP address"))) << run->err.toStdString();
        }
        // A refused text must leave no row behind either. The text is bound in the query, so its
        // quotes do not matter here.
        EXPECT_EQ(cachedName(text), QStringLiteral("<none>"));
    }
    EXPECT_EQ(silent.received(), 0);
}

// A server setting that cannot be read is a failure of the run, not of the addresses.
TEST_F(CliLookupTest, ServersThatAreNoListAreToldAndEndWithAFailure)
{
    test::DnsServersScope scope(QStringLiteral("no such server"));
    prepare({{"192.0.2.7", "192.0.2.8"}});
    const CliResult lookup = RunKestrelCli({QStringLiteral("lookup")});
    EXPECT_EQ(lookup.exitCode, 1);
    EXPECT_TRUE(lookup.err.contains(QLatin1String("\"no such server\" are not a list of addresses"))) << lookup.err.toStdString();
    // The summary is still printed, with both counts at 0: the two addresses were not tried, so
    // they are not reported as unresolved.
    EXPECT_TRUE(lookup.out.endsWith(QLatin1String("resolved 0, unresolved 0\n")));
    const CliResult resolve = RunKestrelCli({QStringLiteral("resolve"), QStringLiteral("192.0.2.7")});
    EXPECT_EQ(resolve.exitCode, 1);
    EXPECT_TRUE(resolve.err.contains(QLatin1String("Routine: DNSLookUp")));
}

// The child blocks while writing to a full pipe, and the test uses that pause to run other
// commands on the same database, compare the printed lines with the stored rows, and finally close
// the pipe.
TEST_F(CliLookupTest, AReaderThatStallsHoldsUpNoOtherWriterAndAReaderThatQuitsLosesNothing)
{
    // Answers come at once from a server that knows no names ("N/A"), so
    // the output outruns a reader that reads nothing.
    test::DnsmasqServer dns(test::DnsHosts{});
    test::DnsServersScope scope(dns.server());
    std::vector<std::pair<QString, QString>> entries;
    for (int i = 0; i < 2000; ++i)
        entries.emplace_back(QStringLiteral("192.0.%1.%2").arg(i / 250).arg(i % 250 + 1), QStringLiteral("192.168.0.1"));
    prepare(entries);

    test::StalledReader lookup({QStringLiteral("lookup")});
    // Everything up to the first read relies on the child being stuck in its output, so the test
    // ends here if that never happens.
    ASSERT_TRUE(lookup.waitUntilFull()) << "the look-up never filled its output";

    // While it waits for its reader, other writers go on.
    const CliResult tag = RunKestrelCli({QStringLiteral("tag"), QStringLiteral("192.0.7.7"), QStringLiteral("unfriendly")});
    EXPECT_EQ(tag.exitCode, 0) << tag.err.toStdString();
    const QString log = home.writeFile(QStringLiteral("later.txt"),
                                       "type,date,time,source,destination,transport\r\n"
                                       "FWIN,2027/01/01,10:00:00 GMT,198.51.100.1:1,192.168.0.1:80,TCP\r\n");
    const CliResult import = RunKestrelCli({QStringLiteral("import"), log});
    EXPECT_EQ(import.exitCode, 0) << import.err.toStdString();
    // Success alone is not enough: the import must also finish without a word about a busy
    // database.
    EXPECT_TRUE(import.err.isEmpty()) << import.err.toStdString();
    // Only what rewrites the file waits, and it says for whom.
    const CliResult compact = RunKestrelCli({QStringLiteral("compact")});
    EXPECT_EQ(compact.exitCode, 1);
    EXPECT_TRUE(compact.err.contains(QStringLiteral("is writing host names or tags"))) << compact.err.toStdString();

    // Every answer printed is in the cache already.
    QByteArray printed = lookup.readSome();
    ASSERT_FALSE(printed.isEmpty());
    // The read can stop in the middle of a line, and half an address would not be found in the
    // cache. Everything after the last line end is dropped; without any line end nothing would
    // remain.
    printed.truncate(printed.lastIndexOf('\n') + 1);
    const QList<QByteArray> lines = printed.split('\n');
    // Guards against a check that passes on a handful of lines. The text ends with a line end, so
    // the last element of the list is empty; the loop skips it.
    ASSERT_GT(lines.size(), 100);
    for (const QByteArray& line : lines) {
        if (line.isEmpty())
            continue;
        // The address is the part before the comma. Its row must be there already, so a reader
        // that acts on a printed line can rely on the database.
        const QString address = QString::fromLatin1(line.left(line.indexOf(',')));
        EXPECT_EQ(cachedName(address), QStringLiteral("N/A")) << address.toStdString();
    }

    // The reader quits: the run stops, keeps what it found and says why.
    lookup.closeReader();
    ASSERT_TRUE(lookup.process().waitForFinished(60000));
    // Writing to a closed pipe normally kills a process through SIGPIPE. A normal exit with code 1
    // shows that the command met the write error itself and ended in order.
    EXPECT_EQ(lookup.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(lookup.process().exitCode(), 1);
    const QString said = QString::fromUtf8(lookup.process().readAllStandardError());
    EXPECT_TRUE(said.contains(QStringLiteral("Broken pipe"))) << said.toStdString();
    SqliteDb db;
    db.open(home.file(QStringLiteral("Kestrel.kdb")), false);
    Statement count = db.prepare(QStringLiteral("SELECT COUNT(*) FROM IPLookup2"));
    ASSERT_TRUE(count.step());
    // One is taken off for the empty last element. More rows than lines are fine, since answers
    // can be stored that were not read from the pipe.
    EXPECT_GE(count.columnInt(0), lines.size() - 1);
}

} // namespace
