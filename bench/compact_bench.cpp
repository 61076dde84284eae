// Compacts a database of generated entries the way Compact Database does
// and compares it with SQLite's own shell running VACUUM INTO on the same
// file. Also times the check that runs at every open and a repair of the
// same file with one damaged page.
//   compact_bench [--lines N] [--rounds R]
// Needs `sqlite3` in PATH; with KEEP set in the environment the temporary
// folder is left for a look.
#include "bench_support.h"
#include "zalog_generator.h"

#include "core/app_state.h"
#include "database/data_access.h"
#include "database/maintenance.h"
#include "import/import_run.h"
#include "platform/modal.h"
#include "platform/schema.h"
#include "platform/sqlite_db.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

using namespace kestrel;

namespace {

// Takes its values by copy, so the sort leaves the caller's rounds in the order they ran. An even
// count gives the upper of the two middle values: of four, index 2, the third smallest. The list
// must not be empty, which the lower bound of 1 on --rounds sees to.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    if (kestrel::bench::AnswerHelp(argc, argv,
            "[--lines N] [--rounds R]\n"
            "  compaction of N generated entries (1,000,000) beside sqlite3 VACUUM INTO; needs sqlite3 in PATH"))
        return 0;
    long long lines = 1000000;
    int rounds = 3;
    for (int i = 1; i < argc; ++i) {
        // An option standing last without its value matches neither branch and is passed over, as
        // is an unknown word, so the defaults stay.
        if (!std::strcmp(argv[i], "--lines") && i + 1 < argc)
            lines = std::atoll(argv[++i]);
        else if (!std::strcmp(argv[i], "--rounds") && i + 1 < argc)
            rounds = std::max(1, std::atoi(argv[++i]));
    }
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    // KEEP set to an empty string counts as not set, and the folder is removed.
    dir.setAutoRemove(qEnvironmentVariableIsEmpty("KEEP"));
    qputenv("KESTREL_HOME", dir.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", dir.filePath("config").toUtf8());
    // Qt chooses its platform plugin while QApplication is constructed, so this has to come first.
    // A platform the caller has set is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Modal::setScripted(true);
    App().ProgramFolder = ResolveProgramFolder();
    QFile::copy(QCoreApplication::applicationDirPath() + "/DefPorts.dat", dir.filePath("DefPorts.dat"));

    const QString log = dir.filePath("ZALog.txt");
    {
        bench::GeneratorOptions options;
        options.lines = lines;
        options.problemPerMille = 0; // every line an entry
        std::FILE* out = std::fopen(QFile::encodeName(log).constData(), "wb");
        bench::ZaLogGenerator generator(options);
        // The order of the tests matters: a null file never reaches write(), and fclose() flushes
        // the rest, so the import below reads a complete log or the program ends.
        if (!out || !generator.write(out) || std::fclose(out) != 0)
            return 1;
    }
    const QString database = dir.filePath("Kestrel.kdb");
    App().DatabasePath = database;
    Db().CreateLog(database);
    DoImport(log, DoImportOptions{.mayEmpty = false});
    qint64 entries = 0;
    {
        // The block ends the statement before the shared database is closed.
        Statement st = Db().connection().prepare(QStringLiteral("SELECT count(*) FROM Kestrel"));
        entries = st.step() ? st.columnInt(0) : 0;
    }
    CloseSharedDatabase();
    std::printf("database: %lld entries, %.1f MB\n", entries, QFileInfo(database).size() / 1e6);

    std::vector<double> ours, shell, engine;
    for (int round = 0; round < rounds; ++round) {
        // Opened outside the clock, and again in each round because the round before closed it.
        Db().OpenLog(database);
        QElapsedTimer timer;
        timer.start();
        const CompactionSizes sizes = CompactDatabaseFile(database);
        ours.push_back(timer.nsecsElapsed() / 1e9);
        CloseSharedDatabase();
        // Only the first round meets the file as the import left it, so its sizes are the ones
        // worth printing.
        if (round == 0)
            std::printf("compaction: %lld KB -> %lld KB\n", sizes.beforeKb, sizes.afterKb);

        const QString copy = dir.filePath("shell.kdb");
        // Both copies below go to the same path. VACUUM INTO refuses a target that already has
        // content, so the file is removed before each of them.
        QFile::remove(copy);
        timer.restart();
        CompactDatabase(database, copy);
        engine.push_back(timer.nsecsElapsed() / 1e9);
        QFile::remove(copy);
        timer.restart();
        // execute() waits for the shell to end, so its time includes starting the process. A shell
        // that cannot be started also gives a code other than 0, and the run stops before its time
        // reaches a median.
        const int code = QProcess::execute(QStringLiteral("sqlite3"),
                                           {database, QStringLiteral("VACUUM INTO '%1'").arg(copy)});
        shell.push_back(timer.nsecsElapsed() / 1e9);
        if (code != 0) {
            std::fprintf(stderr, "sqlite3 failed\n");
            return 1;
        }
    }
    std::printf("compaction (median of %d): ours %.3f s (the copy alone %.3f s), sqlite3 VACUUM INTO %.3f s, "
                "ratio %.2f\n",
                rounds, median(ours), median(engine), median(shell), median(ours) / median(shell));

    QElapsedTimer timer;
    timer.start();
    const QStringList problems = QuickCheckDatabaseFile(database);
    std::printf("check at open: %.3f s (%s)\n", timer.nsecsElapsed() / 1e9,
                problems.isEmpty() ? "sound" : qPrintable(problems.first()));

    // One page of the log table's middle overwritten, then repaired.
    {
        QFile f(database);
        f.open(QIODevice::ReadWrite);
        // Integer division rounds the middle down to a multiple of 4096: a file of 10,000,000
        // bytes gives 5,000,000 / 4096 = 1220, so offset 4,997,120. The block closes the file,
        // which flushes the write before the repair starts.
        f.seek(f.size() / 2 / 4096 * 4096);
        f.write(QByteArray(4096, 'x'));
    }
    timer.restart();
    const RepairResult repaired = RepairDatabase(database);
    std::printf("repair with one damaged page: %.3f s, %lld rows saved, %lld lost\n", timer.nsecsElapsed() / 1e9,
                repaired.rowsRecovered, repaired.rowsLost);
    return 0;
}
