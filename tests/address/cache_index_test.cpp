// A damaged key in the address cache's index hides the addresses after it:
// a write that does not find an address's row would add a second one, and
// the listing's joins would then show that address's entries twice. Such a
// write refuses and reports the damage instead; a sound cache is written as
// always.
#include "address/address_tags.h"
#include "address/host_lookup.h"
#include "core/app_state.h"
#include "core/diagnostics.h"
#include "database/data_access.h"
#include "platform/db_error.h"
#include "platform/modal.h"
#include "platform/sqlite_db.h"
#include "support/damaged_files.h"
#include "support/test_env.h"

#include <QFile>

#include <functional>

#include <gtest/gtest.h>

using namespace kestrel;

namespace {

qint64 rowsOf(SqliteDb& db, const QString& address)
{
    Statement count = db.prepare(QStringLiteral("SELECT COUNT(*) FROM IPLookup NOT INDEXED WHERE IPAddress = ?"));
    count.bind(1, address);
    return count.step() ? count.columnInt(0) : -1;
}

TEST(CacheIndex, AWriteAnIndexKeyWouldMisleadAddsNoSecondRow)
{
    test::TestHome home;
    Db().CreateLog(App().DatabasePath);
    ASSERT_TRUE(Db().LogLoaded());
    {
        SqliteDb& db = Db().connection();
        Transaction t(db);
        Statement first = db.prepare(QStringLiteral("INSERT INTO IPLookup (IPAddress, DomainName) VALUES (?, ?)"));
        Statement second = db.prepare(QStringLiteral("INSERT INTO IPLookup2 (IPAddress, DomainName) VALUES (?, ?)"));
        for (int i = 0; i < 20000; ++i) {
            const QString address = QStringLiteral("10.%1.%2.%3").arg(i % 7).arg(i / 256 % 256).arg(i % 256);
            for (Statement* st : {&first, &second}) {
                st->bind(1, address);
                st->bind(2, QStringLiteral("host-%1.example").arg(i));
                st->run();
            }
        }
        first = Statement();
        second = Statement();
        t.commit();
    }
    const QString sound = home.file(QStringLiteral("sound.kdb"));
    Db().CloseLog();
    ASSERT_TRUE(QFile::rename(App().DatabasePath, sound));

    // 10.6.0.6 lies after the raised key (which is a 10.3.x address).
    const QString hidden = QStringLiteral("10.6.0.6");
    struct Case {
        const char* name;
        std::function<bool()> write;   // true: written
    };
    const std::vector<Case> cases = {
        {"host name", [&] {
             try {
                 Transaction t(Db().connection());
                 AddressCacheWriter writer(Db().connection());
                 writer.write(hidden, QStringLiteral("another.example"));
                 t.commit();
                 return true;
             } catch (const DbError& e) {
                 EXPECT_TRUE(IsDamagedDatabaseText(e.description())) << e.description().toStdString();
                 return false;
             }
         }},
        {"tag", [&] { return SaveAddressTag(hidden, TagKind::Unfriendly); }},
    };
    Modal::setUnansweredHandler([](const ModalRecord&) {});
    for (const bool damaged : {false, true}) {
        QFile::remove(App().DatabasePath);
        if (damaged)
            test::WriteDamagedCopy(sound, App().DatabasePath, test::RaiseIndexKey(sound, QStringLiteral("IPLookup_IPIdx")));
        else
            ASSERT_TRUE(QFile::copy(sound, App().DatabasePath));
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (damaged ? ", key raised" : ", sound"));
            Db().OpenLog(App().DatabasePath);
            ASSERT_TRUE(Db().LogLoaded());
            EXPECT_EQ(c.write(), !damaged);
            EXPECT_EQ(rowsOf(Db().connection(), hidden), 1) << "one row an address";
            Db().CloseLog();
        }
    }
    Modal::setUnansweredHandler({});
}

} // namespace
