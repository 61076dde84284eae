/*
 * Plays a user at the dialog that adds and edits WHOIS sites, and checks what reaches the stored
 * settings. In most tests a script is registered first; Add() or Edit() then opens the dialog, the
 * script types and presses buttons inside that call, and the result and the stored entries are
 * read once it returns. The last two tests drive the editor directly instead. Each test works in
 * its own TestHome, which must exist before settings are touched, and those that rely on stored
 * sites start from the three defaults.
 */
#include "address/edit_whois.h"
#include "address/whois_sites.h"
#include "core/diagnostics.h"
#include "core/dialog_script.h"
#include "platform/desktop.h"
#include "platform/modal.h"
#include "platform/settings_store.h"
#include "support/qt_text.h"
#include "support/test_env.h"
#include "whois_settings.h"

#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace kestrel;

namespace {

using Script = DialogScript<frmEditWhois>;

// Plays the user: types into the boxes by name and presses a button.
void fill(frmEditWhois& w, const QString& name, const QString& url)
{
    // The boxes are found by object name, so renaming one in the dialog makes these helpers fail.
    auto* nameBox = w.findChild<QLineEdit*>(s("txtName"));
    auto* urlBox = w.findChild<QPlainTextEdit*>(s("txtURL"));
    // A failed ASSERT leaves only this helper, not the calling script. It keeps the next lines
    // from using a null pointer.
    ASSERT_TRUE(nameBox && urlBox);
    nameBox->setText(name);
    urlBox->setPlainText(url);
}

void press(frmEditWhois& w, const char* button)
{
    auto* b = w.findChild<QPushButton*>(s(button));
    ASSERT_TRUE(b) << button;
    b->click();
}

} // namespace

TEST(EditWhois, AddAppendsAfterTheLast)
{
    test::TestHome home;
    MakeDefaultWhoisSites();
    Script::Scope script([](frmEditWhois& w) {
        EXPECT_EQ(w.windowTitle(), s("Edit WHOIS Site"));
        EXPECT_TRUE(w.txtName->text().isEmpty());
        EXPECT_TRUE(w.txtURL->toPlainText().isEmpty());
        fill(w, s("Mine"), s("http://who.example.org/?q=[ip]"));
        press(w, "cmdOK");
    });
    frmEditWhois editor;
    EXPECT_TRUE(editor.Add());
    // The three default sites stay, so the new one gets key 4 and Count goes from 3 to 4. An entry
    // is one text, with name and URL joined by a semicolon.
    EXPECT_EQ(whois("Count"), s("4"));
    EXPECT_EQ(whois("4"), s("Mine;http://who.example.org/?q=[ip]"));
}

TEST(EditWhois, OkRefusesMissingDataAndKeepsTheDialogOpen)
{
    // Each case breaks one rule and keeps the others. The third has a name and a URL, but the URL
    // lacks the [ip] placeholder.
    const struct {
        const char* name;
        const char* url;
        const char* message;
    } cases[] = {
        {"", "http://x/[ip]", "Please give this site a Name."},
        {"A", "", "Please enter a URL for this site."},
        {"A", "http://x/?q=", "You haven't inserted an IP address variable in the URL."},
    };
    for (const auto& c : cases) {
        // Each case starts over in a new home, so Count is 3 again before the refused OK.
        test::TestHome home;
        MakeDefaultWhoisSites();
        Modal::queueButton(MsgResult::Ok);
        bool stayedOpen = false;
        Script::Scope script([&](frmEditWhois& w) {
            fill(w, s(c.name), s(c.url));
            press(w, "cmdOK");
            // Must be read between OK and Cancel, since Cancel closes the dialog in any case.
            stayedOpen = w.isVisible();
            press(w, "cmdCancel");
        });
        frmEditWhois editor;
        EXPECT_FALSE(editor.Add());
        EXPECT_TRUE(stayedOpen);
        ASSERT_EQ(Modal::asked().size(), 1u);
        EXPECT_EQ(Modal::asked()[0].message.text, s(c.message));
        EXPECT_EQ(Modal::asked()[0].message.title, s("Missing data"));
        EXPECT_EQ(Modal::asked()[0].message.icon, MsgIcon::Exclamation);
        EXPECT_EQ(whois("Count"), s("3"));
        EXPECT_TRUE(whois("4").isEmpty());
    }
}

TEST(EditWhois, EditRewritesTheEntryInPlace)
{
    test::TestHome home;
    MakeDefaultWhoisSites();
    Script::Scope script([](frmEditWhois& w) {
        // Edit(2) splits the stored entry at the semicolon into the two boxes. The script changes
        // just the name, so the URL must come back unaltered.
        EXPECT_EQ(w.txtName->text(), s("GeekTools"));
        EXPECT_EQ(w.txtURL->toPlainText(), s("http://www.geektools.com/cgi-bin/proxy.cgi?query=[ip]&targetnic=auto"));
        w.txtName->setText(s("Geeks"));
        press(w, "cmdOK");
    });
    frmEditWhois editor;
    EXPECT_TRUE(editor.Edit(2));
    EXPECT_EQ(whois("2"), s("Geeks;http://www.geektools.com/cgi-bin/proxy.cgi?query=[ip]&targetnic=auto"));
    EXPECT_EQ(whois("Count"), s("3"));
}

TEST(EditWhois, CancelEscapeAndCloseBoxSaveNothing)
{
    // Four ways to leave without OK. In the last one the script ends with the dialog still open,
    // which must count as a cancel too.
    const std::function<void(frmEditWhois&)> ways[] = {
        [](frmEditWhois& w) { press(w, "cmdCancel"); },
        [](frmEditWhois& w) { QTest::keyClick(&w, Qt::Key_Escape); },
        [](frmEditWhois& w) { w.close(); },
        [](frmEditWhois&) {},   // left open
    };
    for (const auto& way : ways) {
        test::TestHome home;
        MakeDefaultWhoisSites();
        Script::Scope script([&](frmEditWhois& w) {
            // The dialog counts as cancelled from the moment it opens, so a way out that sets
            // nothing still saves nothing.
            EXPECT_TRUE(w.cancelled());
            // Both texts would pass the checks made on OK, so a save by mistake would show in
            // entry 1.
            fill(w, s("Changed"), s("http://changed/[ip]"));
            way(w);
        });
        frmEditWhois editor;
        EXPECT_FALSE(editor.Edit(1));
        EXPECT_TRUE(editor.cancelled());
        EXPECT_TRUE(whois("1").startsWith(s("Hexillion;")));
    }
}

TEST(EditWhois, EnterMakesNoLineBreakInTheUrl)
{
    test::TestHome home;
    frmEditWhois editor;
    editor.show();
    editor.txtURL->setFocus();
    QTest::keyClicks(editor.txtURL, s("http://a/"));
    // Return and the keypad's Enter are different keys in Qt, so both are tried. The typing then
    // goes on, to show that the two parts stay on one line.
    QTest::keyClick(editor.txtURL, Qt::Key_Return);
    QTest::keyClick(editor.txtURL, Qt::Key_Enter);
    QTest::keyClicks(editor.txtURL, s("[ip]"));
    EXPECT_EQ(editor.txtURL->toPlainText(), s("http://a/[ip]"));
    EXPECT_TRUE(editor.isVisible());
    EXPECT_EQ(editor.txtName->maxLength(), 50);
    EXPECT_EQ(editor.cmdTest->toolTip(), s("Test the url in your browser with IP address 198.41.0.6 (Internic)"));
}

TEST(EditWhois, TestOpensTheUrlWithTheTestAddress)
{
    test::TestHome home;
    std::vector<QUrl> opened;
    // The hook reads this by reference, so the test can make the browser fail later without
    // setting the hook again.
    bool browserWorks = true;
    // The hook takes the place of the desktop: addresses are recorded here and no browser starts.
    SetDesktopHooks({[&](const QUrl& url) {
                         opened.push_back(url);
                         return browserWorks;
                     },
                     {}});
    frmEditWhois editor;

    // Nothing to test.
    editor.cmdTest_Click();
    EXPECT_TRUE(opened.empty());

    editor.txtURL->setPlainText(s("http://who.example.org/[ip]?addr=[ip]"));
    editor.cmdTest_Click();
    ASSERT_EQ(opened.size(), 1u);
    // Both placeholders are replaced, not just the first.
    EXPECT_EQ(opened[0].toString(), s("http://who.example.org/198.41.0.6?addr=198.41.0.6"));
    EXPECT_TRUE(Modal::asked().empty());

    // Only web addresses are opened.
    editor.txtURL->setPlainText(s("file:///etc/passwd#[ip]"));
    Modal::queueButton(MsgResult::Ok);
    editor.cmdTest_Click();
    // Still 1, so the refused address never reached the hook. It does contain [ip], which leaves
    // its scheme as the reason.
    EXPECT_EQ(opened.size(), 1u);
    ASSERT_EQ(Modal::asked().size(), 1u);
    EXPECT_EQ(Modal::asked()[0].message.icon, MsgIcon::Exclamation);

    // A browser that cannot be started is reported and logged.
    Modal::clear();
    browserWorks = false;
    editor.txtURL->setPlainText(s("http://who.example.org/?q=[ip]"));
    Modal::queueButton(MsgResult::Ok);
    editor.cmdTest_Click();
    ASSERT_EQ(Modal::asked().size(), 1u);
    EXPECT_EQ(Modal::asked()[0].message.text, s("Couldn't open default browser"));
    EXPECT_EQ(Modal::asked()[0].message.title, s("An error has occured"));
    QFile log(DiagnosticLogPath());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().contains("Whois  Couldn't open default browser"));
    // The hook refers to local variables of this test, so it must be taken out before they go.
    SetDesktopHooks({});
}
