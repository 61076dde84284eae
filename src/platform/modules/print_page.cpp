// The page the system's printing gives a PDF printer (the default printer's
// paper, A4 or Letter), built as a module of its own (libkestrel_print.so)
// that platform/pdf_page.cpp loads when a program without windows writes a
// PDF: Qt Print Support pulls Qt Widgets in, which no other command needs.
// Only Qt Core, Gui and Print Support are linked here.
#include <QPageLayout>
#include <QPrinter>

namespace {

QPageLayout systemPdfPage()
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    return printer.pageLayout();
}

} // namespace

// The one entry point, looked up by name (platform/pdf_page.cpp): the
// function that gives the page.
extern "C" Q_DECL_EXPORT void* kestrel_print_pdf_page()
{
    return reinterpret_cast<void*>(&systemPdfPage);
}
