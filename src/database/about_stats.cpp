#include "database/about_stats.h"

#include "core/diagnostics.h"
#include "platform/schema.h"
#include "platform/sqlite_db.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>

namespace kestrel {

namespace {

std::optional<qint64> countRows(SqliteDb& db, const QString& table)
{
    try {
        Statement count = db.prepare(QStringLiteral("SELECT COUNT(*) FROM ") + QuoteIdentifier(table));
        if (count.step())
            return count.columnInt(0);
    } catch (const DbError& e) {
        // The label stays empty; a count that fails on a damaged file must
        // not pass as a blank, or the damage goes unseen.
        if (IsDamagedFileFailure(e.number()) || IsDamagedDatabaseText(e.description()))
            NotifyDamagedDatabase();
    } catch (const std::exception&) {
        // Passed over: the label stays empty.
    }
    return std::nullopt;
}

} // namespace

QString PortDataVersionText(const QString& programFolder)
{
    const QFileInfo file(QDir(programFolder).filePath(QStringLiteral("DefPorts.dat")));
    if (!file.isFile())
        return QStringLiteral("File missing!");
    const QDateTime modified = file.lastModified();
    if (!modified.isValid())
        return QStringLiteral("File missing!");
    return QLocale::system().toString(modified.date(), QLocale::ShortFormat);
}

AboutStatistics ReadAboutStatistics(SqliteDb& db, const QString& logTable, const QString& programFolder)
{
    AboutStatistics stats;
    // When closed, the counts stay nullopt, which differs from the 0 of an empty table.
    if (db.isOpen()) {
        stats.logEntries = countRows(db, logTable);
        stats.dnsEntries = countRows(db, QStringLiteral("IPLookup"));
        stats.knownPorts = countRows(db, QStringLiteral("Ports"));
    }
    stats.portDataVersion = PortDataVersionText(programFolder);
    return stats;
}

} // namespace kestrel
