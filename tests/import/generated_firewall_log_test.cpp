// Whole generated kernel and Windows Firewall logs through the window's
// import: exactly the entries the generator wrote, each once, the broken
// lines in the problem file, and the passed-over lines and lost events
// told.
#include "../../bench/firewall_generator.h"

#include "database/data_access.h"
#include "import/import_fixture.h"
#include "platform/sqlite_db.h"

#include <QDir>
#include <QFile>

namespace kestrel {
namespace {

using bench::FirewallLogCounts;
using bench::FirewallLogOptions;

class GeneratedFirewallLog : public test::ImportFixture {
protected:
    // Works with either generator, as both are built from the options, write to a C stream and
    // then report their counts.
    template <class Generator>
    FirewallLogCounts write(const QString& path, const FirewallLogOptions& options)
    {
        // Binary mode keeps the generated line ends as they are on Windows too.
        std::FILE* out = std::fopen(QFile::encodeName(path).constData(), "wb");
        EXPECT_NE(out, nullptr);
        Generator generator(options);
        EXPECT_TRUE(generator.write(out));
        std::fclose(out);
        // Read after write, so the counts describe the log now on disk.
        return generator.counts();
    }

    // The condition is pasted into the SQL as it stands, so it must be a literal of the test; the
    // default "1" counts every row. The -1 for a query without a result can't be mistaken for a
    // count.
    qint64 rowsOf(const char* where = "1")
    {
        Statement s = Db().connection().prepare(QStringLiteral("SELECT count(*) FROM Kestrel WHERE %1").arg(QLatin1String(where)));
        return s.step() ? s.columnInt(0) : -1;
    }

    void expectImported(const QString& log, const FirewallLogCounts& counts, const QStringList& told)
    {
        EXPECT_EQ(rowsOf(), counts.entries);
        QFile err(log + ".err");
        ASSERT_TRUE(err.open(QIODevice::ReadOnly));
        // One line break per problem line, so counting breaks counts lines.
        EXPECT_EQ(err.readAll().count('\n'), counts.problems);
        ASSERT_EQ(told.size(), 2) << told.join(u'\n').toStdString();
        EXPECT_TRUE(told[0].contains(QStringLiteral("normal firewall log entry"))) << told[0].toStdString();
        // One notice is expected, and lost events take precedence over passed-over lines: a log
        // with both must report the events.
        const QString notes = counts.eventsLost > 0
            ? QStringLiteral("The firewall reported %1 events it could not log.").arg(counts.eventsLost)
            : QStringLiteral("%1 lines of the log are not firewall entries and were passed over.").arg(counts.passedOver);
        EXPECT_EQ(told[1], notes);
        // Every stored address is in its short form, every row has a rule.
        EXPECT_EQ(rowsOf("Source LIKE '%:0%' OR Destination LIKE '%:0%' OR Source GLOB '*[A-F]*'"), 0);
        EXPECT_EQ(rowsOf("Rule IS NULL OR Rule = ''"), 0);

        // Imported again: nothing new, nothing twice.
        importLog(log, -1);
        EXPECT_EQ(rowsOf(), counts.entries);
    }
};

TEST_F(GeneratedFirewallLog, AKernelLogImportsEachPacketOnce)
{
    for (auto stamps : {FirewallLogOptions::Stamps::Classic, FirewallLogOptions::Stamps::Rfc3339}) {
        // Both rounds share one database, and rows left by the first would be added to the
        // second's count.
        Db().connection().exec(QStringLiteral("DELETE FROM Kestrel"));
        // Each round has its own file name and so its own .err file, which keeps the problem lines
        // of the two apart.
        const QString log = home.file(stamps == FirewallLogOptions::Stamps::Classic ? "ufw.log" : "kern.log");
        FirewallLogOptions options;
        options.lines = 5000;
        options.problemPerMille = 20;
        options.stamps = stamps;
        const FirewallLogCounts counts = write<bench::NetfilterLogGenerator>(log, options);
        // Without passed-over lines the notice expected by expectImported would have nothing to
        // tell.
        ASSERT_GT(counts.passedOver, 0);
        expectImported(log, counts, importLog(log, -1));
        EXPECT_GT(rowsOf("Type = 'FWIN'"), 0);
        EXPECT_GT(rowsOf("Type = 'FWOUT'"), 0);
        EXPECT_GT(rowsOf("Type = 'FWFWD'"), 0);
        EXPECT_GT(rowsOf("Type = 'ALLOWIN'"), 0);
        EXPECT_GT(rowsOf("Source LIKE '2001:db8:%'"), 0);
    }
}

TEST_F(GeneratedFirewallLog, AWindowsFirewallLogImportsEachRowOnce)
{
    for (bool pid : {true, false}) {
        Db().connection().exec(QStringLiteral("DELETE FROM Kestrel"));
        const QString log = home.file(pid ? "pfirewall.log" : "old/pfirewall.log");
        // The directory must exist before write opens a file in it, as fopen creates none.
        QDir().mkpath(home.file("old"));
        FirewallLogOptions options;
        options.lines = 5000;
        options.problemPerMille = 20;
        options.pid = pid;
        const FirewallLogCounts counts = write<bench::PfirewallLogGenerator>(log, options);
        // Makes sure the lost-events wording of the notice is the one tested here.
        ASSERT_GT(counts.eventsLost, 0);
        expectImported(log, counts, importLog(log, -1));
        // Process ids must appear in Detail when the log has the column and be absent when it
        // doesn't.
        EXPECT_EQ(rowsOf("Detail LIKE '% pid=%'") > 0, pid);
        EXPECT_GT(rowsOf("Type = 'ALLOWOUT'"), 0);
    }
}

} // namespace
} // namespace kestrel
