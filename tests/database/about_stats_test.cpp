// The About box's figures from a real database file and program folder.
#include "database/about_stats.h"
#include "database/data_access.h"
#include "platform/sqlite_db.h"
#include "support/test_env.h"

#include <QDateTime>
#include <QFile>
#include <QLocale>

#include <gtest/gtest.h>

using namespace kestrel;

TEST(AboutStatistics, CountsAndThePortDataDate)
{
    test::TestHome home;
    Db().CreateLog(home.file(QStringLiteral("Kestrel.kdb")));
    ASSERT_TRUE(Db().LogLoaded());
    SqliteDb& db = Db().connection();
    db.exec(QStringLiteral("INSERT INTO IPLookup (IPAddress, DomainName) VALUES ('1.2.3.4', 'a.example'), ('5.6.7.8', 'N/A')"));

    // The date of DefPorts.dat, as after a port update copied its file.
    const QString defPorts = home.file(QStringLiteral("DefPorts.dat"));
    const QDateTime when(QDate(2004, 3, 5), QTime(12, 0));
    {
        QFile f(defPorts);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(when, QFileDevice::FileModificationTime));
    }
    AboutStatistics stats = ReadAboutStatistics(db, QStringLiteral("Kestrel"), home.folder());
    EXPECT_EQ(stats.logEntries, 0);      // an empty log shows 0
    EXPECT_EQ(stats.dnsEntries, 2);
    ASSERT_TRUE(stats.knownPorts.has_value());
    EXPECT_GT(*stats.knownPorts, 1000);
    EXPECT_EQ(stats.portDataVersion, QLocale::system().toString(QDate(2004, 3, 5), QLocale::ShortFormat));

    // A missing table leaves its figure empty; a missing file says so.
    QFile::remove(defPorts);
    stats = ReadAboutStatistics(db, QStringLiteral("NoSuchLog"), home.folder());
    EXPECT_FALSE(stats.logEntries.has_value());
    EXPECT_EQ(stats.portDataVersion, QStringLiteral("File missing!"));
    Db().CloseLog();
}
