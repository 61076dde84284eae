/*
 * Lets the user choose orientation, quality, colour and grid lines, then prints the listing grid
 * on a printer or into a PDF file. Pressing Print turns the controls into PrintOptions, wraps the
 * grid in a GridPrintSource and passes both to PrintGrid or PrintGridToPdf, whose result lands in
 * m_outcome. Between pages the job lets events run, so Cancel can set PrintCancelled while the
 * print call is still on the stack; m_printing keeps the window open until that call has returned.
 * The path of the last finished PDF outlives the window and is offered the next time.
 */
#include "output/print_window.h"

#include "browser/listing.h"
#include "browser/listing_host.h"
#include "core/app_state.h"
#include "core/diagnostics.h"
#include "core/dialog_script.h"
#include "core/file_dialogs.h"
#include "core/helpers.h"
#include "core/settings.h"
#include "core/status_line.h"
#include "core/window_position.h"
#include "output/grid_print.h"
#include "platform/flex_grid.h"
#include "platform/modal.h"
#include "platform/printer.h"
#include "platform/user_file.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPageLayout>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace kestrel {

namespace {

// N is deduced from both the labels and the button array, so a caption list that does not match
// its array fails to compile. The button's index is its group id and the end of its object name,
// as in optQuality_0.
template <std::size_t N>
QGroupBox* optionGroup(QWidget* parent, const char* caption, const char* name, const char* const (&labels)[N],
                       std::array<QRadioButton*, N>& buttons)
{
    auto* box = new QGroupBox(QString::fromLatin1(caption), parent);
    auto* layout = new QHBoxLayout(box);
    auto* group = new QButtonGroup(box);
    for (std::size_t i = 0; i < N; ++i) {
        buttons[i] = new QRadioButton(QString::fromLatin1(labels[i]), box);
        buttons[i]->setObjectName(QStringLiteral("%1_%2").arg(QString::fromLatin1(name)).arg(i));
        group->addButton(buttons[i], int(i));
        layout->addWidget(buttons[i]);
    }
    layout->addStretch(1);
    return box;
}

// Returned by reference so that printToPdf can store into it. It lasts for the run of the program
// and is empty until a PDF has been finished.
QString& lastPdfFile()
{
    static QString path;
    return path;
}

} // namespace

int PrintResolution(PrintQuality quality)
{
    switch (quality) {
    case PrintQuality::Draft: return 150;
    case PrintQuality::Medium: return 300;
    case PrintQuality::High: return 600;
    }
    // Reached only by a value outside the enumerators, which then counts as Medium.
    return 300;
}

// The window hints leave a title bar without a close button. m_printer may come back null, and the
// rest of the window then offers PDF output only.
frmPrint::frmPrint(const FlexGrid& grid, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint)
    , m_grid(grid)
    , m_printer(MakeDefaultPrinter())
{
    setObjectName(QStringLiteral("frmPrint"));
    setWindowTitle(QStringLiteral("Print"));
    setModal(true);

    lblPrinterName = new QLabel(this);
    lblPrinterName->setObjectName(QStringLiteral("lblPrinterName"));
    lblPrinterName->setWordWrap(true);

    const char* const orientations[] = {"Portrait", "Landscape"};
    const char* const qualities[] = {"Draft", "Medium", "High"};
    const char* const colours[] = {"Colour", "Monochrome"};
    const char* const grids[] = {"On", "Off"};
    QGroupBox* fraOrientation = optionGroup(this, "Orientation:", "optOrientation", orientations, optOrientation);
    QGroupBox* fraQuality = optionGroup(this, "Quality:", "optQuality", qualities, optQuality);
    QGroupBox* fraColour = optionGroup(this, "", "optColour", colours, optColour);
    QGroupBox* fraGrid = optionGroup(this, "Grid lines:", "optGrid", grids, optGrid);

    chkPdf = new QCheckBox(QStringLiteral("Print to a PDF file:"), this);
    chkPdf->setObjectName(QStringLiteral("chkPdf"));
    // The last PDF finished in this run comes first, otherwise kestrel.pdf in the program folder,
    // or in the home folder when no program folder is set.
    QString pdf = lastPdfFile();
    if (pdf.isEmpty())
        pdf = QDir(App().ProgramFolder.isEmpty() ? QDir::homePath() : App().ProgramFolder).filePath(QStringLiteral("kestrel.pdf"));
    txtPdfFile = new QLineEdit(QDir::toNativeSeparators(pdf), this);
    txtPdfFile->setObjectName(QStringLiteral("txtPdfFile"));
    txtPdfFile->setMaxLength(255);
    cmdBrowse = new QPushButton(QStringLiteral("Browse..."), this);
    cmdBrowse->setObjectName(QStringLiteral("cmdBrowse"));
    // Buttons in a QDialog are auto-default, so a focused one would take Enter for itself. With
    // this off, here and on Cancel, Enter stays with Print.
    cmdBrowse->setAutoDefault(false);

    cmdPrint = new QPushButton(QStringLiteral("Print"), this);
    cmdPrint->setObjectName(QStringLiteral("cmdPrint"));
    cmdPrint->setDefault(true);
    cmdCancel = new QPushButton(QStringLiteral("Cancel"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    cmdCancel->setAutoDefault(false);

    auto* pdfRow = new QHBoxLayout;
    pdfRow->addWidget(chkPdf);
    pdfRow->addWidget(txtPdfFile, 1);
    pdfRow->addWidget(cmdBrowse);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdPrint);
    buttons->addWidget(cmdCancel);
    auto* layout = new QVBoxLayout(this);
    auto* printing = new QLabel(QStringLiteral("Printing to:"), this);
    layout->addWidget(printing);
    layout->addWidget(lblPrinterName);
    layout->addWidget(fraOrientation);
    layout->addWidget(fraQuality);
    layout->addWidget(fraColour);
    layout->addWidget(fraGrid);
    layout->addLayout(pdfRow);
    layout->addLayout(buttons);
    setMinimumWidth(420);

    // The start values are the printer's own; a PDF starts in portrait,
    // colour, medium.
    bool landscape = false;
    bool colour = true;
    PrintQuality quality = PrintQuality::Medium;
    if (m_printer) {
        lblPrinterName->setText(QLatin1Char(' ') + m_printer->printerName());
        landscape = m_printer->pageLayout().orientation() == QPageLayout::Landscape;
        colour = m_printer->colorMode() == QPrinter::Color;
        const int dpi = m_printer->resolution();
        // The printer's dpi is sorted into three steps, and printing then uses the step's own
        // value: a 1200 dpi printer shows High and prints at 600, a 200 dpi one shows Medium and
        // prints at 300.
        quality = dpi <= 150 ? PrintQuality::Draft : dpi >= 600 ? PrintQuality::High : PrintQuality::Medium;
    } else {
        lblPrinterName->setText(QStringLiteral(" No printer is installed on this computer. The listing can be printed "
                                               "to a PDF file instead."));
        // The box is ticked and locked, so the PDF path is the only one left without a printer.
        chkPdf->setChecked(true);
        chkPdf->setEnabled(false);
    }
    optOrientation[landscape ? 1 : 0]->setChecked(true);
    optColour[colour ? 0 : 1]->setChecked(true);
    optQuality[std::size_t(quality)]->setChecked(true);
    optGrid[0]->setChecked(true);
    const auto pdfChosen = [this] {
        txtPdfFile->setEnabled(chkPdf->isChecked());
        cmdBrowse->setEnabled(chkPdf->isChecked());
    };
    // Called once by hand, because the box may have been ticked above, before toggled was
    // connected.
    pdfChosen();
    connect(chkPdf, &QCheckBox::toggled, this, pdfChosen);
    connect(cmdPrint, &QPushButton::clicked, this, &frmPrint::cmdPrint_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmPrint::cmdCancel_Click);
    connect(cmdBrowse, &QPushButton::clicked, this, &frmPrint::cmdBrowse_Click);
    // textEdited fires for the user's typing but not for setText, so a name put in by Browse keeps
    // its confirmation until it is edited.
    connect(txtPdfFile, &QLineEdit::textEdited, this, [this] { m_overwriteConfirmedFor.clear(); });
}

frmPrint::~frmPrint() = default;

// Must run before PrintGrid, which reads the resolution back from the printer to scale the page.
void frmPrint::applySettings(QPrinter& printer) const
{
    printer.setPageOrientation(optOrientation[1]->isChecked() ? QPageLayout::Landscape : QPageLayout::Portrait);
    printer.setColorMode(optColour[0]->isChecked() ? QPrinter::Color : QPrinter::GrayScale);
    printer.setResolution(PrintResolution(chosenQuality()));
}

// Relies on the buttons standing in the order of the PrintQuality values, since the index is cast
// to the enum.
PrintQuality frmPrint::chosenQuality() const
{
    PrintQuality quality = PrintQuality::Medium;
    for (std::size_t i = 0; i < optQuality.size(); ++i)
        if (optQuality[i]->isChecked())
            quality = PrintQuality(i);
    return quality;
}

void frmPrint::printToPrinter(QPrinter& printer)
{
    applySettings(printer);
    GridPrintSource source(m_grid);
    // Asked after each page: the yield lets a waiting click on Cancel run, and the flag it sets
    // ends the job.
    m_outcome = PrintGrid(printer, source, chosenOptions(), [this](int, int) {
        YieldEvents(1);
        return !PrintCancelled;
    });
}

PrintOptions frmPrint::chosenOptions() const
{
    PrintOptions options;
    options.colour = optColour[0]->isChecked();
    options.gridLines = optGrid[0]->isChecked();
    options.font = m_grid.font();
    // Paper is white whatever the desktop's palette: the light defaults,
    // and the colours the user chose.
    options.colours.resetToDefaults(ColourDefaults::Light);
    // A group without a stored colour keeps its light default. The setting's key is the common
    // prefix with the group number appended.
    for (int i = 0; i < kColourGroupCount; ++i) {
        const QString stored = ReadSetting((QString::fromLatin1(keys::ColourN) + QString::number(i)).toLatin1().constData());
        if (!stored.isEmpty())
            options.colours.set(std::size_t(i), quint32(Val(stored)));
    }
    return options;
}

// Returning early, on an unusable path or a question not answered Yes, leaves m_outcome as
// cmdPrint_Click reset it, with 0 pages and no error, and so the window stays open.
void frmPrint::printToPdf(const QString& path)
{
    // Resolved once: the file written is the one asked about.
    const UserFileTarget target = ResolveUserFile(path);
    if (!target.problem.isEmpty()) {
        Modal::message(this, QStringLiteral("The PDF file cannot be written to %1: %2")
                                 .arg(QDir::toNativeSeparators(path), target.problem),
                       MsgIcon::Exclamation);
        return;
    }
    // A file chosen through Browse has been asked about already.
    if (target.exists && path != m_overwriteConfirmedFor
        && Modal::message(this, QStringLiteral("File already exists, do you wish to overwrite?"), MsgIcon::Question,
                          MsgButtons::YesNoCancel)
            != MsgResult::Yes)
        return;
    PdfPageSettings pages;
    pages.landscape = optOrientation[1]->isChecked();
    pages.resolution = PrintResolution(chosenQuality());
    GridPrintSource source(m_grid);
    // A cancelled or failed job leaves the old file, or none.
    m_outcome = PrintGridToPdf(target, pages, source, chosenOptions(), [this](int, int) {
        YieldEvents(1);
        return !PrintCancelled;
    });
    if (m_outcome.cancelled || !m_outcome.error.isEmpty())
        return;
    // Remembered only after a complete job, so a failed or cancelled path is not offered next
    // time.
    lastPdfFile() = path;
}

void frmPrint::cmdPrint_Click()
{
    // A missing printer forces the PDF path, which is what makes dereferencing m_printer further
    // down valid.
    const bool pdf = chkPdf->isChecked() || !m_printer;
    const QString pdfPath = txtPdfFile->text().trimmed();
    if (pdf && pdfPath.isEmpty()) {
        Modal::message(this, QStringLiteral("Please enter the name of the PDF file."), MsgIcon::Exclamation);
        return;
    }
    // Events run between pages, so a second click on Print could otherwise start a job inside this
    // one.
    cmdPrint->setEnabled(false);
    SetBusy(true);
    m_printing = true;
    // Clears the result of an earlier attempt in the same window, which an early return from
    // printToPdf would otherwise leave to be read below.
    m_outcome = PrintOutcome();
    if (pdf)
        printToPdf(pdfPath);
    else
        printToPrinter(*m_printer);
    m_printing = false;
    SetBusy(false);
    cmdPrint->setEnabled(true);
    if (!m_outcome.error.isEmpty()) {
        // The window stays open after an error, so another file or setting can be tried.
        ReportError(QStringLiteral("Print"), m_outcome.error);
        return;
    }
    if (m_outcome.cancelled) {
        // The base class is called directly, as this class's own reject() would go through
        // cmdCancel_Click again.
        QDialog::reject();
        return;
    }
    if (m_outcome.pages == 0)
        return;   // stopped before printing (a question answered No)
    // The title row is not an entry: 41 grid rows are reported as 40 entries.
    const QString what = CountedText(ListingHasEntries() ? m_grid.rows() - 1 : 0, QStringLiteral("entry"), QStringLiteral("entries"))
        + QStringLiteral(" on ") + CountedText(m_outcome.pages, QStringLiteral("page"), QStringLiteral("pages"));
    ShowStatusLine(pdf ? QStringLiteral("Saved ") + what + QStringLiteral(" to ") + QDir::toNativeSeparators(QFileInfo(pdfPath).absoluteFilePath())
                       : QStringLiteral("Sent ") + what + QStringLiteral(" to the printer ") + m_printer->printerName());
    accept();
}

// During a job this only raises the flag. The next page callback returns false, and cmdPrint_Click
// closes the window once the print call is back.
void frmPrint::cmdCancel_Click()
{
    PrintCancelled = true;
    YieldEvents(1);
    if (!m_printing)
        QDialog::reject();
}

// QDialog's version would close the window at once, even in the middle of a job.
void frmPrint::reject()
{
    // Escape is Cancel.
    cmdCancel_Click();
}

void frmPrint::cmdBrowse_Click()
{
    const QString chosen = GetFileName(this, FileDialogMode::Save, QStringLiteral("Print to PDF file..."), txtPdfFile->text(),
                                       {{QStringLiteral("PDF Files"), QStringLiteral("*.pdf")}}, QString(), QStringLiteral("pdf"));
    if (!chosen.isEmpty()) {
        txtPdfFile->setText(chosen);
        // Trimmed like the text cmdPrint_Click passes on, since the two are compared as strings. A
        // name cut by the field's 255 character limit no longer matches, and the question is
        // asked.
        m_overwriteConfirmedFor = chosen.trimmed();
    }
}

// QDialog would turn a close request into reject(); here it is dropped, and the window ends
// through its buttons or Escape.
void frmPrint::closeEvent(QCloseEvent* event)
{
    event->ignore();
}

void ShowPrintWindow(QWidget* parent)
{
    ListingHost* host = CurrentListingHost();
    if (!host)
        return;
    // PageCount gives 1 page even for a grid of just the title row, so an empty listing has to be
    // turned away here.
    if (!ListingHasEntries()) {
        Modal::message(parent, QStringLiteral("There is nothing to print: the listing holds no entries."), MsgIcon::Information);
        return;
    }
    frmPrint window(host->listingGrid(), parent);
    CentreOverMainWindow(&window);
    DialogScript<frmPrint>::run(window);
}

} // namespace kestrel
