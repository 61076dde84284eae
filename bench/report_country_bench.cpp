// The report's country criterion on a big log: the work before its query
// (the first report of a run, every distinct far address searched in the
// location database; the first of a connection, the answers kept from
// before; a report of other countries; the report again after an import of
// 1,000 entries) and the report's count with the criterion beside the same
// count with an address pattern, which needs no location data.
//
//   report_country_bench [--entries N] [--addresses K] [--rounds R]
//     N entries (1,000,000), K distinct far addresses (50,000), the median
//     of R rounds (5). Needs libloc-database.
#include "address/address_location.h"
#include "bench_support.h"
#include "browser/listing_query.h"
#include "browser/report_countries.h"
#include "core/settings.h"
#include "database/log_schema.h"
#include "platform/jet_sql.h"
#include "platform/schema.h"
#include "platform/sqlite_db.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

using namespace kestrel;

namespace {

// Upper bounds are exclusive in bounded(), so the first IPv4 part runs from 1 to 223 and the last
// from 1 to 254.
QString randomPublicAddress(QRandomGenerator& random)
{
    // About one address in ten is IPv6; the draws 1, 0xab, 1 and 0xff give 2a01:ab:1::ff.
    if (random.bounded(10) == 0)
        return QStringLiteral("2a0%1:%2:%3::%4")
            .arg(random.bounded(1, 10))
            .arg(random.bounded(0x10000), 0, 16)
            .arg(random.bounded(0x10000), 0, 16)
            .arg(random.bounded(1, 0x10000), 0, 16);
    return QStringLiteral("%1.%2.%3.%4")
        .arg(random.bounded(1, 224))
        .arg(random.bounded(256))
        .arg(random.bounded(256))
        .arg(random.bounded(1, 255));
}

// `entries` rows: 80 % incoming from one of `far` public addresses to one
// of 20 local ones, 20 % outgoing (FWOUT, ALLOWOUT) the other way.
void addEntries(SqliteDb& db, long long entries, const std::vector<QString>& far, QRandomGenerator& random)
{
    // One transaction spans the whole batch, since SQLite would otherwise commit after every
    // single insert.
    Transaction transaction(db);
    // Prepared once and bound anew for each row; date, time, source port and transport stay the
    // same in all rows.
    Statement insert = db.prepare(QStringLiteral("INSERT INTO Kestrel (Type, Date, Time, Source, Destination, SourcePort, DestPort, "
                                                 "Transport) VALUES (?1, '2026-01-02', '10:00:00', ?2, ?3, 40000, ?4, 'TCP')"));
    for (long long i = 0; i < entries; ++i) {
        // `far` must not be empty. The same address may be drawn many times, which is what gives
        // many rows few distinct addresses.
        const QString& remote = far[std::size_t(random.bounded(int(far.size())))];
        const QString local = QStringLiteral("192.168.1.%1").arg(random.bounded(1, 21));
        // 0 to 7 give FWIN, 8 gives FWOUT and 9 gives ALLOWOUT.
        const int kind = random.bounded(10);
        const bool outgoing = kind >= 8;
        insert.bind(1, outgoing ? (kind == 8 ? QStringLiteral("FWOUT") : QStringLiteral("ALLOWOUT")) : QStringLiteral("FWIN"));
        insert.bind(2, outgoing ? local : remote);
        insert.bind(3, outgoing ? remote : local);
        insert.bind(4, random.bounded(1, 65536));
        insert.run();
    }
    transaction.commit();
}

// Takes a copy, so sorting leaves the caller's rounds in order. `values` must not be empty; with
// an even number it gives the upper of the two middle values, for 4 the third smallest.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double secondsOf(const std::function<void()>& work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return double(timer.nsecsElapsed()) / 1e9;
}

// A choice that cannot be read ends the program with its error, so no timing runs with a wrong
// criterion.
CountryChoice choiceOf(const char* text)
{
    CountryChoice choice = ReadCountryChoice(QLatin1String(text));
    if (!choice.error.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(choice.error));
        std::exit(1);
    }
    return choice;
}

// The condition is in Jet's SQL, with * as the wildcard, and is translated here; translating and
// preparing are therefore part of the time measured around this call.
long long countOf(SqliteDb& db, const QString& condition)
{
    Statement count = db.prepare(TranslateJetSql(LogCountQuery(QStringLiteral("Kestrel"), condition)));
    count.step();
    return count.columnInt(0);
}

} // namespace

int main(int argc, char** argv)
{
    if (bench::AnswerHelp(argc, argv,
                          "[--entries N] [--addresses K] [--rounds R]\n"
                          "  the report's country pass and count over N entries (1,000,000) with K distinct far\n"
                          "  addresses (50,000), median of R rounds (5); needs libloc-database"))
        return 0;
    QCoreApplication app(argc, argv);
    long long entries = 1000000;
    int addresses = 50000;
    int rounds = 5;
    // Stops one short of the end so that argv[i + 1] exists: an option without a value in last
    // place is ignored, as is an unknown one. At least one round is kept because median() needs a
    // value.
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--entries") == 0)
            entries = std::atoll(argv[i + 1]);
        else if (std::strcmp(argv[i], "--addresses") == 0)
            addresses = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--rounds") == 0)
            rounds = std::max(1, std::atoi(argv[i + 1]));
    }
    // Declared before `db`, so the database object is destroyed before the directory holding its
    // file is removed.
    QTemporaryDir dir;
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    qputenv("KESTREL_HOME", dir.path().toUtf8());
    if (!QFileInfo::exists(QLatin1String(defaults::LocationDatabase))) {
        std::fprintf(stderr, "the location database %s is not installed (libloc-database)\n", defaults::LocationDatabase);
        return 1;
    }

    SqliteDb db;
    db.open(dir.filePath(QStringLiteral("Kestrel.kdb")), true);
    CreateTable(db, LogTableDef(QStringLiteral("Kestrel")));
    // The fixed seed gives the same addresses and rows on every run with the same options.
    QRandomGenerator random(20260102);
    std::vector<QString> far;
    for (int i = 0; i < addresses; ++i)
        far.push_back(randomPublicAddress(random));
    addEntries(db, entries, far, random);
    std::printf("entries: %lld, distinct far addresses: %d, rounds: %d (median)\n", entries, addresses, rounds);

    const CountryChoice germany = choiceOf("DE");
    const CountryChoice others = choiceOf("US, CN, unknown");
    std::vector<double> cold, warm, other, refresh, countCountry, countPattern;
    long long listed = 0;
    const QString table = QStringLiteral("Kestrel");
    // A temp table belongs to its connection, so dropping it puts this one back to the state of a
    // new connection. IF EXISTS lets the first round call it before anything was filled.
    const auto forgetPlaces = [&db] { db.exec(QStringLiteral("DROP TABLE IF EXISTS temp.kestrel_far_places_state")); };
    for (int r = 0; r < rounds; ++r) {
        // Both the answers in Locations() and the connection's table must go, or the cold pass
        // would find work already done; the warm pass below drops only the table.
        Locations().reset();
        forgetPlaces();
        cold.push_back(secondsOf([&] { FillReportCountries(db, table, germany); }));
        forgetPlaces();
        warm.push_back(secondsOf([&] { FillReportCountries(db, table, germany); }));
        other.push_back(secondsOf([&] { FillReportCountries(db, table, others); }));
        // Not timed: it brings the places back to Germany after the other countries, so the next
        // timed pass differs only by the new entries.
        FillReportCountries(db, table, germany);
        // These rows stay, so the table grows by 1,000 a round: 1,000,000 entries end as 1,005,000
        // after 5 rounds. They use addresses from `far`, none of them new.
        addEntries(db, 1000, far, random);
        refresh.push_back(secondsOf([&] { FillReportCountries(db, table, germany); }));
        // Relies on the German places filled just before. `listed` keeps the last round's count,
        // which is the one printed.
        countCountry.push_back(secondsOf([&] { listed = countOf(db, CountryConditionSql(table)); }));
        countPattern.push_back(secondsOf([&] { countOf(db, QStringLiteral("Source LIKE '185.*'")); }));
    }
    std::printf("first report of a run (every address searched):   %.3f s\n", median(cold));
    std::printf("first report of a connection (answers kept):      %.3f s\n", median(warm));
    std::printf("a report of other countries (3; places kept):     %.4f s\n", median(other));
    std::printf("the report again after 1,000 new entries:         %.4f s\n", median(refresh));
    std::printf("report count, country DE (%lld entries):        %.3f s\n", listed, median(countCountry));
    std::printf("report count, Source LIKE '185.*':                %.3f s\n", median(countPattern));
    return 0;
}
