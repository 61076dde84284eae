// The listing grid at its worst case: a million rows of listing text.
// Prints the fill time and the peak memory (VmHWM), the time of sorts of
// each kind, and the time of scrolling through the rows one screen at a
// time with a real paint after each jump. Run headless:
//   QT_QPA_PLATFORM=offscreen build/bin/flexgrid_bench [rows]
#include "bench_support.h"
#include "platform/flex_grid.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>

#include <cstdio>
#include <cstdlib>

using kestrel::FlexGrid;

namespace {

long statusKb(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray name(field);
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(name))
            return line.mid(name.size() + 1).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

// One row as the listing builds it: ID, group, type, date, time with zone,
// source, its host name, port, destination, its host name, port, transport.
int listingRow(char* out, std::size_t size, int i)
{
    static const char* types[] = {"FWIN", "FWIN", "FWIN", "FWOUT", "PE", "ACCESS"};
    static const char* transports[] = {"TCP", "UDP", "TCP (flags:S)", "ICMP (type:8/subtype:0)"};
    const unsigned a = 1 + (i * 7919u) % 223, b = (i * 104729u) % 256, c = (i * 1299709u) % 256, d = 1 + i % 254;
    // A third of the sources resolved, the rest still without a name.
    char host[64] = "";
    if (i % 3 == 0)
        std::snprintf(host, sizeof host, "host%u-%u-%u.dsl.example-isp.net", b, c, d);
    return std::snprintf(out, size,
                         "%d\t%d\t%s\t%02d/%02d/2003\t%02d:%02d:%02d GMT+01:00\t%u.%u.%u.%u\t%s\t%d\t"
                         "192.168.0.2\t\t%d\t%s",
                         i, i % 6, types[i % 6], 1 + i % 28, 1 + (i / 28) % 12, (i / 3600) % 24, (i / 60) % 60, i % 60,
                         a, b, c, d, host, 1024 + i % 60000,
                         (i % 11) * 1000 + 80, transports[i % 4]);
}

double seconds(const QElapsedTimer& timer) { return static_cast<double>(timer.nsecsElapsed()) / 1e9; }

} // namespace

int main(int argc, char** argv)
{
    if (kestrel::bench::AnswerHelp(argc, argv,
            "[ROWS]\n"
            "  the listing grid filled with ROWS rows (1,000,000), sorted and scrolled"))
        return 0;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rows = argc > 1 ? std::atoi(argv[1]) : 1'000'000;

    FlexGrid grid;
    grid.setCols(12);
    const char* titles[] = {"", "", "Type", "Date", "Time", "Source", "Host Name", "Port", "Destination",
                            "Host Name", "Port", "Transport"};
    const int widths[] = {0, 0, 600, 900, 1605, 1400, 2200, 735, 1400, 2200, 735, 825};
    for (int c = 0; c < 12; ++c) {
        grid.setTextMatrix(0, c, QString::fromLatin1(titles[c]));
        grid.setColWidth(c, widths[c]);
    }
    grid.resize(1000, 600);
    grid.show();
    QApplication::processEvents();
    const long baseKb = statusKb("VmHWM:");

    QElapsedTimer timer;
    timer.start();
    char line[512];
    grid.setRedraw(false);
    for (int i = 1; i <= rows; ++i) {
        const int n = listingRow(line, sizeof line, i);
        grid.addItemUtf8(line, n);
    }
    const double stored = seconds(timer);
    grid.setRedraw(true);
    QApplication::processEvents();
    const double filled = seconds(timer);
    const long peakKb = statusKb("VmHWM:");
    const auto& store = grid.gridModel()->store();
    std::printf("fill %d rows: %.3f s (stored %.3f s, announced and painted %.3f s)\n", rows, filled, stored,
                filled - stored);
    std::printf("row text %.1f MB, store %.1f MB, peak RSS %.1f MB (%.1f MB before the fill, %.0f bytes a row)\n",
                store.textBytes() / 1e6, store.memoryBytes() / 1e6, peakKb / 1024.0, baseKb / 1024.0,
                (peakKb - baseKb) * 1024.0 / rows);

    struct SortCase {
        const char* name;
        int col;
        FlexGrid::SortKind kind;
    };
    const SortCase sorts[] = {
        {"text asc, Source", 5, FlexGrid::SortKind::TextAscending},
        {"numeric desc, ID", 0, FlexGrid::SortKind::NumericDescending},
        {"generic asc, Port", 10, FlexGrid::SortKind::GenericAscending},
        {"text desc, Host Name", 6, FlexGrid::SortKind::TextDescending},
    };
    for (const SortCase& s : sorts) {
        timer.restart();
        grid.sortByColumn(s.col, s.kind);
        QApplication::processEvents();
        std::printf("sort %-22s %.3f s\n", s.name, seconds(timer));
    }

    // Jumps anywhere in the listing, each painted at once, plus the
    // colouring the listing does for the rows that come into view.
    const int jumps = 2000;
    QRandomGenerator random(42);
    timer.restart();
    for (int j = 0; j < jumps; ++j) {
        const int top = 1 + static_cast<int>(random.bounded(static_cast<quint32>(rows)));
        grid.setTopRow(top);
        const int bottom = grid.bottomRow();
        for (int r = grid.topRow(); r <= bottom; ++r)
            grid.setCellForeColor(r, 2, r, 11, QColor::fromRgb(0x960000 + (r % 6)));
        grid.viewport()->repaint();
    }
    const double jumped = seconds(timer);
    std::printf("scroll: %d jumps with colouring and paint, %.3f ms each\n", jumps, jumped * 1000 / jumps);

    timer.restart();
    for (int r = 1; r < std::min(rows, 20'000); r += 20) {
        grid.setTopRow(r);
        grid.viewport()->repaint();
    }
    std::printf("scroll: step through the first 20000 rows a screen at a time, %.3f s\n", seconds(timer));

    timer.restart();
    grid.clearRows();
    QApplication::processEvents();
    std::printf("clear: %.3f s; peak RSS %.1f MB\n", seconds(timer), statusKb("VmHWM:") / 1024.0);
    return 0;
}
