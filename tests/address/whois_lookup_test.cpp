// WHOIS by web site or external program, and the browser launcher: what
// would have been opened or started is read back through the desktop hooks.
#include "address/web_launcher.h"
#include "address/whois_lookup.h"
#include "address/whois_sites.h"
#include "core/diagnostics.h"
#include "core/settings.h"
#include "platform/desktop.h"
#include "platform/modal.h"
#include "support/qt_text.h"
#include "support/test_env.h"

#include <QFile>
#include <QUrl>

#include <gtest/gtest.h>

using namespace kestrel;

namespace {

// Each test calls WHOIS or StartNewBrowser and then looks at what reached the desktop. SetUp
// replaces the browser and program starts with hooks that record the request in opened or started
// and return browserWorks or programWorks, so a test can make either one fail. Settings choose the
// way: a stored web site by default, an external program after useProgram. Messages are answered
// from the Modal queue, which must be filled before the call.
class Whois : public ::testing::Test {
protected:
    void SetUp() override
    {
        MakeDefaultWhoisSites();
        // The hooks capture this fixture, so TearDown has to take them out before the object is
        // gone.
        SetDesktopHooks({[this](const QUrl& url) {
                             opened << url.toString(QUrl::FullyEncoded);
                             return browserWorks;
                         },
                         [this](const QString& program, const QStringList& arguments) {
                             // The bar between program and arguments shows where each argument
                             // begins, which a joining space would hide.
                             started << program + u'|' + arguments.join(u'|');
                             return programWorks;
                         }});
    }
    void TearDown() override
    {
        SetDesktopHooks({});
        EXPECT_EQ(Modal::pendingAnswers(), 0);
    }
    void useProgram(const QString& path)
    {
        // Both settings are needed: this one switches to the external program, the next one names
        // it.
        WriteSetting(keys::ExternalApp, s("-1"));
        WriteSetting(keys::ExternalWhois, path);
    }
    QStringList messages()
    {
        QStringList texts;
        for (const ModalRecord& r : Modal::asked())
            texts << r.message.text;
        return texts;
    }

    test::TestHome home;
    QStringList opened;
    QStringList started;
    bool browserWorks = true;
    bool programWorks = true;
};

TEST_F(Whois, WebSiteGetsTheTrimmedAddress)
{
    WHOIS(s(" 198.41.0.4 "));
    ASSERT_EQ(opened.size(), 1);
    EXPECT_TRUE(opened[0].startsWith(s("http://www.geektools.com/cgi-bin/proxy.cgi?query=198.41.0.4&targetnic=auto")))
        << "no site selected: the fallback";

    SaveWhoisSelectedKey(2);
    // Saving site 4 does not select it, so the next look-up still goes to site 2. Once selected,
    // both [ip] marks are replaced.
    SaveWhoisSite(4, s("Twice"), s("http://who.example.org/[ip]?again=[ip]"));
    WHOIS(s("1.2.3.4"));
    EXPECT_EQ(opened.last(), s("http://www.geektools.com/cgi-bin/proxy.cgi?query=1.2.3.4&targetnic=auto"));
    SaveWhoisSelectedKey(4);
    WHOIS(s("1.2.3.4"));
    EXPECT_EQ(opened.last(), s("http://who.example.org/1.2.3.4?again=1.2.3.4"));
    EXPECT_TRUE(started.isEmpty());
    EXPECT_TRUE(Modal::asked().empty());
}

TEST_F(Whois, ExternalProgramGetsTheAddressAsItsOneArgument)
{
    useProgram(s(" /opt/whois tools/whois "));
    WHOIS(s(" 1.2.3.4 "));
    // Outer spaces are trimmed from path and address, but the space inside the path stays and does
    // not split it into a program and an argument.
    EXPECT_EQ(started, QStringList{s("/opt/whois tools/whois|1.2.3.4")});
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(Whois, LoopbackOpensNothingInEitherMode)
{
    WHOIS(s("127.0.0.1"));
    useProgram(s("/usr/bin/whois"));
    WHOIS(s("127.0.0.1"));
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_TRUE(started.isEmpty());
    EXPECT_TRUE(Modal::asked().empty());
}

TEST_F(Whois, TextsThatAreNoAddressReachNoUrlAndNoProgram)
{
    // Among them are an option, a shell command after a valid address, a fifth part, an inner
    // space and quotes around a good address.
    const QString hostile[] = {s("C:\\Program Files\\app.exe"), s("10.0.0"), s("--help"), s("1.2.3.4; rm -rf ~"), s("1.2.3.4.5"), s("1. 2.3.4"),
                               s("\"1.2.3.4\""), QString(300, u'1')};
    // The web site goes first, because useProgram changes settings that stay for the rest of the
    // test.
    for (bool external : {false, true}) {
        if (external)
            useProgram(s("/usr/bin/whois"));
        for (const QString& text : hostile) {
            SCOPED_TRACE(text.left(40).toStdString());
            // Emptying the record each round lets the check below count just this text's message.
            Modal::clear();
            Modal::queueButton(MsgResult::Ok);
            WHOIS(text);
            ASSERT_EQ(Modal::asked().size(), 1u);
            EXPECT_TRUE(Modal::asked()[0].message.text.startsWith(s("A WHOIS look-up needs an IP address")));
            EXPECT_LE(Modal::asked()[0].message.text.size(), 120) << "a long text is cut in the message";
        }
    }
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_TRUE(started.isEmpty());
}

TEST_F(Whois, FailuresAreTold)
{
    // The hook still records the address but reports failure, which must end in a message and a
    // log line.
    browserWorks = false;
    Modal::queueButton(MsgResult::Ok);
    WHOIS(s("1.2.3.4"));
    ASSERT_EQ(messages(), QStringList{s("Couldn't open default browser")});
    EXPECT_EQ(Modal::asked()[0].message.title, s("An error has occured"));
    QFile log(DiagnosticLogPath());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().contains("Whois  Couldn't open default browser"));

    // A program that does not exist: the message names the path.
    SetDesktopHooks({});
    // With the hooks emptied, the start is really attempted and fails on the missing file.
    useProgram(s("/nonexistent/whois-client"));
    Modal::clear();
    Modal::queueButton(MsgResult::Ok);
    WHOIS(s("1.2.3.4"));
    EXPECT_EQ(messages(), QStringList{s("Unable to open external program with the following command line:\r\n"
                                        "/nonexistent/whois-client")});
    EXPECT_EQ(Modal::asked()[0].message.icon, MsgIcon::Exclamation);
}

TEST_F(Whois, BrowserOpensWebAddressesOnly)
{
    EXPECT_TRUE(StartNewBrowser(s("https://example.org/a?b=c")));
    for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", "-h", "/tmp/x.html", "http://", ""})
        EXPECT_FALSE(StartNewBrowser(s(url))) << url;
    EXPECT_EQ(opened, QStringList{s("https://example.org/a?b=c")});
    browserWorks = false;
    // An acceptable address still gives false when the browser cannot be opened.
    EXPECT_FALSE(StartNewBrowser(s("http://example.org/")));
}

} // namespace
