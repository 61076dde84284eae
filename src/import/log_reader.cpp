/*
 * Guesses a log's format from its first bytes and builds the reader for it. MakeLogReader calls
 * DetectLogFormat only when the format is Auto; that runs a LineReader of its own over the head
 * through HeadSource and puts one line after another to signOf until one shows a sure sign.
 * Detection therefore takes nothing from the caller's LineReader, and the reader built starts
 * wherever that one stands. The name and title lookups share one table.
 */
#include "import/log_reader.h"

#include "core/helpers.h"
#include "import/log_file_reader.h"
#include "import/netfilter_reader.h"
#include "import/pfirewall_reader.h"

#include <QRegularExpression>

#include <array>

namespace kestrel {

namespace {

struct FormatNames {
    LogFormat format;
    const char* name;
    const char* title;
};

// A format without a row here has no name or title (the lookups give a null string) and cannot be
// chosen by name.
constexpr std::array<FormatNames, 4> kFormatNames{{
    {LogFormat::Auto, "auto", "Recognised from the content"},
    {LogFormat::ZALog, "zalog", "ZoneAlarm text log (ZALog.txt)"},
    {LogFormat::Netfilter, "netfilter", "Kernel firewall (ufw, firewalld, nftables, iptables)"},
    {LogFormat::Pfirewall, "pfirewall", "Windows Firewall (pfirewall.log)"},
}};

// How far into a file the detection looks: the first lines that say
// anything, within the first bytes.
constexpr int kDetectLines = 50;

enum class LineSign { Nothing, ZALog, Netfilter, Pfirewall };

// What one line of the head says about its file. Decided by the sure signs
// of each format only: a line that merely could be one (a cut line, a line
// of noise) says nothing and the next line is asked.
LineSign signOf(const QString& line)
{
    static const QRegularExpression pfirewallRow(QStringLiteral(
        "^\\s*\\d{4}-\\d{2}-\\d{2} \\d{1,2}:\\d{2}:\\d{2} (ALLOW|DROP|OPEN|CLOSE|OPEN-INBOUND|INFO-EVENTS-LOST) "));
    // An optional <priority>, then "Jan  3 10:00:00 " with the day padded by a space or a zero, or
    // the start of an ISO stamp such as "2027-01-03T10:00:00".
    static const QRegularExpression syslogStamp(QStringLiteral(
        "^(<\\d{1,3}>)?([A-Z][a-z]{2} [ 0-9]\\d \\d{2}:\\d{2}:\\d{2} |\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2})"));
    static const QRegularExpression proxmox(QStringLiteral(
        "^\\S+ \\S+ \\S+ \\d{1,2}/[A-Z][a-z]{2}/\\d{4}:\\d{2}:\\d{2}:\\d{2} [+-]\\d{4} "));

    const QStringView trimmed = QStringView(line).trimmed();
    if (trimmed.isEmpty())
        return LineSign::Nothing;
    // A comment line decides only for pfirewall; any other ends here, so its text never reaches
    // the looser tests below.
    if (trimmed.startsWith(u'#')) {
        if (trimmed.startsWith(QLatin1String("#Software: Microsoft Windows Firewall"), Qt::CaseInsensitive)
            || trimmed.startsWith(QLatin1String("#Fields: date time action"), Qt::CaseInsensitive))
            return LineSign::Pfirewall;
        return LineSign::Nothing;
    }
    if (pfirewallRow.match(line).hasMatch())
        return LineSign::Pfirewall;
    // IN= alone could stand in ordinary text, so a second field must be there too. This works
    // whatever stamp precedes the fields.
    if (line.contains(QLatin1String("IN=")) && (line.contains(QLatin1String("SRC=")) || line.contains(QLatin1String(" OUT="))))
        return LineSign::Netfilter;
    // The stamp alone is enough, as a kernel log may open with many lines that have nothing to do
    // with the firewall.
    if (syslogStamp.match(line).hasMatch() || proxmox.match(line).hasMatch())
        return LineSign::Netfilter;
    if (IsClientLine(line) || IsColumnHeader(trimmed))
        return LineSign::ZALog;
    // Tried last, as the loosest test: a delimiter and a year-first date in the field after it.
    // The user's date order is not known here.
    const QString delimiter = FindDelimiter(line);
    if (!delimiter.isEmpty() && ReadLogDate(GetField(line, 2, delimiter), DateOrder::YearMonthDay))
        return LineSign::ZALog;
    return LineSign::Nothing;
}

// A LineReader over bytes already in memory.
class HeadSource final : public ByteSource {
public:
    // Keeps a view, not a copy: the bytes must outlive this source.
    explicit HeadSource(QByteArrayView bytes)
        : m_bytes(bytes)
    {
    }
    qint64 read(char* data, qint64 max) override
    {
        // Never more than what is left: with 10 bytes, 8 of them read, a request for 4 gives 2,
        // and the next gives 0, the end.
        const qint64 n = std::min<qint64>(max, m_bytes.size() - m_at);
        std::copy_n(m_bytes.data() + m_at, n, data);
        m_at += n;
        return n;
    }
    qint64 size() const override { return m_bytes.size(); }
    QString errorString() const override { return QString(); }

private:
    QByteArrayView m_bytes;
    qint64 m_at = 0;
};

} // namespace

QString LogFormatName(LogFormat format)
{
    for (const FormatNames& n : kFormatNames)
        if (n.format == format)
            return QString::fromLatin1(n.name);
    return QString();
}

std::optional<LogFormat> LogFormatFromName(QStringView name)
{
    for (const FormatNames& n : kFormatNames)
        if (name.compare(QLatin1String(n.name), Qt::CaseInsensitive) == 0)
            return n.format;
    return std::nullopt;
}

QString LogFormatTitle(LogFormat format)
{
    for (const FormatNames& n : kFormatNames)
        if (n.format == format)
            return QString::fromLatin1(n.title);
    return QString();
}

LogFormat DetectLogFormat(QByteArrayView head)
{
    LineReader lines(std::make_unique<HeadSource>(head));
    int asked = 0;
    while (asked < kDetectLines && lines.next() == LineReader::Status::Line) {
        const LineSign sign = signOf(lines.text());
        if (sign == LineSign::Nothing) {
            // Blank lines are free; other lines without a sign, comments included, use up the 50.
            if (!IsBlankLine(lines.text()))
                ++asked;
            continue;
        }
        switch (sign) {
        case LineSign::ZALog:
            return LogFormat::ZALog;
        case LineSign::Netfilter:
            return LogFormat::Netfilter;
        case LineSign::Pfirewall:
            return LogFormat::Pfirewall;
        case LineSign::Nothing:
            break;
        }
    }
    return LogFormat::ZALog;
}

std::unique_ptr<LogReader> MakeLogReader(LogFormat format, QByteArrayView head, LineReader& lines,
                                         const LogReaderOptions& options)
{
    // A forced format never looks at the head. Detection never returns Auto, so the switch below
    // meets a real format.
    if (format == LogFormat::Auto)
        format = DetectLogFormat(head);
    switch (format) {
    case LogFormat::Netfilter:
        return std::make_unique<NetfilterReader>(lines, options);
    case LogFormat::Pfirewall:
        return std::make_unique<PfirewallReader>(lines);
    case LogFormat::Auto:
    case LogFormat::ZALog:
        break;
    }
    // The reader keeps a reference to lines, which must therefore outlive it.
    return std::make_unique<LogFileReader>(lines, options.dateOrder);
}

} // namespace kestrel
