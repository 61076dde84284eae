// kestrel-cli export: the listing or report written as the window's
// "Export to File" writes it.
#include "browser/listing_rows.h"
#include "cli/cli_command.h"
#include "cli/cli_listing.h"
#include "cli/cli_output.h"
#include "core/app_state.h"
#include "core/diagnostics.h"
#include "database/data_access.h"
#include "import/db_settings.h"
#include "output/export_format.h"
#include "platform/user_file.h"

#include <QDir>
#include <QFileInfo>

#include <charconv>

namespace kestrel {

namespace {

// Shared by the option table in ExportCommand and the readers below, since an option is found by
// the exact text it was declared with.
const QString kFormat = QStringLiteral("--format");
const QString kDelimiter = QStringLiteral("--delimiter");
const QString kNoHeader = QStringLiteral("--no-header");

// Keeps a missing option apart from a wrong one: without --format the layout is ZALog, while an
// unknown text gives nullopt, which checkExport turns into its message. Case counts, so "EXT1" is
// refused.
std::optional<ExportLayout> readLayout(const CliInvocation& invocation)
{
    if (!invocation.has(kFormat))
        return ExportLayout::ZALog;
    const QString text = invocation.value(kFormat);
    if (text == QLatin1String("zalog"))
        return ExportLayout::ZALog;
    if (text == QLatin1String("ext1"))
        return ExportLayout::Extended1;
    if (text == QLatin1String("ext2"))
        return ExportLayout::Extended2;
    return std::nullopt;
}

// One character, or "tab" for the TAB that a shell makes hard to type.
QString readDelimiter(const CliInvocation& invocation)
{
    if (!invocation.has(kDelimiter))
        return QStringLiteral(",");
    const QString text = invocation.value(kDelimiter);
    if (text.compare(QLatin1String("tab"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("\t");
    // Handed back at whatever length it was typed; checkExport refuses an empty text or a longer
    // one. "tab" has become one character by then and passes.
    return text;
}

// Tries the same readers that runExport calls later. runExport dereferences the filters and the
// layout without testing them, so whatever can make those readers fail has to be caught here.
QString checkExport(const CliInvocation& invocation)
{
    QString error;
    // The values read are dropped; this call is for the error text.
    if (!ReadListingFilters(invocation, error))
        return error;
    if (!readLayout(invocation))
        return QStringLiteral("--format is zalog, ext1 or ext2, not \"%1\".").arg(invocation.value(kFormat));
    const QString delimiter = readDelimiter(invocation);
    if (delimiter.size() != 1)
        return QStringLiteral("--delimiter takes one character (or \"tab\"), not \"%1\".").arg(invocation.value(kDelimiter));
    // Comes after the length test, so it is asked about exactly one character.
    if (const QString problem = ExportDelimiterProblem(delimiter); !problem.isEmpty())
        return problem;
    return {};
}

// The listing's rows as the export reads them. With `zoneless` each entry
// without a zone text of its own is marked there as it is read, before the
// export asks: the listing sees every entry's zone, so the log table need
// not be read a second time to find them.
class CliExportRows : public ExportRows {
public:
    CliExportRows(CliListingRows& rows, std::shared_ptr<ZonelessEntries> zoneless) : m_rows(rows), m_zoneless(std::move(zoneless)) {}
    int columnCount() const override { return m_rows.columns().count(); }
    ListingColumns columns() const override { return m_rows.columns(); }
    QString title(int column) const override { return GridTitle(column); }
    bool next(std::string_view& row) override
    {
        if (!m_rows.next(row))
            return false;
        // zoneless() speaks of the row that next() has just delivered, so it is asked here, before
        // the following row replaces the answer.
        if (m_zoneless && m_rows.zoneless()) {
            // The entry's number is the first cell: a row beginning with 57 and a TAB gives "57".
            // Without a TAB, find gives npos and substr takes the whole row.
            const std::string_view id = row.substr(0, row.find('\t'));
            // from_chars leaves the variable alone when it cannot read a number, so -1 is what
            // would be added then.
            qint64 number = -1;
            std::from_chars(id.data(), id.data() + id.size(), number);
            m_zoneless->add(number);
        }
        return true;
    }

private:
    // Held by reference: the listing has to outlive this object, which the order of declaration in
    // runExport sees to.
    CliListingRows& m_rows;
    std::shared_ptr<ZonelessEntries> m_zoneless;
};

// A setting that cannot be read gives an empty text, so a missing header detail does not stop the
// export.
QString logSetting(const char* field)
{
    try {
        return GetDBSetting(App().CurrentLog, QString::fromLatin1(field), QString()).toString();
    } catch (const std::exception&) {
        return QString();
    }
}

int runExport(const CliInvocation& invocation, std::FILE* out, std::FILE* err)
{
    QString error;
    // Parsed again from the same invocation that checkExport accepted, which is why *filters and
    // *readLayout are used below without a test.
    const std::optional<CliListArgs> filters = ReadListingFilters(invocation, error);
    // Resolved once: the file written is the one looked at here.
    const UserFileTarget target = ResolveUserFile(invocation.operands.front());
    const QString path = target.named;
    // Tested before the query is built, so a refusal costs no database work.
    if (target.exists && !invocation.has(kOverwriteOption)) {
        Say(err, AlreadyExistsText(target));
        return kExitFailed;
    }
    // An empty result has already been reported by CliListingQuery, so nothing more is said here.
    const std::optional<QString> sql = CliListingQuery(*filters);
    if (!sql)
        return kExitFailed;

    ExportOptions options;
    options.layout = *readLayout(invocation);
    options.delimiter = readDelimiter(invocation);
    options.header = !invocation.has(kNoHeader);
    ExportResult result;
    try {
        SqliteDb& db = Db().connection();
        std::optional<PortTypes> ports;
        // Loaded for ext2 alone; with the other layouts ExportToFile is given a null pointer. The
        // optional is declared outside the condition because that pointer has to stay valid
        // through the export.
        if (options.layout == ExportLayout::Extended2)
            ports = PortTypes::load(db);
        // One object with two holders: CliExportRows adds entries to it while the rows are read,
        // and the export reaches it through options. It stays null for ext1 and ext2, which turns
        // the marking off.
        std::shared_ptr<ZonelessEntries> zoneless;
        if (options.layout == ExportLayout::ZALog) {
            zoneless = std::make_shared<ZonelessEntries>();
            options.zoneless = zoneless;
            // Both settings belong to the header lines, so --no-header spares reading them.
            if (options.header) {
                options.clientLine = logSetting("Client");
                options.winVerLine = logSetting("WinVer");
            }
        }
        // The window's grid writes dates and times as the system does.
        // The firewall's own layout writes no host name or class.
        CliListingRows listing(*sql, QLocale::system(), ListingTextStyle::System, options.layout != ExportLayout::ZALog);
        // The firewall's own layout writes no country or network either.
        if (options.layout != ExportLayout::ZALog)
            SayWherePlacesAre(listing.columns(), err);
        CliExportRows rows(listing, zoneless);
        result = ExportToFile(target, rows, options, ports ? &*ports : nullptr);
    } catch (const std::exception& e) {
        result.error = DescribeException(e);
    }
    if (!result.ok) {
        ReportError(QStringLiteral("Export"), result.permissionDenied ? result.error + QStringLiteral(", file already open?") : result.error);
        return kExitFailed;
    }
    // A warning and no failure: the file has been written and the exit code stays kExitOk.
    if (result.inexact)
        Say(err, QStringLiteral("Some characters have no place in the Windows-1252 code page and were written as \"?\"."));
    // The path is filled in last, so a "%1" inside a file name is not taken for a placeholder.
    WriteBytes(out, QStringLiteral("%1 entries exported to %2\n").arg(result.rows).arg(QDir::toNativeSeparators(path)).toUtf8());
    return kExitOk;
}

} // namespace

// The lambda runs once and the static entry keeps its address, which the command table stores.
// opensDatabase keeps its default of true, which runExport needs for its query and settings.
const CliCommandEntry& ExportCommand()
{
    static const CliCommandEntry entry = [] {
        CliCommandEntry s;
        s.name = QStringLiteral("export");
        s.operandsUsage = QStringLiteral("FILE");
        s.minOperands = 1;
        s.maxOperands = 1;
        s.tooManyOperands = QStringLiteral("export writes one file.");
        s.summary = QStringLiteral("The listing or report written to FILE as the window's Export does.");
        s.description = s.summary
            + QStringLiteral("\nLayouts: zalog (the firewall's own, which imports back), ext1 (with host names), ext2 (with "
                             "host names and port types). The file is written in Windows-1252 with CR LF line ends, and "
                             "replaces FILE only once it is complete.\n")
            + ListingFilterHelp();
        // The filters come from the shared list, so export takes the same ones as list; the
        // options added after them are its own.
        s.options = ListingFilterOptions();
        s.options << CliOption{kFormat, QStringLiteral("zalog|ext1|ext2"), QStringLiteral("Layout (default zalog).")}
                  << CliOption{kDelimiter, QStringLiteral("C"), QStringLiteral("Field delimiter: one character, or \"tab\" (default \",\").")}
                  << CliOption{kNoHeader, QString(), QStringLiteral("No header lines.")}
                  << CliOption{kOverwriteOption, QString(), QStringLiteral("Replace FILE when it exists.")};
        s.check = checkExport;
        s.run = runExport;
        return s;
    }();
    return entry;
}

} // namespace kestrel
