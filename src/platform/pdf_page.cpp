/*
 * Picks the page layout a PDF starts with: an installed source if there is one, else the print
 * module's function, else A4.
 */
#include "platform/pdf_page.h"

#include "platform/program_module.h"

#include <QPageSize>
#include <QtGlobal>

#include <utility>

namespace kestrel {

namespace {

std::function<QPageLayout()>& pageSource()
{
    // A local static, so it is ready for a caller that runs before main.
    static std::function<QPageLayout()> source;
    return source;
}

QPageLayout a4()
{
    return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(10, 10, 10, 10), QPageLayout::Point);
}

// Without windows, the system's page comes from the print module, loaded
// for the first PDF only.
QPageLayout moduleOrA4()
{
    using PageFunction = QPageLayout (*)();
    // Worked out once per run: a failed load is remembered as null too, so later calls give A4
    // without another try or warning.
    static const PageFunction page = [] {
        const ProgramModule module = LoadProgramModule(QStringLiteral("libkestrel_print.so"), "kestrel_print_pdf_page");
        if (!module.entry) {
            qWarning("%s; the PDF is laid out on A4", qPrintable(module.error));
            return PageFunction(nullptr);
        }
        return reinterpret_cast<PageFunction>(module.entry());
    }();
    return page ? page() : a4();
}

} // namespace

QPageLayout DefaultPdfPageLayout()
{
    // Asked on each call, so a source installed later takes over from the module.
    if (pageSource())
        return pageSource()();
    return moduleOrA4();
}

void SetPdfPageSource(std::function<QPageLayout()> source) { pageSource() = std::move(source); }

} // namespace kestrel
