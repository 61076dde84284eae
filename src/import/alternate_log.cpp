/*
 * Lets the user pick a log file, checks that it can be read and hands it to DoImport as an
 * alternate log. Load runs before the dialog is shown and fills it from the stored settings.
 * cmdImport_Click runs the import while the dialog is hidden and only then accepts. Both Import
 * and Cancel end in done, which gives back the update timer that Load may have stopped, so the
 * timer stays held until the import has finished.
 */
#include "import/alternate_log.h"

#include "core/app_state.h"
#include "core/diagnostics.h"
#include "core/dialog_script.h"
#include "core/file_dialogs.h"
#include "core/settings.h"
#include "core/window_host.h"
#include "import/db_settings.h"
#include "import/import_run.h"
#include "import/import_window.h"
#include "import/log_files.h"
#include "platform/modal.h"
#include "platform/twips.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <optional>

namespace kestrel {

namespace {

// 1440 twips make an inch, so at 96 dpi the design size is 316 by 109 pixels.
constexpr int AlternateDesignWidth = 4740;   // twips
constexpr int AlternateDesignHeight = 1635;
constexpr int MaxAlternatePathLength = 255;

// Hands back the pointer with its own type, so a widget can be created, named and assigned in one
// expression.
template <typename T>
T* named(T* widget, const char* name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

// May be null, so callers test it before use.
QTimer* updateTimer() { return ImportWindow().updateTimer; }

// Why a chosen file cannot be imported: empty when it can. An empty file
// gives the bare "Error: ", as there is no failure to name.
std::optional<QString> importProblem(const QString& path)
{
    // A folder or a device is never opened: a pipe would wait for a writer,
    // a device might never end.
    if (const PathKind kind = KindOfPath(path); kind == PathKind::Folder || kind == PathKind::Special)
        return NotAFileText(path, kind);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return file.errorString();
    // This returns an optional that holds an empty string, which still counts as a problem for the
    // caller; only nullopt lets the import go on.
    if (file.size() == 0)
        return QString();
    return std::nullopt;
}

} // namespace

QString AlternateBrowseStart(const QString& typed, const QString& logLocation)
{
    if (typed.isEmpty())
        return logLocation;
    // "D:" becomes "D:", the platform's separator and the file name. A folder typed without a
    // closing separator matches neither test and is returned as typed.
    if (typed.endsWith(u':'))
        return typed + QDir::separator() + QStringLiteral("ZALog.txt");
    if (typed.endsWith(u'/') || typed.endsWith(u'\\'))
        return typed + QStringLiteral("ZALog.txt");
    return typed;
}

frmAlternateLog::frmAlternateLog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("frmAlternateLog"));
    setWindowTitle(QStringLiteral("Import Alternate ZA Log File"));
    setModal(true);

    auto* frame = named(new QGroupBox(QStringLiteral("Log to Import:"), this), "fraAlternate");
    txtAlternate = named(new QLineEdit(frame), "txtAlternate");
    txtAlternate->setMaxLength(MaxAlternatePathLength);
    cmdBrowse = named(new QPushButton(QStringLiteral("..."), frame), "cmdBrowse");
    cmdBrowse->setToolTip(QStringLiteral("Browse"));
    // An auto-default button takes over Enter while it has the focus; with this off here and on
    // Cancel, Enter stays with Import.
    cmdBrowse->setAutoDefault(false);
    cmdBrowse->setFixedWidth(TwipsToPixels(375, this));
    auto* row = new QHBoxLayout(frame);
    row->addWidget(txtAlternate);
    row->addWidget(cmdBrowse);

    chkDelete = named(new QCheckBox(QStringLiteral("Delete file after import"), this), "chkDelete");
    cmdImport = named(new QPushButton(QStringLiteral("Import"), this), "cmdImport");
    cmdCancel = named(new QPushButton(QStringLiteral("Cancel"), this), "cmdCancel");
    cmdImport->setDefault(true);
    cmdCancel->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(chkDelete);
    buttons->addStretch(1);
    buttons->addWidget(cmdImport);
    buttons->addWidget(cmdCancel);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(frame);
    layout->addLayout(buttons);

    connect(cmdBrowse, &QPushButton::clicked, this, &frmAlternateLog::cmdBrowse_Click);
    connect(cmdImport, &QPushButton::clicked, this, &frmAlternateLog::cmdImport_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmAlternateLog::cmdCancel_Click);

    // Width and height are each the larger of design and layout: a design of 316 by 109 with a
    // hint of 340 by 100 gives 340 by 109, so larger fonts are not cut off.
    const QSize design(TwipsToPixels(AlternateDesignWidth, this), TwipsToPixels(AlternateDesignHeight, this));
    setFixedSize(design.expandedTo(layout->sizeHint()));
}

void frmAlternateLog::centreOverMain()
{
    QWidget* owner = DialogOwner() ? DialogOwner() : parentWidget();
    if (!owner)
        return;
    // With the owner's centre at 800,500 and a dialog of 316 by 109, the corner goes to 642,446.
    move(owner->frameGeometry().center() - QPoint(frameGeometry().width() / 2, frameGeometry().height() / 2));
}

void frmAlternateLog::Load()
{
    centreOverMain();
    // An import of its own is about to run from here; a timed one must not
    // start in between.
    if (QTimer* timer = updateTimer(); timer && timer->isActive()) {
        timer->stop();
        // Set only when the timer was running, so done does not start one that was already off.
        m_restartTimer = true;
    }
    txtAlternate->setText(ReadSetting(keys::AlternateLog));
    // Stays 0 when the setting cannot be read, which leaves the delete box unticked instead of
    // keeping the dialog from opening.
    int emptyLog = 0;
    try {
        emptyLog = int(Val(GetDBSetting(App().CurrentLog, QStringLiteral("EmptyLog"), 0).toString()));
    } catch (const std::exception&) {
    }
    chkDelete->setChecked(emptyLog != 0);
}

void frmAlternateLog::cmdBrowse_Click()
{
    // The file dialog processes events; a second click meanwhile would
    // open a second one.
    if (m_browsing)
        return;
    m_browsing = true;
    try {
        const QString start = AlternateBrowseStart(txtAlternate->text(), App().LogLocation);
        const QString chosen = GetFileName(this, FileDialogMode::Open, QStringLiteral("Select Alternate ZA Log"), start,
                                           {{QStringLiteral("Text Files (*.txt)"), QStringLiteral("*.txt")},
                                            {QStringLiteral("All Files (*.*)"), QStringLiteral("*.*")}},
                                           QString(), QStringLiteral("txt"));
        // An empty result leaves the typed path in place.
        if (!chosen.isEmpty())
            txtAlternate->setText(chosen);
    } catch (const std::exception& e) {
        ReportError(QStringLiteral("Alternate LogBrowse"), e);
    }
    // Reached after a reported exception too; otherwise the Browse button would stay dead until
    // the dialog is opened anew.
    m_browsing = false;
}

void frmAlternateLog::cmdImport_Click()
{
    const QString path = txtAlternate->text();
    if (path.isEmpty())
        return;
    // Checked before anything is stored or hidden, so after the message the user can correct the
    // path in the open dialog.
    if (const std::optional<QString> problem = importProblem(path)) {
        Modal::message(this, QStringLiteral("Error: ") + *problem, MsgIcon::Exclamation);
        return;
    }
    // The tick counts for this import only; EmptyLog is not written back here.
    const bool mayEmpty = chkDelete->isChecked();
    WriteSetting(keys::AlternateLog, path);
    hide();
    DoImport(path, DoImportOptions{.alternate = true, .mayEmpty = mayEmpty});
    accept();
}

void frmAlternateLog::cmdCancel_Click() { reject(); }

void frmAlternateLog::done(int result)
{
    // The flag is cleared before the restart, so a second call does not start the timer again.
    if (m_restartTimer) {
        m_restartTimer = false;
        if (QTimer* timer = updateTimer())
            timer->start();
    }
    QDialog::done(result);
}

void ShowAlternateLogDialog(QWidget* parent)
{
    frmAlternateLog dialog(parent);
    dialog.Load();
    DialogScript<frmAlternateLog>::run(dialog);
}

} // namespace kestrel
