#pragma once

#include <QString>
#include <QStringView>

#include <cstdint>

class QWidget;

namespace kestrel {

class Recordset;

// Field n (from 1) of `text` split at a one-character delimiter; quotes and
// surrounding spaces removed.
QString GetField(const QString& text, int n, const QString& delimiter);
// The same without a copy (the import reads every line's fields so), and the
// cleaning alone: a field holding a quote loses its first and last
// character, then spaces at either end go (never tabs: a tab may be the
// delimiter of the next field).
QStringView GetFieldView(QStringView text, int n, QStringView delimiter);
QStringView CleanField(QStringView field);
// Where `c` first occurs in `text` from `from` on, or -1. A plain loop: the
// fields of a log line are short, and Qt's search goes through its general
// string search for every call.
inline qsizetype IndexOfChar(QStringView text, QChar c, qsizetype from = 0)
{
    const QChar* data = text.data();
    for (qsizetype i = from; i < text.size(); ++i)
        if (data[i] == c)
            return i;
    return -1;
}
// The delimiter of a firewall log line: the first character in the first 15
// (never the last one) that is not A-Z, 0-9 or a space; empty when none.
QString FindDelimiter(const QString& line);
// A dotted IPv4 address (four parts of 0-255) or an IPv6 address in any of
// its written forms (core/ip_address.h).
bool IsIPAddress(const QString& text);
double IPToDouble(QStringView text);
std::int32_t PackIPAddress(const QString& text);
std::int32_t HexToLong(const QString& text);
// The path up to and including its last separator (either kind); empty when
// it has none.
QString GetFolder(const QString& path);
// True when the recordset has rows; leaves it on its first row.
bool HasRecords(Recordset* recordset);
// Folder picker through the modal layer; empty when cancelled.
QString BrowseForFolder(QWidget* owner, const QString& prompt);

// Wait cursor over the whole program and the main window disabled (on), or
// back to normal (off). Does not nest.
void SetBusy(bool on);
// True between SetBusy(true) and SetBusy(false): an import, a purge or
// another long task owns the window and lets events through.
bool IsBusy();
// Busy for as long as it lives (also when what it covers throws), then as
// busy as before: a wait inside a longer busy operation does not end it.
class BusyScope {
public:
    BusyScope() : m_was(IsBusy()) { if (!m_was) SetBusy(true); }
    ~BusyScope() { if (!m_was) SetBusy(false); }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    bool m_was;
};
// Processes pending window events `count` times.
void YieldEvents(int count = 1);

} // namespace kestrel
