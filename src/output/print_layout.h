#pragma once

// The listing printed page by page: how many rows a page holds, which grid
// rows each page takes, and drawing a page. No window here: the Print
// window, kestrel-cli and the tests share it.

#include "core/colour_groups.h"

#include <QFont>
#include <QString>

#include <functional>
#include <string>
#include <vector>

class QPagedPaintDevice;
class QPainter;

namespace kestrel {

class FlexGridStore;
struct UserFileTarget;

struct PrintColumn {
    int widthTwips = 0;        // 0: not printed (the hidden columns)
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
    QString title;
};

// The grid to print, rows numbered as the grid does (0 the titles, data
// from 1). A page asks only for its own rows.
class PrintSource {
public:
    virtual ~PrintSource() = default;
    virtual std::vector<PrintColumn> columns() const = 0;
    // Rows including the title row.
    virtual int gridRows() const = 0;
    // The cells of data row `row` (>= 1), tab-joined, UTF-8.
    virtual std::string rowText(int row) const = 0;
};

// Rows kept in a store (kestrel-cli, which has no grid), with the given
// columns.
class StorePrintSource : public PrintSource {
public:
    StorePrintSource(const FlexGridStore& store, std::vector<PrintColumn> columns)
        : m_store(store)
        , m_columns(std::move(columns))
    {
    }
    std::vector<PrintColumn> columns() const override { return m_columns; }
    int gridRows() const override;
    std::string rowText(int row) const override;

private:
    const FlexGridStore& m_store;
    std::vector<PrintColumn> m_columns;
};

// Rows per page R from the page height and the height of a text line, both
// in twips: (height - 1600) / line - 1, rounded half to even; at least 2,
// so every page carries an entry under its titles.
int RowsPerPage(double pageHeightTwips, double lineHeightTwips);
// Pages for a grid of `gridRows` rows (title row included): gridRows / R,
// rounded up.
int PageCount(int gridRows, int rowsPerPage);
// The grid rows page p (from 1) prints under its titles: R*(p-1) .. R*p-1
// without row 0, cut at the last row. Empty range: first > last.
struct PageRows {
    int first = 0;
    int last = -1;
};
PageRows RowsOfPage(int page, int rowsPerPage, int gridRows);

enum class PrintQuality { Draft = 0, Medium = 1, High = 2 };

struct PrintOptions {
    bool colour = true;        // group colours; false: all in the default colour
    bool gridLines = true;
    QFont font;                // the grid's font
    GroupColourTable colours;  // GroupColours
};

struct PrintOutcome {
    int pages = 0;             // pages sent
    int rowsPerPage = 0;
    bool cancelled = false;
    // The printer refused to start, or the PDF could not be written (and
    // why: "No space left on device"); then `pages` is 0 and
    // `failedPages` the pages drawn for nothing.
    QString error;
    int failedPages = 0;
};

// Prints every page on a paged device: a printer (PrintGrid,
// output/grid_print.h) or a PDF writer. `resolution` is the device's dots
// per inch. After each page `keepGoing` is asked (events run there, so a
// Cancel can be pressed); false ends the job, and `abort` discards it.
PrintOutcome PrintPages(QPagedPaintDevice& device, int resolution, const std::function<void()>& abort,
                        const PrintSource& source, const PrintOptions& options,
                        const std::function<bool(int page, int pages)>& keepGoing = {});

// A PDF file as the pages: orientation and dots per inch; the page size
// is the one a PDF printer of this system starts with.
struct PdfPageSettings {
    bool landscape = false;
    int resolution = 300;
};
// Prints every page into a PDF at `target` (platform/user_file.h): written
// beside it, each write checked, and put in place only once the whole
// document is on disk. A full disk, a failure or a cancel leaves the old
// file, or none.
PrintOutcome PrintGridToPdf(const UserFileTarget& target, const PdfPageSettings& settings, const PrintSource& source,
                            const PrintOptions& options, const std::function<bool(int page, int pages)>& keepGoing = {});

} // namespace kestrel
