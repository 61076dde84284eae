// kestrel-cli summary: the activity summary's figures, and its graph.
#include "analysis/activity_graph.h"
#include "analysis/activity_summary.h"
#include "cli/cli_command.h"
#include "cli/cli_listing.h"
#include "cli/cli_output.h"
#include "cli/delimited.h"
#include "core/app_state.h"
#include "database/data_access.h"
#include "platform/user_file.h"

#include <QDir>
#include <QImage>
#include <QImageWriter>

#include <optional>

namespace kestrel {

namespace {

const QString kPng = QStringLiteral("--png");

// The picture's size: the window's graph at its opening size.
const QSize kPictureSize(800, 400);

// Returns the text of the first mistake found, or an empty string when the options are acceptable.
// runSummary dereferences both parsed dates without testing them, so it depends on this check
// having passed.
QString checkSummary(const CliInvocation& invocation)
{
    const bool from = invocation.has(QStringLiteral("--from")), to = invocation.has(QStringLiteral("--to"));
    if (from != to)
        return QStringLiteral("--from and --to go together.");
    if (from) {
        const auto first = ReadCliDate(invocation.value(QStringLiteral("--from")));
        const auto last = ReadCliDate(invocation.value(QStringLiteral("--to")));
        if (!first || !last)
            return QStringLiteral("Dates are written YYYY-MM-DD.");
        // Equal dates pass and make a range of one day: 2024-03-05 to 2024-03-05 is accepted,
        // 2024-03-05 to 2024-03-04 is not.
        if (*last < *first)
            return QStringLiteral("--to is earlier than --from.");
    }
    if (invocation.has(kPng) && invocation.value(kPng).isEmpty())
        return QStringLiteral("--png needs a file name.");
    return {};
}

// Figures go to out as CSV, messages to err, and the picture is written last. A picture that fails
// therefore does so after the figures have been printed, so kExitFailed does not mean that out is
// empty.
int runSummary(const CliInvocation& invocation, std::FILE* out, std::FILE* err)
{
    // Resolved once, before anything is printed: the file written is the
    // one looked at here.
    std::optional<UserFileTarget> picture;
    if (invocation.has(kPng)) {
        picture = ResolveUserFile(invocation.value(kPng));
        // Existence is tested before the target's other problems, so an existing file without the
        // overwrite option gets its own message. Both refusals come before the log is read, while
        // out is still untouched.
        if (picture->exists && !invocation.has(kOverwriteOption)) {
            Say(err, AlreadyExistsText(*picture));
            return kExitFailed;
        }
        if (!picture->problem.isEmpty()) {
            Say(err, picture->problem);
            return kExitFailed;
        }
    }
    SummaryRequest request;
    request.table = App().CurrentLog;
    if (invocation.has(QStringLiteral("--from"))) {
        request.from = *ReadCliDate(invocation.value(QStringLiteral("--from")));
        request.to = *ReadCliDate(invocation.value(QStringLiteral("--to")));
    }
    request.types = invocation.has(QStringLiteral("--all-types")) ? SummaryTypes::AllTypes : SummaryTypes::IncomingOnly;
    const ActivitySummary summary = ComputeActivitySummary(Db().connection(), request);
    // Failures are reported but do not stop the run: the figures that were obtained are still
    // printed, and the exit code at the end tells of the failure.
    for (const QString& failure : summary.failures)
        Say(err, failure);

    std::string text = "key,value\n";
    // The bytes need a named variable because the view handed on points into them. DelimitedRecord
    // quotes a value that holds a comma; a plain one gives a row such as top_port,80.
    const auto line = [&](const char* key, const QString& value) {
        const QByteArray bytes = value.toUtf8();
        text += DelimitedRecord({std::string_view(key), std::string_view(bytes.constData(), size_t(bytes.size()))}, ListFormat::Csv);
    };
    if (summary.hasData) {
        line("total", QString::number(summary.total));
        line("average_week", QString::number(summary.averageWeek));
        line("average_day", QString::number(summary.averageDay));
        line("busiest_day", summary.busiestDay.toString(Qt::ISODate));
        line("busiest_day_hits", QString::number(summary.busiestHits));
        line("top_source", summary.topSource);
        line("top_source_host", summary.topSourceHost);
        // The empty value tells a log without a top port from one whose top port is number 0.
        line("top_port", summary.hasTopPort ? QString::number(summary.topPort) : QString());
        line("top_port_type", summary.topPortType);
    }
    std::fwrite(text.data(), 1, text.size(), out);
    // A range without data leaves the title line alone on out, and is not a failure by itself.
    if (!summary.hasData)
        Say(err, QStringLiteral("No data in selected range"));

    if (picture) {
        const QImage graph = RenderActivityGraph(summary, YAxisLimit(summary.busiestHits), kPictureSize);
        UserFileWriter file(*picture);
        bool written = file.start();
        if (written) {
            QImageWriter writer(&file, "png");
            written = writer.write(graph) && !file.failed();
            // commit() stands on the left of && so that it is called even when the image writer
            // failed; the result is true only when both succeeded.
            written = file.commit() && written;
        }
        if (!written) {
            // An empty failure text means the file itself had nothing to report, so the message
            // blames the picture. Both arguments go into one arg() call, which keeps a "%2" within
            // the file name from being taken for a placeholder.
            Say(err, QStringLiteral("Could not write %1: %2")
                         .arg(QDir::toNativeSeparators(picture->named), file.failure().isEmpty() ? QStringLiteral("the picture could not be made") : file.failure()));
            return kExitFailed;
        }
    }
    return summary.failures.isEmpty() ? kExitOk : kExitFailed;
}

} // namespace

// The entry is built on the first call and lives until the program ends, so the returned reference
// can be kept.
const CliCommandEntry& SummaryCommand()
{
    static const CliCommandEntry entry = [] {
        CliCommandEntry s;
        s.name = QStringLiteral("summary");
        s.summary = QStringLiteral("The activity summary's figures as key,value lines; its graph as a PNG file.");
        s.description = s.summary
            + QStringLiteral("\nKeys: total, average_week, average_day, busiest_day, busiest_day_hits, top_source, "
                             "top_source_host, top_port, top_port_type. Only FWIN entries count unless --all-types; without "
                             "dates, the whole log. The range's figures run from its first to its last day with hits.");
        s.options = {
            {QStringLiteral("--from"), QStringLiteral("DATE"), QStringLiteral("First day (YYYY-MM-DD), with --to.")},
            {QStringLiteral("--to"), QStringLiteral("DATE"), QStringLiteral("Last day, with --from.")},
            {QStringLiteral("--all-types"), QString(), QStringLiteral("Count entries of every type, not only FWIN.")},
            {kPng, QStringLiteral("FILE"), QStringLiteral("Also write the graph, as the window draws it.")},
            {kOverwriteOption, QString(), QStringLiteral("Replace the --png FILE when it exists.")},
        };
        s.check = checkSummary;
        s.run = runSummary;
        return s;
    }();
    return entry;
}

} // namespace kestrel
