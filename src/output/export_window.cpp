/*
 * Lets the user choose delimiter, layout, header and file name, then runs the export, and also
 * copies the listing to the clipboard without a window. The export button checks the input, asks
 * before replacing a file, loads the look-ups the chosen layout needs and hands everything to
 * ExportToFile. A failure is reported and leaves the window open for another try; success closes
 * it with a line in the status bar. OverwriteConfirmed carries the user's consent between the Save
 * dialog, the name box and the export. The file name outlives the window in a static string, which
 * done() writes and the next window reads.
 */
#include "output/export_window.h"

#include "core/app_state.h"
#include "core/diagnostics.h"
#include "core/dialog_script.h"
#include "core/file_dialogs.h"
#include "core/helpers.h"
#include "core/status_line.h"
#include "core/window_position.h"
#include "database/data_access.h"
#include "import/db_settings.h"
#include "output/export_format.h"
#include "output/listing_export_rows.h"
#include "platform/modal.h"
#include "platform/user_file.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QVBoxLayout>

#include <optional>

namespace kestrel {

namespace {

constexpr int kMaxPath = 255;

// The file name of the last export in this run; not kept between runs.
QString& lastFileName()
{
    // Returned by reference, so done() assigns to the same string that startFileName() reads for
    // the next window.
    static QString name;
    return name;
}

QString startFileName()
{
    if (!lastFileName().isEmpty())
        return lastFileName();
    QString folder = App().ProgramFolder;
    // The separator is added only when missing, so a folder stored with or without one gives the
    // same name.
    if (!folder.endsWith(QLatin1Char('/')) && !folder.endsWith(QLatin1Char('\\')))
        folder += QLatin1Char('/');
    return folder + QStringLiteral("kestrel.csv");
}

// Returns an empty text when the setting cannot be read. The header builder leaves out empty
// lines, so a failure here costs one line and not the export.
QString logSetting(const char* field)
{
    try {
        return GetDBSetting(App().CurrentLog, QString::fromLatin1(field), QString()).toString();
    } catch (const std::exception&) {
        // A header line missing from the file is no reason to stop.
        return QString();
    }
}

} // namespace

// CustomizeWindowHint with the title hint alone gives a title bar without a close button, which
// fits closeEvent() ignoring the request.
frmExport::frmExport(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("frmExport"));
    setWindowTitle(QStringLiteral("Export to File"));
    setModal(true);

    auto* delimiters = new QGroupBox(QStringLiteral("Delimiter"), this);
    delimiters->setObjectName(QStringLiteral("fraDelimiter"));
    auto* delimiterGroup = new QButtonGroup(this);
    const char* captions[] = {"Comma", "TAB", "Other:"};
    auto* delimiterRow = new QHBoxLayout(delimiters);
    // The position in `captions` is the one delimiter() tests: 0 is the comma, 1 the TAB, 2 the
    // typed character.
    for (int i = 0; i < 3; ++i) {
        optDelimiter[std::size_t(i)] = new QRadioButton(QString::fromLatin1(captions[i]), delimiters);
        optDelimiter[std::size_t(i)]->setObjectName(QStringLiteral("optDelimiter_%1").arg(i));
        delimiterGroup->addButton(optDelimiter[std::size_t(i)], i);
        delimiterRow->addWidget(optDelimiter[std::size_t(i)]);
    }
    optDelimiter[0]->setChecked(true);
    txtDelimiter = new QLineEdit(QStringLiteral(";"), delimiters);
    txtDelimiter->setObjectName(QStringLiteral("txtDelimiter"));
    // Limits the text to one character, but the box can still be emptied; ExportDelimiterProblem
    // refuses that when the export starts.
    txtDelimiter->setMaxLength(1);
    txtDelimiter->setFixedWidth(txtDelimiter->fontMetrics().horizontalAdvance(QStringLiteral("WW")) + 12);
    delimiterRow->addWidget(txtDelimiter);
    delimiterRow->addStretch(1);

    cmbFormat = new QComboBox(this);
    cmbFormat->setObjectName(QStringLiteral("cmbFormat"));
    // The order must follow ExportLayout, because cmdExport_Click casts the list index straight to
    // it.
    cmbFormat->addItems({QStringLiteral("ZALog Format"), QStringLiteral("Extended1 (Host Name)"),
                         QStringLiteral("Extended2 (Host + Port Type)")});
    cmbFormat->setCurrentIndex(0);

    chkHeader = new QCheckBox(QStringLiteral("Include column headers in first line:"), this);
    chkHeader->setObjectName(QStringLiteral("chkHeader"));
    // Puts the box to the right of its caption, which is why the caption ends in a colon.
    chkHeader->setLayoutDirection(Qt::RightToLeft);
    chkHeader->setChecked(true);

    txtFilename = new QLineEdit(startFileName(), this);
    txtFilename->setObjectName(QStringLiteral("txtFilename"));
    txtFilename->setMaxLength(kMaxPath);
    cmdSaveAs = new QPushButton(this);
    cmdSaveAs->setObjectName(QStringLiteral("cmdSaveAs"));
    cmdSaveAs->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    cmdSaveAs->setToolTip(QStringLiteral("Browse"));
    // Push buttons in a QDialog are auto-default, so Enter in the file name would also click one
    // of them. With this off for all three buttons, Enter acts through returnPressed alone.
    cmdSaveAs->setAutoDefault(false);

    cmdExport = new QPushButton(QStringLiteral("Export"), this);
    cmdExport->setObjectName(QStringLiteral("cmdExport"));
    cmdExport->setAutoDefault(false);
    cmdCancel = new QPushButton(QStringLiteral("Cancel"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    cmdCancel->setAutoDefault(false);

    auto* form = new QGridLayout;
    form->addWidget(new QLabel(QStringLiteral("Format:"), this), 0, 0);
    form->addWidget(cmbFormat, 0, 1, 1, 2);
    form->addWidget(chkHeader, 1, 0, 1, 3, Qt::AlignLeft);
    form->addWidget(new QLabel(QStringLiteral("File:"), this), 2, 0);
    form->addWidget(txtFilename, 2, 1);
    form->addWidget(cmdSaveAs, 2, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdExport);
    buttons->addWidget(cmdCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(delimiters);
    layout->addLayout(form);
    layout->addLayout(buttons);
    setMinimumWidth(420);

    connect(cmdExport, &QPushButton::clicked, this, &frmExport::cmdExport_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmExport::cmdCancel_Click);
    connect(cmdSaveAs, &QPushButton::clicked, this, &frmExport::cmdSaveAs_Click);
    // Enter in the file name starts the export.
    connect(txtFilename, &QLineEdit::returnPressed, this, &frmExport::cmdExport_Click);
    // A typed name has not been confirmed by the Save dialog.
    connect(txtFilename, &QLineEdit::textEdited, this, [this] { OverwriteConfirmed = false; });
}

QString frmExport::delimiter() const
{
    // The comma needs no test of its own: one button of the group is always checked, so it is what
    // remains after the other two.
    if (optDelimiter[1]->isChecked())
        return QStringLiteral("\t");
    if (optDelimiter[2]->isChecked())
        return txtDelimiter->text();
    return QStringLiteral(",");
}

void frmExport::cmdExport_Click()
{
    const QString d = delimiter();
    // Each check returns with the window still open, so the user can correct the entry and try
    // again.
    if (const QString problem = ExportDelimiterProblem(d); !problem.isEmpty()) {
        Modal::message(this, problem, MsgIcon::Exclamation, MsgButtons::Ok, QStringLiteral("No delimiter set"));
        return;
    }
    const QString path = txtFilename->text().trimmed();
    if (path.isEmpty()) {
        Modal::message(this, QStringLiteral("Please enter the name of the file to export to."), MsgIcon::Exclamation);
        txtFilename->setFocus();
        return;
    }
    // Resolved once: the file written is the one asked about.
    const UserFileTarget target = ResolveUserFile(path);
    if (target.exists && !OverwriteConfirmed) {
        // No and Cancel act alike: nothing is written and the window stays.
        if (Modal::message(this, QStringLiteral("File already exists, do you wish to overwrite?"), MsgIcon::Question,
                           MsgButtons::YesNoCancel)
            != MsgResult::Yes)
            return;
        // Kept for a second try: if the export fails, pressing the button again with the same name
        // does not repeat the question. Typing in the name box clears it.
        OverwriteConfirmed = true;
    }

    ExportOptions options;
    options.layout = static_cast<ExportLayout>(cmbFormat->currentIndex());
    options.delimiter = d;
    options.header = chkHeader->isChecked();
    // Only the ZALog header writes these two lines, so the settings are not read for the other
    // layouts or when the header is off.
    if (options.layout == ExportLayout::ZALog && options.header) {
        options.clientLine = logSetting("Client");
        options.winVerLine = logSetting("WinVer");
    }

    // Both ways out have to end the busy state: a failure through `clearBusy` in the report, a
    // success through SetBusy(false).
    SetBusy(true);
    ExportResult result;
    try {
        // Declared outside the condition because the line builder keeps a pointer to it while the
        // rows are written. It stays empty, and null is passed, for the other layouts or without a
        // loaded log.
        std::optional<PortTypes> ports;
        if (options.layout == ExportLayout::Extended2 && Db().LogLoaded())
            ports = PortTypes::load(Db().connection());
        // Loaded before ExportToFile is called, so an exception here leaves the target file
        // untouched. Without a loaded log the pointer stays null and the times keep their zone
        // text.
        if (options.layout == ExportLayout::ZALog && Db().LogLoaded())
            options.zoneless = std::make_shared<ZonelessEntries>(ZonelessEntries::load(Db().connection(), App().CurrentLog));
        ListingExportRows rows;
        result = ExportToFile(target, rows, options, ports ? &*ports : nullptr);
    } catch (const std::exception& e) {
        // `result.ok` is still false here, since the assignment never took place, so the branch
        // below reports exceptions and write errors alike.
        result.error = DescribeException(e);
    }
    if (!result.ok) {
        ReportOptions report;
        report.clearBusy = true;
        ReportError(QStringLiteral("Export"),
                    result.permissionDenied ? result.error + QStringLiteral(", file already open?") : result.error, report);
        return;
    }
    SetBusy(false);
    // The absolute path is shown, so a name typed without a folder still tells where the file
    // went.
    ShowStatusLine(QStringLiteral("Saved ") + CountedText(result.rows, QStringLiteral("entry"), QStringLiteral("entries"))
                   + QStringLiteral(" to ") + QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath())
                   + (result.inexact ? QStringLiteral(" (characters Windows-1252 lacks written as \"?\")") : QString()));
    // Ends in done(), which remembers the file name.
    accept();
}

void frmExport::cmdSaveAs_Click()
{
    QString start = txtFilename->text();
    // A start text that names no file gets one: on Windows, "D:" becomes "D:\Kestrel.csv", and a
    // text ending in a slash or backslash has just the name added.
    if (start.endsWith(QLatin1Char(':')))
        start += QDir::separator() + QStringLiteral("Kestrel.csv");
    else if (start.endsWith(QLatin1Char('\\')) || start.endsWith(QLatin1Char('/')))
        start += QStringLiteral("Kestrel.csv");
    const QString chosen = GetFileName(this, FileDialogMode::Save, QStringLiteral("Export to file..."), start,
                                       {{QStringLiteral("All Files"), QStringLiteral("*.*")}});
    // An empty answer leaves both the name and the earlier consent as they were.
    if (!chosen.isEmpty()) {
        // setText() does not emit textEdited, so the handler that withdraws the consent does not
        // run for a name chosen here.
        txtFilename->setText(chosen);
        // The dialog has asked about replacing it already.
        OverwriteConfirmed = true;
    }
    txtFilename->setFocus();
}

void frmExport::cmdCancel_Click()
{
    reject();
}

// accept() and reject() both come through here, Escape included, so the name is remembered after
// Cancel as well.
void frmExport::done(int result)
{
    lastFileName() = txtFilename->text();
    QDialog::done(result);
}

void frmExport::closeEvent(QCloseEvent* event)
{
    // No close box: the window closes by its buttons and Escape.
    event->ignore();
}

void ShowExportWindow(QWidget* parent)
{
    // Built anew for each call: delimiter, layout and header start from their defaults, and only
    // the file name is carried over.
    frmExport window(parent);
    CentreOverMainWindow(&window);
    DialogScript<frmExport>::run(window);
}

void ExportToClipboard()
{
    SetBusy(true);
    try {
        QClipboard* clipboard = QGuiApplication::clipboard();
        // Emptied before the text is built, so after a failure the user does not paste older
        // content in the belief that it is the listing.
        clipboard->clear();
        ListingExportRows rows;
        // The whole listing is put together in memory before the clipboard gets it, unlike the
        // file export, which works in pieces.
        clipboard->setText(ExportClipboardText(rows));
        SetBusy(false);
        ShowStatusLine(QStringLiteral("Copied ") + CountedText(rows.rowCount(), QStringLiteral("entry"), QStringLiteral("entries"))
                       + QStringLiteral(" to the clipboard"));
    } catch (const std::exception& e) {
        ReportOptions options;
        options.closeProgress = true;
        // The exception may come before SetBusy(false) was reached, so the report has to end the
        // busy state.
        options.clearBusy = true;
        ReportError(QStringLiteral("ExportClip"), e, options);
    }
}

} // namespace kestrel
