#include "output/print_layout.h"

#include "browser/listing_rows.h"
#include "core/app_state.h"
#include "platform/flex_grid_store.h"
#include "platform/pdf_page.h"
#include "platform/user_file.h"

#include <QDir>
#include <QPdfWriter>

#include <QFontMetricsF>
#include <QPageLayout>
#include <QPainter>

#include <cmath>

namespace kestrel {

namespace {

// Where the page picture goes, in twips: 500 from the left, 400 from the
// top, the page less 1250 wide and less 1100 high.
constexpr double kLeft = 500;
constexpr double kTop = 400;
constexpr double kWidthLess = 1250;
constexpr double kHeightLess = 1100;
// Only the row count uses this; the drawn height uses kHeightLess. The 500 twips between them
// normally make the drawn rows a little taller than a line of text.
constexpr double kHeightReserved = 1600;
const QColor kTitleBackground(0xC0, 0xC0, 0xC0);
const QColor kLineColour(0x80, 0x80, 0x80);

QString cellOf(const std::string& row, int col)
{
    const std::string_view cell = FlexGridStore::field(row, col);
    return QString::fromUtf8(cell.data(), qsizetype(cell.size()));
}

QSizeF pageTwips(const QPagedPaintDevice& printer)
{
    const QRectF points = printer.pageLayout().fullRect(QPageLayout::Point);
    return QSizeF(points.width() * 20.0, points.height() * 20.0);
}

QFont scaledFont(QFont font, double factor)
{
    if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() * factor);
    else if (font.pixelSize() > 0)
        font.setPixelSize(std::max(1, int(font.pixelSize() * factor)));
    return font;
}

// The font the page is printed in. The columns are the grid's widths
// scaled to the page, so the text is scaled with them: what fits a cell on
// the screen fits it on paper, where a narrower page would otherwise cut
// every cell's end off. The printer's glyphs are not the screen's hinted
// ones either, so the text is made smaller still while a title or an entry
// of the first page does not fit its cell, down to 0.6 of that size (a text
// that the user's narrow column cuts on the screen may stay cut).
QFont printFont(QPagedPaintDevice& printer, int resolution, const PrintSource& source, const std::vector<PrintColumn>& columns,
                const QFont& gridFont, double columnScale, double padTwips, int rowsPerPage)
{
    QFont font = scaledFont(gridFont, columnScale);
    double total = 0;
    for (const PrintColumn& c : columns)
        total += std::max(0, c.widthTwips);
    const double twipsPerPixel = 1440.0 / resolution;
    const QFontMetricsF metrics(font, &printer);
    double widest = 1.0;   // the largest text width over its cell's room
    const auto measure = [&](int column, const QString& text) {
        const double room = columns[std::size_t(column)].widthTwips * columnScale - 2 * padTwips;
        if (room > 0 && !text.isEmpty())
            widest = std::max(widest, metrics.horizontalAdvance(text) * twipsPerPixel / room);
    };
    for (int c = 0; c < int(columns.size()); ++c)
        if (columns[std::size_t(c)].widthTwips > 0)
            measure(c, columns[std::size_t(c)].title);
    const PageRows first = RowsOfPage(1, rowsPerPage, source.gridRows());
    for (int r = first.first; r <= first.last; ++r) {
        const std::string text = source.rowText(r);
        for (int c = col::Type; c < int(columns.size()); ++c)
            if (columns[std::size_t(c)].widthTwips > 0)
                measure(c, cellOf(text, c));
    }
    if (total <= 0 || widest <= 1.0)
        return font;
    // A little below the exact fit, so that neighbouring texts keep a gap.
    return scaledFont(font, std::max(0.6, 0.97 / widest));
}

} // namespace

int StorePrintSource::gridRows() const
{
    return int(m_store.size()) + 1;
}

std::string StorePrintSource::rowText(int row) const
{
    // Row 0 is the titles, so data row 1 is store entry 0; with n entries the last valid row is n.
    if (row < 1 || std::size_t(row) > m_store.size())
        return {};
    return std::string(m_store.text(std::size_t(row - 1)));
}

int RowsPerPage(double pageHeightTwips, double lineHeightTwips)
{
    if (lineHeightTwips <= 0)
        return 2;
    // With a page of 16840 twips and a line of 240: (16840 - 1600) / 240 - 1 = 62.5, which rounds
    // to the even 62 in the default rounding mode. The 1 taken off is the title row's place.
    const double r = std::nearbyint((pageHeightTwips - kHeightReserved) / lineHeightTwips - 1.0);
    // A font taller than the page would give no rows at all and never end.
    return std::max(2, int(r));
}

int PageCount(int gridRows, int rowsPerPage)
{
    if (rowsPerPage <= 0 || gridRows <= 0)
        return 0;
    // Adding R - 1 before the integer division rounds up: 100 grid rows at 62 a page give 161 / 62
    // = 2 pages. A grid with titles alone still gives one page.
    return (gridRows + rowsPerPage - 1) / rowsPerPage;
}

PageRows RowsOfPage(int page, int rowsPerPage, int gridRows)
{
    PageRows rows;
    // With R = 62 and 100 grid rows, page 1 takes rows 1 to 61 and page 2 rows 62 to 99. Page 1
    // holds one row fewer because row 0 counts in the division but is printed as the title of
    // every page.
    rows.first = std::max(1, rowsPerPage * (page - 1));
    rows.last = std::min(rowsPerPage * page - 1, gridRows - 1);
    return rows;
}

PrintOutcome PrintPages(QPagedPaintDevice& printer, int resolution, const std::function<void()>& abort,
                        const PrintSource& source, const PrintOptions& options,
                        const std::function<bool(int, int)>& keepGoing)
{
    PrintOutcome outcome;
    const QSizeF page = pageTwips(printer);
    const double line = QFontMetricsF(options.font, &printer).height() * 1440.0 / resolution;
    const int R = RowsPerPage(page.height(), line);
    const int gridRows = source.gridRows();
    const int pages = PageCount(gridRows, R);
    outcome.rowsPerPage = R;

    const std::vector<PrintColumn> columns = source.columns();
    double totalWidth = 0;
    for (const PrintColumn& c : columns)
        totalWidth += std::max(0, c.widthTwips);
    if (totalWidth <= 0)
        totalWidth = 1;

    QPainter painter;
    if (!painter.begin(&printer)) {
        outcome.error = QStringLiteral("The printer could not start the job.");
        return outcome;
    }
    const double k = resolution / 1440.0;              // device pixels per twip
    const double sx = (page.width() - kWidthLess) / totalWidth;
    const double rowHeight = (page.height() - kHeightLess) / double(R + 1);
    const double pad = 40;                             // twips inside a cell
    painter.setFont(printFont(printer, resolution, source, columns, options.font, std::min(1.0, sx), pad, R));

    // Column edges on the page, in device pixels.
    std::vector<double> edges{kLeft * k};
    for (const PrintColumn& c : columns)
        edges.push_back(edges.back() + std::max(0, c.widthTwips) * sx * k);
    const double top = kTop * k;
    const double h = rowHeight * k;
    const double bottom = top + (R + 1) * h;
    const int lastCol = int(columns.size()) - 1;

    const QFontMetricsF metrics(painter.font(), &printer);
    const auto drawRow = [&](int pageRow, const std::vector<QString>& cells, const QColor& colour) {
        const double y = top + pageRow * h;
        painter.setPen(colour);
        for (int c = 0; c <= lastCol; ++c) {
            const QString& text = cells[std::size_t(c)];
            if (columns[std::size_t(c)].widthTwips <= 0 || text.isEmpty())
                continue;
            const QRectF cell(edges[std::size_t(c)] + pad * k, y, edges[std::size_t(c) + 1] - edges[std::size_t(c)] - 2 * pad * k, h);
            const Qt::Alignment alignment = columns[std::size_t(c)].alignment;
            // A text that fits is drawn as it is; only a longer one is cut at
            // the cell's edge, as the grid shows it (clipping every cell
            // would cost a state change each in the PDF).
            const bool fits = metrics.horizontalAdvance(text) <= cell.width();
            if (fits && (alignment & Qt::AlignHorizontal_Mask) == Qt::AlignLeft) {
                painter.drawText(QPointF(cell.left(), y + (h + metrics.ascent() - metrics.descent()) / 2), text);
                continue;
            }
            if (!fits) {
                painter.save();
                painter.setClipRect(cell);
            }
            painter.drawText(cell, int((alignment & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter) | Qt::TextSingleLine, text);
            if (!fits)
                painter.restore();
        }
    };

    std::vector<QString> cells(columns.size());
    for (int p = 1; p <= pages; ++p) {
        if (p > 1)
            printer.newPage();
        // The title row, as the grid's fixed row looks.
        painter.fillRect(QRectF(edges.front(), top, edges.back() - edges.front(), h), kTitleBackground);
        for (int c = 0; c <= lastCol; ++c)
            cells[std::size_t(c)] = columns[std::size_t(c)].title;
        drawRow(0, cells, Qt::black);

        const PageRows rows = RowsOfPage(p, R, gridRows);
        int pageRow = 1;
        for (int r = rows.first; r <= rows.last; ++r, ++pageRow) {
            const std::string text = source.rowText(r);
            for (int c = 0; c <= lastCol; ++c)
                cells[std::size_t(c)] = c >= col::Type ? cellOf(text, c) : QString();
            QColor colour = Qt::black;
            if (options.colour) {
                const ColourGroup group = RowColourGroup(FlexGridStore::field(text, col::Type), FlexGridStore::field(text, col::Group));
                colour = WinColour(options.colours[std::size_t(ColourGroupNumber(group))]);
            }
            drawRow(pageRow, cells, colour);
        }
        if (options.gridLines) {
            painter.setPen(QPen(kLineColour, 0));
            for (int i = 0; i <= R + 1; ++i)
                painter.drawLine(QPointF(edges.front(), top + i * h), QPointF(edges.back(), top + i * h));
            for (std::size_t c = 0; c < edges.size(); ++c) {
                if (c > 0 && c - 1 < columns.size() && columns[c - 1].widthTwips <= 0)
                    continue;
                painter.drawLine(QPointF(edges[c], top), QPointF(edges[c], bottom));
            }
        }
        ++outcome.pages;
        if (keepGoing && !keepGoing(p, pages)) {
            outcome.cancelled = true;
            if (abort)
                abort();
            painter.end();
            return outcome;
        }
    }
    painter.end();
    return outcome;
}

PrintOutcome PrintGridToPdf(const UserFileTarget& target, const PdfPageSettings& settings, const PrintSource& source,
                            const PrintOptions& options, const std::function<bool(int, int)>& keepGoing)
{
    PrintOutcome outcome;
    const QString shown = QDir::toNativeSeparators(target.resolved);
    UserFileWriter file(target);
    if (!file.start()) {
        outcome.error = QStringLiteral("The PDF file %1 cannot be written: %2").arg(shown, file.failure());
        return outcome;
    }
    {
        // The PDF writer checks none of its writes; the file under it keeps
        // the first failure, which is looked at once the document is done.
        QPdfWriter writer(&file);
        writer.setResolution(settings.resolution);
        QPageLayout layout = DefaultPdfPageLayout();
        layout.setOrientation(settings.landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
        layout.setMinimumMargins(QMarginsF());
        layout.setMargins(QMarginsF());
        writer.setPageLayout(layout);
        outcome = PrintPages(writer, settings.resolution, {}, source, options, keepGoing);
    }
    if (outcome.cancelled || !outcome.error.isEmpty()) {
        file.discard();
        return outcome;
    }
    if (!file.commit()) {
        outcome.error = QStringLiteral("The PDF file %1 could not be written: %2").arg(shown, file.failure());
        outcome.failedPages = outcome.pages;
        outcome.pages = 0;
    }
    return outcome;
}

} // namespace kestrel
