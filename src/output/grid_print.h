#pragma once

// Printing on a printer, and the main window's grid as what is printed: the
// window's half of printing (output/print_layout.h lays out the pages).

#include "output/print_layout.h"

class QPrinter;

namespace kestrel {

class FlexGrid;

// The listing grid of the main window as it is displayed.
class GridPrintSource : public PrintSource {
public:
    explicit GridPrintSource(const FlexGrid& grid) : m_grid(grid) {}
    std::vector<PrintColumn> columns() const override;
    int gridRows() const override;
    std::string rowText(int row) const override;

private:
    const FlexGrid& m_grid;
};

// Prints every page. After each page `keepGoing` is asked (events run there,
// so a Cancel can be pressed); false ends the job, discarded.
PrintOutcome PrintGrid(QPrinter& printer, const PrintSource& source, const PrintOptions& options,
                       const std::function<bool(int page, int pages)>& keepGoing = {});

// The line height of `font` on `printer` in twips, as the page count uses.
double PrintLineHeightTwips(const QFont& font, QPrinter& printer);

} // namespace kestrel
