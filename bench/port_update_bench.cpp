// A port update of a full-size port file (about 4000 ports) into a database
// that already holds them all: every row is found and edited. The old engine
// searched the table once per row; this has to stay well under a second.
#include "bench_support.h"
#include "core/app_state.h"
#include "database/data_access.h"
#include "platform/modal.h"
#include "platform/sqlite_db.h"

#include <QApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

void writePorts(const QString& path, int count, const QString& type)
{
    kestrel::SqliteDb file;
    file.open(path, true);
    kestrel::Transaction transaction(file);
    file.exec("CREATE TABLE Ports (Port INTEGER, Type TEXT, Notes TEXT, Attack TEXT, IO TEXT, Colour INTEGER, "
              "ID INTEGER PRIMARY KEY)");
    kestrel::Statement add = file.prepare("INSERT INTO Ports (Port, Type, Notes, Attack, IO, Colour) "
                                          "VALUES (?, ?, 'A longer explanation of the port.', 'scan', '', ?)");
    for (int port = 0; port < count; ++port) {
        add.bind(1, qint64(port * 7));
        add.bind(2, type);
        add.bind(3, qint64(port % 6));
        add.run();
    }
    transaction.commit();
}

void BM_PortUpdateEditsEveryRow(benchmark::State& state)
{
    const int count = int(state.range(0));
    QTemporaryDir home;
    qputenv("KESTREL_HOME", home.path().toUtf8());
    kestrel::ResetDb();
    kestrel::App().ProgramFolder = kestrel::ResolveProgramFolder();
    writePorts(kestrel::ProgramFile("DefPorts.dat"), count, "old");
    kestrel::Db().CreateLog(kestrel::ProgramFile("Kestrel.kdb"));
    writePorts(kestrel::ProgramFile("pdupdate.dat"), count, "new");
    for (auto _ : state)
        kestrel::Db().AddPorts(true);
    state.SetItemsProcessed(state.iterations() * count);
    kestrel::ResetDb();
}
BENCHMARK(BM_PortUpdateEditsEveryRow)->Arg(4000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (kestrel::bench::AnswerHelp(argc, argv,
            "[--benchmark_filter=REGEX] [other Google Benchmark flags]\n"
            "  a port update of a full-size port file over a database that holds every port"))
        return 0;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Nothing here may ask a question; a scripted Modal never blocks.
    kestrel::Modal::setScripted(true);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
