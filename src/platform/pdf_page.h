#pragma once

#include <QPageLayout>

#include <functional>

namespace kestrel {

// The page a PDF starts with: the one the system's printing gives a PDF
// printer (A4 or Letter, from the default printer) where a program with
// windows has installed it (InstallSystemPdfPage, platform/printer.h), else
// A4 upright, which is what that printer gives on a system without a print
// setup.
QPageLayout DefaultPdfPageLayout();
// Where DefaultPdfPageLayout comes from; empty: A4.
void SetPdfPageSource(std::function<QPageLayout()> source);

} // namespace kestrel
