// The abuse contact by RDAP against a real HTTP server on 127.0.0.1: nested
// abuse entities, redirects, a 404, a 429 that stops further requests, a
// slow registry, answers that are no RDAP, and the 30 days' keeping.
#include "address/abuse_contact.h"
#include "core/app_state.h"
#include "core/settings.h"
#include "database/data_access.h"
#include "platform/sqlite_db.h"
#include "support/rdap_server.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

namespace kestrel {
namespace {

using Outcome = AbuseContactResult::Outcome;

class AbuseContactTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Db().CreateLog(App().DatabasePath);
        ASSERT_TRUE(Db().LogLoaded());
        qputenv(RdapUrlVariable, server.url().toUtf8());
        ResetRdapWaits();
    }
    void TearDown() override
    {
        qputenv(RdapUrlVariable, test::kClosedRdapUrl);
        ResetRdapWaits();
        Db().CloseLog();
    }

    test::TestHome home;
    test::RdapServer server;
};

TEST_F(AbuseContactTest, TheRegistrysAnswerGivesTheContactOrSaysWhyNot)
{
    const struct {
        const char* address;
        Outcome outcome;
        const char* email;
        const char* said;   // a part of the message
    } cases[] = {
        {"81.2.69.142", Outcome::Found, "abuse@aa.example", ""},                     // redirected, nested two deep
        {"2A00:1450:4001:0::1", Outcome::Found, "network-abuse@google.example", ""}, // IPv6 in any spelling
        {"6.6.6.6", Outcome::NoContact, "", "names no abuse contact"},               // only a registrant
        {"5.5.5.5", Outcome::NoContact, "", "names no abuse contact"},               // an e-mail with a line break
        {"1.1.1.1", Outcome::NotFound, "", "knows no network"},
        {"7.7.7.7", Outcome::Failed, "", "is no RDAP network"},
        {"3.3.3.3", Outcome::Failed, "", "was not followed"},                        // http to another machine
        {"10.0.0.1", Outcome::NotSent, "", "not a public address"},
        {"fe80::1", Outcome::NotSent, "", "not a public address"},
        {"127.0.0.1", Outcome::NotSent, "", "not a public address"},
        {"2001:db8::1", Outcome::NotSent, "", "not a public address"},   // documentation
        {"100.64.1.2", Outcome::NotSent, "", "not a public address"},    // an ISP's shared (CGNAT) space
        {"not an address", Outcome::NotSent, "", "is not an IP address"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        const AbuseContactResult result = FindAbuseContact(QString::fromLatin1(c.address));
        EXPECT_EQ(result.outcome, c.outcome) << result.message.toStdString();
        EXPECT_EQ(result.contact.email, QString::fromLatin1(c.email));
        EXPECT_TRUE(result.message.contains(QLatin1String(c.said))) << result.message.toStdString();
    }
    const AbuseContactResult named = FindAbuseContact(QStringLiteral("81.2.69.142"));
    EXPECT_EQ(named.contact.networkName, QStringLiteral("AA-NET"));
    // Only public addresses were sent; nothing local left the machine.
    for (const QString& path : server.requests()) {
        EXPECT_FALSE(path.contains(QLatin1String("10.0.0.1")) || path.contains(QLatin1String("fe80"))
                     || path.contains(QLatin1String("127.0.0.1")) || path.contains(QLatin1String("2001:db8"))
                     || path.contains(QLatin1String("100.64.")))
            << path.toStdString();
    }
}

TEST_F(AbuseContactTest, AnswersAreKeptThirtyDays)
{
    ASSERT_EQ(FindAbuseContact(QStringLiteral("81.2.69.142")).outcome, Outcome::Found);
    ASSERT_EQ(FindAbuseContact(QStringLiteral("1.1.1.1")).outcome, Outcome::NotFound);
    const qsizetype asked = server.requests().size();
    const AbuseContactResult again = FindAbuseContact(QStringLiteral("81.2.69.142"));
    EXPECT_TRUE(again.kept);
    EXPECT_EQ(again.contact.email, QStringLiteral("abuse@aa.example"));
    EXPECT_EQ(FindAbuseContact(QStringLiteral("1.1.1.1")).outcome, Outcome::NotFound);
    EXPECT_EQ(server.requests().size(), asked) << "a kept answer is not asked again";

    // Older than 30 days: asked again.
    Db().connection().exec(QStringLiteral("UPDATE AbuseContacts SET Fetched = '2000-01-01T00:00:00Z'"));
    const AbuseContactResult stale = FindAbuseContact(QStringLiteral("81.2.69.142"));
    EXPECT_FALSE(stale.kept);
    EXPECT_EQ(stale.outcome, Outcome::Found);
    EXPECT_GT(server.requests().size(), asked);
}

TEST_F(AbuseContactTest, ATooManyRequestsAnswerStopsFurtherRequestsUntilItsTime)
{
    const AbuseContactResult limited = FindAbuseContact(QStringLiteral("9.9.9.9"));
    EXPECT_EQ(limited.outcome, Outcome::RateLimited);
    EXPECT_TRUE(limited.message.contains(QLatin1String("429 Too Many Requests"))) << limited.message.toStdString();
    EXPECT_TRUE(limited.message.contains(QLatin1String("try again in 1"))) << limited.message.toStdString();   // 120 s
    const qsizetype asked = server.requests().size();
    // Never hammer: the next address is not asked while the wait lasts.
    EXPECT_EQ(FindAbuseContact(QStringLiteral("81.2.69.142")).outcome, Outcome::RateLimited);
    EXPECT_EQ(server.requests().size(), asked);
    ResetRdapWaits();
    EXPECT_EQ(FindAbuseContact(QStringLiteral("81.2.69.142")).outcome, Outcome::Found);
}

// Retry-After may also be a date (HTTP's own form, "Sun, 03 Jan 2027 14:00:00
// GMT"): the wait is that long, not the default minute.
TEST_F(AbuseContactTest, ARetryAfterDateIsWaitedFor)
{
    const AbuseContactResult limited = FindAbuseContact(QStringLiteral("9.9.9.10"));
    ASSERT_EQ(limited.outcome, Outcome::RateLimited) << limited.message.toStdString();
    const qint64 wait = QDateTime::currentDateTimeUtc().secsTo(limited.retryAt);
    EXPECT_GT(wait, 3000) << limited.message.toStdString();
    EXPECT_LE(wait, 3601);
}

TEST_F(AbuseContactTest, AWaitKeptByAnEarlierRunHoldsUnlessItIsBeyondBelief)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    WriteSetting(keys::RdapWaitUntil, now.addSecs(90).toString(Qt::ISODate));
    const AbuseContactResult waiting = FindAbuseContact(QStringLiteral("81.2.69.142"));
    EXPECT_EQ(waiting.outcome, Outcome::RateLimited);
    EXPECT_TRUE(server.requests().isEmpty());
    // A time further off than any registry's wait (the clock was put back,
    // the file edited) would stop every look-up for days: it is not believed.
    WriteSetting(keys::RdapWaitUntil, now.addDays(10).toString(Qt::ISODate));
    EXPECT_EQ(FindAbuseContact(QStringLiteral("81.2.69.142")).outcome, Outcome::Found);
}

TEST_F(AbuseContactTest, ASlowRegistryEndsInTheTimeOut)
{
    const AbuseContactResult slow = FindAbuseContact(QStringLiteral("4.4.4.4"), std::chrono::milliseconds(300));
    EXPECT_EQ(slow.outcome, Outcome::Failed);
    EXPECT_TRUE(slow.message.contains(QLatin1String("did not answer"))) << slow.message.toStdString();
    // Only silence counts as no answer (the tagged list stops on it); a
    // redirect not followed or an answer that is no RDAP came from a server.
    EXPECT_TRUE(slow.unanswered);
    EXPECT_FALSE(FindAbuseContact(QStringLiteral("3.3.3.3")).unanswered);
    EXPECT_FALSE(FindAbuseContact(QStringLiteral("7.7.7.7")).unanswered);
    qputenv(RdapUrlVariable, test::kClosedRdapUrl);
    EXPECT_TRUE(FindAbuseContact(QStringLiteral("8.8.4.4")).unanswered);
}

TEST(RdapAnswers, OnlyAnIpNetworkObjectIsRead)
{
    EXPECT_FALSE(ParseRdapNetwork("not json"));
    EXPECT_FALSE(ParseRdapNetwork(R"({"objectClassName": "domain"})"));
    EXPECT_FALSE(ParseRdapNetwork(R"([1, 2])"));
    const auto empty = ParseRdapNetwork(R"({"objectClassName": "ip network", "name": "N", "handle": "H"})");
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->networkName, QStringLiteral("N"));
    EXPECT_TRUE(empty->email.isEmpty());
    // "mailto:" is taken off; a jCard with a broken shape is passed over.
    const auto mailto = ParseRdapNetwork(R"({"objectClassName": "ip network", "entities": [
        {"roles": ["abuse"], "vcardArray": ["vcard"]},
        {"roles": ["ABUSE"], "vcardArray": ["vcard", [["email", {}, "text", "mailto:abuse@x.example"]]]}]})");
    ASSERT_TRUE(mailto);
    EXPECT_EQ(mailto->email, QStringLiteral("abuse@x.example"));
}

} // namespace
} // namespace kestrel
