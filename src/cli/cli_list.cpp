// kestrel-cli list: the listing or report as the window shows it.
#include "browser/listing_reader.h"
#include "browser/listing_rows.h"
#include "browser/listing_settings.h"
#include "cli/cli_command.h"
#include "cli/cli_listing.h"
#include "cli/cli_output.h"
#include "cli/delimited.h"
#include "core/app_state.h"
#include "core/diagnostics.h"
#include "core/settings.h"
#include "database/data_access.h"
#include "platform/console.h"
#include "platform/settings_store.h"

#include <QLocale>

namespace kestrel {

namespace {

// No --format means CSV; nullopt stands for a text that is neither "csv" nor "tsv", which
// checkList reports.
std::optional<ListFormat> readFormat(const CliInvocation& invocation)
{
    if (!invocation.has(QStringLiteral("--format")))
        return ListFormat::Csv;
    const QString text = invocation.value(QStringLiteral("--format"));
    if (text == QLatin1String("csv"))
        return ListFormat::Csv;
    if (text == QLatin1String("tsv"))
        return ListFormat::Tsv;
    return std::nullopt;
}

// Runs both readers for their errors alone; runList reads the values again from the same
// invocation.
QString checkList(const CliInvocation& invocation)
{
    QString error;
    if (!ReadListingFilters(invocation, error))
        return error;
    if (!readFormat(invocation))
        return QStringLiteral("--format is csv or tsv, not \"%1\".").arg(invocation.value(QStringLiteral("--format")));
    return {};
}

// The shown cells of a grid row (the columns `shown` shows of the
// tab-joined row; no TAB inside a cell), replacing `fields`. A row that
// ends early has empty cells after its last.
void visibleCells(std::string_view row, const ListingColumns& shown, std::vector<std::string_view>& fields)
{
    // Clearing keeps the vector's capacity, so one vector serves row after row without a new
    // allocation.
    fields.clear();
    // start is where the next cell begins. With three columns and a row of "7", TAB, "TCP", the
    // first two cells are found, start then equals the row's length, and the third cell comes out
    // empty.
    std::size_t start = 0;
    for (int c = 0; c < shown.count(); ++c) {
        const std::size_t tab = start >= row.size() ? std::string_view::npos : row.find('\t', start);
        const std::string_view cell = start >= row.size() ? std::string_view()
            : row.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start);
        // Hidden cells are stepped over, not cut short: start has to move past them for the later
        // columns to line up. The cells are views into row and end with it.
        if (shown.shows(c))
            fields.push_back(cell);
        start = tab == std::string_view::npos ? row.size() : tab + 1;
    }
}

int runList(const CliInvocation& invocation, std::FILE* out, std::FILE* err)
{
    QString error;
    const std::optional<CliListArgs> list = ReadListingFilters(invocation, error);
    const ListFormat format = readFormat(invocation).value_or(ListFormat::Csv);
    const std::optional<QString> sql = CliListingQuery(*list);
    if (!sql)
        return kExitFailed;
    const SavedListing saved = ReadSavedListing(QDate::currentDate());
    const ListingColumns& shown = saved.columns;
    SayWherePlacesAre(shown, err);

    // Owns the UTF-8 bytes that the views in fields point to, so it has to live until the header
    // record has been made.
    std::vector<QByteArray> titleBytes;
    for (int c = col::Type; c < shown.count(); ++c)
        if (shown.shows(c))
            titleBytes.push_back(GridTitle(c).toUtf8());
    std::vector<std::string_view> fields;
    for (const QByteArray& t : titleBytes)
        fields.emplace_back(t.constData(), std::size_t(t.size()));

    qint64 rows = 0;
    // The rows are read with the file's shared lock held: a pager that
    // waits must not keep imports and tags waiting too.
    OutputBesideARead output(out);
    try {
        CliListingRows listing(*sql, QLocale::c(), ListingTextStyle::Iso);
        // The header goes into the first chunk before a row is read, so an empty listing still
        // prints it.
        std::string chunk = DelimitedRecord(fields, format);
        std::string_view row;
        while (listing.next(row)) {
            visibleCells(row, shown, fields);
            chunk += DelimitedRecord(fields, format);
            ++rows;
            // Written in blocks of a little over 65536 bytes, so the text of a long listing does
            // not pile up in chunk.
            if (chunk.size() > (1 << 16)) {
                output.write(chunk);
                chunk.clear();
            }
        }
        // The rest, which did not reach the block size.
        output.write(chunk);
    } catch (const std::exception& e) {
        // Rows still in chunk are not written after an error; those already handed to output are
        // let out before the error is reported.
        output.drain();
        ReportError(QStringLiteral("ExecuteQuery"), e);
        return kExitFailed;
    }
    // The listing and its reader ended with the try block, so a slow reader of the output is
    // waited for without them.
    output.drain();
    if (rows == 0)
        Say(err, QStringLiteral("No data to display in current Range"));
    return kExitOk;
}

} // namespace

// Both operand counts keep their default of 0: list takes options and no operand.
const CliCommandEntry& ListCommand()
{
    static const CliCommandEntry entry = [] {
        CliCommandEntry s;
        s.name = QStringLiteral("list");
        s.summary = QStringLiteral("The listing as the window shows it, in its saved order, as CSV or TSV.");
        s.description = s.summary + QStringLiteral("\n") + ListingFilterHelp();
        s.options = ListingFilterOptions();
        s.options << CliOption{QStringLiteral("--format"), QStringLiteral("csv|tsv"), QStringLiteral("Output format (default csv).")};
        s.check = checkList;
        s.run = runList;
        return s;
    }();
    return entry;
}

} // namespace kestrel
