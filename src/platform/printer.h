#pragma once

#include <QPageLayout>
#include <QString>

#include <memory>

class QPrinter;

namespace kestrel {

// The system's printers, as the Print window meets them. Qt asks the print
// system (CUPS here); a machine without one simply has no printer.

// The default printer's name; empty when the system has no printer.
QString DefaultPrinterName();
// A printer object for the default printer (null when there is none).
std::unique_ptr<QPrinter> MakeDefaultPrinter();
// A printer object that writes a PDF file at `path`.
std::unique_ptr<QPrinter> MakePdfPrinter(const QString& path);
// The page a PDF printer starts with here (the size the system's printing
// chooses, A4 or Letter).
QPageLayout SystemPdfPageLayout();
// Makes SystemPdfPageLayout the page every PDF starts with
// (platform/pdf_page.h): a program with windows calls this at start-up.
void InstallSystemPdfPage();

} // namespace kestrel
