// The window's "Import new entries as they are logged": a line appended to
// the followed log, and the first line of the file a rotation begins, are
// stored without anyone asking for an import.
#include "import/follow_import.h"
#include "core/app_state.h"
#include "import_fixture.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>

namespace kestrel {
namespace {

QByteArray kernelLine(int n)
{
    return "Jan  5 10:01:0" + QByteArray::number(n) + " host kernel: [ 1234.5] [UFW BLOCK] IN=eth0 OUT= MAC=aa:bb SRC=1.2.3."
        + QByteArray::number(n) + " DST=5.6.7.8 LEN=40 PROTO=TCP SPT=1 DPT=2 SYN URGP=0\n";
}

class FollowImportTest : public test::ImportFixture {
protected:
    void TearDown() override
    {
        SetFollowLogOn(App().CurrentLog, false);
        SetLogFollower();
        ImportFixture::TearDown();
    }
    void append(const QString& path, const QByteArray& bytes)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write(bytes);
    }
    // Waits, far longer than a user would, for the rows to reach `count`.
    static qsizetype waitForRows(qsizetype count)
    {
        const QDeadlineTimer deadline(20000);
        while (test::StoredKeys().size() < count && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        return test::StoredKeys().size();
    }
};

TEST_F(FollowImportTest, NewLinesAndARotatedFileAreStoredAsTheyAreLogged)
{
    const QString log = writeLog(kernelLine(1), QStringLiteral("ufw.log"));
    App().LogLocation = log;
    test::StoreSetting(QStringLiteral("LogLoc"), log);
    SetLogFollower();
    EXPECT_FALSE(LogFollowed());   // the setting is off

    SetFollowLogOn(App().CurrentLog, true);
    SetLogFollower();
    ASSERT_TRUE(LogFollowed());
    append(log, kernelLine(2));
    EXPECT_EQ(waitForRows(2), 2);

    ASSERT_TRUE(QFile::rename(log, log + QStringLiteral(".1")));
    append(log, kernelLine(3));
    EXPECT_EQ(waitForRows(3), 3);

    SetFollowLogOn(App().CurrentLog, false);
    SetLogFollower();
    EXPECT_FALSE(LogFollowed());
}

} // namespace
} // namespace kestrel
