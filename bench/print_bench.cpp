// Printing a listing to PDF: pages a second and the memory a print adds
// beyond the rows themselves.
//
//   print_bench            10,000 rows
//   print_bench 50000      the count given
#include "bench_support.h"

#include "browser/listing.h"
#include "browser/listing_settings.h"
#include "browser/listing_rows.h"
#include "output/grid_print.h"
#include "output/print_layout.h"
#include "platform/flex_grid_store.h"
#include "platform/printer.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPrinter>
#include <QTemporaryDir>

#include <cstdio>
#include <fstream>

using namespace kestrel;

// Appends one set of made-up rows to a store, then prints those same rows to a new PDF at each
// resolution. The store and column list are built once, while the printer, options and timer are
// new on each pass, so only the dpi differs between passes.
int main(int argc, char* argv[])
{
    if (kestrel::bench::AnswerHelp(argc, argv,
            "[ROWS]\n"
            "  printing a listing of ROWS rows (10,000) to PDF at 150, 300 and 600 dpi"))
        return 0;
    // Has to be set before the application object exists, since Qt picks its platform plugin
    // during construction.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int rows = argc > 1 ? std::atoi(argv[1]) : 10000;
    FlexGridStore store;
    for (int i = 0; i < rows; ++i) {
        // Fields are separated by tabs, and the double tab leaves one field empty. Row i = 0
        // starts "1, 0, FWOUT", as every seventh row is FWOUT; the minutes run from 10 to 59, so
        // they need no zero padding.
        const std::string row = std::to_string(i + 1) + "\t" + std::to_string(i % 6) + (i % 7 ? "\tFWIN" : "\tFWOUT")
            + "\t2 Jan 2003\t10:" + std::to_string(10 + i % 50) + ":00 GMT\t10.0." + std::to_string(i % 250) + ".1\thost"
            + std::to_string(i) + ".example.net\t" + std::to_string(1024 + i % 60000) + "\t192.168.0.2\t\t" + std::to_string(i % 1500)
            + "\tTCP";
        store.append(row);
    }
    std::vector<PrintColumn> columns;
    for (int c = 0; c <= col::Transport; ++c)
        columns.push_back({DefaultListingColumnWidth(c), Qt::AlignLeft | Qt::AlignVCenter, GridTitle(c)});
    StorePrintSource source(store, columns);

    QTemporaryDir dir;
    for (const int dpi : {150, 300, 600}) {
        const QString path = dir.filePath(QStringLiteral("print%1.pdf").arg(dpi));
        std::unique_ptr<QPrinter> printer = MakePdfPrinter(path);
        printer->setResolution(dpi);
        PrintOptions options;
        QFont font;
        font.setPointSize(8);
        options.font = font;
        options.colours.resetToDefaults();
        const long before = bench::StatusKb("VmRSS");
        // Writing 5 resets the kernel's peak (VmHWM) to the current resident size. Without it a
        // later pass would still report the highest peak of an earlier one.
        std::ofstream("/proc/self/clear_refs") << "5";
        QElapsedTimer timer;
        timer.start();
        const PrintOutcome outcome = PrintGrid(*printer, source, options);
        // Destroyed inside the timed part so that its teardown counts, and before the size of the
        // PDF is read.
        printer.reset();
        const double seconds = timer.nsecsElapsed() / 1e9;
        const long peak = bench::StatusKb("VmHWM");
        std::printf("%d dpi: %d rows, %d pages of %d rows in %.2f s = %.1f pages/s; PDF %lld bytes; rows held %.1f MB, peak "
                    "memory over start %.1f MB\n",
                    dpi, rows, outcome.pages, outcome.rowsPerPage, seconds, outcome.pages / seconds, QFileInfo(path).size(),
                    store.memoryBytes() / 1e6, (peak - before) / 1024.0);
    }
    return 0;
}
