#pragma once

#include "platform/user_file.h"

#include <QDate>
#include <QString>

#include <functional>
#include <stdexcept>
#include <optional>
#include <vector>

namespace kestrel {

// Removing entries from a log table for good, with an optional archive of
// them written first in the firewall's own line format. No window: the
// purge dialog (browser/purge_dialog.h) and `kestrel-cli purge` are its
// faces; both compact the file afterwards and hold the maintenance lock.
//
// The order makes a crash at any moment harmless: under one write
// transaction the entries are read, the archive is written beside its
// final name, flushed to disk and renamed into place, and only then are the
// same entries deleted and the transaction committed. So either every entry
// is still in the table, or the archive is complete and the entries are
// gone.

enum class PurgeMode {
    ThroughDate,  // every entry dated on or before `through`
    Displayed,    // the entries the listing shows
};

struct PurgeSelection {
    PurgeMode mode = PurgeMode::ThroughDate;
    QDate through;
    // Displayed: the listing's SQL ("SELECT * FROM <joins> [WHERE ...]
    // [ORDER BY ...]", the Jet dialect); its sort clause does not matter.
    QString listingQuery;
    // Displayed, when the listing shows only some of its query's rows (the
    // user chose to see the first 10,000): exactly these entries.
    std::optional<std::vector<qint64>> listedIds;
};

struct PurgeOptions {
    QString table;        // the log table (CurrentLog)
    QString archivePath;  // empty: no archive
    // The archive as the caller resolved it when it asked about replacing
    // it (platform/user_file.h); used instead of `archivePath` when set.
    std::optional<UserFileTarget> archiveTarget;
    // Written after the time of a text-log entry without its own time-zone
    // text: the last one an import saw. Entries of the other formats keep
    // none (their zone is not known).
    QString defaultZone;
    // Told as archive lines are written: (written, total).
    std::function<void(qint64, qint64)> progress;
};

// The archive file could not be written (created, filled or put in place).
class ArchiveError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// How many entries the selection covers now. Throws DbError.
qint64 CountPurgeEntries(const PurgeSelection& selection, const QString& table);

// Archives (when asked) and deletes the selected entries; returns how many
// were removed. Throws DbError, or ArchiveError when the archive cannot be
// written: in both cases nothing has been deleted.
qint64 PurgeEntries(const PurgeSelection& selection, const PurgeOptions& options);

// The archive's first line.
inline constexpr const char* kArchiveHeader = "type,date,time,source,destination,transport";

} // namespace kestrel
