/*
 * Feeds the main window's grid to the page layout and runs PrintPages on a QPrinter, with the
 * printer's own resolution and abort() as the way to discard a job.
 */
#include "output/grid_print.h"

#include "platform/flex_grid.h"
#include "platform/flex_grid_store.h"

#include <QFontMetricsF>
#include <QPrinter>

namespace kestrel {

std::vector<PrintColumn> GridPrintSource::columns() const
{
    std::vector<PrintColumn> result;
    for (int c = 0; c < m_grid.cols(); ++c) {
        PrintColumn column;
        column.widthTwips = m_grid.colWidth(c);
        column.alignment = m_grid.gridModel()->alignment(c);
        column.title = m_grid.textMatrix(0, c);
        result.push_back(column);
    }
    return result;
}

int GridPrintSource::gridRows() const
{
    return m_grid.rows();
}

std::string GridPrintSource::rowText(int row) const
{
    if (row < 1 || row >= m_grid.rows())
        return {};
    return std::string(m_grid.gridModel()->store().text(FlexGrid::storeRowOf(row).index));
}

double PrintLineHeightTwips(const QFont& font, QPrinter& printer)
{
    const QFontMetricsF metrics(font, &printer);
    // Device pixels to twips: 50 pixels at 300 dpi are 50 * 1440 / 300 = 240 twips.
    return metrics.height() * 1440.0 / printer.resolution();
}

PrintOutcome PrintGrid(QPrinter& printer, const PrintSource& source, const PrintOptions& options,
                       const std::function<bool(int, int)>& keepGoing)
{
    // PrintPages measures from the paper's edge, so the origin must be the paper's corner, not
    // that of the printable area.
    printer.setFullPage(true);
    return PrintPages(printer, printer.resolution(), [&printer] { printer.abort(); }, source, options, keepGoing);
}

} // namespace kestrel
