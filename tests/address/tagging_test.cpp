// Tags of addresses: the engine over a real database, the tag dialog and
// the tagged list driven by their control names.
#include "address/address_tags.h"
#include "address/tag_dialog.h"
#include "address/abuse_contact.h"
#include "address/address_location.h"
#include "address/tagged_window.h"
#include "core/dialog_script.h"
#include "core/settings.h"
#include "database/data_access.h"
#include "platform/flex_grid.h"
#include "platform/modal.h"
#include "platform/sqlite_db.h"
#include "support/qt_text.h"
#include "support/rdap_server.h"
#include "support/test_env.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include <gtest/gtest.h>

#include <ostream>

using namespace kestrel;

namespace {

// Each test gets a new log database in its own home folder, and the suite checks the tag functions
// against the IPLookup rows they leave behind. Rows come in through SaveAddressTag or, where a
// host name or a leftover Friendly is needed, straight through SQL. The dialogs run for real: a
// script or a queued button must be in place before the call that opens one, because that call
// returns only when the dialog is done. The look-up tests also share the process-wide RDAP address
// and its waits, so they set both before they start.
class Tagging : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The tag functions take no database argument and work on the one Db() holds, so the log
        // must be open before any of them runs.
        Db().CreateLog(home.file(s("Kestrel.kdb")));
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs on a log
        // that did not open.
        ASSERT_TRUE(Db().LogLoaded());
    }
    void TearDown() override
    {
        // An answer still queued means that a message the test expected never came up.
        EXPECT_EQ(Modal::pendingAnswers(), 0);
        Db().CloseLog();
    }

    SqliteDb& db() { return Db().connection(); }
    // "IPAddress|DomainName|Tagged|Friendly|IPDouble" of every IPLookup row,
    // NULL for a missing value.
    QStringList lookupRows(const char* table = "IPLookup")
    {
        // The table name only chooses between two fixed statements and never becomes part of the
        // SQL. IPLookup2 is read with two columns, so its rows give two fields.
        const bool first = QLatin1String(table) == QLatin1String("IPLookup");
        Statement rows = db().prepare(first ? s("SELECT IPAddress, DomainName, Tagged, Friendly, IPDouble FROM IPLookup ORDER BY ID")
                                            : s("SELECT IPAddress, DomainName FROM IPLookup2 ORDER BY ID"));
        QStringList out;
        while (rows.step()) {
            QStringList fields;
            for (int c = 0; c < rows.columnCount(); ++c)
                fields << (rows.isNull(c) ? s("NULL") : rows.columnText(c));
            out << fields.join(u'|');
        }
        return out;
    }
    void addHost(const char* address, const char* name, bool tagged, bool friendly)
    {
        // IPDouble is left out, so the row keeps the column's own value, which reads back as 0.0.
        // SaveAddressTag fills it in.
        Statement one = db().prepare(s("INSERT INTO IPLookup (IPAddress, DomainName, Tagged, Friendly) VALUES (?,?,?,?)"));
        one.bind(1, s(address));
        one.bind(2, s(name));
        one.bind(3, qint64(tagged));
        one.bind(4, qint64(friendly));
        one.run();
    }

    // Built before SetUp and destroyed after TearDown, so the folder is still there when the log
    // is closed.
    test::TestHome home;
};

TEST_F(Tagging, TagCreatesARowWithoutAHostName)
{
    // The last field is the address as one number: 10 * 16777216 + 1 = 167772161. The host name
    // stays NULL, not an empty text.
    EXPECT_TRUE(SaveAddressTag(s("10.0.0.1"), TagKind::Friendly));
    EXPECT_EQ(lookupRows(), QStringList{s("10.0.0.1|NULL|1|1|167772161.0")});
    EXPECT_TRUE(lookupRows("IPLookup2").isEmpty()) << "tagging never touches the second cache";

    // Re-tagging edits the same row.
    EXPECT_TRUE(SaveAddressTag(s("10.0.0.1"), TagKind::Unfriendly));
    EXPECT_EQ(lookupRows(), QStringList{s("10.0.0.1|NULL|1|0|167772161.0")});

    // Removing keeps the row, its host name and Friendly.
    addHost("1.2.3.4", "host.example.com", true, true);
    EXPECT_TRUE(RemoveAddressTag(s("1.2.3.4")));
    EXPECT_EQ(lookupRows().last(), s("1.2.3.4|host.example.com|0|1|0.0"));
    // False covers both an address without a row and, below, a row whose tag is already off.
    EXPECT_FALSE(RemoveAddressTag(s("5.5.5.5")));
    EXPECT_FALSE(RemoveAddressTag(s("1.2.3.4"))) << "no longer tagged";
}

TEST_F(Tagging, OnlyDottedAddressesAreTagged)
{
    // In turn: nothing, a path, three parts instead of four, a quote that would end an SQL text,
    // and a part above 255.
    for (const char* text : {"", "C:\\Program Files\\app.exe", "10.0.0", "1.2.3.4' OR '1'='1", "300.1.1.1"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(SaveAddressTag(s(text), TagKind::Unfriendly));
    }
    const QString longText(300, u'9');
    EXPECT_FALSE(SaveAddressTag(longText, TagKind::Unfriendly));
    EXPECT_TRUE(lookupRows().isEmpty());
}

TEST_F(Tagging, ListIsInNumericAddressOrder)
{
    for (const char* a : {"10.0.0.1", "9.0.0.1", "192.168.0.1", "9.0.0.10"})
        ASSERT_TRUE(SaveAddressTag(s(a), TagKind::Unfriendly));
    // It would sort first if it were listed, so the comparison below also shows that Friendly
    // without Tagged is not enough.
    addHost("2.2.2.2", "untagged.example", false, true);
    const auto tagged = TaggedAddresses();
    ASSERT_TRUE(tagged.has_value());
    QStringList order;
    for (const TaggedAddress& t : *tagged)
        order << t.address;
    EXPECT_EQ(order, (QStringList{s("9.0.0.1"), s("9.0.0.10"), s("10.0.0.1"), s("192.168.0.1")}));
}

TEST_F(Tagging, DialogOpensOnTheStoredChoice)
{
    addHost("1.1.1.1", "friend.example", true, true);
    addHost("2.2.2.2", "was.example", false, true);   // untagged, Friendly left over
    // Three states: tagged as friendly, a row whose tag is off, and no row at all. Only the first
    // may open on Friendly; the leftover flag of the second must not count.
    struct Case {
        const char* address;
        bool friendlyShown;
    } cases[] = {{"1.1.1.1", true}, {"2.2.2.2", false}, {"3.3.3.3", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        bool shown = false;
        // The script acts on the dialog while TagAddress is running, so it has to exist before
        // that call.
        DialogScript<frmAddIP>::Scope script([&](frmAddIP& w) {
            shown = true;
            EXPECT_EQ(w.windowTitle(), s("Tag address"));
            EXPECT_EQ(w.findChild<QLabel*>(s("lblIPAddress"))->text(), s(c.address));
            EXPECT_EQ(w.findChild<QRadioButton*>(s("optFriendly_0"))->isChecked(), c.friendlyShown);
            EXPECT_EQ(w.findChild<QRadioButton*>(s("optFriendly_1"))->isChecked(), !c.friendlyShown);
            w.findChild<QPushButton*>(s("cmdCancel"))->click();
        });
        EXPECT_FALSE(TagAddress(s(c.address)));
        // Without this check, a dialog that never opened would pass, since the expectations inside
        // the script would not have run.
        EXPECT_TRUE(shown);
    }
    // Cancel saved nothing.
    EXPECT_EQ(lookupRows().size(), 2);
    EXPECT_FALSE(ReadAddressTag(s("2.2.2.2"))->tagged);

    DialogScript<frmAddIP>::Scope script([](frmAddIP& w) {
        w.findChild<QRadioButton*>(s("optFriendly_0"))->click();
        w.findChild<QPushButton*>(s("cmdOK"))->click();
    });
    EXPECT_TRUE(TagAddress(s("3.3.3.3")));
    const auto tag = ReadAddressTag(s("3.3.3.3"));
    ASSERT_TRUE(tag.has_value());
    EXPECT_TRUE(tag->tagged);
    EXPECT_TRUE(tag->friendly);
    // A path (a local program's entry) opens nothing.
    EXPECT_FALSE(TagAddress(s("C:\\app.exe")));
}

// The list shows each address's country, and fetches the abuse contacts of
// the selected rows only when asked (RDAP against a server on 127.0.0.1).
TEST_F(Tagging, TaggedListCountriesAndAbuseContacts)
{
    if (!Locations().available())
        GTEST_SKIP() << Locations().problem().toStdString();
    test::RdapServer registry;
    // The address is read from the environment, so the server must be up and its URL known before
    // the first look-up.
    qputenv(RdapUrlVariable, registry.url().toUtf8());
    ResetRdapWaits();
    ASSERT_TRUE(SaveAddressTag(s("81.2.69.142"), TagKind::Unfriendly));
    ASSERT_TRUE(SaveAddressTag(s("6.6.6.6"), TagKind::Unfriendly));
    ASSERT_TRUE(SaveAddressTag(s("10.0.0.1"), TagKind::Unfriendly));
    // The list reads the tagged addresses when it is built, so they are saved first.
    frmTagged list;
    FlexGrid& grid = *list.flxTagged;
    ASSERT_EQ(grid.rows(), 4);   // 6.6.6.6, 10.0.0.1, 81.2.69.142
    EXPECT_EQ(grid.textMatrix(0, 3), s("Country"));
    EXPECT_EQ(grid.textMatrix(3, 3), s("GB"));
    EXPECT_TRUE(grid.textMatrix(2, 3).isEmpty());
    EXPECT_TRUE(registry.requests().isEmpty()) << "nothing is sent when the list opens";
    // Over the code: the country's name and the network behind the address.
    Q_EMIT grid.mouseMovedOver(3, 3);
    EXPECT_TRUE(grid.toolTipText().startsWith(s("United Kingdom"))) << grid.toolTipText().toStdString();
    EXPECT_TRUE(grid.toolTipText().contains(s("(GB) \u00b7 AS20712 "))) << grid.toolTipText().toStdString();
    Q_EMIT grid.mouseMovedOver(2, 3);
    EXPECT_TRUE(grid.toolTipText().isEmpty()) << "a private address is placed nowhere";

    // Row and RowSel are the two ends of the selection, so rows 1 to 3 are all chosen, the private
    // address among them.
    grid.setRow(1);
    grid.setRowSel(3);
    list.cmdContacts->click();
    EXPECT_EQ(grid.textMatrix(1, 4), s("none named"));
    EXPECT_TRUE(grid.textMatrix(2, 4).isEmpty()) << "a private address is not sent";
    EXPECT_EQ(grid.textMatrix(3, 4), s("abuse@aa.example"));
    // Opened again, the list shows the kept answers without asking.
    const qsizetype asked = registry.requests().size();
    // The count is taken before the second window is built, so any request made while opening it
    // would show as a difference.
    frmTagged again;
    EXPECT_EQ(again.flxTagged->textMatrix(3, 4), s("abuse@aa.example"));
    EXPECT_EQ(registry.requests().size(), asked);
    // The variable outlives the test but the server does not, so later look-ups are pointed at the
    // closed address.
    qputenv(RdapUrlVariable, test::kClosedRdapUrl);
}

// A service that does not answer at all would hold the list for its whole
// time-out once per selected address: the first such failure stops the rest.
TEST_F(Tagging, AnUnansweringServiceStopsTheTaggedListsLookUps)
{
    qputenv(RdapUrlVariable, test::kClosedRdapUrl);   // nothing listens: refused at once
    ResetRdapWaits();
    for (const char* address : {"81.2.69.142", "6.6.6.6", "8.8.8.8"})
        ASSERT_TRUE(SaveAddressTag(s(address), TagKind::Unfriendly));
    frmTagged list;
    FlexGrid& grid = *list.flxTagged;
    ASSERT_EQ(grid.rows(), 4);
    grid.setRow(1);
    grid.setRowSel(3);
    Modal::clear();
    // The message comes up inside the click below, so its answer has to be waiting beforehand.
    Modal::queueButton(MsgResult::Ok);
    list.cmdContacts->click();
    ASSERT_EQ(Modal::asked().size(), 1u);
    const QString said = Modal::asked()[0].message.text;
    EXPECT_TRUE(said.contains(s("did not answer for 6.6.6.6"))) << said.toStdString();
    // Three were selected and one was asked, which leaves 2.
    EXPECT_TRUE(said.endsWith(s("The other 2 selected addresses were not asked."))) << said.toStdString();
    // The row asked says so; the rows not asked stay empty.
    EXPECT_EQ(grid.textMatrix(1, 4), s("no answer"));
    EXPECT_TRUE(grid.textMatrix(2, 4).isEmpty());
    EXPECT_TRUE(grid.textMatrix(3, 4).isEmpty());
    // The window must take input again even though the run ended early.
    EXPECT_TRUE(list.isEnabled());
}

TEST_F(Tagging, ARegistryThatAsksToWaitStopsTheTaggedListsLookUps)
{
    test::RdapServer registry;
    qputenv(RdapUrlVariable, registry.url().toUtf8());
    ResetRdapWaits();
    for (const char* address : {"9.9.9.9", "81.2.69.142"})
        ASSERT_TRUE(SaveAddressTag(s(address), TagKind::Unfriendly));
    frmTagged list;
    FlexGrid& grid = *list.flxTagged;
    grid.setRow(1);
    grid.setRowSel(2);
    Modal::clear();
    Modal::queueButton(MsgResult::Ok);
    list.cmdContacts->click();
    ASSERT_EQ(Modal::asked().size(), 1u);
    const QString said = Modal::asked()[0].message.text;
    EXPECT_TRUE(said.contains(s("429 Too Many Requests"))) << said.toStdString();
    // With exactly one address left the sentence turns singular and drops the number.
    EXPECT_TRUE(said.endsWith(s("The other selected address was not asked."))) << said.toStdString();
    EXPECT_EQ(grid.textMatrix(1, 4), s("registry asked to wait"));
    EXPECT_TRUE(grid.textMatrix(2, 4).isEmpty());
    // The server's own record proves that the second address was never sent, not merely that its
    // cell is empty.
    EXPECT_EQ(registry.requests(), QStringList{s("/ip/9.9.9.9")});
    qputenv(RdapUrlVariable, test::kClosedRdapUrl);
    // Clears the wait this test provoked, which would otherwise carry over to later look-ups in
    // the same process.
    ResetRdapWaits();
}

TEST_F(Tagging, TaggedListEditRemoveAndWarning)
{
    ASSERT_TRUE(SaveAddressTag(s("10.0.0.1"), TagKind::Unfriendly));
    addHost("9.0.0.1", "a-rather-long-host-name-that-does-not-fit.example.com", true, true);
    // Written before the window is built, because the check box takes its state from the setting
    // at that point.
    WriteSettingIn(keys::TrackingSection, s("WarnOn"), s("True"));

    frmTagged list;
    FlexGrid& grid = *list.findChild<FlexGrid*>(s("flxTagged"));
    auto* edit = list.findChild<QPushButton*>(s("cmdEdit"));
    auto* remove = list.findChild<QPushButton*>(s("cmdRemove"));
    auto* warn = list.findChild<QCheckBox*>(s("chkWarnUnfriendly"));
    EXPECT_EQ(list.windowTitle(), s("Tagged addresses"));
    EXPECT_EQ(grid.textMatrix(0, 2), s("F/U"));
    ASSERT_EQ(grid.rows(), 3);
    EXPECT_EQ(grid.textMatrix(1, 0), s("9.0.0.1"));
    EXPECT_EQ(grid.textMatrix(1, 2), s("F"));
    EXPECT_EQ(grid.textMatrix(2, 0), s("10.0.0.1"));
    EXPECT_EQ(grid.textMatrix(2, 1), QString());
    EXPECT_EQ(grid.textMatrix(2, 2), s("U"));
    EXPECT_TRUE(warn->isChecked());
    // Nothing has been clicked yet, so neither button has a row to work on.
    EXPECT_FALSE(edit->isEnabled());
    EXPECT_FALSE(remove->isEnabled());

    // A host name wider than its column shows as the tool tip.
    list.show();
    Q_EMIT grid.mouseMovedOver(1, 1);
    EXPECT_EQ(grid.toolTipText(), s("a-rather-long-host-name-that-does-not-fit.example.com"));
    // The F/U text fits its column, so moving there must also clear the tip left by the host name.
    Q_EMIT grid.mouseMovedOver(1, 2);
    EXPECT_TRUE(grid.toolTipText().isEmpty());

    // Edit: the tag dialog, then the row read again.
    grid.setRow(2);
    // Setting the row in code does not stand for a click, so the handler that enables the buttons
    // is called directly.
    list.flxTagged_Click();
    EXPECT_TRUE(edit->isEnabled());
    {
        // The inner block ends the script as soon as the one dialog it serves is done.
        DialogScript<frmAddIP>::Scope script([](frmAddIP& w) {
            w.optFriendly[0]->click();
            w.cmdOK->click();
        });
        edit->click();
    }
    EXPECT_EQ(grid.textMatrix(2, 2), s("F"));

    // Remove one of two: its row goes; the last: one empty row stays.
    remove->click();
    // The edited row 2 was still selected, so Remove needed no new click. Three rows less one
    // leaves the title and 9.0.0.1.
    ASSERT_EQ(grid.rows(), 2);
    EXPECT_EQ(grid.textMatrix(1, 0), s("9.0.0.1"));
    EXPECT_FALSE(ReadAddressTag(s("10.0.0.1"))->tagged);
    grid.setRow(1);
    list.flxTagged_Click();
    remove->click();
    ASSERT_EQ(grid.rows(), 2);
    EXPECT_TRUE(grid.textMatrix(1, 0).isEmpty());
    EXPECT_FALSE(edit->isEnabled());
    EXPECT_FALSE(remove->isEnabled());
    EXPECT_EQ(ReadAddressTag(s("9.0.0.1"))->friendly, true) << "Friendly keeps its value";

    // The close box does not keep the check box; Close does.
    warn->setChecked(false);
    list.close();
    EXPECT_EQ(ReadSettingIn(keys::TrackingSection, s("WarnOn")), s("True"));
    // The window's position is kept even by the close box, unlike the check box.
    EXPECT_FALSE(ReadSetting(keys::TaggedWinTop).isEmpty());

    frmTagged again;
    EXPECT_EQ(again.flxTagged->rows(), 2) << "one title row and one data row at least";
    again.chkWarnUnfriendly->setChecked(false);
    again.cmdClose->click();
    EXPECT_EQ(ReadSettingIn(keys::TrackingSection, s("WarnOn")), s("False"));
}

} // namespace
