/*
 * Carries a purge from the confirming dialog to the refreshed listing. PurgeDatabaseCommand drives
 * it: the dialog collects the choices, selectionOf turns them and the listing's shared state into
 * a PurgeSelection, and that one selection is first counted and then purged. The dialog object
 * outlives a cancelled, empty or failed run, so its widgets hold the choices for the next opening.
 * Nothing is deleted from the log until the count is above zero, an archive name has been given if
 * one was wanted, and the maintenance locks are taken.
 */
#include "browser/purge_dialog.h"

#include "browser/listing.h"
#include "browser/listing_rows.h"
#include "browser/listing_state.h"
#include "core/app_state.h"
#include "core/diagnostics.h"
#include "core/dialog_script.h"
#include "core/file_dialogs.h"
#include "core/helpers.h"
#include "core/progress.h"
#include "core/settings.h"
#include "core/status_line.h"
#include "core/text.h"
#include "core/window_host.h"
#include "database/log_tables.h"
#include "database/maintenance_commands.h"
#include "database/maintenance.h"
#include "database/purge.h"
#include "platform/date_picker.h"
#include "platform/modal.h"
#include "platform/widget_names.h"

#include <QCheckBox>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>

namespace kestrel {

namespace {

const QString kPurgeLabel = QStringLiteral("Purge");
const QString kNothingToPurge = QStringLiteral("No records to purge.");

// The dialog between openings; gone after a completed purge, and with the
// window that owns it.
QPointer<frmPurge>& keptDialog()
{
    // A QPointer turns null when its widget is destroyed, by the delete after a purge or by the
    // owner window, so the null test in PurgeDatabaseCommand is enough to know when to build a new
    // dialog.
    static QPointer<frmPurge> dialog;
    return dialog;
}

// The entries the grid shows, by their hidden ID column.
std::vector<qint64> listedIds()
{
    std::vector<qint64> ids;
    const int rows = ListingRowCount();
    // Clamped at 0 before the cast: a count of -1 would otherwise become a huge unsigned size and
    // make reserve throw.
    ids.reserve(std::size_t(std::max(rows, 0)));
    for (int row = 1; row <= rows; ++row) {
        bool ok = false;
        const qint64 id = ListingCell(row, col::ID).toLongLong(&ok);
        // A cell that does not read as a whole number is left out, so no made-up ID 0 enters the
        // selection.
        if (ok)
            ids.push_back(id);
    }
    return ids;
}

// Reads the widgets of a dialog that is already hidden, and tests one button only, since the other
// must then be checked. A date selection leaves listingQuery empty, which is why the caller checks
// the mode before the query.
PurgeSelection selectionOf(const frmPurge& dialog)
{
    PurgeSelection selection;
    if (dialog.optPurge[0]->isChecked()) {
        selection.mode = PurgeMode::ThroughDate;
        selection.through = dialog.dtPurge->date();
        return selection;
    }
    selection.mode = PurgeMode::Displayed;
    selection.listingQuery = Listing().CurrentQuery;
    // After "first 10,000 only" the query still covers every entry: the
    // purge takes exactly the rows listed.
    if (Listing().ShowsFirstRowsOnly)
        selection.listedIds = listedIds();
    return selection;
}

} // namespace

frmPurge::frmPurge(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("frmPurge"));
    setWindowTitle(QStringLiteral("Purge Database"));
    setModal(true);

    optPurge[0] = Named(new QRadioButton(QStringLiteral("Purge all entries up to and including:"), this), ArrayName("optPurge", 0));
    optPurge[1] = Named(new QRadioButton(QStringLiteral("Purge all entries currently on display"), this), ArrayName("optPurge", 1));
    // Radio buttons of one parent exclude each other, so with this one set there is one choice at
    // all times.
    optPurge[0]->setChecked(true);
    dtPurge = Named(new DatePicker(this), QStringLiteral("dtPurge"));
    // The first day of the month before this one.
    const QDate monthAgo = QDate::currentDate().addMonths(-1);
    // addMonths shortens the day where the month is shorter: 31 March gives the last day of
    // February, and the fixed day 1 then makes it 1 February.
    dtPurge->setDate(QDate(monthAgo.year(), monthAgo.month(), 1));
    Label1 = Named(new QLabel(QStringLiteral("(You should use this option with the Report mode to set a particular range of "
                                             "entries to purge.)"),
                              this),
                   QStringLiteral("Label1"));
    Label1->setWordWrap(true);
    chkArchive = Named(new QCheckBox(QStringLiteral("Copy all purged entries to a text file for archiving."), this),
                       QStringLiteral("chkArchive"));
    cmdPurge = Named(new QPushButton(QStringLiteral("Purge Now"), this), QStringLiteral("cmdPurge"));
    cmdCancel = Named(new QPushButton(QStringLiteral("Cancel"), this), QStringLiteral("cmdCancel"));
    // Buttons in a QDialog are auto-default unless told otherwise; without these two lines Enter
    // in another field could press Purge Now.
    cmdPurge->setAutoDefault(false);
    cmdCancel->setAutoDefault(false);

    auto* layout = new QGridLayout(this);
    layout->addWidget(optPurge[0], 0, 0);
    layout->addWidget(dtPurge, 0, 1);
    layout->addWidget(optPurge[1], 1, 0, 1, 2);
    layout->addWidget(Label1, 2, 0, 1, 2);
    // Row 3 holds no widget; its minimum height is the gap above the archive box.
    layout->setRowMinimumHeight(3, 8);
    layout->addWidget(chkArchive, 4, 0, 1, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdPurge);
    buttons->addWidget(cmdCancel);
    layout->addLayout(buttons, 5, 0, 1, 2);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // Without a limit the word-wrapped label could widen the dialog, whose size follows the
    // layout's hint.
    Label1->setMaximumWidth(380);

    connect(cmdPurge, &QPushButton::clicked, this, &frmPurge::cmdPurge_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmPurge::cmdCancel_Click);
}

bool frmPurge::PurgeDB()
{
    // Reset at each opening, because the object is reused: a Yes from an earlier run must not
    // count when this one is closed by its title bar.
    m_confirmed = false;
    if (QWidget* owner = DialogOwner() ? DialogOwner() : parentWidget()) {
        // The size must be settled before the move, which subtracts half the frame: an owner
        // centred at (500, 400) and a frame of 400 by 200 put the corner at (300, 300).
        adjustSize();
        move(owner->frameGeometry().center() - QPoint(frameGeometry().width() / 2, frameGeometry().height() / 2));
    }
    DialogScript<frmPurge>::run(*this);
    return m_confirmed;
}

QString PurgeQuestion(const QString& description)
{
    return QStringLiteral("This will permanently remove the selected") + kCrLf + QStringLiteral("records from the '") + description
        + QStringLiteral("' database.") + kCrLf + kCrLf + QStringLiteral("Are you sure?");
}

// A No returns with the dialog still open and m_confirmed still false. After a Yes the dialog is
// only hidden, so selectionOf can still read its widgets.
void frmPurge::cmdPurge_Click()
{
    QString description;
    try {
        description = DescriptionOfLog(App().CurrentLog);
    } catch (const std::exception&) {
        // The question names no database then.
    }
    MessageRequest question;
    question.text = PurgeQuestion(description);
    question.title = QStringLiteral("Purge Database");
    question.buttons = MsgButtons::YesNo;
    question.defaultButton = 1;
    if (Modal::message(this, question) != MsgResult::Yes)
        return;
    m_confirmed = true;
    hide();
    setResult(QDialog::Accepted);
}

void frmPurge::cmdCancel_Click()
{
    m_confirmed = false;
    reject();
}

void PurgeDatabaseCommand(QWidget* owner)
{
    QPointer<frmPurge>& dialog = keptDialog();
    if (!dialog)
        dialog = new frmPurge(owner);
    if (!dialog->PurgeDB())
        return;

    AppState& app = App();
    // Taken once, so the count and the purge work from the same selection whatever the listing
    // does in between.
    const PurgeSelection selection = selectionOf(*dialog);
    qint64 count = 0;
    if (selection.mode == PurgeMode::ThroughDate || !selection.listingQuery.isEmpty()) {
        try {
            if (selection.mode == PurgeMode::Displayed)
                PrepareListingQuery();
            count = CountPurgeEntries(selection, app.CurrentLog);
        } catch (const std::exception& e) {
            // A selection the engine refuses counts as nothing selected.
            ReportError(QStringLiteral("ExecuteQuery"), e);
        }
    }
    // Zero also covers a display mode without a query and a count that threw, so this message can
    // follow an error report.
    if (count == 0) {
        Modal::message(owner, kNothingToPurge, MsgIcon::Information);
        return;
    }

    // From here every way out must end the busy state; the failure path does it through clearBusy.
    SetBusy(true);
    PurgeOptions options;
    options.table = app.CurrentLog;
    options.defaultZone = ReadSetting(keys::GMT);
    if (dialog->chkArchive->isChecked()) {
        options.archivePath = GetFileName(owner, FileDialogMode::Save, QStringLiteral("Enter filename to archive to..."),
                                          QStringLiteral("ksarchive.txt"),
                                          {{QStringLiteral("Text Files"), QStringLiteral("*.txt")},
                                           {QStringLiteral("All Files"), QStringLiteral("*.*")}},
                                          app.ProgramFolder, QStringLiteral("txt"));
        // No file name means the archive was called off, and the purge with it, rather than
        // purging without a copy.
        if (options.archivePath.isEmpty()) {
            SetBusy(false);
            return;
        }
        // Resolved once: the file written is the one the dialog asked about.
        options.archiveTarget = ResolveUserFile(options.archivePath);
    }

    // No import into the file (ours or kestrel-cli's) while it is purged and
    // rewritten by the compaction, and no second purge.
    const MaintenanceLocks locks = LockForMaintenance(app.DatabasePath);
    // Checked before the first change to the database; locks stays in scope through the compaction
    // and the refresh.
    if (!locks.taken()) {
        SetBusy(false);
        Modal::message(owner, locks.refusal, MsgIcon::Exclamation);
        return;
    }

    qint64 purged = 0;
    try {
        ShowMsg(QStringLiteral("Purging database..."));
        options.progress = [](qint64 done, qint64 total) {
            Progress(done, total);
            YieldEvents(1);
        };
        purged = PurgeEntries(selection, options);
    } catch (const std::exception& e) {
        // Returning here skips the compaction and keeps both the grid and the dialog as they were.
        ReportOptions report;
        report.closeProgress = true;
        report.clearBusy = true;
        ReportError(kPurgeLabel, e, report);
        return;
    }
    CompactDB(app.DatabasePath, false);

    // The rows may name entries that are gone, so they leave the grid before the message box waits
    // for the user.
    ClearGrid();
    // This also nulls the kept pointer, so the next opening starts with the default choices. The
    // dialog must not be read below; the archive path comes from options.
    delete dialog.data();
    SetBusy(false);
    CloseMsg();
    Modal::message(owner, QStringLiteral("%1 records purged.").arg(purged) + kCrLf, MsgIcon::Information);
    RefreshListing(true);
    QString said = QStringLiteral("Purged ") + CountedText(purged, QStringLiteral("entry"), QStringLiteral("entries"));
    if (!options.archivePath.isEmpty())
        said += QStringLiteral(", archived to ") + QDir::toNativeSeparators(options.archivePath);
    ShowStatusLine(said);
}

} // namespace kestrel
