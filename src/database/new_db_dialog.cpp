/*
 * Asks for a database's description in one modal dialog that serves two jobs. Create and Rename
 * set the mode, captions and starting text, then run the dialog, and the action button's handler
 * branches on that mode. In create mode the handler makes the table and sets it as current; in
 * rename mode the text is handed back for the caller to apply. Unwanted characters are dropped
 * during editing, and the whole description is checked when the action button is pressed.
 */
#include "database/new_db_dialog.h"

#include "core/app_state.h"
#include "core/diagnostics.h"
#include "core/dialog_script.h"
#include "core/window_host.h"
#include "database/log_tables.h"
#include "platform/modal.h"
#include "platform/twips.h"
#include "platform/widget_names.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace kestrel {

frmNewDB::frmNewDB(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("frmNewDB"));
    setModal(true);

    Label2 = Named(new QLabel(QStringLiteral("Description:"), this), QStringLiteral("Label2"));
    txtDesc = Named(new QLineEdit(this), QStringLiteral("txtDesc"));
    txtDesc->setMaxLength(kMaxLogDescriptionLength);
    txtDesc->setToolTip(QStringLiteral("Enter a brief description for this database"));
    txtDesc->setMinimumWidth(TwipsToPixels(4200, this));
    cmdAction = Named(new QPushButton(QStringLiteral("Create"), this), QStringLiteral("cmdAction"));
    cmdAction->setDefault(true);
    cmdCancel = Named(new QPushButton(QStringLiteral("Cancel"), this), QStringLiteral("cmdCancel"));
    // Without this, Cancel would become the default button when it has the focus, and Enter would
    // no longer mean cmdAction.
    cmdCancel->setAutoDefault(false);

    auto* layout = new QGridLayout(this);
    layout->addWidget(Label2, 0, 0);
    layout->addWidget(txtDesc, 0, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdAction);
    buttons->addWidget(cmdCancel);
    layout->addLayout(buttons, 1, 0, 1, 2);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // textEdited covers keys and pastes alike, and never fires for the
    // program's own setText.
    connect(txtDesc, &QLineEdit::textEdited, this, &frmNewDB::txtDesc_Edited);
    connect(cmdAction, &QPushButton::clicked, this, &frmNewDB::cmdAction_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmNewDB::cmdCancel_Click);
}

void frmNewDB::txtDesc_Edited(const QString& text)
{
    const QString kept = WithoutRefusedCharacters(text);
    if (kept == text)
        return;
    // The cursor stays where the user was typing, less what was dropped
    // before it.
    const int cursor = txtDesc->cursorPosition();
    // With "a*b" and the cursor after the star, the two characters before it filter to "a", so the
    // cursor goes to 1 in "ab".
    const int keptBeforeCursor = int(WithoutRefusedCharacters(text.left(cursor)).size());
    txtDesc->setText(kept);
    txtDesc->setCursorPosition(keptBeforeCursor);
}

void frmNewDB::centreOverMain()
{
    QWidget* owner = DialogOwner() ? DialogOwner() : parentWidget();
    if (!owner)
        return;
    // A dialog not yet shown has no settled size, and the centring below needs one.
    adjustSize();
    move(owner->frameGeometry().center() - QPoint(frameGeometry().width() / 2, frameGeometry().height() / 2));
}

bool frmNewDB::Create()
{
    m_mode = Mode::Create;
    // Reset so that a cancelled run does not report a creation from an earlier one.
    m_created = false;
    setWindowTitle(QStringLiteral("Create New Database"));
    cmdAction->setText(QStringLiteral("Create"));
    txtDesc->clear();
    centreOverMain();
    // The dialog's own result is not used: it is Accepted even when creating the table failed.
    DialogScript<frmNewDB>::run(*this);
    return m_created;
}

QString frmNewDB::Rename(const QString& oldDescription)
{
    m_mode = Mode::Rename;
    setWindowTitle(QStringLiteral("Rename Database"));
    cmdAction->setText(QStringLiteral("Rename"));
    txtDesc->setText(oldDescription);
    centreOverMain();
    if (DialogScript<frmNewDB>::run(*this) != QDialog::Accepted)
        return QString();
    return txtDesc->text();
}

bool frmNewDB::descriptionAccepted()
{
    QString problem;
    try {
        problem = DescriptionProblem(txtDesc->text());
    } catch (const std::exception& e) {
        // A check that could not be made counts as a refusal, so the dialog stays open with the
        // text kept.
        ReportError(m_mode == Mode::Create ? QStringLiteral("CreateDB") : QStringLiteral("Rename"), e);
        return false;
    }
    if (problem.isEmpty())
        return true;
    Modal::message(this, problem, MsgIcon::Exclamation);
    return false;
}

void frmNewDB::cmdAction_Click()
{
    if (!descriptionAccepted())
        return;
    if (m_mode == Mode::Rename) {
        accept();
        return;
    }
    try {
        // The flag is set last, so an exception from either call leaves it false.
        SetCurrentLog(CreateLogTable(txtDesc->text()));
        m_created = true;
    } catch (const std::exception& e) {
        ReportError(QStringLiteral("CreateDB"), e);
    }
    accept();
}

void frmNewDB::cmdCancel_Click()
{
    txtDesc->clear();
    reject();
}

} // namespace kestrel
