// kestrel-cli print --pdf: the listing or report printed to a PDF file as
// the window's Print lays it out.
#include "browser/listing_settings.h"
#include "browser/listing_settings.h"
#include "browser/listing_rows.h"
#include "cli/cli_command.h"
#include "cli/cli_listing.h"
#include "cli/cli_output.h"
#include "core/app_state.h"
#include "core/diagnostics.h"
#include "core/settings.h"
#include "output/print_layout.h"
#include "platform/flex_grid_store.h"
#include "platform/user_file.h"

#include <QDir>
#include <QFont>

namespace kestrel {

namespace {

// The option names are spelled once here and used both by the table in PrintCommand and by the
// lookups.
const QString kPdf = QStringLiteral("--pdf");
const QString kLandscape = QStringLiteral("--landscape");
const QString kMonochrome = QStringLiteral("--monochrome");
const QString kNoGrid = QStringLiteral("--no-grid");

// runPrint reads the same filters again and uses them without a test, so it must be given an
// invocation that has passed here.
QString checkPrint(const CliInvocation& invocation)
{
    QString error;
    if (!ReadListingFilters(invocation, error))
        return error;
    // An option given with an empty value is refused like a missing one, so runPrint has a name to
    // resolve.
    if (!invocation.has(kPdf) || invocation.value(kPdf).isEmpty())
        return QStringLiteral("print writes a PDF file: give --pdf FILE.");
    return {};
}

// The grid's settings the window prints with: the font and group colours.
PrintOptions windowPrintOptions(const CliInvocation& invocation)
{
    PrintOptions options;
    options.colour = !invocation.has(kMonochrome);
    options.gridLines = !invocation.has(kNoGrid);
    QFont font;
    // Set before LoadFont, so that a stored font is read over it; set afterwards, the 8 would
    // replace the stored size.
    font.setPointSize(8);
    LoadFont(font, keys::LogFont);
    options.font = font;
    // The defaults come first because the loop skips a group without a stored value, which then
    // keeps its default.
    options.colours.resetToDefaults();
    for (int i = 0; i < kColourGroupCount; ++i) {
        // The key is the ColourN prefix followed by the group's number, counted from 0. The
        // temporary byte array lives until the end of this statement, so the pointer is good
        // during the call.
        const QString stored = ReadSetting((QString::fromLatin1(keys::ColourN) + QString::number(i)).toLatin1().constData());
        if (!stored.isEmpty())
            options.colours.set(std::size_t(i), quint32(Val(stored)));
    }
    return options;
}

// The target file is looked at before the query runs, so a refusal costs no reading. The rows are
// then all held in memory before the first page is laid out.
int runPrint(const CliInvocation& invocation, std::FILE* out, std::FILE* err)
{
    QString error;
    const std::optional<CliListArgs> filters = ReadListingFilters(invocation, error);
    // Resolved once: the file written is the one looked at here.
    const UserFileTarget target = ResolveUserFile(invocation.value(kPdf));
    const QString path = target.named;
    // Tested before target.problem: a file that exists without --overwrite gets this message even
    // when there is a problem as well.
    if (target.exists && !invocation.has(kOverwriteOption)) {
        Say(err, AlreadyExistsText(target));
        return kExitFailed;
    }
    if (!target.problem.isEmpty()) {
        Say(err, target.problem);
        return kExitFailed;
    }
    const std::optional<QString> sql = CliListingQuery(*filters);
    if (!sql)
        return kExitFailed;

    // The rows in the grid's compact store, as the window holds them.
    FlexGridStore store;
    // Outlives the listing, which ends with the try block, because the column widths below need
    // it.
    ListingColumns shown;
    try {
        CliListingRows listing(*sql, QLocale::system(), ListingTextStyle::System);
        shown = listing.columns();
        SayWherePlacesAre(shown, err);
        std::string_view row;
        while (listing.next(row))
            store.append(row);
    } catch (const std::exception& e) {
        // Rows stored before the failure are dropped with the store: no PDF is made from part of a
        // listing.
        ReportError(QStringLiteral("ExecuteQuery"), e);
        return kExitFailed;
    }
    // Stops before PrintGridToPdf, so an empty listing leaves a file that --overwrite would have
    // replaced as it was.
    if (store.size() == 0) {
        Say(err, QStringLiteral("There is nothing to print: the listing holds no entries."));
        return kExitFailed;
    }
    std::vector<PrintColumn> columns;
    // A column switched off before a shown one takes no width, as the
    // hidden ID and group columns.
    for (int c = 0; c < shown.count(); ++c)
        columns.push_back({shown.shows(c) ? DefaultListingColumnWidth(c) : 0, Qt::AlignLeft | Qt::AlignVCenter, GridTitle(c)});
    StorePrintSource source(store, columns);

    PdfPageSettings pages;
    pages.landscape = invocation.has(kLandscape);
    pages.resolution = 300;
    const PrintOutcome outcome = PrintGridToPdf(target, pages, source, windowPrintOptions(invocation));
    // The outcome carries its failure as text; an empty error means the PDF was written.
    if (!outcome.error.isEmpty()) {
        Say(err, outcome.error);
        return kExitFailed;
    }
    // Gives "1 page" but "0 pages" and "2 pages".
    const auto counted = [](qint64 n, const char* one, const char* many) {
        return QStringLiteral("%1 %2").arg(n).arg(QLatin1String(n == 1 ? one : many));
    };
    // The path is filled in last: a file name that holds %1 or the like would otherwise take one
    // of the later values.
    WriteBytes(out, QStringLiteral("%1 on %2 (%3 rows a page) printed to %4\n")
                        .arg(counted(qint64(store.size()), "entry", "entries"))
                        .arg(counted(outcome.pages, "page", "pages"))
                        .arg(outcome.rowsPerPage)
                        .arg(QDir::toNativeSeparators(path))
                        .toUtf8());
    return kExitOk;
}

} // namespace

const CliCommandEntry& PrintCommand()
{
    static const CliCommandEntry entry = [] {
        CliCommandEntry s;
        s.name = QStringLiteral("print");
        s.summary = QStringLiteral("The listing or report printed to a PDF file, page by page as the window prints it.");
        s.description = s.summary + QStringLiteral("\n") + ListingFilterHelp();
        // Taken from the shared list that ReadListingFilters serves; the options of print itself
        // are appended to it.
        s.options = ListingFilterOptions();
        s.options << CliOption{kPdf, QStringLiteral("FILE"), QStringLiteral("The PDF file to write (required).")}
                  << CliOption{kLandscape, QString(), QStringLiteral("Landscape pages (default portrait).")}
                  << CliOption{kMonochrome, QString(), QStringLiteral("All text in black.")}
                  << CliOption{kNoGrid, QString(), QStringLiteral("No grid lines.")}
                  << CliOption{kOverwriteOption, QString(), QStringLiteral("Replace FILE when it exists.")};
        s.check = checkPrint;
        s.drawsPages = true;
        s.run = runPrint;
        return s;
    }();
    return entry;
}

} // namespace kestrel
