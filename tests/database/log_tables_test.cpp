// The databases as the user sees them: New Database, Select Database with
// Open, Rename and Delete, on a real file, through the real dialogs.
#include "core/app_state.h"
#include "core/dialog_script.h"
#include "database/data_access.h"
#include "database/data_access_messages.h"
#include "database/log_tables.h"
#include "database/new_db_dialog.h"
#include "database/open_db_dialog.h"
#include "platform/modal.h"
#include "platform/schema.h"
#include "platform/sqlite_db.h"
#include "support/test_env.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

#include <gtest/gtest.h>

namespace kestrel {
namespace {

// Each test gets a fresh home folder and a newly created database. A dialog is played by a
// DialogScript scope that must exist before the dialog is shown, and message boxes take their
// answers from Modal's queue, so answers are queued before the click that raises the box.
class LogTables : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Set before CreateLog, so a failure while the database is being made already goes through
        // this handler.
        Db().setFailureHandler(ShowDataAccessFailure);
        Db().CreateLog(App().DatabasePath);
        // A fatal failure in SetUp makes the framework skip the test body, so no test runs against
        // a database that did not load.
        ASSERT_TRUE(Db().LogLoaded());
    }
    void TearDown() override { EXPECT_EQ(Modal::pendingAnswers(), 0) << "a queued answer was never asked for"; }

    // Keeps the order of ListLogTables, so the comparisons against it check the sorting as well as
    // the contents.
    QStringList descriptions()
    {
        QStringList list;
        for (const LogTableInfo& log : ListLogTables())
            list << log.description;
        return list;
    }

    // Creates a database through the dialog, typing `text`.
    bool createTyping(const QString& text, const std::function<void(frmNewDB&)>& after = {})
    {
        // The text is typed key by key, so the box's own filtering applies to it just as it would
        // for a user.
        DialogScript<frmNewDB>::Scope script([&](frmNewDB& w) {
            QTest::keyClicks(w.txtDesc, text);
            // A given `after` replaces the click on the action button, so it has to press the
            // buttons its case needs.
            if (after)
                after(w);
            else
                w.cmdAction->click();
        });
        frmNewDB dialog;
        return dialog.Create();
    }

    // Runs Select Database, the list played by `play`.
    void selectDatabase(const std::function<void(frmOpenDB&)>& play)
    {
        // Only frmOpenDB is scripted here. A test that goes on to Rename sets up a second scope
        // for frmNewDB inside `play`.
        DialogScript<frmOpenDB>::Scope script(play);
        ShowSelectDatabase(nullptr);
    }

    static void choose(frmOpenDB& w, const QString& description)
    {
        // A failed assertion returns from this helper alone; the script that called it carries on
        // with whatever row is selected.
        const auto items = w.listDatabases->findItems(description, Qt::MatchExactly);
        ASSERT_EQ(items.size(), 1);
        w.listDatabases->setCurrentItem(items[0]);
    }

    // Built before SetUp and destroyed after TearDown, so it outlives the steps in between.
    test::TestHome home;
};

TEST_F(LogTables, NewDatabaseMakesARandomlyNamedTableThatBecomesCurrent)
{
    ASSERT_TRUE(createTyping(QStringLiteral("Office; 100% blocked")));
    // Names use 25 letters, a to y, which is the bound of 25 that the next test sees passed to the
    // random source.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[a-y]{8}$")).match(App().CurrentLog).hasMatch()) << App().CurrentLog.toStdString();
    EXPECT_TRUE(Db().TableExists(App().CurrentLog));
    EXPECT_EQ(FindLogByDescription(QStringLiteral("Office; 100% blocked")), App().CurrentLog);
    EXPECT_EQ(descriptions(), (QStringList{QStringLiteral("Default Log"), QStringLiteral("Office; 100% blocked")}));
}

TEST_F(LogTables, ATakenNameGetsEightMoreLetters)
{
    int draws = 0;
    // The first eight draws are 0 and spell aaaaaaaa, which the predicate calls taken. The next
    // eight are 24, the highest draw, and give y. They are appended to the taken name instead of
    // replacing it, hence sixteen letters.
    const QString name = DrawLogTableName([](const QString& n) { return n == QLatin1String("aaaaaaaa"); },
                                          [&draws](quint32 bound) {
                                              EXPECT_EQ(bound, 25u);
                                              return draws++ < 8 ? 0u : 24u;
                                          });
    EXPECT_EQ(name, QStringLiteral("aaaaaaaayyyyyyyy"));
}

TEST_F(LogTables, TheDescriptionBoxDropsStarsAndQuotesTypedOrPastedAndHolds250)
{
    QString shown;
    // The apostrophe, both double quotes and both stars are dropped, which leaves "Its a test
    // log". The three readings are joined with bars so that one comparison covers them.
    createTyping(QStringLiteral("It's a \"test\" *log*"), [&](frmNewDB& w) {
        shown = w.txtDesc->text();
        w.txtDesc->clear();
        // Pasting sends no key press for each character, so a filter that only watched typing
        // would let these through.
        QApplication::clipboard()->setText(QStringLiteral("pasted 'quoted' \"text\"*"));
        w.txtDesc->paste();
        shown += QLatin1Char('|') + w.txtDesc->text();
        w.txtDesc->clear();
        // Ten keys more than the box holds; the surplus is ignored.
        QTest::keyClicks(w.txtDesc, QString(260, u'x'));
        shown += QLatin1Char('|') + QString::number(w.txtDesc->text().size());
        w.cmdCancel->click();
    });
    EXPECT_EQ(shown, QStringLiteral("Its a test log|pasted quoted text|250"));
}

TEST_F(LogTables, EmptyAndTakenDescriptionsAreRefusedAndTheDialogStays)
{
    struct Case {
        QString typed;
        QString message;
    } const cases[] = {
        {QString(), QStringLiteral("Please enter a description")},
        {QStringLiteral("Default Log"), QStringLiteral("Description already in use, please select a different description")},
    };
    for (const Case& c : cases) {
        // Without this the second case would still see the first one's message, and the count of
        // one below would fail.
        Modal::clear();
        Modal::queueButton(MsgResult::Ok);
        bool stayed = false;
        const bool created = createTyping(c.typed, [&](frmNewDB& w) {
            w.cmdAction->click();
            // Read inside the script, because once Create() has returned, visibility no longer
            // tells a refusal from a normal close.
            stayed = w.isVisible();
        });
        EXPECT_FALSE(created);
        EXPECT_TRUE(stayed);
        ASSERT_EQ(Modal::asked().size(), 1u);
        EXPECT_EQ(Modal::asked()[0].message.text, c.message);
        EXPECT_EQ(Modal::asked()[0].message.icon, MsgIcon::Exclamation);
    }
    // Neither refusal may leave a new table behind or switch away from the default one, whose
    // table is Kestrel and whose description is Default Log.
    EXPECT_EQ(App().CurrentLog, QStringLiteral("Kestrel"));
    EXPECT_EQ(descriptions(), QStringList{QStringLiteral("Default Log")});
}

TEST_F(LogTables, DescriptionRulesForTheCommandLine)
{
    CreateLogTable(QStringLiteral("Taken"));
    // The dialog's box silently drops stars and quotes and stops at 250 characters. Here the same
    // input is refused instead, with 250 and 251 marking the two sides of the limit.
    const struct {
        QString description;
        bool accepted;
    } cases[] = {
        {QStringLiteral("Fine; 50% of it"), true},
        {QString(250, u'd'), true},
        {QString(251, u'd'), false},
        {QString(), false},
        {QStringLiteral("Taken"), false},
        {QStringLiteral("a*b"), false},
        {QStringLiteral("it's"), false},
        {QStringLiteral("say \"hi\""), false},
    };
    // An empty problem text means the description is accepted.
    for (const auto& c : cases)
        EXPECT_EQ(DescriptionProblem(c.description).isEmpty(), c.accepted) << c.description.toStdString();
}

TEST_F(LogTables, OpenMakesTheChosenDatabaseCurrent)
{
    // Returns the generated table name, not the description. Creating a table this way does not
    // make it current, so the change seen below comes from Open.
    const QString name = CreateLogTable(QStringLiteral("Laptop"));
    QStringList listed;
    selectDatabase([&](frmOpenDB& w) {
        for (int i = 0; i < w.listDatabases->count(); ++i)
            listed << w.listDatabases->item(i)->text();
        choose(w, QStringLiteral("Laptop"));
        w.cmdOpen->click();
    });
    EXPECT_EQ(listed, (QStringList{QStringLiteral("Default Log"), QStringLiteral("Laptop")}));
    EXPECT_EQ(App().CurrentLog, name);
}

TEST_F(LogTables, RenameRefusesItsOwnDescriptionAndCancelKeepsIt)
{
    CreateLogTable(QStringLiteral("Laptop"));
    Modal::queueButton(MsgResult::Ok);
    QString cancelText;
    selectDatabase([&](frmOpenDB& w) {
        choose(w, QStringLiteral("Laptop"));
        // Has to be in place before cmdRename is clicked, since that click runs the rename dialog
        // to its end before the next line.
        DialogScript<frmNewDB>::Scope rename([](frmNewDB& d) {
            EXPECT_EQ(d.windowTitle(), QStringLiteral("Rename Database"));
            EXPECT_EQ(d.cmdAction->text(), QStringLiteral("Rename"));
            d.cmdAction->click();   // unchanged: in use
            d.cmdCancel->click();
        });
        w.cmdRename->click();
        // Nothing was changed, so the button still offers Cancel; after a real rename it reads
        // Close.
        cancelText = w.cmdCancel->text();
        w.cmdCancel->click();
    });
    ASSERT_EQ(Modal::asked().size(), 1u);
    EXPECT_EQ(Modal::asked()[0].message.text, kDescriptionInUseText);
    EXPECT_EQ(cancelText, QStringLiteral("Cancel"));
    EXPECT_EQ(descriptions(), (QStringList{QStringLiteral("Default Log"), QStringLiteral("Laptop")}));
}

TEST_F(LogTables, RenameChangesTheListAndCancelReadsClose)
{
    const QString name = CreateLogTable(QStringLiteral("Laptop"));
    QStringList listed;
    QString cancelText;
    selectDatabase([&](frmOpenDB& w) {
        choose(w, QStringLiteral("Laptop"));
        DialogScript<frmNewDB>::Scope rename([](frmNewDB& d) {
            // The box starts with the old description, so without selecting it the typed text
            // would be added to "Laptop".
            d.txtDesc->selectAll();
            QTest::keyClicks(d.txtDesc, QStringLiteral("Away 'laptop'"));
            d.cmdAction->click();
        });
        w.cmdRename->click();
        for (int i = 0; i < w.listDatabases->count(); ++i)
            listed << w.listDatabases->item(i)->text();
        cancelText = w.cmdCancel->text();
    });
    // The list is sorted again after the rename, which puts "Away laptop" ahead of "Default Log".
    // The quotes were dropped while typing.
    EXPECT_EQ(listed, (QStringList{QStringLiteral("Away laptop"), QStringLiteral("Default Log")}));
    EXPECT_EQ(cancelText, QStringLiteral("Close"));
    // A rename changes only the description; the table keeps its name, so a current log would stay
    // valid.
    EXPECT_EQ(FindLogByDescription(QStringLiteral("Away laptop")), name);
    EXPECT_EQ(App().CurrentLog, QStringLiteral("Kestrel"));
}

TEST_F(LogTables, DeleteRefusesThePrimaryAndTheCurrentDatabase)
{
    const QString current = CreateLogTable(QStringLiteral("Current one"));
    // With this one current, Default Log is not, so its refusal can only come from being the
    // primary table.
    App().CurrentLog = current;
    for (const auto& [name, text] :
         {std::pair{QStringLiteral("Default Log"), QStringLiteral("This is the primary, default table and cannot be removed")},
          std::pair{QStringLiteral("Current one"), QStringLiteral("Cannot delete this database as it's currently open.")}}) {
        // Copies, because not every compiler lets a lambda capture a binding.
        const QString description = name;
        const QString refusal = text;
        Modal::clear();
        Modal::queueButton(MsgResult::Ok);
        selectDatabase([&](frmOpenDB& w) {
            choose(w, description);
            w.cmdDelete->click();
        });
        ASSERT_EQ(Modal::asked().size(), 1u);
        EXPECT_EQ(Modal::asked()[0].message.text, refusal);
        EXPECT_EQ(Modal::asked()[0].message.icon, MsgIcon::Information);
    }
    EXPECT_TRUE(Db().TableExists(current));
    EXPECT_TRUE(Db().TableExists(QStringLiteral("Kestrel")));
}

TEST_F(LogTables, DeleteAsksThenDropsTheTableAndItsRow)
{
    const QString name = CreateLogTable(QStringLiteral("Old laptop"));
    CreateLogTable(QStringLiteral("Zebra"));
    // One database goes through all three answers. Yes comes last because it drops the table the
    // other two must leave alone.
    for (const MsgResult answer : {MsgResult::No, MsgResult::Cancel, MsgResult::Yes}) {
        Modal::clear();
        Modal::queueButton(answer);
        QStringList listed;
        QString cancelText;
        selectDatabase([&](frmOpenDB& w) {
            choose(w, QStringLiteral("Old laptop"));
            w.cmdDelete->click();
            for (int i = 0; i < w.listDatabases->count(); ++i)
                listed << w.listDatabases->item(i)->text();
            cancelText = w.cmdCancel->text();
        });
        const MessageRequest& question = Modal::asked().at(0).message;
        EXPECT_EQ(question.text, QStringLiteral("Are you sure you want to delete the database, \r\nOld laptop ?"));
        EXPECT_EQ(question.icon, MsgIcon::Question);
        EXPECT_EQ(question.buttons, MsgButtons::YesNoCancel);
        const bool deleted = answer == MsgResult::Yes;
        EXPECT_EQ(Db().TableExists(name), !deleted);
        if (deleted) {
            EXPECT_EQ(listed, (QStringList{QStringLiteral("Default Log"), QStringLiteral("Zebra")}));
            EXPECT_EQ(cancelText, QStringLiteral("Close"));
        }
    }
}

TEST_F(LogTables, ATableNameFromSettingsReachesSqlOnlyAsAQuotedIdentifier)
{
    // A Settings row from a file someone else made.
    SqliteDb& db = Db().connection();
    // If the name were pasted in plain quotes, its double quote would end the identifier and the
    // rest would run as a DROP of Ports.
    const QString hostile = QStringLiteral("x\"; DROP TABLE Ports; --");
    db.exec(QStringLiteral("CREATE TABLE ") + QuoteIdentifier(hostile) + QStringLiteral(" (ID INTEGER PRIMARY KEY)"));
    // The second row lists a real table that holds no log, to show that an entry in Settings is
    // not enough to make a table deletable.
    Statement add = db.prepare(QStringLiteral("INSERT INTO Settings (LogName, LogDesc) VALUES (?, ?), ('Ports', 'Not a log')"));
    add.bind(1, hostile);
    add.bind(2, QStringLiteral("Hostile"));
    add.run();
    // Releases the prepared INSERT before tables are listed and dropped.
    add = Statement();

    const std::vector<LogTableInfo> logs = ListLogTables(EntryCount::Counted);
    // Sorted by description: Default Log, Hostile, Not a log. Counting the entries already puts
    // the odd name into a query.
    ASSERT_EQ(logs.size(), 3u);
    EXPECT_EQ(logs[1].name, hostile);
    EXPECT_EQ(logs[1].entries, 0);

    // Not made current: the program's routines paste the current log's name.
    Modal::queueButton(MsgResult::Ok);
    selectDatabase([](frmOpenDB& w) {
        choose(w, QStringLiteral("Hostile"));
        w.cmdOpen->click();
    });
    EXPECT_EQ(App().CurrentLog, QStringLiteral("Kestrel"));
    EXPECT_EQ(Modal::asked().at(0).message.text, kUnusableLogTableText);

    // Ports is refused although Settings lists it, while the oddly named table can be deleted even
    // though it cannot be opened.
    EXPECT_EQ(DeleteLogTable(QStringLiteral("Not a log"), QStringLiteral("Kestrel")), DeleteLogOutcome::NotALogTable);
    EXPECT_EQ(DeleteLogTable(QStringLiteral("Hostile"), QStringLiteral("Kestrel")), DeleteLogOutcome::Deleted);
    EXPECT_FALSE(TableExists(db, hostile));
    EXPECT_TRUE(TableExists(db, QStringLiteral("Ports")));
}

} // namespace
} // namespace kestrel
