#pragma once

#include <QDate>
#include <QString>
#include <QStringView>
#include <QTime>

#include <optional>

namespace kestrel {

// How the firewall's text log is read, one line at a time. The file-level
// order (header lines, delimiter, standard check) is in log_file_reader.h.

// Order of the parts of a date whose first part is not a four-digit year.
enum class DateOrder { DayMonthYear, MonthDayYear, YearMonthDay };
// The order of the system locale's short date format; the import reads dates
// as a user of this machine would type them.
DateOrder SystemDateOrder();
// The order of a Qt date format ("dd/MM/yyyy", "M/d/yy", "yyyy-MM-dd").
DateOrder DateOrderOfFormat(QStringView format);

// A date field: three numbers separated by "/" or "." (the firewall writes
// either). A four-digit first part is the year, otherwise `order` decides.
// Years of one or two digits fall in 1930-2029. Anything else: no date.
std::optional<QDate> ReadLogDate(QStringView field, DateOrder order);
// A time of day as h:mm or h:mm:ss, optionally followed by AM or PM, with
// spaces around it allowed.
std::optional<QTime> ReadLogTime(QStringView text);

// The number a port text begins with (0 when it begins with none); -1 when
// that number is too large for the table's Long field (a port that the
// table would refuse, so the line becomes a problem line).
qint64 LeadingPortNumber(QStringView text);

// Lines before the entries.
bool IsBlankLine(QStringView line);     // empty once spaces are trimmed
bool IsClientLine(QStringView line);    // contains "Logging Client"
bool IsColumnHeader(QStringView line);  // first four characters "type", any case

// A type longer than this is taken as a sign that the delimiter changed.
inline constexpr int kMaxTypeLength = 10;
// Text widths of the log table; the source is cut to fit, a longer type,
// destination, transport or zone text could not be stored.
inline constexpr int kMaxTextField = 255;
inline constexpr int kMaxZoneText = 50;

// One entry as it will be stored.
struct LogEntry {
    // Which values the current line has given so far, for the import's
    // failure report.
    enum ReadMark : unsigned {
        TypeRead = 1, DateRead = 2, TimeRead = 4, SourceRead = 8,
        SourcePortRead = 16, DestinationRead = 32, DestPortRead = 64, TransportRead = 128,
    };

    QString type;
    QDate date;
    QTime time;
    QString zone;            // the time field from its ninth character on
    QString source;          // at most 255 characters ("..." marks a cut)
    std::optional<qint32> sourcePort;
    QString destination;
    std::optional<qint32> destPort;
    QString transport;       // " " when the line has none
    // What decided and where the packet was, for the formats that say so:
    // the log prefix or rule name ("[UFW BLOCK]", "DROP"), and the packet's
    // whereabouts in the log's own words ("IN=eth0 OUT=", "path=RECEIVE pid=4").
    QString rule;
    QString detail;
    unsigned readMarks = 0;
};

enum class LineProblem {
    None,
    TypeTooLong,      // type over 10 characters and no other delimiter fits
    BadDate,
    BadTime,
    PortTooLarge,     // beyond a Long
    TooLongToStore,   // type, destination, transport or zone wider than its field
    Overlong,         // longer than the reader holds; kept whole in the problem file
    NotAnAddress,     // a source or destination that is no IPv4 or IPv6 address
    MissingField,     // a field the format always writes is not there (a cut line)
    BadPort,          // a port that is no number of 0-65535
};

// Copies `text` into `to` reusing its storage (a reader fills the same
// entry for every line, so a long import allocates nothing per field).
void AssignText(QString& to, QStringView text);

// Reads an entry line split at `delimiter` into `entry`. With
// `checkTypeLength` a type over 10 characters stops the reading at once
// (the caller then looks for a changed delimiter).
LineProblem ReadEntryLine(const QString& line, const QString& delimiter, DateOrder order, LogEntry& entry,
                          bool checkTypeLength = true);

// Source field: "address:port", or the whole field when what follows the
// colon is not a port (a program path such as C:\Program Files\app.exe).
LineProblem ReadSourceField(QStringView field, LogEntry& entry);
// Destination field: likewise, except that "address:" gives no port.
LineProblem ReadDestinationField(QStringView field, LogEntry& entry);

} // namespace kestrel
