// The purge: the engine's selection, archive and delete on a real file, and
// the Purge Database window over the real main window and listing.
#include "window_fixture.h"

#include "address/address_location.h"
#include "browser/listing.h"
#include "browser/listing_rows.h"
#include "browser/listing_state.h"
#include "browser/purge_dialog.h"
#include "browser/report_panel.h"
#include "core/app_state.h"
#include "core/dialog_script.h"
#include "core/settings.h"
#include "database/data_access.h"
#include "database/maintenance_lock.h"
#include "database/purge.h"
#include "import/importer.h"
#include "platform/date_picker.h"
#include "platform/flex_grid.h"
#include "platform/modal.h"
#include "shell/main_window.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace kestrel::test {
namespace {

// Checks the purge at two levels: some tests call CountPurgeEntries and PurgeEntries directly with
// a PurgeSelection and PurgeOptions, the others click through frmPurge as opened by the menu
// command. Tests add their own entries to an emptied Kestrel table, then compare the rows left in
// it and, where an archive is asked for, the bytes of that file. Answers to message boxes and file
// dialogs are queued in Modal beforehand, in the order the dialogs appear, because the window
// script runs inside the command call. The table, the settings and the Modal queue are shared
// state, so a test that goes through several steps clears the queue between them.
class Purge : public BrowserWindowTest {
protected:
    void SetUp() override
    {
        // The base set-up comes first because the next line already uses db().
        BrowserWindowTest::SetUp();
        // The tests compare whole tables and exact counts, so a row left by the base set-up would
        // upset them.
        db().exec(QStringLiteral("DELETE FROM Kestrel"));
    }

    // Gives one "date time source" text per row in ID order, not date order, so expected lists
    // follow the order in which the entries were added.
    QStringList remaining(const QString& table = QStringLiteral("Kestrel"))
    {
        QStringList rows;
        Statement select = db().prepare(QStringLiteral("SELECT Date || ' ' || Time || ' ' || Source FROM \"%1\" ORDER BY ID").arg(table));
        while (select.step())
            rows << select.columnText(0);
        return rows;
    }

    // Only builds the path and creates nothing, which lets a test check that a refused purge left
    // no file there.
    QString archivePath() { return QDir(App().ProgramFolder).filePath(QStringLiteral("archive.txt")); }

    // Opens without text translation, so the \r\n line ends reach the comparison as they are on
    // disk.
    static QByteArray readAll(const QString& path)
    {
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }

    // Runs the menu command with the dialog played by `play`.
    void purgeThroughWindow(const std::function<void(frmPurge&)>& play)
    {
        // The scope has to stay alive until the command returns, since the dialog is created and
        // played within that call. Callers can therefore read the variables their script captured
        // as soon as this method is back.
        DialogScript<frmPurge>::Scope script(play);
        PurgeDatabaseCommand(&main());
    }
};

// An incoming TCP entry where only the date, the source and perhaps the time matter. The order
// here is date, source, time, unlike LogEntry, where the time and the zone come before the source.
LogEntry entry(const char* date, const char* source, const char* time = "10:00:00")
{
    return LogEntry{"FWIN", date, time, " -5:00 GMT", source, 1025, "10.0.0.1", 80, "TCP"};
}

TEST_F(Purge, ThroughADateTakesTheYearInFull)
{
    // A two-digit year read back in the 1930-2029 window would make
    // "01/31/31" the year 1931: the old entry would go and the chosen
    // date's entries stay.
    AddEntries(db(), {entry("1931-01-15", "1.1.1.1"), entry("2031-01-31", "2.2.2.2", "23:59:59"), entry("2031-02-01", "3.3.3.3")});
    PurgeSelection selection;
    selection.through = QDate(2031, 1, 31);
    PurgeOptions options;
    options.table = QStringLiteral("Kestrel");
    // The chosen day itself belongs to the selection: the entry at 23:59:59 on 2031-01-31 counts
    // along with the one from 1931, which makes 2, while 2031-02-01 stays. The count has to be
    // taken before the purge removes the rows.
    EXPECT_EQ(CountPurgeEntries(selection, options.table), 2);
    EXPECT_EQ(PurgeEntries(selection, options), 2);
    EXPECT_EQ(remaining(), QStringList{QStringLiteral("2031-02-01 10:00:00 3.3.3.3")});
}

TEST_F(Purge, ArchiveLinesInTheFirewallsFormat)
{
    // Handed to the purge below as defaultZone. The leading space is part of the value, because
    // the zone is written straight after the time.
    WriteSetting(keys::GMT, QStringLiteral(" +1:00 GMT"));
    AddEntries(db(), {
                         // Out of order on purpose: the archive is in date and time order.
                         LogEntry{"FWOUT", "2004-03-02", "08:00:00", " -5:00 GMT", "192.168.0.2", 1030, "9.9.9.9", 53, "UDP"},
                         LogEntry{"PE", "2004-03-01", "09:15:00", "", "10.1.1.1", -1, "10.2.2.2", -1, ""},
                         LogEntry{"FWIN", "2004-03-01", "09:00:00", " -5:00 GMT", "1.2.3.4", 4000, "10.0.0.1", 135, "TCP (flags:S)"},
                     });
    // Puts two characters outside ASCII into the type: 233 is é, byte E9 in Windows-1252, and 8364
    // is the euro sign, byte 80 there. UTF-8 would take two and three bytes for them and fail the
    // comparison.
    db().exec(QStringLiteral("UPDATE Kestrel SET Type = 'ACCESS' || char(233) || char(8364) WHERE Type = 'PE'"));
    // A ufw entry with a classic syslog stamp: no zone known, none lent.
    AddEntries(db(), {LogEntry{"FWIN", "2004-03-03", "07:00:00", "", "4.4.4.4", 5000, "10.0.0.1", 22, "TCP"}});
    // This row and the PE row both have an empty zone. This one also carries a Rule and a Detail,
    // and its archive line ends the time without a zone, where the PE row gets +1:00.
    db().exec(QStringLiteral("UPDATE Kestrel SET Rule = '[UFW BLOCK]', Detail = 'IN=eth0 OUT=' WHERE Source = '4.4.4.4'"));

    PurgeSelection selection;
    selection.through = QDate(2004, 12, 31);
    PurgeOptions options;
    options.table = QStringLiteral("Kestrel");
    options.archivePath = archivePath();
    options.defaultZone = ReadSetting(keys::GMT);
    ASSERT_EQ(PurgeEntries(selection, options), 4);

    // Compared byte for byte: the stored hyphens in the dates become slashes, and a port of -1
    // leaves out the colon as well as the number.
    const QByteArray expected = QByteArray("type,date,time,source,destination,transport\r\n")
        + "FWIN,2004/03/01,09:00:00 -5:00 GMT,1.2.3.4:4000,10.0.0.1:135,TCP (flags:S)\r\n"
        // No ports: the addresses alone; no transport: N/A; no zone: the
        // last one an import saw. Text in Windows-1252.
        + "ACCESS\xE9\x80,2004/03/01,09:15:00 +1:00 GMT,10.1.1.1,10.2.2.2,N/A\r\n"
        + "FWOUT,2004/03/02,08:00:00 -5:00 GMT,192.168.0.2:1030,9.9.9.9:53,UDP\r\n"
        + "FWIN,2004/03/03,07:00:00,4.4.4.4:5000,10.0.0.1:22,TCP\r\n";
    EXPECT_EQ(readAll(archivePath()), expected);
    EXPECT_TRUE(remaining().isEmpty());
}

TEST_F(Purge, TheArchiveImportsBackAsTheSameEntries)
{
    // Values that could be lost on the way through text: a zone with half an hour in it, times one
    // second either side of midnight, and ports of 0, which must not come back as missing ports.
    const std::vector<LogEntry> entries = {
        LogEntry{"FWIN", "2004-03-01", "09:00:00", " -5:00 GMT", "1.2.3.4", 4000, "10.0.0.1", 135, "TCP (flags:S)"},
        LogEntry{"FWOUT", "2004-03-02", "23:59:59", " +10:30 GMT", "192.168.0.2", 1030, "9.9.9.9", 53, "UDP"},
        LogEntry{"FWIN", "2004-12-31", "00:00:01", " -5:00 GMT", "5.6.7.8", 0, "10.0.0.1", 0, "ICMP (type:8/subtype:0)"},
    };
    AddEntries(db(), entries);
    // The ID is left out because an import adds new rows. Sorting by date and time gives a fixed
    // order, as no two of these entries share both.
    const auto rowsOf = [this](const QString& table) {
        QStringList rows;
        Statement select = db().prepare(
            QStringLiteral("SELECT Type, Date, Time, GMT, Source, SourcePort, Destination, DestPort, Transport, SourceDouble, DestDouble "
                           "FROM \"%1\" ORDER BY Date, Time")
                .arg(table));
        while (select.step()) {
            QStringList fields;
            for (int c = 0; c < select.columnCount(); ++c)
                fields << select.columnText(c);
            rows << fields.join(u'|');
        }
        return rows;
    };
    // Taken from the table rather than from the entries above, so the comparison includes the
    // columns filled in on insertion, such as SourceDouble. It must be read before the purge
    // empties the table.
    const QStringList before = rowsOf(QStringLiteral("Kestrel"));

    PurgeSelection selection;
    selection.through = QDate(2005, 1, 1);
    PurgeOptions options;
    options.table = QStringLiteral("Kestrel");
    options.archivePath = archivePath();
    ASSERT_EQ(PurgeEntries(selection, options), 3);

    // The archive read by our own import, in whatever date order this
    // machine's locale has: the four-digit first part is the year.
    for (const DateOrder order : {DateOrder::DayMonthYear, DateOrder::MonthDayYear}) {
        // Without this the second round would find the rows imported by the first one and no
        // longer match.
        db().exec(QStringLiteral("DELETE FROM Kestrel"));
        ImportOptions import;
        import.logFile = archivePath();
        import.logName = QStringLiteral("Kestrel");
        import.alternate = true;
        import.dateOrder = order;
        const ImportResult result = RunImport(import);
        ASSERT_EQ(result.outcome, ImportResult::Outcome::Completed);
        EXPECT_EQ(result.problemCount, 0);
        EXPECT_EQ(rowsOf(QStringLiteral("Kestrel")), before);
    }
}

TEST_F(Purge, AnArchiveThatCannotBeWrittenStopsBeforeAnythingIsDeleted)
{
    AddEntries(db(), {entry("2004-03-01", "1.1.1.1"), entry("2004-03-02", "2.2.2.2")});
    const QString existing = QDir(App().ProgramFolder).filePath(QStringLiteral("old-archive.txt"));
    {
        QFile file(existing);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("earlier archive\r\n");
    }

    const QString cases[] = {
        QDir(App().ProgramFolder).filePath(QStringLiteral("no-such-folder/archive.txt")),
        App().ProgramFolder,                                                        // a folder
        QStringLiteral("/proc/kestrel-archive.txt"),                               // not writable, even by root
    };
    // Both entries fall within the selection in each round, so there is always something to
    // archive. They also have to survive each failure, or the next path would be tried on an empty
    // table.
    for (const QString& path : cases) {
        PurgeSelection selection;
        selection.through = QDate(2004, 12, 31);
        PurgeOptions options;
        options.table = QStringLiteral("Kestrel");
        options.archivePath = path;
        EXPECT_THROW(PurgeEntries(selection, options), ArchiveError) << path.toStdString();
        EXPECT_EQ(remaining().size(), 2) << path.toStdString();
    }
    EXPECT_EQ(readAll(existing), QByteArray("earlier archive\r\n"));
}

TEST_F(Purge, DisplayModeCutsTheQueryAtItsSortClauseOnly)
{
    // An address pattern holding the words of a sort clause: cut at the
    // first "ORDER" the delete would lose its condition or fail.
    AddEntries(db(), {entry("2004-03-01", "1.1.1.1"), entry("2004-03-01", "ORDER BY 2.2.2.2"), entry("2004-03-02", "3.3.3.3")});
    PurgeSelection selection;
    // In this mode the listing's query decides what goes, so no through date is set.
    selection.mode = PurgeMode::Displayed;
    selection.listingQuery = ListingQuery(QStringLiteral("Kestrel"), QStringLiteral("Source LIKE '*ORDER BY*'"),
                                          QStringLiteral(" ORDER BY SourceDouble, Source, Date, Time"));
    PurgeOptions options;
    options.table = QStringLiteral("Kestrel");
    EXPECT_EQ(PurgeEntries(selection, options), 1);
    EXPECT_EQ(remaining(), (QStringList{QStringLiteral("2004-03-01 10:00:00 1.1.1.1"), QStringLiteral("2004-03-02 10:00:00 3.3.3.3")}));
}

TEST_F(Purge, AnEntryListedTwiceThroughItsJoinsIsArchivedOnce)
{
    AddEntries(db(), {entry("2004-03-01", "1.1.1.1")});
    // Two names for the same address: a listing that joins the hosts by address returns the single
    // entry twice. Both the count and the archive must still treat it as one.
    AddHost(db(), QStringLiteral("1.1.1.1"), QStringLiteral("one.example"));
    AddHost(db(), QStringLiteral("1.1.1.1"), QStringLiteral("again.example"));
    PurgeSelection selection;
    selection.mode = PurgeMode::Displayed;
    selection.listingQuery = ListingQuery(QStringLiteral("Kestrel"), QString(), QString());
    PurgeOptions options;
    options.table = QStringLiteral("Kestrel");
    options.archivePath = archivePath();
    EXPECT_EQ(PurgeEntries(selection, options), 1);
    EXPECT_EQ(readAll(archivePath()).count("\r\n"), 2);   // header and one entry
}

// --- the window ---

TEST_F(Purge, DisplayModeAfterFirstTenThousandOnlyRemovesExactlyTheListedEntries)
{
    // Five more than the 10,000 limit, and alike in all the fields set here, so only their IDs can
    // tell the listed rows from the others.
    std::vector<LogEntry> many(10005, entry("2005-05-05", "3.3.3.3"));
    AddEntries(db(), many);
    // Queued before listAll because the listing itself asks the question.
    Modal::queueButton(MsgResult::No);   // the first 10,000 only
    listAll();
    ASSERT_TRUE(Listing().ShowsFirstRowsOnly);
    // Row 0 of the grid is the heading, so row 10000 holds the last of the 10,000 listed entries.
    const qint64 lastListed = cell(10000, col::ID).toLongLong();

    Modal::clear();
    Modal::queueButton(MsgResult::Yes);  // Are you sure?
    Modal::queueButton(MsgResult::Ok);   // N records purged.
    purgeThroughWindow([](frmPurge& w) {
        w.optPurge[1]->setChecked(true);
        w.cmdPurge->click();
    });
    EXPECT_EQ(lastMessage(), QStringLiteral("10000 records purged.\r\n"));
    EXPECT_EQ(entryCount(), 5);
    // The 5 left are the ones not on display.
    Statement low = db().prepare(QStringLiteral("SELECT MIN(ID) FROM Kestrel"));
    low.step();
    // The entries were added in one go, so their IDs follow each other. If they ran from 1 to
    // 10005, the last listed would be 10000 and the lowest one left 10001.
    EXPECT_EQ(low.columnInt(0), lastListed + 1);
}

TEST_F(Purge, TheConfirmationNamesTheDatabaseAndNoKeepsTheDialogOpen)
{
    AddEntries(db(), {entry("2004-03-01", "1.1.1.1")});
    Modal::queueButton(MsgResult::No);
    bool stillOpen = false;
    purgeThroughWindow([&](frmPurge& w) {
        w.cmdPurge->click();
        // Read inside the script, right after the click has dealt with the question; once the
        // command returns, the dialog is no longer on screen to ask.
        stillOpen = w.isVisible();
    });
    EXPECT_TRUE(stillOpen);
    // One request only: after No there is neither a file dialog nor a result message.
    ASSERT_EQ(Modal::asked().size(), 1u);
    const MessageRequest& question = Modal::asked()[0].message;
    // The question shows the log's display name, 'Default Log', and not the table name Kestrel.
    EXPECT_EQ(question.text, QStringLiteral("This will permanently remove the selected\r\nrecords from the 'Default Log' database.\r\n\r\nAre you sure?"));
    EXPECT_EQ(question.title, QStringLiteral("Purge Database"));
    EXPECT_EQ(question.icon, MsgIcon::None);
    EXPECT_EQ(question.defaultButton, 1);
    EXPECT_EQ(entryCount(), 1);
}

TEST_F(Purge, TheDialogKeepsItsChoicesUntilAPurgeCompletes)
{
    AddEntries(db(), {entry("2004-03-01", "1.1.1.1")});
    purgeThroughWindow([](frmPurge& w) {
        // Loaded on the first day of last month.
        const QDate monthAgo = QDate::currentDate().addMonths(-1);
        EXPECT_EQ(w.dtPurge->date(), QDate(monthAgo.year(), monthAgo.month(), 1));
        w.optPurge[1]->setChecked(true);
        w.chkArchive->setChecked(true);
        w.cmdCancel->click();
    });
    bool kept = false;
    // Opens the dialog a second time and only reads it. As kept starts out false, a script that
    // never ran would fail the test too.
    purgeThroughWindow([&](frmPurge& w) { kept = w.optPurge[1]->isChecked() && w.chkArchive->isChecked(); });
    EXPECT_TRUE(kept);
    EXPECT_EQ(entryCount(), 1);
}

TEST_F(Purge, NothingSelectedAsksForNoFile)
{
    AddEntries(db(), {entry("2030-03-01", "1.1.1.1")});
    Modal::queueButton(MsgResult::Yes);
    Modal::queueButton(MsgResult::Ok);
    purgeThroughWindow([](frmPurge& w) {
        // The only entry is from 2030, so nothing lies on or before this date.
        w.dtPurge->setDate(QDate(2004, 1, 31));
        w.chkArchive->setChecked(true);
        w.cmdPurge->click();
    });
    // Two requests, the confirmation and the result, show that no file dialog came between them
    // although archiving was ticked.
    ASSERT_EQ(Modal::asked().size(), 2u);
    EXPECT_EQ(Modal::asked()[1].message.text, QStringLiteral("No records to purge."));
    EXPECT_EQ(entryCount(), 1);
}

TEST_F(Purge, CancellingTheArchiveFileOrAHeldLockRemovesNothing)
{
    AddEntries(db(), {entry("2004-03-01", "1.1.1.1")});
    Modal::queueButton(MsgResult::Yes);
    Modal::queuePath(QString());   // the archive file dialog cancelled
    purgeThroughWindow([](frmPurge& w) {
        w.dtPurge->setDate(QDate(2004, 12, 31));
        w.chkArchive->setChecked(true);
        w.cmdPurge->click();
    });
    EXPECT_EQ(entryCount(), 1);

    // kestrel-cli compacting the same file at this moment.
    const LockAttempt other = TakeMaintenanceLock(App().DatabasePath);
    ASSERT_TRUE(other.taken());
    Modal::clear();
    Modal::queueButton(MsgResult::Yes);
    Modal::queuePath(archivePath());
    Modal::queueButton(MsgResult::Ok);
    // Sets no date and no tick: the dialog still has those of the first attempt, because that
    // purge did not complete.
    purgeThroughWindow([](frmPurge& w) { w.cmdPurge->click(); });
    // Builds the expected text from the same outcome, so the test does not depend on the wording.
    LockAttempt held;
    held.outcome = LockAttempt::Outcome::HeldByAnother;
    EXPECT_EQ(lastMessage(), MaintenanceLockRefusalText(held));
    EXPECT_EQ(entryCount(), 1);
    // A file name was chosen, yet no file exists: the lock is refused before the archive is
    // started.
    EXPECT_FALSE(QFileInfo::exists(archivePath()));
}

TEST_F(Purge, AReportByCountryPurgesWhatItShowsAfterTheFileWasOpenedAgain)
{
    if (!QFileInfo::exists(QLatin1String(defaults::LocationDatabase)))
        GTEST_SKIP() << "libloc-database is not installed";
    Locations().reset();
    // Germany: 185.220.101.34 and 46.4.0.1 (far as the destination of the
    // outgoing entry); Great Britain: 81.2.69.142; the United States: 8.8.8.8.
    AddEntries(db(), {entry("2004-03-01", "185.220.101.34"), entry("2004-03-01", "81.2.69.142"),
                      {"FWOUT", "2004-03-01", "10:00:00", " GMT", "10.0.0.1", 1025, "46.4.0.1", 80, "TCP"},
                      entry("2004-03-01", "8.8.8.8")});
    main().optMode[1]->click();
    auto* country = main().findChild<QLineEdit*>(QStringLiteral("txtCountry"));
    ASSERT_TRUE(country);
    country->setText(QStringLiteral("DE"));
    panel().cmdCreate->click();
    // The heading and the two German entries, one matched by its source and the other by its
    // destination.
    ASSERT_EQ(grid().rows(), 3);
    // The connection is opened anew (as a compaction or repair does), and
    // the panel now holds another country that was never applied: the purge
    // takes the entries on display, those of Germany.
    Db().CloseLog();
    Db().OpenLog(App().DatabasePath);
    country->setText(QStringLiteral("GB"));
    Modal::clear();
    Modal::queueButton(MsgResult::Yes);
    Modal::queueButton(MsgResult::Ok);
    purgeThroughWindow([](frmPurge& w) {
        w.optPurge[1]->setChecked(true);
        w.cmdPurge->click();
    });
    EXPECT_EQ(lastMessage(), QStringLiteral("2 records purged.\r\n"));
    EXPECT_EQ(remaining(), (QStringList{QStringLiteral("2004-03-01 10:00:00 81.2.69.142"), QStringLiteral("2004-03-01 10:00:00 8.8.8.8")}));
    Locations().reset();
}

TEST_F(Purge, ACompletedPurgeArchivesCompactsAndListsAgain)
{
    AddEntries(db(), {entry("2004-03-01", "1.1.1.1"), entry("2004-03-02", "2.2.2.2"), entry("2030-01-01", "3.3.3.3")});
    listAll();
    ASSERT_EQ(grid().rows(), 4);
    Modal::clear();
    // The order of a full run: the confirmation, the archive file, the result. That makes the file
    // dialog request number 1 in the list checked below.
    Modal::queueButton(MsgResult::Yes);
    Modal::queuePath(archivePath());
    Modal::queueButton(MsgResult::Ok);
    purgeThroughWindow([](frmPurge& w) {
        // The last day is included, so the entries of 1 and 2 March go and the one from 2030
        // stays.
        w.dtPurge->setDate(QDate(2004, 3, 2));
        w.chkArchive->setChecked(true);
        w.cmdPurge->click();
    });
    EXPECT_EQ(lastMessage(), QStringLiteral("2 records purged.\r\n"));
    EXPECT_EQ(Modal::asked()[1].file.title, QStringLiteral("Enter filename to archive to..."));
    // Three line ends: the header and two entries.
    EXPECT_EQ(readAll(archivePath()).count("\r\n"), 3);
    EXPECT_TRUE(Db().LogLoaded());
    // Cuts the last four characters, a dot and a three-letter extension, to get the name of the
    // backup beside the database. It must not be left behind after a completed purge.
    EXPECT_FALSE(QFileInfo::exists(App().DatabasePath.left(App().DatabasePath.size() - 4) + QStringLiteral(".~bk")));
    // Listed again, quietly: the one entry left.
    EXPECT_EQ(grid().rows(), 2);
    EXPECT_EQ(cell(1, col::Source), QStringLiteral("3.3.3.3"));
}

} // namespace
} // namespace kestrel::test
