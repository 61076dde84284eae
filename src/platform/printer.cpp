/*
 * Wraps Qt's printer classes to name the default printer, build printer objects for paper or PDF,
 * and hand the system's PDF page layout to pdf_page.
 */
#include "platform/printer.h"

#include "platform/pdf_page.h"

#include <QPrinter>
#include <QPrinterInfo>

namespace kestrel {

QString DefaultPrinterName()
{
    const QPrinterInfo info = QPrinterInfo::defaultPrinter();
    // With no default set, the first printer listed stands in for it.
    if (!info.isNull())
        return info.printerName();
    const QList<QPrinterInfo> all = QPrinterInfo::availablePrinters();
    return all.isEmpty() ? QString() : all.front().printerName();
}

std::unique_ptr<QPrinter> MakeDefaultPrinter()
{
    const QString name = DefaultPrinterName();
    if (name.isEmpty())
        return nullptr;
    auto printer = std::make_unique<QPrinter>(QPrinterInfo::printerInfo(name), QPrinter::HighResolution);
    printer->setOutputFormat(QPrinter::NativeFormat);
    return printer;
}

std::unique_ptr<QPrinter> MakePdfPrinter(const QString& path)
{
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(path);
    return printer;
}

QPageLayout SystemPdfPageLayout()
{
    QPrinter printer(QPrinter::HighResolution);
    // The format is set before the layout is read, because the page wanted is the one a PDF
    // printer gets.
    printer.setOutputFormat(QPrinter::PdfFormat);
    return printer.pageLayout();
}

void InstallSystemPdfPage() { SetPdfPageSource(SystemPdfPageLayout); }

} // namespace kestrel
