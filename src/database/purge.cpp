#include "database/purge.h"

#include "core/ip_address.h"
#include "database/data_access.h"
#include "database/read_check.h"
#include "platform/db_error.h"
#include "platform/jet_sql.h"
#include "platform/schema.h"
#include "platform/sqlite_db.h"
#include "platform/user_file.h"

#include <QByteArray>
#include <QDir>
#include <QFileInfo>

namespace kestrel {

namespace {

SqliteDb& purgeConnection()
{
    CDataAccess& db = Db();
    if (!db.LogLoaded())
        throw DbError(ErrFileNotFound, QStringLiteral("The database is not open."));
    return db.connection();
}

const QString kIdTable = QStringLiteral("temp.kestrel_purge_ids");

// The selection as a condition over the log table alone, so that the count,
// the archive and the delete read the same rows, once each (a listing's
// joins can list one entry twice when an address has two cache rows).
struct Condition {
    QString sql;        // SQLite dialect, without WHERE
    QString dateParam;  // bound to every "?" when not empty
};

Condition conditionOf(SqliteDb& db, const PurgeSelection& selection, const QString& table)
{
    if (selection.mode == PurgeMode::ThroughDate) {
        if (!selection.through.isValid())
            throw DbError(ErrSyntax, QStringLiteral("No purge date given."));
        // Dates are stored as ISO text, so text order is date order; the
        // year is always written in full.
        return {QStringLiteral("Date <= ?"), selection.through.toString(Qt::ISODate)};
    }
    if (selection.listedIds) {
        db.exec(QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS kestrel_purge_ids (ID INTEGER PRIMARY KEY)"));
        db.exec(QStringLiteral("DELETE FROM ") + kIdTable);
        Statement insert = db.prepare(QStringLiteral("INSERT OR IGNORE INTO ") + kIdTable + QStringLiteral(" (ID) VALUES (?)"));
        for (const qint64 id : *selection.listedIds) {
            insert.bind(1, id);
            insert.run();
        }
        return {QStringLiteral("ID IN (SELECT ID FROM ") + kIdTable + QLatin1Char(')'), QString()};
    }
    // The listing's query without its sort, asked for the IDs of its rows.
    const QString unsorted = WithoutFinalSortClause(selection.listingQuery);
    const QLatin1String star("SELECT * ");
    if (!unsorted.startsWith(star, Qt::CaseInsensitive))
        throw DbError(ErrSyntax, QStringLiteral("The listing's query has an unexpected shape: %1").arg(unsorted.left(60)));
    const QString rows = TranslateJetSql(unsorted.mid(star.size()));
    return {QStringLiteral("ID IN (SELECT ") + QuoteIdentifier(table) + QStringLiteral(".ID ") + rows + QLatin1Char(')'),
            QString()};
}

Statement prepareWith(SqliteDb& db, const QString& sql, const Condition& condition)
{
    Statement statement = db.prepare(sql);
    if (!condition.dateParam.isEmpty())
        for (int i = 1; i <= statement.parameterCount(); ++i)
            statement.bind(i, condition.dateParam);
    return statement;
}

// The archive is Windows-1252, as the firewall writes its log. The code
// page is kept here rather than borrowed from the import: the data layer
// uses no other subsystem.
void appendWindows1252(QByteArray& out, const char* utf8, int bytes)
{
    bool ascii = true;
    for (int i = 0; i < bytes && ascii; ++i)
        ascii = static_cast<unsigned char>(utf8[i]) < 0x80;
    if (ascii) {
        out.append(utf8, bytes);
        return;
    }
    // 0x80-0x9F of the code page; 0 where it defines nothing.
    static const char16_t high[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
    for (const QChar c : QString::fromUtf8(utf8, bytes)) {
        const char16_t u = c.unicode();
        char byte = '?';
        if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
            byte = char(u);
        } else {
            for (int i = 0; i < 32; ++i)
                if (high[i] == u && u != 0)
                    byte = char(0x80 + i);
        }
        out.append(byte);
    }
}

void appendColumn(QByteArray& out, const Statement& row, int column)
{
    const QByteArray text = row.columnUtf8(column);
    appendWindows1252(out, text.constData(), int(text.size()));
}

// An IPv6 address goes between brackets, so that the colon before its port
// reads back as the port's.
void appendAddressColumn(QByteArray& out, const Statement& row, int column)
{
    const QByteArray text = row.columnUtf8(column);
    if (!IsStoredIPv6(std::string_view(text.constData(), size_t(text.size())))) {
        appendWindows1252(out, text.constData(), int(text.size()));
        return;
    }
    out.append('[');
    out.append(text);
    out.append(']');
}

// One archived entry in the firewall's line format, with the date as
// yyyy/mm/dd (a four-digit first part is read as the year whatever the
// reader's locale) and the time as hh:mm:ss followed by its zone text.
void appendArchiveLine(QByteArray& out, const Statement& row, const QByteArray& defaultZone)
{
    // Columns: Type, Date, Time, GMT, Source, SourcePort, Destination, DestPort, Transport.
    appendColumn(out, row, 0);
    out.append(',');
    QByteArray date = row.columnUtf8(1).left(10);
    date.replace('-', '/');
    out.append(date);
    out.append(',');
    QByteArray time = row.columnUtf8(2);
    if (time.size() >= 19 && time.at(10) == ' ') // a date and time value: its time
        time = time.mid(11, 8);
    out.append(time.left(8));
    // The saved zone is the text log's: an entry of another format without
    // a zone of its own (columns 9 and 10, Rule and Detail, hold what its
    // reader kept) is archived without one rather than with a false one.
    const auto kept = [&row](int column) { return row.columnCount() > column && !row.isNull(column) && !row.columnUtf8(column).isEmpty(); };
    if (!row.isNull(3) && !row.columnUtf8(3).isEmpty())
        appendColumn(out, row, 3);
    else if (!kept(9) && !kept(10))
        out.append(defaultZone);
    out.append(',');
    appendAddressColumn(out, row, 4);
    if (!row.isNull(5)) {
        out.append(':');
        out.append(QByteArray::number(row.columnInt(5)));
    }
    out.append(',');
    appendAddressColumn(out, row, 6);
    if (!row.isNull(7)) {
        out.append(':');
        out.append(QByteArray::number(row.columnInt(7)));
    }
    out.append(',');
    if (row.isNull(8) || row.columnUtf8(8).isEmpty())
        out.append("N/A");
    else
        appendColumn(out, row, 8);
    out.append("\r\n");
}

[[noreturn]] void archiveFailed(const QString& path, const QString& reason)
{
    throw ArchiveError(QStringLiteral("The archive file %1 could not be written: %2").arg(path, reason).toStdString());
}

// Writes the archive beside its final name and puts it in place only when
// complete and on disk (platform/user_file.h); a failure leaves any earlier
// file of that name as it was, and says why ("No space left on device").
void writeArchive(SqliteDb& db, const Condition& condition, const PurgeOptions& options, qint64 total)
{
    const UserFileTarget target = options.archiveTarget ? *options.archiveTarget : ResolveUserFile(options.archivePath);
    const QString path = QDir::toNativeSeparators(target.named);
    UserFileWriter file(target);
    if (!file.start())
        archiveFailed(path, file.failure());

    QByteArray zone;
    appendWindows1252(zone, options.defaultZone.toUtf8().constData(), int(options.defaultZone.toUtf8().size()));
    Statement rows = prepareWith(db,
                                 QStringLiteral("SELECT Type, Date, Time, GMT, Source, SourcePort, Destination, DestPort, Transport")
                                     + (FieldExists(db, options.table, QStringLiteral("Rule")) ? QStringLiteral(", Rule, Detail FROM ")
                                                                                               : QStringLiteral(" FROM "))
                                     + QuoteIdentifier(options.table) + QStringLiteral(" WHERE ") + condition.sql
                                     + QStringLiteral(" ORDER BY Date, Time, ID"),
                                 condition);
    QByteArray buffer(kArchiveHeader);
    buffer.append("\r\n");
    qint64 written = 0;
    constexpr qsizetype kChunk = 1 << 20;
    constexpr qint64 kProgressEvery = 8192;
    while (rows.step()) {
        appendArchiveLine(buffer, rows, zone);
        if (buffer.size() >= kChunk) {
            if (file.write(buffer) != buffer.size())
                archiveFailed(path, file.failure());
            buffer.clear();
        }
        if (++written % kProgressEvery == 0 && options.progress)
            options.progress(written, total);
    }
    if (file.write(buffer) != buffer.size() || !file.commit())
        archiveFailed(path, file.failure());
    if (options.progress)
        options.progress(written, total);
}

} // namespace

qint64 CountPurgeEntries(const PurgeSelection& selection, const QString& table)
{
    SqliteDb& db = purgeConnection();
    const Condition condition = conditionOf(db, selection, table);
    Statement count = prepareWith(
        db, QStringLiteral("SELECT COUNT(*) FROM ") + QuoteIdentifier(table) + QStringLiteral(" WHERE ") + condition.sql, condition);
    return count.step() ? count.columnInt(0) : 0;
}

qint64 PurgeEntries(const PurgeSelection& selection, const PurgeOptions& options)
{
    SqliteDb& db = purgeConnection();
    // The write lock is taken first: no import can add a row to the
    // selection between the archive and the delete.
    Transaction transaction(db);
    const Condition condition = conditionOf(db, selection, options.table);
    const QString where = QStringLiteral(" WHERE ") + condition.sql;
    // A damaged key can end the date index's read early with no error: the
    // archive and the delete would take part of the selection and call it
    // the whole. Nothing is archived or deleted then.
    const IndexedReadCheck check = CheckIndexedRead(db, options.table, QuoteIdentifier(options.table), condition.sql,
                                                    [&condition](Statement& st) {
                                                        if (!condition.dateParam.isEmpty())
                                                            for (int i = 1; i <= st.parameterCount(); ++i)
                                                                st.bind(i, condition.dateParam);
                                                    });
    if (!check.agrees())
        throw DbError(kDamagedFileError, QStringLiteral("database disk image is malformed: an index of %1 gives %2 entries to "
                                                     "purge where the table holds %3; nothing was purged.")
                                          .arg(options.table)
                                          .arg(check.throughIndex)
                                          .arg(check.withoutIndex));
    if (!options.archivePath.isEmpty() || options.archiveTarget) {
        Statement count = prepareWith(db, QStringLiteral("SELECT COUNT(*) FROM ") + QuoteIdentifier(options.table) + where, condition);
        const qint64 total = count.step() ? count.columnInt(0) : 0;
        count = Statement();
        writeArchive(db, condition, options, total);
    }
    Statement remove = prepareWith(db, QStringLiteral("DELETE FROM ") + QuoteIdentifier(options.table) + where, condition);
    remove.step();
    remove = Statement();
    const qint64 removed = db.changes();
    transaction.commit();
    if (selection.listedIds)
        db.exec(QStringLiteral("DROP TABLE IF EXISTS ") + kIdTable);
    return removed;
}

} // namespace kestrel
