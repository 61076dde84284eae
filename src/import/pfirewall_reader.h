#pragma once

#include "import/log_reader.h"

#include <QString>
#include <QStringView>

#include <array>

namespace kestrel {

// The reader of Windows Firewall's pfirewall.log:
//
//   #Version: 1.5
//   #Software: Microsoft Windows Firewall
//   #Time Format: Local
//   #Fields: date time action protocol src-ip dst-ip src-port dst-port size tcpflags tcpsyn tcpack tcpwin icmptype icmpcode info path pid
//
//   2024-01-02 10:11:12 DROP TCP 203.0.113.9 192.168.1.20 51515 3389 52 S 1234 0 8192 - - - RECEIVE 4
//
// Columns in the order the #Fields line gives (rows before any header are
// read with the standard columns, those without pid), "-" for no value.
// INFO-EVENTS-LOST rows are no entries: their info column counts events
// the firewall could not log, which eventsLost() adds up.
class PfirewallReader final : public LogReader {
public:
    explicit PfirewallReader(LineReader& lines);

    LogFormat format() const override { return LogFormat::Pfirewall; }
    const LogHeader& readHeader() override;
    Next next(LogEntry& entry) override;

    // The columns a row is read by.
    enum Column { Date, Time, Action, Protocol, SrcIp, DstIp, SrcPort, DstPort, TcpFlags, IcmpType, IcmpCode, Info, Path, Pid, ColumnCount };

private:
    // A "#..." line: the #Fields line sets the columns, #Time Format the zone.
    void readComment(QStringView line);
    // Problem or Entry for one row.
    Next readRow(QStringView row, LogEntry& entry);

    // Where each column stands in a row, -1 when the log has none.
    std::array<int, ColumnCount> m_at{};
    int m_fieldCount = 0;
    QString m_zone;
    std::array<QStringView, 32> m_fields{};
};

} // namespace kestrel
