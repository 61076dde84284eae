// kestrel-cli lookup and resolve: the bulk look-up of every address without
// a host name, and the look-up of one address, both writing the cache as
// the window does.
#include "address/bulk_lookup.h"
#include "address/host_lookup.h"
#include "cli/cli_command.h"
#include "cli/cli_output.h"
#include "cli/delimited.h"
#include "core/app_state.h"
#include "core/diagnostics.h"
#include "core/ip_address.h"
#include "platform/console.h"
#include "platform/user_file.h"

#include <cerrno>

#include <exception>

namespace kestrel {

namespace {

const QString kRetest = QStringLiteral("--retest");

// One "address,host" line per address, printed once its answer is on
// disk. Standard output may be a pipe into a pager that waits for its
// reader: the lines are written only between the look-up's transactions,
// so a waiting reader never holds the database's write lock, and a reader
// that quits loses nothing that was found.
class LinePrinter : public BulkLookupListener {
public:
    explicit LinePrinter(std::FILE* out) : m_out(out) {}

    void addressHandled(const BulkLookupStep& step) override
    {
        if (m_error != 0)
            return;
        const QByteArray address = step.address.toUtf8();
        // No answer is no name: left empty, as nothing was stored for it.
        const QByteArray host = step.answered ? step.host.toUtf8() : QByteArray();
        m_pending += DelimitedRecord({std::string_view(address.constData(), size_t(address.size())),
                                      std::string_view(host.constData(), size_t(host.size()))},
                                     ListFormat::Csv);
    }

    void written() override
    {
        if (m_error != 0 || m_pending.empty())
            return;
        errno = 0;
        if (std::fwrite(m_pending.data(), 1, m_pending.size(), m_out) != m_pending.size() || std::fflush(m_out) != 0)
            m_error = errno != 0 ? errno : EIO;
        m_pending.clear();
    }

    // Nobody reads the answers any more: the run stops and keeps them.
    bool keepAlive() override { return m_error != 0; }

    int error() const { return m_error; }

private:
    std::FILE* m_out;
    std::string m_pending;
    int m_error = 0;
};

int runLookup(const CliInvocation& invocation, std::FILE* out, std::FILE* err)
{
    BulkLookupOptions options;
    options.retest = invocation.has(kRetest);
    IgnoreBrokenPipe();
    LinePrinter printer(out);
    const BulkLookupResult result = RunBulkLookup(App().CurrentLog, options, printer);
    if (printer.error() != 0) {
        Say(err, QStringLiteral("The look-up stopped: its output could not be written (%1). The %2 answers found "
                                "so far are kept in the database.")
                     .arg(SystemErrorText(printer.error()))
                     .arg(result.resolved + result.unresolved));
        return kExitFailed;
    }
    WriteBytes(out, QStringLiteral("resolved %1, unresolved %2\n").arg(result.resolved).arg(result.unresolved).toUtf8());
    std::fflush(out);
    if (result.noServerAnswered)
        Say(err, NoDnsServerAnsweredText(result.serversAsked) + QLatin1Char('.'));
    else if (result.unanswered > 0)
        Say(err, NotAnsweredText(result.unanswered));
    if (!result.failure.isEmpty()) {
        ReportError(QStringLiteral("Mass DNS Lookup"), result.failure);
        return kExitFailed;
    }
    return kExitOk;
}

int runResolve(const CliInvocation& invocation, std::FILE* out, std::FILE* err)
{
    const QString given = invocation.operands.front();
    // Nothing but a plain address ever reaches a server. An IPv6 address is
    // asked and cached in its short form, the form the listing shows.
    if (!IsPlainAddress(given)) {
        Say(err, QStringLiteral("\"%1\" is not an IP address such as 192.0.2.1 or 2001:db8::1.").arg(given.left(64)));
        return kExitFailed;
    }
    const QString address = given.contains(QLatin1Char(':')) ? ShortIPAddress(given) : given;
    try {
        const QString host = ResolveHostName(address);
        WriteHostToCache(address, host);
        WriteBytes(out, (host + QLatin1Char('\n')).toUtf8());
        return kExitOk;
    } catch (const std::exception& e) {
        ReportError(QStringLiteral("DNSLookUp"), e);
        return kExitFailed;
    }
}

} // namespace

const CliCommandEntry& LookupCommand()
{
    static const CliCommandEntry entry = [] {
        CliCommandEntry s;
        s.name = QStringLiteral("lookup");
        s.summary = QStringLiteral("Looks up the host name of every address of the log that has none yet.");
        s.description = s.summary
                        + QStringLiteral("\nPrints \"address,host\" for each address as its answer comes (N/A when "
                                         "the server knows no name; nothing after the comma when no usable answer came: none "
                                         "within a second, a refusal or a failure; such an address is not marked and the next "
                                         "look-up asks again), then the counts. 10.x and fe80:: addresses are "
                                         "never sent out; 127.0.0.1 and ::1 are Localhost. The servers are the system's, or those "
                                         "of KESTREL_DNS_SERVERS (127.0.0.1:5353,127.0.0.1:5354).");
        s.options << CliOption{kRetest, QString(), QStringLiteral("Also retry the addresses that failed before.")};
        s.writesData = true;
        s.run = runLookup;
        return s;
    }();
    return entry;
}

const CliCommandEntry& ResolveCommand()
{
    static const CliCommandEntry entry = [] {
        CliCommandEntry s;
        s.name = QStringLiteral("resolve");
        s.operandsUsage = QStringLiteral("ADDRESS");
        s.minOperands = 1;
        s.maxOperands = 1;
        s.summary = QStringLiteral("Looks up one address, keeps the answer and prints the host name (N/A: none).");
        s.description = s.summary
                        + QStringLiteral("\nIPv4 or IPv6 (PTR under in-addr.arpa or ip6.arpa); ::1 and 127.0.0.1 are "
                                         "Localhost, fe80:: is never sent. A known name is never replaced by N/A. "
                                         "Exit status 1 for a text that is not an address.");
        s.writesData = true;
        s.run = runResolve;
        return s;
    }();
    return entry;
}

} // namespace kestrel
