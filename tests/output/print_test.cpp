// Printing: the page arithmetic, PDF output (page count, rows, colours),
// the window without a printer, Cancel and an empty listing.
#include "../browser/window_fixture.h"

#include "browser/listing.h"
#include "browser/listing_settings.h"
#include "browser/listing_rows.h"
#include "core/app_state.h"
#include "core/dialog_script.h"
#include "output/grid_print.h"
#include "output/print_layout.h"
#include "output/print_window.h"
#include "platform/flex_grid.h"
#include "platform/flex_grid_store.h"
#include "platform/modal.h"
#include "platform/printer.h"
#include "shell/main_window.h"
#include "support/qt_text.h"
#include "support/small_filesystem.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QPageLayout>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kestrel;

// Everything below is file-local: the unity build compiles this file inside
// another, where a test of a fixture in an anonymous namespace is a fault.
namespace {

// Counts page objects in the raw bytes of the file. The pattern matches "/Type /Page" but not the
// "/Type /Pages" tree node, because the character after "Page" must not be an "s". A file that
// cannot be opened gives -1, which no real page count equals.
int pdfPages(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray bytes = f.readAll();
    // Latin-1 turns each byte into one character, so binary streams in the file cannot upset the
    // search.
    return int(QString::fromLatin1(bytes).count(QRegularExpression(s("/Type\\s*/Page[^s]"))));
}

// The first page rendered at 100 dpi (small print text needs it for its
// colours to show); null when pdftoppm is not there.
QImage renderFirstPage(const QString& pdf, const QString& prefix)
{
    const QString tool = QStandardPaths::findExecutable(s("pdftoppm"));
    if (tool.isEmpty())
        return {};
    QProcess::execute(tool, {s("-f"), s("1"), s("-l"), s("1"), s("-r"), s("100"), s("-png"), s("-singlefile"), pdf, prefix});
    return QImage(prefix + s(".png"));
}

int pixelsLike(const QImage& image, const std::function<bool(QRgb)>& test)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += test(image.pixel(x, y)) ? 1 : 0;
    return n;
}

// Pixel rows mostly dark across the page: the grid's horizontal lines (the
// title row's grey fill is lighter, text never fills a row).
int lineRows(const QImage& image)
{
    int rows = 0;
    for (int y = 0; y < image.height(); ++y) {
        int dark = 0;
        for (int x = 0; x < image.width(); ++x)
            dark += qGray(image.pixel(x, y)) < 0xB0 ? 1 : 0;
        // The limit is six tenths of the width in whole numbers: on a page 413 pixels wide it is
        // 247, so 248 dark pixels make a line.
        rows += dark > image.width() * 6 / 10 ? 1 : 0;
    }
    return rows;
}

// White paper has full red too, so green and blue must be low as well. The limits are loose enough
// to count the softened edges of red text.
bool reddish(QRgb p) { return qRed(p) > 180 && qGreen(p) < 90 && qBlue(p) < 90; }

// A store of n rows alternating between an FWIN of the Trojan class and an
// outgoing entry.
void fillStore(FlexGridStore& store, int n)
{
    for (int i = 0; i < n; ++i)
        store.append(i % 2 ? "1\t5\tFWIN\t2003-01-02\t10:00:00\t1.2.3.4\t\t1025\t5.6.7.8\t\t12345\tTCP"
                           : "2\t0\tFWOUT\t2003-01-02\t10:00:01\t5.6.7.8\t\t1030\t1.2.3.4\t\t80\tUDP");
}

// Column c sits at index c, up to and including Transport, so the indexes agree with the
// tab-joined fields that fillStore writes.
std::vector<PrintColumn> listingColumns()
{
    std::vector<PrintColumn> columns;
    for (int c = 0; c <= col::Transport; ++c)
        columns.push_back({DefaultListingColumnWidth(c), Qt::AlignLeft | Qt::AlignVCenter, GridTitle(c)});
    return columns;
}


TEST(PrintPages, RowsPerPageAndPageCount)
{
    // (page height - 1600) / line - 1, halves to even.
    EXPECT_EQ(RowsPerPage(16838, 200), 75);          // 75.19
    EXPECT_EQ(RowsPerPage(1600 + 200 * 10.5, 200), 10);  // 9.5 -> 10
    EXPECT_EQ(RowsPerPage(1600 + 200 * 11.5, 200), 10);  // 10.5 -> 10
    // (1000 - 1600) / 200 - 1 gives -4, which is raised to 2.
    EXPECT_EQ(RowsPerPage(1000, 200), 2);            // never fewer than a title and an entry
    const int R = 10;
    // gridRows counts the title row. With R = 10, 10 grid rows are the title and 9 entries, which
    // fill page 1; an 11th starts page 2. A grid with nothing but its title still makes one page.
    const struct {
        int gridRows;
        int pages;
    } cases[] = {{R, 1}, {R - 1 + 1, 1}, {R + 1, 2}, {3 * R, 3}, {3 * R + 1, 4}, {1, 1}};
    for (const auto& c : cases)
        EXPECT_EQ(PageCount(c.gridRows, R), c.pages) << c.gridRows;
    // Page 1 holds R - 1 entries, later pages R; the last is cut.
    EXPECT_EQ(RowsOfPage(1, R, 3 * R).first, 1);
    // With R = 10 the pages hold grid rows 1 to 9, 10 to 19 and 20 to 29. A 31st grid row, number
    // 30, stands alone on page 4 as both first and last.
    EXPECT_EQ(RowsOfPage(1, R, 3 * R).last, R - 1);
    EXPECT_EQ(RowsOfPage(2, R, 3 * R).first, R);
    EXPECT_EQ(RowsOfPage(3, R, 3 * R).last, 3 * R - 1);
    EXPECT_EQ(RowsOfPage(4, R, 3 * R + 1).first, 3 * R);
    EXPECT_EQ(RowsOfPage(4, R, 3 * R + 1).last, 3 * R);
}

TEST(PrintPages, PdfHasThePagesColoursAndLines)
{
    QTemporaryDir dir;
    FlexGridStore store;
    fillStore(store, 200);
    StorePrintSource source(store, listingColumns());
    QFont font;
    font.setPointSize(8);

    // Prints the same source with one set of options and returns the path. The printer is
    // destroyed before that, so the file is read back only when the object writing it is gone.
    const auto print = [&](const QString& name, bool colour, bool lines, int* rowsPerPage) {
        const QString path = dir.filePath(name);
        std::unique_ptr<QPrinter> printer = MakePdfPrinter(path);
        // Both prints use one resolution, so their rows per page can be compared.
        printer->setResolution(150);
        PrintOptions options;
        options.colour = colour;
        options.gridLines = lines;
        options.font = font;
        options.colours.resetToDefaults();
        const PrintOutcome outcome = PrintGrid(*printer, source, options);
        printer.reset();
        *rowsPerPage = outcome.rowsPerPage;
        // 201 is the 200 entries plus the title row.
        EXPECT_EQ(outcome.pages, PageCount(201, outcome.rowsPerPage));
        return path;
    };
    int R = 0;
    const QString colour = print(s("colour.pdf"), true, true, &R);
    // Stops here on a senseless value: with R at 0 the later check for at least R line rows would
    // pass on a page without lines.
    ASSERT_GT(R, 20);
    EXPECT_EQ(pdfPages(colour), PageCount(201, R));
    int monoR = 0;
    const QString mono = print(s("mono.pdf"), false, false, &monoR);
    // Colour and grid lines must not change how many rows fit.
    EXPECT_EQ(monoR, R);

    const QImage colourPage = renderFirstPage(colour, dir.filePath(s("c")));
    const QImage monoPage = renderFirstPage(mono, dir.filePath(s("m")));
    // The page counts above have been checked by now; what is skipped is the look of the page.
    if (colourPage.isNull() || monoPage.isNull())
        GTEST_SKIP() << "pdftoppm is not installed";
    // Trojan entries in red with colour, none without.
    EXPECT_GT(pixelsLike(colourPage, reddish), 20);
    EXPECT_EQ(pixelsLike(monoPage, reddish), 0);
    // Grid lines: one under each of the R + 1 rows and one above; none when off.
    EXPECT_GE(lineRows(colourPage), R);
    EXPECT_EQ(lineRows(monoPage), 0);
}

// In portrait the grid's columns are narrowed to the page width; text kept
// at the screen's size spilled past its cell and was cut there ("FWOU",
// "1 Feb 20"). pdftotext keeps a cut word whole, so the test reads where
// each word lies on the page, not only the text.
TEST(PrintPages, EveryWordStaysInsideItsColumnInPortrait)
{
    const QString tool = QStandardPaths::findExecutable(s("pdftotext"));
    if (tool.isEmpty())
        GTEST_SKIP() << "pdftotext is not installed";
    QTemporaryDir dir;
    FlexGridStore store;
    fillStore(store, 20);
    const std::vector<PrintColumn> columns = listingColumns();
    StorePrintSource source(store, columns);
    for (const int pointSize : {7, 8, 9}) {
        SCOPED_TRACE(pointSize);
        const QString pdf = dir.filePath(s("portrait%1.pdf").arg(pointSize));
        std::unique_ptr<QPrinter> printer = MakePdfPrinter(pdf);
        printer->setPageOrientation(QPageLayout::Portrait);
        const double pageWidthPoints = printer->pageLayout().fullRect(QPageLayout::Point).width();
        PrintOptions options;
        options.font.setPointSize(pointSize);
        options.colours.resetToDefaults();
        ASSERT_EQ(PrintGrid(*printer, source, options).pages, 1);
        printer.reset();

        // Column edges in points, as the page lays them out: from 500 twips,
        // the grid's widths scaled to the page less 1250 twips.
        double total = 0;
        for (const PrintColumn& c : columns)
            total += c.widthTwips;
        const double scale = (pageWidthPoints * 20 - 1250) / total;
        ASSERT_LT(scale, 1.0) << "the fixture must be wider than a portrait page";
        std::vector<std::pair<double, double>> cells;
        double left = 500;
        for (const PrintColumn& c : columns) {
            if (c.widthTwips > 0)
                cells.push_back({left / 20, (left + c.widthTwips * scale) / 20});
            left += c.widthTwips * scale;
        }

        QProcess run;
        run.start(tool, {s("-bbox"), s("-f"), s("1"), s("-l"), s("1"), pdf, s("-")});
        ASSERT_TRUE(run.waitForFinished(30000));
        const QString html = QString::fromUtf8(run.readAllStandardOutput());
        static const QRegularExpression word(s("<word xMin=\"([0-9.]+)\" yMin=\"[0-9.]+\" xMax=\"([0-9.]+)\"[^>]*>([^<]*)</word>"));
        int words = 0;
        QStringList seen;
        for (auto m = word.globalMatch(html); m.hasNext();) {
            const QRegularExpressionMatch w = m.next();
            const double xMin = w.captured(1).toDouble(), xMax = w.captured(2).toDouble();
            ++words;
            seen << w.captured(3);
            const bool inside = std::any_of(cells.begin(), cells.end(), [&](const auto& cell) {
                return xMin >= cell.first - 0.5 && xMax <= cell.second + 0.5;
            });
            EXPECT_TRUE(inside) << w.captured(3).toStdString() << " spans " << xMin << "-" << xMax;
        }
        EXPECT_GT(words, 20 * 8);
        EXPECT_TRUE(seen.contains(s("FWOUT")));
        EXPECT_TRUE(seen.contains(s("10:00:01")));
    }
}


using PrintScript = DialogScript<frmPrint>;

// Drives the print window through a script that runs while ShowPrintWindow has it open. The
// listing comes from the base fixture, and the PDF goes to a folder of its own.
class PrintWindowTest : public test::BrowserWindowTest {
protected:
    QString folder() { return m_dir.path() + QLatin1Char('/'); }
    // Opens the window, chooses a PDF file, lets `setup` pick the options
    // and presses Print.
    PrintOutcome printPdf(const QString& path, const std::function<void(frmPrint&)>& setup = {})
    {
        PrintOutcome outcome;
        // The script must be in place before the window opens, and it stays until printPdf
        // returns. The target is set first, so `setup` may still change it.
        PrintScript::Scope script([&](frmPrint& w) {
            w.findChild<QCheckBox*>(s("chkPdf"))->setChecked(true);
            w.findChild<QLineEdit*>(s("txtPdfFile"))->setText(path);
            if (setup)
                setup(w);
            w.findChild<QPushButton*>(s("cmdPrint"))->click();
            // Read while the window still exists; this relies on the click returning only when the
            // job is over.
            outcome = w.outcome();
        });
        ShowPrintWindow(&main());
        return outcome;
    }

    // Each test gets a new fixture and so an empty folder, which lets a test treat any file found
    // there as its own leftover.
    QTemporaryDir m_dir;
};


TEST_F(PrintWindowTest, WithoutAPrinterOffersAPdf)
{
    if (!DefaultPrinterName().isEmpty())
        GTEST_SKIP() << "this machine has a printer";
    // The listing needs entries first, since an empty one is refused with a message.
    listAll();
    PrintScript::Scope script([](frmPrint& w) {
        EXPECT_TRUE(w.findChild<QLabel*>(s("lblPrinterName"))->text().contains(s("No printer")));
        EXPECT_TRUE(w.findChild<QCheckBox*>(s("chkPdf"))->isChecked());
        EXPECT_TRUE(w.findChild<QRadioButton*>(s("optGrid_0"))->isChecked());
    });
    ShowPrintWindow(&main());
}

TEST_F(PrintWindowTest, PrintsTheListingAcrossPagesWithTitlesOnEach)
{
    listAll();
    // Enough rows for three pages in landscape.
    for (int i = 0; i < 150; ++i)
        grid().addItem(s("99\t5\tFWIN\t2003-01-09\t10:00:00\t1.2.3.4\t\t1025\t5.6.7.8\t\t12345\tTCP"));
    const QString path = folder() + s("listing.pdf");
    const PrintOutcome outcome = printPdf(path, [](frmPrint& w) {
        w.findChild<QRadioButton*>(s("optOrientation_1"))->setChecked(true);
        w.findChild<QRadioButton*>(s("optGrid_1"))->setChecked(true);
    });
    ASSERT_TRUE(outcome.error.isEmpty()) << outcome.error.toStdString();
    EXPECT_GT(outcome.rowsPerPage, 10);
    EXPECT_EQ(outcome.pages, PageCount(grid().rows(), outcome.rowsPerPage));
    EXPECT_GE(outcome.pages, 2);
    EXPECT_EQ(pdfPages(path), outcome.pages);
    EXPECT_TRUE(QDir(folder()).entryList({s("*.part")}, QDir::Files).isEmpty());
    EXPECT_EQ(main().lblStatusLine->text(),
              s("Saved %1 entries on %2 pages to %3").arg(grid().rows() - 1).arg(outcome.pages).arg(path));
}

TEST_F(PrintWindowTest, CancelDiscardsTheJob)
{
    listAll();
    const QString path = folder() + s("cancelled.pdf");
    // The flag is set before Print is pressed, so the job starts out cancelled. This holds only
    // while pressing Print does not reset the flag.
    const PrintOutcome outcome = printPdf(path, [](frmPrint& w) { w.PrintCancelled = true; });
    EXPECT_TRUE(outcome.cancelled);
    EXPECT_FALSE(QFileInfo::exists(path));
    // Looks at the whole folder, so a leftover under another name is caught too.
    EXPECT_TRUE(QDir(folder()).entryList(QDir::Files).isEmpty());
}

TEST_F(PrintWindowTest, AFileChosenThroughBrowseIsAskedAboutOnce)
{
    listAll();
    const QString path = folder() + s("chosen.pdf");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old");
    }
    Modal::queuePath(path);
    PrintScript::Scope script([&](frmPrint& w) {
        w.findChild<QCheckBox*>(s("chkPdf"))->setChecked(true);
        w.findChild<QPushButton*>(s("cmdBrowse"))->click();
        w.findChild<QPushButton*>(s("cmdPrint"))->click();
    });
    ShowPrintWindow(&main());
    for (const ModalRecord& r : Modal::asked())
        EXPECT_NE(r.kind, ModalRecord::Message) << r.message.text.toStdString();
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().startsWith("%PDF"));
}

TEST_F(PrintWindowTest, AFullDiskKeepsTheOldPdfAndSaysWhy)
{
    KESTREL_SMALL_FILESYSTEM(disk, 128 * 1024);
    listAll();
    const QString path = disk.writeFile(s("listing.pdf"), "%PDF the good one");
    disk.fill();
    Modal::queueButton(MsgResult::Yes);   // replace it
    Modal::queueButton(MsgResult::Ok);    // the error
    const PrintOutcome outcome = printPdf(path);
    EXPECT_EQ(outcome.pages, 0);
    EXPECT_TRUE(outcome.error.contains(s("No space left on device"))) << outcome.error.toStdString();
    EXPECT_TRUE(lastMessage().contains(s("No space left on device"))) << lastMessage().toStdString();
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("%PDF the good one"));
    EXPECT_EQ(QDir(disk.folder()).entryList(QDir::Files).size(), 1);
}

TEST_F(PrintWindowTest, BadTargetsAndAnEmptyListingAreTold)
{
    listAll();
    // The answer to the message is queued beforehand, because the call that raises the message
    // does not return until it is answered.
    Modal::queueButton(MsgResult::Ok);
    PrintOutcome outcome = printPdf(folder() + s("gone/listing.pdf"));
    EXPECT_EQ(outcome.pages, 0);
    EXPECT_TRUE(lastMessage().contains(s("does not exist")));

    // Leaves the title row and one blank row. rows() is then 2, the same as with one real entry,
    // so the row count alone cannot tell that the listing is empty.
    grid().clearRows();
    grid().setRows(2);
    Modal::queueButton(MsgResult::Ok);
    // No script is installed here, as the one in printPdf went with that call; the queued Ok
    // answers the message.
    ShowPrintWindow(&main());
    EXPECT_EQ(lastMessage(), s("There is nothing to print: the listing holds no entries."));
}

} // namespace
