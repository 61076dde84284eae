// Commands that print as they read the database (list, analyse), piped into
// a reader that waits: the read holds the file's shared lock, so while the
// reader waits every writer would wait too, and fail after the busy time.
#include "cli/cli_child.h"
#include "support/qt_text.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

using namespace kestrel;
using test::CliResult;
using test::RunKestrelCli;

namespace {

QByteArray manyEntries()
{
    QByteArray log = "\r\nZoneAlarm Logging Client v2.6.362\r\n\r\ntype,date,time,source,destination,transport\r\n";
    for (int i = 0; i < 3000; ++i)
        log += "FWIN,2003/01/" + QByteArray::number(10 + i / 1000) + ",10:" + QByteArray::number(10 + i % 50) + ":"
            + QByteArray::number(10 + i % 40) + " GMT,198.51." + QByteArray::number(i % 200) + "." + QByteArray::number(i % 250 + 1)
            + ":1025,192.168.0.1:" + QByteArray::number(80 + i % 5) + ",TCP\r\n";
    return log;
}

} // namespace

TEST(CliStalledOutput, AReaderThatWaitsKeepsNoWriterWaiting)
{
    test::TestHome home;
    ASSERT_EQ(RunKestrelCli({s("import"), home.writeFile(s("ZALog.txt"), manyEntries())}).exitCode, 0);
    const struct {
        QStringList args;
        int lines;   // the output's lines, titles included
    } cases[] = {
        {{s("list"), s("--from"), s("2003-01-01")}, 3001},
        {{s("analyse"), s("sources"), s("--all")}, -1},
    };
    int tagged = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(u' ').toStdString());
        test::StalledReader reader(c.args);
        ASSERT_TRUE(reader.waitUntilFull());
        // Writers go on while the reader waits.
        const CliResult tag = RunKestrelCli({s("tag"), s("198.51.0.%1").arg(++tagged), s("unfriendly")});
        EXPECT_EQ(tag.exitCode, 0) << tag.err.toStdString();
        // The reader comes back and gets everything.
        const QByteArray all = reader.readToEnd();
        ASSERT_TRUE(reader.process().waitForFinished(60000));
        EXPECT_EQ(reader.process().exitCode(), 0) << reader.process().readAllStandardError().toStdString();
        EXPECT_TRUE(all.endsWith('\n'));
        if (c.lines > 0)
            EXPECT_EQ(all.count('\n'), c.lines);
        else
            EXPECT_GT(all.size(), reader.pipeSize());
    }
}
