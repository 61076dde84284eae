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

#include <exception>

namespace kestrel {

namespace {

const QString kRetest = QStringLiteral("--retest");

// One "address,host" line per address, as the answers come.
class LinePrinter : public BulkLookupListener {
public:
    explicit LinePrinter(std::FILE* out) : m_out(out) {}

    void addressHandled(const BulkLookupStep& step) override
    {
        const QByteArray address = step.address.toUtf8();
        const QByteArray host = step.host.toUtf8();
        const std::string line = DelimitedRecord({std::string_view(address.constData(), size_t(address.size())),
                                                  std::string_view(host.constData(), size_t(host.size()))},
                                                 ListFormat::Csv);
        std::fwrite(line.data(), 1, line.size(), m_out);
    }

private:
    std::FILE* m_out;
};

int runLookup(const CliInvocation& invocation, std::FILE* out, std::FILE* err)
{
    BulkLookupOptions options;
    options.retest = invocation.has(kRetest);
    LinePrinter printer(out);
    const BulkLookupResult result = RunBulkLookup(App().CurrentLog, options, printer);
    WriteBytes(out, QStringLiteral("resolved %1, unresolved %2\n").arg(result.resolved).arg(result.unresolved).toUtf8());
    std::fflush(out);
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
                                         "none came within a second), then the counts. 10.x and fe80:: addresses are "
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
