// The About box over a real database: its figures, the logo wipe and the
// two links through the launcher.
#include "core/app_state.h"
#include "core/diagnostics.h"
#include "core/dialog_script.h"
#include "core/settings.h"
#include "database/data_access.h"
#include "platform/desktop.h"
#include "platform/modal.h"
#include "shell/about_box.h"
#include "support/test_env.h"

#include <QFile>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

using namespace kestrel;

// The script runs on the box while ShowAboutBox is working, so the figures are checked there,
// while the hook and message records are read after it returns.
TEST(AboutBox, ShowsTheFiguresAndOpensItsLinks)
{
    test::TestHome home;
    App().ProgramFolder = home.folder();
    Db().CreateLog(home.file(QStringLiteral("Kestrel.kdb")));
    ASSERT_TRUE(Db().LogLoaded());
    WriteSetting(keys::HomePage, QStringLiteral("https://mine.example/"));

    // The hook writes to these two locals by reference; the script switches browserWorks to false
    // between clicks, so one hook plays both a working and a failing browser.
    std::vector<QUrl> opened;
    bool browserWorks = true;
    DesktopHooks hooks;
    hooks.openUrl = [&](const QUrl& url) {
        opened.push_back(url);
        return browserWorks;
    };
    SetDesktopHooks(hooks);

    DialogScript<frmAbout>::Scope script([&](frmAbout& box) {
        EXPECT_EQ(box.findChild<QLabel*>(QStringLiteral("lblVersion"))->text(), QStringLiteral("V") + AppVersionText());
        EXPECT_EQ(box.findChild<QLabel*>(QStringLiteral("lblProperties_0"))->text(), QStringLiteral("0"));
        EXPECT_EQ(box.findChild<QLabel*>(QStringLiteral("lblProperties_2"))->text(), QStringLiteral("0"));
        EXPECT_FALSE(box.findChild<QLabel*>(QStringLiteral("lblProperties_1"))->text().isEmpty());
        // Only "File missing!" is ruled out here, so the test does not depend on which figure the
        // port data file gives.
        EXPECT_NE(box.findChild<QLabel*>(QStringLiteral("lblProperties_3"))->text(), QStringLiteral("File missing!"));
        box.lblWeb_Click();
        box.lblMail_Click();
        // A browser that cannot be started is told and written down.
        browserWorks = false;
        // The answer is queued before the click because the failing link asks its message box
        // within that same call.
        Modal::queueButton(MsgResult::Ok);
        box.lblWeb_Click();
    });
    ShowAboutBox(nullptr);
    // The hooks refer to locals of this test, so they are taken out before those locals go.
    SetDesktopHooks({});

    // Web, mail and the failed web click make three: the hook notes the address before it returns
    // false.
    ASSERT_EQ(opened.size(), 3u);
    EXPECT_EQ(opened[0].toString(), QStringLiteral("https://mine.example/"));
    EXPECT_EQ(opened[1].scheme(), QStringLiteral("mailto"));
    EXPECT_EQ(opened[1].path(), QString::fromLatin1(defaults::SupportMail));
    ASSERT_EQ(Modal::asked().size(), 1u);
    EXPECT_EQ(Modal::asked().front().message.text, QStringLiteral("Couldn't open default browser"));
    EXPECT_EQ(Modal::asked().front().message.title, QStringLiteral("An error has occured"));
    QFile log(home.file(QStringLiteral("diagnostic.log")));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().contains("WWW  Couldn't open default browser"));
    Db().CloseLog();
}

TEST(AboutBox, SaysWhenThePortDataFileIsMissing)
{
    // Passing false gives a home without the port data file, the one difference that turns
    // lblProperties_3 into "File missing!".
    test::TestHome home(false);
    App().ProgramFolder = home.folder();
    DialogScript<frmAbout>::Scope script([](frmAbout& box) {
        EXPECT_EQ(box.findChild<QLabel*>(QStringLiteral("lblProperties_3"))->text(), QStringLiteral("File missing!"));
        // Without an open database the counts stay empty.
        EXPECT_TRUE(box.findChild<QLabel*>(QStringLiteral("lblProperties_0"))->text().isEmpty());
    });
    ShowAboutBox(nullptr);
}
