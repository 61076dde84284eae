#pragma once

#include "import/log_reader.h"
#include "import/netfilter_message.h"

#include <QDate>
#include <QString>
#include <QStringView>

namespace kestrel {

// A line of a kernel log file as syslog daemons write it, around the
// kernel's message:
//
//   Jan  5 10:01:02 host kernel: [ 1234.567890] message      classic syslog (no year)
//   2024-05-01T12:34:56.123456+02:00 host kernel: message     RFC 3339 (rsyslog, journalctl -o short-iso)
//   <4>Jan  5 10:01:02 host kern.warn kernel: message         a <PRI> prefix, a facility word
//   0 5 PVEFW-HOST-IN 14/Mar/2023:10:38:50 +0100 policy DROP: message   Proxmox's pve-firewall
//   ... kernel: message repeated 3 times: [ message]          rsyslog's repeat, three packets
struct KernelLogLine {
    LogStamp stamp;
    QStringView message;
    // Proxmox names the chain before the stamp; it belongs to the rule.
    QStringView chain;
    // The packets the line stands for: 1, or a repeat's count; 0 for a
    // repeat whose count is none rsyslog writes (0, or beyond 999,999).
    int repeats = 1;
};

enum class KernelLogWrapper {
    Ok,
    NoStamp,   // no stamp of any of the forms at the start (a cut line, or text)
    BadStamp,  // one of the forms, with a value that is no date or time
};

// Reads the wrapper of `line`. A classic stamp takes the year of
// `fileChanged` (the day the file last changed; invalid: today), or the
// year before when its month and day lie after that day, so December read
// in January comes out right.
KernelLogWrapper ReadKernelLogLine(QStringView line, QDate fileChanged, KernelLogLine& out);

// Whether a line that could not be read is plainly meant as a firewall line
// (and so a problem line rather than another kernel message).
bool LooksLikeFirewallLine(QStringView line);

// The reader of kernel firewall lines in a log file: ufw.log, kern.log,
// syslog, messages, a router's or Proxmox's log. Lines that are other
// kernel messages, ufw's AUDIT copies and lines without any stamp or
// firewall field are passed over and counted; a firewall line that cannot
// be read whole is a problem line.
class NetfilterReader final : public LogReader {
public:
    NetfilterReader(LineReader& lines, const LogReaderOptions& options);

    LogFormat format() const override { return LogFormat::Netfilter; }
    const LogHeader& readHeader() override;
    Next next(LogEntry& entry) override;

private:
    QDate m_fileChanged;
    // The entries still owed by a "message repeated N times" line.
    int m_repeatsLeft = 0;
    LogEntry m_repeated;
};

} // namespace kestrel
