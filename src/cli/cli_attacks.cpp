// kestrel-cli attacks: blocks of repeated hits from one source.
#include "analysis/attack_scan.h"
#include "cli/cli_command.h"
#include "cli/cli_listing.h"
#include "cli/cli_output.h"
#include "cli/delimited.h"
#include "core/app_state.h"
#include "core/diagnostics.h"
#include "database/data_access.h"
#include "import/db_settings.h"

#include <QStringList>

namespace kestrel {

namespace {

// The window's bounds of the two numbers.
constexpr int kMinHitsLow = 2, kMinHitsHigh = 99, kGapLow = 1, kGapHigh = 99;

// What the options come to once read. The scope starts as the whole database, so a run without a
// period option covers the entire log; `range` is filled in for SelectRange alone.
struct AttackArgs {
    AttackScope scope = AttackScope::EntireDatabase;
    AttackPeriod range;
    AttackRules rules;
    FriendlyAddresses friendly = FriendlyAddresses::Include;
};

// Null for text that is not a whole number, for one too big for an int and for one outside low to
// high, both ends included. With 2 to 99, "2" and "99" pass while "1", "100" and "2.5" do not.
std::optional<int> readNumber(const QString& text, int low, int high)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok || value < low || value > high)
        return std::nullopt;
    return value;
}

// Stops at the first mistake and returns null with its text in `error`; a good reading leaves
// `error` alone. checkAttacks sees nothing but that text, so a new rule that returned null without
// setting it would pass the check and leave runAttacks with no value to use.
std::optional<AttackArgs> readAttackArgs(const CliInvocation& invocation, QString& error)
{
    AttackArgs args;
    const bool from = invocation.has(QStringLiteral("--from")), to = invocation.has(QStringLiteral("--to"));
    // --from and --to count as one period between them: both together score 1, while --from with
    // --today scores 2 and is refused. A lone --from also scores 1 and is caught by the next test.
    const int scopes = int(from || to) + int(invocation.has(QStringLiteral("--last-import"))) + int(invocation.has(QStringLiteral("--today")));
    if (scopes > 1) {
        error = QStringLiteral("Give one period: --from and --to, --last-import or --today.");
        return std::nullopt;
    }
    if (from != to) {
        error = QStringLiteral("--from and --to go together.");
        return std::nullopt;
    }
    if (from) {
        const auto first = ReadCliDate(invocation.value(QStringLiteral("--from")));
        const auto last = ReadCliDate(invocation.value(QStringLiteral("--to")));
        if (!first || !last) {
            error = QStringLiteral("Dates are written YYYY-MM-DD.");
            return std::nullopt;
        }
        // Equal dates pass and give a period of one day.
        if (*last < *first) {
            error = QStringLiteral("--to is earlier than --from.");
            return std::nullopt;
        }
        args.scope = AttackScope::SelectRange;
        args.range = {*first, *last};
    } else if (invocation.has(QStringLiteral("--last-import"))) {
        args.scope = AttackScope::LastImported;
    } else if (invocation.has(QStringLiteral("--today"))) {
        args.scope = AttackScope::TodayOnly;
    }
    if (invocation.has(QStringLiteral("--min-hits"))) {
        const auto n = readNumber(invocation.value(QStringLiteral("--min-hits")), kMinHitsLow, kMinHitsHigh);
        if (!n) {
            error = QStringLiteral("--min-hits is a whole number from %1 to %2.").arg(kMinHitsLow).arg(kMinHitsHigh);
            return std::nullopt;
        }
        args.rules.minHits = *n;
    }
    if (invocation.has(QStringLiteral("--gap"))) {
        const auto g = readNumber(invocation.value(QStringLiteral("--gap")), kGapLow, kGapHigh);
        if (!g) {
            error = QStringLiteral("--gap is a whole number of minutes from %1 to %2.").arg(kGapLow).arg(kGapHigh);
            return std::nullopt;
        }
        args.rules.maxGapMinutes = *g;
    }
    if (invocation.has(QStringLiteral("--exclude-groups"))) {
        // split keeps empty parts and an empty part is no number, so "2,,4" and "2," are refused.
        // Spaces are trimmed, so "2, 4" marks groups 2 and 4; a group given twice just sets its
        // flag again.
        for (const QString& item : invocation.value(QStringLiteral("--exclude-groups")).split(QLatin1Char(','))) {
            const auto group = readNumber(item.trimmed(), 0, 5);
            if (!group) {
                error = QStringLiteral("--exclude-groups lists groups 0 to 5 (Unknown, Harmless, Attack, DoS, Scan, Trojan) "
                                       "separated by commas.");
                return std::nullopt;
            }
            // The range given to readNumber is also what keeps this index between 0 and 5.
            args.rules.excludedClasses[size_t(*group)] = true;
        }
    }
    if (invocation.has(QStringLiteral("--no-friendly")))
        args.friendly = FriendlyAddresses::LeaveOut;
    return args;
}

// Throws the values away and keeps the mistake; runAttacks reads the same options again, so both
// go by one set of rules.
QString checkAttacks(const CliInvocation& invocation)
{
    QString error;
    readAttackArgs(invocation, error);
    return error;
}

int runAttacks(const CliInvocation& invocation, std::FILE* out, std::FILE* err)
{
    QString error;
    // Dereferenced without a test, which holds because checkAttacks has accepted the same
    // invocation and the reading depends on nothing else.
    const AttackArgs args = *readAttackArgs(invocation, error);
    const QDate today = QDate::currentDate();
    QDate firstNew;
    if (args.scope == AttackScope::LastImported) {
        const QVariant value = GetDBSetting(App().CurrentLog, QStringLiteral("FirstNew"), QVariant());
        // The setting may come back with a time of day, of which the date part is enough, or as
        // another value that is converted to a date.
        firstNew = value.typeId() == QMetaType::QDateTime ? value.toDateTime().date() : value.toDate();
        // A FirstNew that is missing or no date would leave the period without a start, so an
        // early date takes its place.
        if (!firstNew.isValid())
            firstNew = QDate(1980, 1, 1);
    }
    const AttackPeriod period = PeriodOfScope(args.scope, today, firstNew, args.range);
    AttackRequest request;
    request.table = App().CurrentLog;
    request.from = period.from;
    request.to = period.to;
    request.rules = args.rules;
    request.friendly = args.friendly;

    std::vector<AttackBlock> blocks;
    try {
        ProgressBar bar(err, QStringLiteral("Analysing"));
        blocks = FindAttackBlocks(Db().connection(), request, [&](qint64 done, qint64 total) {
            bar.show(done, total);
            return true;
        });
        bar.finish();
    } catch (const std::exception& e) {
        ReportError(QStringLiteral("AttackScan"), e);
        return kExitFailed;
    }
    // Collected in full before anything is written, so a scan that fails leaves `out` untouched.
    // With no blocks the output is this header alone, "No results" goes to `err`, and the exit
    // code is still kExitOk.
    std::string text = "hits,date,source,host,start,end\n";
    std::vector<std::string_view> fields(6);
    for (const AttackBlock& b : blocks) {
        // In the header's column order. `cells` owns the bytes that `fields` points into, so the
        // record has to be built in the same pass of the loop, before `cells` goes out of scope.
        const QByteArray cells[6] = {QByteArray::number(b.hits), b.date.toString(Qt::ISODate).toUtf8(), b.source.toUtf8(),
                                     b.host.toUtf8(), b.start.toString(QStringLiteral("HH:mm:ss")).toUtf8(),
                                     b.end.toString(QStringLiteral("HH:mm:ss")).toUtf8()};
        for (int i = 0; i < 6; ++i)
            fields[size_t(i)] = std::string_view(cells[i].constData(), size_t(cells[i].size()));
        text += DelimitedRecord(fields, ListFormat::Csv);
    }
    std::fwrite(text.data(), 1, text.size(), out);
    if (blocks.empty())
        Say(err, QStringLiteral("No results"));
    return kExitOk;
}

} // namespace

// Builds the entry on the first call and returns that same object afterwards, so the pointer kept
// by CliCommands stays valid. opensDatabase keeps its default of true, which runAttacks needs for
// the current log and the connection.
const CliCommandEntry& AttacksCommand()
{
    static const CliCommandEntry entry = [] {
        CliCommandEntry s;
        s.name = QStringLiteral("attacks");
        s.summary = QStringLiteral("Blocks of repeated hits from one source on one day, as CSV.");
        s.description = s.summary
            + QStringLiteral("\nAs the Attack Analyser finds them: entries of one source on one day (PE entries never count) "
                             "whose successive hits are at most --gap minutes apart (seconds ignored), at least --min-hits of "
                             "them. Columns hits,date,source,host,start,end; most hits first, then by date and source. "
                             "Period: the whole log unless --from and --to, --last-import or --today says otherwise.");
        // The names must match the literals in readAttackArgs. The limits are written out by hand
        // in the help, so a change to kMinHitsHigh or its neighbours has to be repeated here.
        s.options = {
            {QStringLiteral("--from"), QStringLiteral("DATE"), QStringLiteral("First day of the period (YYYY-MM-DD), with --to.")},
            {QStringLiteral("--to"), QStringLiteral("DATE"), QStringLiteral("Last day of the period, with --from.")},
            {QStringLiteral("--last-import"), QString(), QStringLiteral("From the first entry of the last import to today.")},
            {QStringLiteral("--today"), QString(), QStringLiteral("Today only.")},
            {QStringLiteral("--min-hits"), QStringLiteral("N"), QStringLiteral("Fewest hits of a block, 2 to 99 (default 3).")},
            {QStringLiteral("--gap"), QStringLiteral("M"), QStringLiteral("Largest gap in minutes between hits, 1 to 99 (default 5).")},
            {QStringLiteral("--exclude-groups"), QStringLiteral("LIST"),
             QStringLiteral("Port classes whose hits do not extend a block: 0 Unknown, 1 Harmless, 2 Attack, 3 DoS, 4 Scan, 5 Trojan, "
                            "comma separated.")},
            {QStringLiteral("--no-friendly"), QString(), QStringLiteral("Leave out addresses marked friendly.")},
        };
        s.check = checkAttacks;
        s.run = runAttacks;
        return s;
    }();
    return entry;
}

} // namespace kestrel
