/*
 * Lists the databases by description and lets the user open, rename or delete the selected one.
 * The list keeps nothing but the descriptions, so each action hands the selected text to the
 * functions of log_tables.h, which find the table by it. Opening closes the dialog, while a rename
 * or delete leaves it up and reads the list again. Database errors are caught and reported here,
 * since an exception must not pass through Qt's event loop.
 */
#include "database/open_db_dialog.h"

#include "core/app_state.h"
#include "core/diagnostics.h"
#include "core/dialog_script.h"
#include "core/text.h"
#include "core/window_host.h"
#include "database/data_access.h"
#include "database/log_tables.h"
#include "database/new_db_dialog.h"
#include "platform/modal.h"
#include "platform/twips.h"
#include "platform/widget_names.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace kestrel {

frmOpenDB::frmOpenDB(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("frmOpenDB"));
    setWindowTitle(QStringLiteral("Select Database"));
    setModal(true);

    listDatabases = Named(new QListWidget(this), QStringLiteral("listDatabases"));
    listDatabases->setMinimumSize(TwipsToPixels(3600, this), TwipsToPixels(2400, this));
    cmdOpen = Named(new QPushButton(QStringLiteral("Open"), this), QStringLiteral("cmdOpen"));
    QFont bold = cmdOpen->font();
    bold.setBold(true);
    cmdOpen->setFont(bold);
    cmdOpen->setDefault(true);
    cmdRename = Named(new QPushButton(QStringLiteral("Rename"), this), QStringLiteral("cmdRename"));
    cmdDelete = Named(new QPushButton(QStringLiteral("Delete"), this), QStringLiteral("cmdDelete"));
    cmdCancel = Named(new QPushButton(QStringLiteral("Cancel"), this), QStringLiteral("cmdCancel"));
    // A focused button would otherwise become the default, and Enter could then delete instead of
    // open.
    for (QPushButton* button : {cmdRename, cmdDelete, cmdCancel})
        button->setAutoDefault(false);

    auto* buttons = new QVBoxLayout;
    for (QPushButton* button : {cmdOpen, cmdRename, cmdDelete})
        buttons->addWidget(button);
    buttons->addStretch();
    buttons->addWidget(cmdCancel);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(listDatabases);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(cmdOpen, &QPushButton::clicked, this, &frmOpenDB::cmdOpen_Click);
    // The signal's item is not needed: the double click has already selected it, and the slot
    // reads the selection.
    connect(listDatabases, &QListWidget::itemDoubleClicked, this, &frmOpenDB::cmdOpen_Click);
    connect(cmdRename, &QPushButton::clicked, this, &frmOpenDB::cmdRename_Click);
    connect(cmdDelete, &QPushButton::clicked, this, &frmOpenDB::cmdDelete_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmOpenDB::cmdCancel_Click);

    fillList();
}

void frmOpenDB::fillList()
{
    // Emptied before the query, so a failed read shows no stale entries. The selection goes too,
    // and the buttons find nothing selected until the user picks again.
    listDatabases->clear();
    try {
        for (const LogTableInfo& log : ListLogTables())
            listDatabases->addItem(log.description);
    } catch (const std::exception& e) {
        ReportError(QStringLiteral("ExecuteQuery"), e);
    }
}

QString frmOpenDB::selectedDescription() const
{
    const QListWidgetItem* item = listDatabases->currentItem();
    // Qt keeps the current item apart from the selection, so an item can be current without being
    // highlighted. Such an item counts as no choice.
    return item && item->isSelected() ? item->text() : QString();
}

void frmOpenDB::listChanged()
{
    fillList();
    // Changes already made are not undone by reject, so from here on the button just closes the
    // dialog.
    cmdCancel->setText(QStringLiteral("Close"));
}

void frmOpenDB::OpenDB(const QString& description)
{
    try {
        const std::optional<QString> name = FindLogByDescription(description);
        // A name that is not a plain log table name is refused with a message; a description with
        // no table does nothing. In both cases the current log stays as it was.
        if (name && !IsPlainLogTableName(*name))
            Modal::message(this, kUnusableLogTableText, MsgIcon::Exclamation);
        else if (name)
            SetCurrentLog(*name);
    } catch (const std::exception& e) {
        ReportError(QStringLiteral("ExecuteQuery"), e);
    }
}

void frmOpenDB::cmdOpen_Click()
{
    const QString description = selectedDescription();
    if (!description.isEmpty())
        OpenDB(description);
    // Closes in every case: with nothing selected, and after a refusal or error in OpenDB as well.
    accept();
}

void frmOpenDB::cmdRename_Click()
{
    const QString oldDescription = selectedDescription();
    if (oldDescription.isEmpty())
        return;
    frmNewDB dialog(this);
    const QString newDescription = dialog.Rename(oldDescription);
    // Empty means cancelled. The comparison is case-sensitive, so "Web" changed to "web" still
    // goes on to the rename.
    if (newDescription.isEmpty() || newDescription == oldDescription)
        return;
    try {
        RenameLogTable(oldDescription, newDescription);
    } catch (const std::exception& e) {
        ReportError(QStringLiteral("ExecuteCommand"), e);
    }
    // Also reached after an error, so that the list shows what the file really holds.
    listChanged();
}

void frmOpenDB::cmdDelete_Click()
{
    const QString description = selectedDescription();
    if (description.isEmpty())
        return;
    try {
        // The refusals come before the question: nothing to confirm.
        if (const std::optional<DeleteLogOutcome> refusal = DeleteLogRefusal(description, App().CurrentLog)) {
            if (*refusal != DeleteLogOutcome::NotFound)
                Modal::message(this, DeleteLogRefusalText(*refusal), MsgIcon::Information);
            return;
        }
        // No and Cancel both leave before listChanged, so the list and the button's caption stay
        // as they are.
        if (Modal::message(this, QStringLiteral("Are you sure you want to delete the database, ") + kCrLf + description + QStringLiteral(" ?"),
                           MsgIcon::Question, MsgButtons::YesNoCancel)
            != MsgResult::Yes)
            return;
        // The outcome is looked at again because the first test was made before the question, and
        // things may have changed while it stood open. NotFound needs no message: the log is gone,
        // as the user wanted.
        const DeleteLogOutcome outcome = DeleteLogTable(description, App().CurrentLog);
        if (outcome != DeleteLogOutcome::Deleted && outcome != DeleteLogOutcome::NotFound)
            Modal::message(this, DeleteLogRefusalText(outcome), MsgIcon::Information);
    } catch (const std::exception& e) {
        ReportError(QStringLiteral("ExecuteCommand"), e);
    }
    listChanged();
}

void frmOpenDB::cmdCancel_Click()
{
    reject();
}

void ShowSelectDatabase(QWidget* parent)
{
    frmOpenDB dialog(parent);
    QWidget* owner = DialogOwner() ? DialogOwner() : parent;
    if (owner) {
        dialog.adjustSize();
        dialog.move(owner->frameGeometry().center() - QPoint(dialog.frameGeometry().width() / 2, dialog.frameGeometry().height() / 2));
    }
    // The result is not needed, because opening a database has already set the current log.
    DialogScript<frmOpenDB>::run(dialog);
}

} // namespace kestrel
