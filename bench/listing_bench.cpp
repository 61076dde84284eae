// The listing at 100,000 and 1,000,000 entries, headless: the time from
// the request to the first screen, the whole fill (query, rows into the
// grid, colouring) beside the time SQLite's own shell needs for the same
// fields in the same order with its output thrown away, how the grid
// answers while the rows arrive (the longest wait for the event loop, a
// scroll and a row click), the peak memory per listed row beyond its text,
// and the things a user does on a big listing (scroll, sort by a title
// click beside the shell's sort, recolour).
//
//   listing_bench                 100,000 and 1,000,000 rows
//   listing_bench 250000          the counts given
//   listing_bench --rounds 1 10000000
//                                 the ten-million listing: a few minutes, a
//                                 2 GB database in a temporary folder and
//                                 about 3 GB of memory (not for CI)
//   listing_bench --from DIR      the database of a program folder DIR
//   --rounds K                    fills and shell runs to take the best of (3)
//   listing_bench --sample DIR N  writes a program folder with a database of
//                                 N realistic entries (to look at the window)
//   --ipv6                        the remote and local addresses are IPv6 (as
//                                 a ufw log of a dual-stack host brings them)
//   --places                      with the Country and Network columns on
//                                 (libloc's database; each of the 20,000
//                                 sources looked up once per fill)
#include "bench_support.h"
#include "browser/listing.h"
#include "browser/listing_query.h"
#include "browser/listing_rows.h"
#include "browser/listing_state.h"
#include "browser/report_panel.h"
#include "core/app_state.h"
#include "core/helpers.h"
#include "core/ip_address.h"
#include "core/settings.h"
#include "core/window_host.h"
#include "database/address_key.h"
#include "database/data_access.h"
#include "platform/flex_grid.h"
#include "platform/jet_sql.h"
#include "platform/modal.h"
#include "shell/main_window.h"

#include <QApplication>
#include <QEventLoop>
#include <QMouseEvent>
#include <QTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRadioButton>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <string>

using namespace kestrel;

namespace {

// Rounds of the whole fill and of the shell (--rounds K).
int g_rounds = 3;
// IPv6 addresses instead of IPv4 (--ipv6).
bool g_ipv6 = false;
// The Country and Network columns shown (--places).
bool g_places = false;

// Resident and peak resident memory of this process, in bytes.
long long procStatus(const char* key)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(key) + ":";
    while (std::getline(in, line))
        if (line.rfind(prefix, 0) == 0)
            return std::stoll(line.substr(prefix.size())) * 1024;
    return 0;
}

// Lets the peak count start again from the present.
void resetPeakMemory()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

// Address n of a pool. IPv6 in its short form: a /48 of a few providers'
// ranges, half of the hosts with a random interface id (the long form of
// privacy addresses), half with a small one (servers, routers).
QString poolAddress(quint32 n)
{
    if (!g_ipv6)
        return QStringLiteral("%1.%2.%3.%4").arg(1 + (n >> 24) % 223).arg((n >> 16) & 255).arg((n >> 8) & 255).arg(n & 255);
    IPAddress a;
    a.family = IPAddress::Family::V6;
    static const std::uint8_t prefixes[][2] = {{0x20, 0x01}, {0x2a, 0x00}, {0x24, 0x00}, {0x26, 0x00}, {0x2a, 0x02}};
    a.bytes[0] = prefixes[n % 5][0];
    a.bytes[1] = prefixes[n % 5][1];
    for (int k = 2; k < 6; ++k)
        a.bytes[size_t(k)] = std::uint8_t(n >> (8 * (k - 2)));
    if (n & 1) {
        quint64 id = quint64(n) * 0x9E3779B97F4A7C15ull;
        for (int k = 8; k < 16; ++k, id >>= 8)
            a.bytes[size_t(k)] = std::uint8_t(id);
    } else {
        a.bytes[15] = std::uint8_t(1 + (n >> 8) % 250);
    }
    return FormatIPAddress(a);
}

QString address(QRandomGenerator& rng, int pool)
{
    // A pool of addresses so sources repeat as real attackers do.
    return poolAddress(quint32(rng.bounded(pool)) * 2654435761u);
}

// Realistic entries: mostly blocked incoming traffic to a few hundred ports
// from a pool of sources over a year, some outgoing and local program
// entries, host names cached for a share of the addresses.
void writeEntries(int rows)
{
    QRandomGenerator rng(20031);
    SqliteDb& db = Db().connection();
    Transaction transaction(db);
    Statement insert = db.prepare(QStringLiteral("INSERT INTO Kestrel (Type, Date, Time, GMT, Source, SourcePort, SourceDouble, "
                                                 "Destination, DestPort, DestDouble, Transport) VALUES (?,?,?,?,?,?,?,?,?,?,?)"));
    static const int ports[] = {80, 135, 137, 139, 445, 1433, 1434, 21, 22, 23, 25, 53, 110, 3389, 4899, 5000, 6129, 8080,
                                12345, 27374, 31337, 1026, 1027, 1080, 3128, 0};
    const QDate first(2003, 1, 1);
    const QString local = g_ipv6 ? QStringLiteral("2001:db8:1::2") : QStringLiteral("192.168.0.2");
    for (int i = 0; i < rows; ++i) {
        const int kind = rng.bounded(100);
        const QString type = kind < 80 ? QStringLiteral("FWIN") : kind < 88 ? QStringLiteral("FWOUT") : kind < 95 ? QStringLiteral("PE")
                                                                    : kind < 98 ? QStringLiteral("ACCESS")
                                                                                : QStringLiteral("LOCK");
        const QDate date = first.addDays(qint64(i) * 365 / rows);
        const QTime time = QTime(0, 0).addSecs(rng.bounded(86400));
        insert.bind(1, type);
        insert.bind(2, date.toString(Qt::ISODate));
        insert.bind(3, time.toString(QStringLiteral("HH:mm:ss")));
        if (rng.bounded(10) == 0)
            insert.bindNull(4);
        else
            insert.bind(4, QStringLiteral(" GMT"));
        if (type == QLatin1String("FWIN") || type == QLatin1String("FWOUT")) {
            const QString remote = address(rng, 20000);
            const int port = rng.bounded(5) == 0 ? rng.bounded(1, 65536) : ports[rng.bounded(int(std::size(ports)))];
            const QString source = type == QLatin1String("FWIN") ? remote : local;
            const QString dest = type == QLatin1String("FWIN") ? local : remote;
            insert.bind(5, source);
            insert.bind(6, qint64(rng.bounded(1024, 65536)));
            BindAddressKey(insert, 7, source);
            insert.bind(8, dest);
            insert.bind(9, qint64(port));
            BindAddressKey(insert, 10, dest);
            insert.bind(11, rng.bounded(4) == 0 ? QStringLiteral("UDP") : QStringLiteral("TCP"));
        } else {
            insert.bind(5, QStringLiteral("C:\\Program Files\\Common\\updater%1.exe").arg(rng.bounded(40)));
            insert.bindNull(6);
            insert.bind(7, 0.0);
            const QString dest = type == QLatin1String("PE") ? address(rng, 500) : QString();
            insert.bind(8, dest);
            if (dest.isEmpty())
                insert.bindNull(9);
            else
                insert.bind(9, qint64(80));
            BindAddressKey(insert, 10, dest);
            insert.bind(11, dest.isEmpty() ? QString() : QStringLiteral("TCP"));
        }
        insert.run();
    }
    // A quarter of the source pool resolved, a few of them tried in vain.
    Statement one = db.prepare(QStringLiteral("INSERT INTO IPLookup (IPAddress, DomainName, IPDouble) VALUES (?,?,?)"));
    Statement two = db.prepare(QStringLiteral("INSERT INTO IPLookup2 (IPAddress, DomainName) VALUES (?,?)"));
    for (int i = 0; i < 20000; i += 4) {
        QRandomGenerator pick{quint32(i)};
        const QString ip = poolAddress(quint32(i) * 2654435761u);
        const QString name = i % 20 == 0 ? QStringLiteral("N/A")
                                         : QStringLiteral("host%1.isp%2.example.net").arg(i).arg(pick.bounded(50));
        one.bind(1, ip);
        one.bind(2, name);
        BindAddressKey(one, 3, ip);
        one.run();
        two.bind(1, ip);
        two.bind(2, name);
        two.run();
    }
    two.bind(1, local);
    two.bind(2, QStringLiteral("workstation.home"));
    two.run();
    transaction.commit();
}

bool makeDatabase(const QString& folder, int rows)
{
    QDir().mkpath(folder);
    qputenv("KESTREL_HOME", folder.toUtf8());
    ResetDb();
    ResetListingState();
    App().ProgramFolder = ResolveProgramFolder();
    App().DatabasePath = ProgramFile(QStringLiteral("Kestrel.kdb"));
    QFile::remove(App().DatabasePath);
    QFile::copy(QCoreApplication::applicationDirPath() + QStringLiteral("/DefPorts.dat"), ProgramFile(QStringLiteral("DefPorts.dat")));
    Db().CreateLog(App().DatabasePath);
    if (!Db().LogLoaded())
        return false;
    writeEntries(rows);
    return true;
}

// Wall and processor seconds of one measurement. The machine is shared, so
// the processor time is the steadier of the two.
struct Timing {
    double wall = 0;
    double cpu = 0;
};

double processCpu()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + t.tv_nsec / 1e9;
}

double childrenCpu()
{
    rusage u{};
    getrusage(RUSAGE_CHILDREN, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// SQLite's shell over the same query, every row formatted and thrown away.
Timing shellTiming(const QString& database, const QString& sql)
{
    QProcess shell;
    QElapsedTimer timer;
    const double cpuBefore = childrenCpu();
    timer.start();
    shell.start(QStringLiteral("sqlite3"), {database});
    shell.waitForStarted();
    shell.write(".output /dev/null\n");
    shell.write(sql.toUtf8() + ";\n.quit\n");
    shell.closeWriteChannel();
    shell.waitForFinished(-1);
    return {timer.nsecsElapsed() / 1e9, childrenCpu() - cpuBefore};
}

template <typename F>
Timing timing(F f)
{
    QElapsedTimer timer;
    const double cpuBefore = processCpu();
    timer.start();
    f();
    return {timer.nsecsElapsed() / 1e9, processCpu() - cpuBefore};
}

template <typename F>
double seconds(F f)
{
    return timing(f).wall;
}

// The listing's shown fields (no sort keys) with the listing's own order:
// what SQLite's shell is asked for.
QString shownFieldsQuery()
{
    const QString& t = App().CurrentLog;
    QString sql = GridFieldsQuery(Listing().CurrentQuery, t, true);
    sql.replace(QStringLiteral(", %1.SourceDouble, %1.DestDouble ").arg(t), QStringLiteral(" "));
    return TranslateJetSql(sql);
}

// The IDs of CurrentQuery in the engine's order.
std::vector<qint64> engineOrder()
{
    std::vector<qint64> ids;
    QString sql = GridFieldsQuery(Listing().CurrentQuery, App().CurrentLog, true);
    Statement st = Db().connection().prepare(TranslateJetSql(sql));
    while (st.step())
        ids.push_back(st.columnInt(0));
    return ids;
}

bool gridInEngineOrder(FlexGrid& grid)
{
    const std::vector<qint64> ids = engineOrder();
    if (int(ids.size()) != grid.rows() - 1)
        return false;
    for (std::size_t i = 0; i < ids.size(); ++i)
        if (FlexGridStore::field(ListingRowText(int(i) + 1), 0) != std::to_string(ids[i]))
            return false;
    return true;
}

// A left click on the middle of data row `row` of the grid, as the mouse
// sends it.
void clickRow(FlexGrid& grid, int row)
{
    const QRect r = grid.visualRect(grid.model()->index(row - 1, col::Source));
    const QPointF at = r.center();
    QMouseEvent press(QEvent::MouseButtonPress, at, grid.viewport()->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, grid.viewport()->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(grid.viewport(), &press);
    QApplication::sendEvent(grid.viewport(), &release);
}

// What the user meets while a big fill is under way: the longest wait for
// the event loop, and how long a scroll and a click take from the moment
// they are asked for (waiting for the loop included) until painted.
struct DuringFill {
    double firstScreen = 0;   // request to the first rows painted
    int firstScreenRows = 0;
    double whole = 0;         // request to the last row in the grid
    double cpu = 0;
    double longestGap = 0;
    // The turn of the loop that asked the 10,000-entries question, which
    // first counts the rows on the window thread.
    double questionGap = 0;
    double scroll = -1;
    double click = -1;
    int clickedRow = 0;
    int currentAfterClick = 0;
};

DuringFill fillAndUse(FlexGrid& grid)
{
    DuringFill d;
    QElapsedTimer clock;
    const double cpuBefore = processCpu();
    clock.start();
    FillLog(false);
    // Shown: the rows are announced; painting them now is what the next
    // turn of the loop does first (a turn here could also run the fill's
    // next step before it paints).
    grid.viewport()->repaint();
    d.firstScreen = clock.nsecsElapsed() / 1e9;
    d.firstScreenRows = grid.gridModel()->rowCount();

    QEventLoop loop;
    qint64 last = clock.nsecsElapsed();
    bool asked = false;
    std::size_t askedBefore = Modal::asked().size();
    QTimer tick;
    tick.setInterval(1);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        if (Modal::asked().size() != askedBefore) {
            askedBefore = Modal::asked().size();
            d.questionGap = std::max(d.questionGap, (now - last) / 1e9);
        } else {
            d.longestGap = std::max(d.longestGap, (now - last) / 1e9);
        }
        last = now;
        if (!ListingFilling()) {
            loop.quit();
            return;
        }
        // A third of the way through the fill the user scrolls and clicks a row: each
        // is queued as input is, and timed until it has been painted.
        if (!asked && Listing().RecordCount > 0 && grid.gridModel()->rowCount() > Listing().RecordCount / 3) {
            asked = true;
            const qint64 scrollAsked = clock.nsecsElapsed();
            QTimer::singleShot(0, &grid, [&, scrollAsked] {
                grid.setTopRow(grid.gridModel()->rowCount() / 2);
                grid.viewport()->repaint();
                d.scroll = (clock.nsecsElapsed() - scrollAsked) / 1e9;
                const qint64 clickAsked = clock.nsecsElapsed();
                QTimer::singleShot(0, &grid, [&, clickAsked] {
                    d.clickedRow = grid.topRow() + 3;
                    clickRow(grid, d.clickedRow);
                    grid.viewport()->repaint();
                    d.click = (clock.nsecsElapsed() - clickAsked) / 1e9;
                    d.currentAfterClick = grid.row();
                });
            });
        }
    });
    tick.start();
    if (ListingFilling())
        loop.exec();
    d.whole = clock.nsecsElapsed() / 1e9;
    d.cpu = processCpu() - cpuBefore;
    return d;
}

void runOne(int rows, const QString& existing)
{
    QTemporaryDir home;
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    if (existing.isEmpty()) {
        std::printf("\n== %d entries%s\n", rows, g_ipv6 ? " (IPv6 addresses)" : "");
        const double makeTime = seconds([&] { makeDatabase(home.path(), rows); });
        std::printf("database written in %.2f s\n", makeTime);
    } else {
        std::printf("\n== the entries of %s\n", qPrintable(existing));
        qputenv("KESTREL_HOME", existing.toUtf8());
        ResetDb();
        ResetListingState();
        App().ProgramFolder = ResolveProgramFolder();
        App().DatabasePath = ProgramFile(QStringLiteral("Kestrel.kdb"));
        Db().OpenLog(App().DatabasePath);
    }

    Main main;
    SetWindowHost(&main);
    App().StartingUp = true;
    main.optDateRange[1]->setChecked(true);   // All Entries
    App().StartingUp = false;
    main.LoadSettings();
    WriteSetting(keys::CountryColumn, g_places ? QStringLiteral("1") : QStringLiteral("0"));
    WriteSetting(keys::NetworkColumn, g_places ? QStringLiteral("1") : QStringLiteral("0"));
    SetUpGrid();
    main.resize(1200, 800);
    main.show();
    QCoreApplication::processEvents();
    FlexGrid& grid = *main.flxLog;

    const long long before = procStatus("VmRSS");
    resetPeakMemory();
    Modal::clear();
    Modal::queueButton(MsgResult::Yes);
    const DuringFill fill = fillAndUse(grid);
    const long long peak = procStatus("VmHWM");
    const long long after = procStatus("VmRSS");
    QCoreApplication::processEvents();
    const int listed = grid.rows() - 1;
    const double textPerRow = double(grid.gridModel()->store().textBytes()) / listed;

    const Timing shell = shellTiming(App().DatabasePath, TranslateJetSql(Listing().CurrentQuery));
    const Timing shellFields = shellTiming(App().DatabasePath, shownFieldsQuery());

    std::printf("listed rows              %d (question asked: %s)\n", listed, Modal::asked().empty() ? "no" : "yes");
    std::printf("first screen shown       %.3f s after the request (%d rows)\n", fill.firstScreen, fill.firstScreenRows);
    std::printf("whole fill               %.3f s wall, %.3f s cpu\n", fill.whole, fill.cpu);
    std::printf("sqlite3 shell, CurrentQuery (SELECT *)      %.3f s wall, %.3f s cpu -> ratio %.2f wall, %.2f cpu\n", shell.wall,
                shell.cpu, fill.whole / shell.wall, fill.cpu / shell.cpu);
    std::printf("sqlite3 shell, the grid's shown fields      %.3f s wall, %.3f s cpu -> ratio %.2f wall, %.2f cpu\n",
                shellFields.wall, shellFields.cpu, fill.whole / shellFields.wall, fill.cpu / shellFields.cpu);
    std::printf("during the fill: longest wait for the event loop %.1f ms (%.1f ms for the turn that counted the rows "
                "and asked the question); scroll to the middle %.1f ms, "
                "row click %.1f ms (asked to painted; row %d clicked, current row then %d)\n",
                fill.longestGap * 1e3, fill.questionGap * 1e3, fill.scroll * 1e3, fill.click * 1e3, fill.clickedRow, fill.currentAfterClick);
    std::printf("peak memory over start %.1f MB = %.0f bytes per listed row, of which row text (the grid's tab-joined UTF-8) %.0f -> %.0f bytes per row "
                "beyond the text (resident after: %.0f bytes per row)\n",
                (peak - before) / 1e6, double(peak - before) / listed, textPerRow, double(peak - before) / listed - textPerRow,
                double(after - before) / listed);

    // The machine's speed wanders from minute to minute: more rounds of the
    // fill and of the shell, alternating, and the best of each.
    if (g_rounds > 1) {
        double bestFill = fill.whole;
        double bestShell = shellFields.wall;
        std::vector<double> ratios{fill.whole / shellFields.wall};
        std::printf("whole fill ÷ shell's shown fields, round by round: %.2f", fill.whole / shellFields.wall);
        for (int round = 1; round < g_rounds; ++round) {
            Modal::clear();
            Modal::queueButton(MsgResult::Yes);
            const DuringFill again = fillAndUse(grid);
            const Timing shellAgain = shellTiming(App().DatabasePath, shownFieldsQuery());
            std::printf(", %.2f", again.whole / shellAgain.wall);
            ratios.push_back(again.whole / shellAgain.wall);
            bestFill = std::min(bestFill, again.whole);
            bestShell = std::min(bestShell, shellAgain.wall);
        }
        std::sort(ratios.begin(), ratios.end());
        std::printf("\nbest of %d rounds: whole fill %.3f s, shell %.3f s -> ratio %.2f wall; median of the rounds' ratios %.2f\n",
                    g_rounds, bestFill, bestShell, bestFill / bestShell, ratios[ratios.size() / 2]);
    }

    // What the user does next on the big listing.
    const double scrollMiddle = seconds([&] {
        grid.setTopRow(listed / 2);
        QCoreApplication::processEvents();
        grid.viewport()->repaint();
    });
    const double scrollEnd = seconds([&] {
        grid.setTopRow(listed);
        QCoreApplication::processEvents();
        grid.viewport()->repaint();
    });
    const double recolour = seconds([] { ColourLog(); QCoreApplication::processEvents(); });
    std::printf("scroll to the middle   %.1f ms\n", scrollMiddle * 1e3);
    std::printf("scroll to the end      %.1f ms\n", scrollEnd * 1e3);
    std::printf("recolour the screen    %.2f ms\n", recolour * 1e3);

    for (const int column : {col::Source, col::Type}) {
        Modal::clear();
        Modal::queueButton(MsgResult::Yes);
        // What the sort needs beside the rows it holds: its keys and the
        // new order, gone again once the rows are arranged.
        const long long rssBefore = procStatus("VmRSS");
        resetPeakMemory();
        const Timing sort = timing([&] {
            Q_EMIT grid.headerClicked(column);
            FinishListingFill();
            QCoreApplication::processEvents();
            grid.viewport()->repaint();
        });
        const long long sortPeak = procStatus("VmHWM");
        const Timing shellSorted = shellTiming(App().DatabasePath, shownFieldsQuery());
        std::printf("title click on %s: %.3f s wall, %.3f s cpu; sqlite3 shell, the same fields sorted %.3f s wall, %.3f s cpu "
                    "-> ratio %.2f wall, %.2f cpu; order as the engine's, ties included: %s\n",
                    qPrintable(GridTitle(column)), sort.wall, sort.cpu, shellSorted.wall, shellSorted.cpu, sort.wall / shellSorted.wall,
                    sort.cpu / shellSorted.cpu, gridInEngineOrder(grid) ? "yes" : "NO");
        std::printf("  the sort's peak memory over the rows held: %.1f MB = %.0f bytes per row\n",
                    (sortPeak - rssBefore) / 1e6, double(sortPeak - rssBefore) / listed);
    }

    // The columns only the listing can sort: no engine order to compare,
    // only whether the codes came out in order.
    if (g_places) {
        for (const int column : {col::Country, col::Network}) {
            Modal::clear();
            const Timing sort = timing([&] {
                Q_EMIT grid.headerClicked(column);
                FinishListingFill();
                QCoreApplication::processEvents();
                grid.viewport()->repaint();
            });
            bool ordered = true;
            if (column == col::Country)
                for (int r = 2; r < grid.rows() && ordered; ++r)
                    ordered = grid.textMatrix(r - 1, column) <= grid.textMatrix(r, column);
            std::printf("title click on %s: %.3f s wall, %.3f s cpu%s\n", qPrintable(GridTitle(column)), sort.wall, sort.cpu,
                        column == col::Country ? (ordered ? "; codes in order: yes" : "; codes in order: NO") : "");
        }
    }

    // A report whose few entries lie far apart (the address of the last
    // entry stored): its first row shows as soon as the engine finds it,
    // not once the engine has looked through the rest.
    {
        Statement last = Db().connection().prepare(
            QStringLiteral("SELECT Source FROM %1 ORDER BY ID DESC LIMIT 1").arg(QuoteIdentifier(App().CurrentLog)));
        const QString rare = last.step() ? last.columnText(0) : QString();
        last = Statement();
        Modal::clear();
        QElapsedTimer clock;
        clock.start();
        ReportFromValue(QStringLiteral("sourceip"), rare);
        grid.viewport()->repaint();
        const double firstRow = clock.nsecsElapsed() / 1e9;
        FinishListingFill();
        const double whole = clock.nsecsElapsed() / 1e9;
        std::printf("report of one address (%d entries): first row shown %.3f s after the request, the last %.3f s\n",
                    grid.rows() - 1, firstRow, whole);
    }

    main.close();
    SetWindowHost(nullptr);
    Db().CloseLog();
    ResetDb();
    ResetListingState();
}

} // namespace

int main(int argc, char** argv)
{
    if (kestrel::bench::AnswerHelp(argc, argv,
            "[--ipv6] [--places] [--rounds K] [ROWS...] | --from DIR | --sample DIR N\n"
            "  the listing of 100,000 and 1,000,000 rows (or those given) beside the sqlite3 shell"))
        return 0;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Modal::setScripted(true);
    QStringList args = app.arguments().mid(1);
    if (const qsizetype at = args.indexOf(QLatin1String("--ipv6")); at >= 0) {
        g_ipv6 = true;
        args.remove(at);
    }
    if (const qsizetype at = args.indexOf(QLatin1String("--places")); at >= 0) {
        g_places = true;
        args.remove(at);
    }
    if (const qsizetype at = args.indexOf(QLatin1String("--rounds")); at >= 0 && at + 1 < args.size()) {
        g_rounds = std::max(1, args[at + 1].toInt());
        args.remove(at, 2);
    }
    if (args.size() == 3 && args[0] == QLatin1String("--sample")) {
        const bool ok = makeDatabase(args[1], args[2].toInt());
        Db().CloseLog();
        std::printf("%s\n", ok ? "sample written" : "could not write the sample");
        return ok ? 0 : 1;
    }
    if (args.size() == 2 && args[0] == QLatin1String("--from")) {
        runOne(0, args[1]);
        return 0;
    }
    std::vector<int> counts;
    for (const QString& a : args)
        counts.push_back(a.toInt());
    if (counts.empty())
        counts = {100000, 1000000};
    for (const int rows : counts)
        runOne(rows, QString());
    return 0;
}
