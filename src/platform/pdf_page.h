#pragma once

#include <QPageLayout>

#include <functional>

namespace kestrel {

// The page a PDF starts with: the one the system's printing gives a PDF
// printer (A4 or Letter, from the default printer). A program with windows
// installs it (InstallSystemPdfPage, platform/printer.h); without windows
// it comes from the print module (platform/modules/print_page.cpp), loaded
// for the first PDF; when that cannot be loaded (a warning says why),
// A4 upright, which is what that printer gives on a system without a
// print setup.
QPageLayout DefaultPdfPageLayout();
// Where DefaultPdfPageLayout comes from; empty: A4.
void SetPdfPageSource(std::function<QPageLayout()> source);

} // namespace kestrel
