#pragma once

#include "output/print_layout.h"

#include <QDialog>

#include <array>
#include <memory>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPrinter;
class QPushButton;
class QRadioButton;

namespace kestrel {

class FlexGrid;

// "Print": the listing on the default printer with the chosen orientation,
// quality, colour and grid lines. Without a printer (or when the user
// prefers) the pages go to a PDF file.
class frmPrint : public QDialog {
    Q_OBJECT
public:
    frmPrint(const FlexGrid& grid, QWidget* parent = nullptr);
    ~frmPrint() override;

    void cmdPrint_Click();
    void cmdCancel_Click();
    void cmdBrowse_Click();

    bool PrintCancelled = false;
    // What the last Print did (tests, the caller's message).
    const PrintOutcome& outcome() const { return m_outcome; }

    QLabel* lblPrinterName = nullptr;
    std::array<QRadioButton*, 2> optOrientation{};
    std::array<QRadioButton*, 3> optQuality{};
    std::array<QRadioButton*, 2> optColour{};
    std::array<QRadioButton*, 2> optGrid{};
    QCheckBox* chkPdf = nullptr;
    QLineEdit* txtPdfFile = nullptr;
    QPushButton* cmdBrowse = nullptr;
    QPushButton* cmdPrint = nullptr;
    QPushButton* cmdCancel = nullptr;

    // Escape is Cancel.
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void applySettings(QPrinter& printer) const;
    PrintQuality chosenQuality() const;
    PrintOptions chosenOptions() const;
    void printToPrinter(QPrinter& printer);
    void printToPdf(const QString& path);

    const FlexGrid& m_grid;
    std::unique_ptr<QPrinter> m_printer;   // the default printer, when there is one
    PrintOutcome m_outcome;
    bool m_printing = false;
    // The PDF file the Save dialog (or its own question) was told to replace.
    QString m_overwriteConfirmedFor;
};

// File > Print: the window, modally; an empty listing is told instead.
void ShowPrintWindow(QWidget* parent);

// The printer settings the window applies, for a printer object: quality
// as dots per inch.
int PrintResolution(PrintQuality quality);

} // namespace kestrel
