#include "database/upgrade.h"

#include "core/app_state.h"
#include "core/diagnostics.h"
#include "core/helpers.h"
#include "core/progress.h"
#include "core/settings.h"
#include "core/text.h"
#include "core/window_host.h"
#include "database/address_key.h"
#include "database/data_access.h"
#include "database/data_access_messages.h"
#include "database/log_schema.h"
#include "platform/db_error.h"
#include "platform/jet_sql.h"
#include "platform/modal.h"
#include "platform/schema.h"
#include "platform/settings_store.h"
#include "platform/sqlite_db.h"

#include <QFile>
#include <QStringList>

#include <cmath>

namespace kestrel {

namespace {

const QString kOldDataFile = QStringLiteral("LogData.dat");
const QString kXferLabel = QStringLiteral("Xferdata");
// How often a long copy moves the progress dots and lets the screen live.
constexpr qint64 kProgressEvery = 2048;

// Text that already ends in either separator comes back unchanged, so Xferdata can apply this
// again to the folder CheckPreviousVersion has prepared.
QString withSeparator(const QString& folder)
{
    return folder.endsWith(u'/') || folder.endsWith(u'\\') ? folder : folder + u'/';
}

// The old file's name for a field we read, matched as the engine matches
// names (any case); empty when the table lacks it.
QString fieldIn(const QStringList& fields, const char* name)
{
    for (const QString& field : fields)
        if (field.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return field;
    // fieldIn returns the file's own spelling, so "ipaddress" in the file matches "IPAddress" and
    // is then quoted as "ipaddress".
    return QString();
}

// "SELECT <a>, <b>, NULL ..." over the old table: a field the old file lacks
// reads as Null.
QString selectOf(const QString& table, const QStringList& fields, std::initializer_list<const char*> wanted)
{
    QStringList columns;
    for (const char* name : wanted) {
        const QString field = fieldIn(fields, name);
        // The NULL keeps every later column at its number, which the callers rely on when they
        // read rows by position.
        columns << (field.isEmpty() ? QStringLiteral("NULL") : QuoteIdentifier(field));
    }
    return QStringLiteral("SELECT ") + columns.join(QStringLiteral(", ")) + QStringLiteral(" FROM ") + QuoteIdentifier(table);
}

// An old port field may hold text: a port is taken over only when its text
// is a whole number, 0 or more.
QVariant oldPort(const Statement& row, int column)
{
    if (row.isNull(column))
        return QVariant();
    const QString text = row.columnText(column).trimmed();
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    // The upper limit is 2147483647. Example: " 80 " gives 80, while "http", "-1", an empty text
    // and "2147483648" all give Null.
    if (!ok || value < 0 || value > 0x7FFFFFFF)
        return QVariant();
    return value;
}

// A date or time of an earlier version's file as this version stores it.
// Those files hold ISO text, month-first text ("01/31/2002", "10:20:30 PM")
// or the old engine's day count (days since 30 December 1899, the fraction
// the time of day). Anything else is no date: an invalid QVariant, never the
// raw value, which no date range would list and a purge could delete.
QVariant oldDateOrTime(const Statement& row, int column, bool wantDate)
{
    QVariant value = row.columnValue(column);
    const int type = value.typeId();
    if (type == QMetaType::Double || type == QMetaType::LongLong) {
        const double days = value.toDouble();
        if (!std::isfinite(days) || days < 0 || days > 2958465) // 31 Dec 9999
            return {};
        const qint64 seconds = std::llround(days * 86400.0);
        value = QDateTime(QDate(1899, 12, 30), QTime(0, 0)).addSecs(seconds);
    } else if (type == QMetaType::QString) {
        const QString text = value.toString().trimmed();
        value = StorageToDateTime(text);
        if (value.typeId() == QMetaType::QString) {
            try {
                value = StorageToDateTime(JetDateToIso(text));
            } catch (const DbError&) {
                return {};
            }
        }
    }
    switch (value.typeId()) {
    case QMetaType::QDateTime:
        return wantDate ? QVariant(value.toDateTime().date()) : QVariant(value.toDateTime().time());
    case QMetaType::QDate:
        // A date without a time of day is midnight; a time field of the old
        // engine holds its date part as 30 December 1899.
        return wantDate ? value : QVariant(QTime(0, 0));
    case QMetaType::QTime:
        return wantDate ? QVariant() : value;
    default:
        return {};
    }
}

// Lets IPToDouble be called for Null addresses too; they reach it as empty text.
QString textOrEmpty(const Statement& row, int column) { return row.isNull(column) ? QString() : row.columnText(column); }

qint64 countRows(SqliteDb& db, const QString& table)
{
    Statement count = db.prepare(QStringLiteral("SELECT COUNT(*) FROM ") + QuoteIdentifier(table));
    return count.step() ? count.columnInt(0) : 0;
}

// Returns how many entries were left out because their date or time is no
// date.
qint64 transferEntries(SqliteDb& from, const QStringList& fields, SqliteDb& to)
{
    const qint64 total = countRows(from, QStringLiteral("Kestrel"));
    if (total == 0)
        return 0;
    ShowMsg(QStringLiteral("Transfering Log Data (1 of 2)"));
    SetBusy(true);
    Statement rows = from.prepare(selectOf(QStringLiteral("Kestrel"), fields,
                                           {"Type", "Date", "Time", "Source", "Destination", "Transport", "SourcePort", "DestPort"}));
    Transaction transaction(to);
    Statement insert = to.prepare(QStringLiteral(
        "INSERT INTO Kestrel (Type, Date, Time, Source, Destination, Transport, SourcePort, DestPort, SourceDouble, DestDouble) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    qint64 done = 0;
    qint64 refused = 0;
    while (rows.step()) {
        const QVariant date = oldDateOrTime(rows, 1, true);
        const QVariant time = oldDateOrTime(rows, 2, false);
        if (!date.isValid() || !time.isValid()) {
            // Left in the old file, which is set aside, not deleted.
            ++refused;
            LogDiagnostic(kXferLabel, QStringLiteral("Entry not transferred, its date or time is no date: %1 %2 %3 %4")
                                          .arg(textOrEmpty(rows, 0), textOrEmpty(rows, 1), textOrEmpty(rows, 2),
                                               textOrEmpty(rows, 3)));
            continue;
        }
        insert.bindVariant(1, rows.columnValue(0));
        insert.bindVariant(2, date);
        insert.bindVariant(3, time);
        for (int column = 3; column < 6; ++column)
            insert.bindVariant(column + 1, rows.columnValue(column));
        insert.bindVariant(7, oldPort(rows, 6));
        insert.bindVariant(8, oldPort(rows, 7));
        // The numbers the address sort and the ranges read; left at 0 they
        // would sort every transferred entry first.
        insert.bind(9, IPToDouble(textOrEmpty(rows, 3)));
        insert.bind(10, IPToDouble(textOrEmpty(rows, 4)));
        insert.run();
        if (++done % kProgressEvery == 0) {
            Progress(done, total);
            YieldEvents(1);
        }
    }
    insert = Statement();
    transaction.commit();
    return refused;
}

// Copies each cached address into both IPLookup and IPLookup2; only the first table gets the
// numeric form. Both inserts share one transaction, so the two tables receive the same rows or
// none.
void transferAddressCache(SqliteDb& from, SqliteDb& to)
{
    const QStringList fields = ListFields(from, QStringLiteral("IPLookup"));
    // An entry without an address would be of no use, so this field is required. A file without
    // DomainName is still taken over, with Null names.
    if (fieldIn(fields, "IPAddress").isEmpty()) {
        LogDiagnostic(kXferLabel, QStringLiteral("Old address cache has no IPAddress field; not transferred"));
        return;
    }
    const qint64 total = countRows(from, QStringLiteral("IPLookup"));
    if (total == 0)
        return;
    ShowMsg(QStringLiteral("Transfering Log Data (2 of 2)"));
    SetBusy(true);
    Statement rows = from.prepare(selectOf(QStringLiteral("IPLookup"), fields, {"IPAddress", "DomainName"}));
    Transaction transaction(to);
    Statement first = to.prepare(QStringLiteral("INSERT INTO IPLookup (IPAddress, DomainName, IPDouble) VALUES (?, ?, ?)"));
    Statement second = to.prepare(QStringLiteral("INSERT INTO IPLookup2 (IPAddress, DomainName) VALUES (?, ?)"));
    qint64 done = 0;
    while (rows.step()) {
        const QVariant address = rows.columnValue(0);
        const QVariant name = rows.columnValue(1);
        first.bindVariant(1, address);
        first.bindVariant(2, name);
        first.bind(3, IPToDouble(textOrEmpty(rows, 0)));
        first.run();
        second.bindVariant(1, address);
        second.bindVariant(2, name);
        second.run();
        if (++done % kProgressEvery == 0) {
            Progress(done, total);
            YieldEvents(1);
        }
    }
    first = Statement();
    second = Statement();
    transaction.commit();
}

// LogData.dat renamed so that it is not offered again; an older LogData.~at
// is not overwritten.
void setOldFileAside(const QString& folder)
{
    // The folder must already end in a separator, as the file names are simply appended.
    const QString from = folder + kOldDataFile;
    QString to = folder + QStringLiteral("LogData.~at");
    // Tries LogData.~at, then LogData.1.~at, LogData.2.~at and so on until a name is free.
    for (int n = 1; QFile::exists(to); ++n)
        to = folder + QStringLiteral("LogData.%1.~at").arg(n);
    // A failed rename is only logged. The file then keeps its name and is offered again at the
    // next check.
    if (!QFile::rename(from, to))
        LogDiagnostic(QStringLiteral("CheckPreviousVersion"), QStringLiteral("Cannot rename %1 to %2").arg(from, to));
}

void endTransfer()
{
    SetBusy(false);
    if (WindowHost* host = Host(); MsgVisible() && host)
        host->activate();
    CloseMsg();
}

} // namespace

void CheckPreviousVersion(const QString& programFolder)
{
    const QString folder = withSeparator(programFolder);
    if (!QFile::exists(folder + kOldDataFile))
        return;
    SetBusy(false);
    const MsgResult answer = Modal::message(
        DialogOwner(),
        QStringLiteral("Kestrel has found a database from a previous version.") + kCrLf
            + QStringLiteral("Would you like to transfer the data from your previous") + kCrLf
            + QStringLiteral("Kestrel database file to the current database?") + kCrLf + kCrLf
            + QStringLiteral("This process may take up to several minutes, if you") + kCrLf
            + QStringLiteral("wish to transfer the data at a later time then click Cancel."),
        MsgIcon::Question, MsgButtons::YesNoCancel, QStringLiteral("Database update"));
    if (answer == MsgResult::Cancel)
        return;
    if (answer == MsgResult::Yes)
        Xferdata(folder);
    setOldFileAside(folder);
}

void Xferdata(const QString& programFolder)
{
    const QString path = withSeparator(programFolder) + kOldDataFile;
    CDataAccess old;
    old.setFailureHandler(ShowDataAccessFailure);
    old.OpenLog(path);
    // An empty file opens as an empty database: without its log table it is
    // no earlier version's file either.
    QStringList entryFields;
    if (old.LogLoaded()) {
        try {
            if (TableExists(old.connection(), QStringLiteral("Kestrel")))
                entryFields = ListFields(old.connection(), QStringLiteral("Kestrel"));
        } catch (const std::exception&) {
        }
    }
    QStringList missing;
    for (const char* needed : {"Type", "Date", "Time", "Source", "Destination"})
        if (!entryFields.isEmpty() && fieldIn(entryFields, needed).isEmpty())
            missing << QLatin1String(needed);
    if (entryFields.isEmpty() || !missing.isEmpty()) {
        QString text = QStringLiteral("There was a problem opening the file: ") + path + kCrLf;
        if (!missing.isEmpty())
            text += QStringLiteral("Its log lacks the fields %1.").arg(missing.join(QStringLiteral(", "))) + kCrLf;
        Modal::message(DialogOwner(), text + QStringLiteral("Your previous log has not been imported."), MsgIcon::None);
        LogDiagnostic(kXferLabel, QStringLiteral("Old log not opened, exiting Xferdata"));
        return;
    }

    qint64 refused = 0;
    try {
        if (!Db().LogLoaded())
            throw DbError(ErrFileNotFound, QStringLiteral("The database is not open."));
        SqliteDb& current = Db().connection();
        refused = transferEntries(old.connection(), entryFields, current);
        if (TableExists(old.connection(), QStringLiteral("IPLookup")))
            transferAddressCache(old.connection(), current);
    } catch (const std::exception& e) {
        ReportOptions options;
        options.closeProgress = true;
        options.clearBusy = true;
        ReportError(kXferLabel, e, options);
        return;
    }
    endTransfer();
    if (refused > 0)
        Modal::message(DialogOwner(),
                       QStringLiteral("%1 entries of your previous log have a date or time that could not be read and "
                                      "were not transferred.").arg(refused)
                           + kCrLf + QStringLiteral("They are listed in diagnostic.log and kept in LogData.~at."),
                       MsgIcon::Exclamation, MsgButtons::Ok, QStringLiteral("Database update"));
}

// Computes the numeric address fields of Kestrel and IPLookup from their text addresses. The
// fields must exist already, which is why BringSchemaUpToDate calls AddIPDouble first.
void FillIPDoubles()
{
    SqliteDb& db = Db().connection();
    ShowMsg(QStringLiteral("Updating database fields..."));
    struct Pass {
        const char* table;
        const char* select;
        const char* update;
    };
    // Both queries return three columns, the second with a NULL in the last, so one reading loop
    // serves both tables.
    const Pass passes[] = {
        {"Kestrel", "SELECT ID, Source, Destination FROM Kestrel WHERE ID > ? ORDER BY ID LIMIT 4096",
         "UPDATE Kestrel SET SourceDouble = ?, DestDouble = ? WHERE ID = ?"},
        {"IPLookup", "SELECT ID, IPAddress, NULL FROM IPLookup WHERE ID > ? ORDER BY ID LIMIT 4096",
         "UPDATE IPLookup SET IPDouble = ? WHERE ID = ?"},
    };
    Transaction transaction(db);
    for (const Pass& pass : passes) {
        const qint64 total = countRows(db, QLatin1String(pass.table));
        // Decides the parameter order: Kestrel takes two numbers and then the ID, IPLookup one
        // number and then the ID.
        const bool twoAddresses = QLatin1String(pass.table) == QLatin1String("Kestrel");
        Statement update = db.prepare(QLatin1String(pass.update));
        // Read in slices by ID, never updating under an open read of the
        // same table.
        qint64 lastId = 0;
        qint64 done = 0;
        for (;;) {
            std::vector<std::tuple<qint64, QString, QString>> slice;
            Statement select = db.prepare(QLatin1String(pass.select));
            // Each slice starts after the last ID of the one before. With IDs 1 to 5000 the first
            // slice ends at 4096, the second holds 4097 to 5000 and the third is empty, which ends
            // the loop. Gaps in the IDs do no harm.
            select.bind(1, lastId);
            while (select.step())
                slice.emplace_back(select.columnInt(0), textOrEmpty(select, 1), textOrEmpty(select, 2));
            // Ends the read before the updates below begin; the rows are now held in slice.
            select = Statement();
            if (slice.empty())
                break;
            for (const auto& [id, first, second] : slice) {
                update.bind(1, IPToDouble(first));
                if (twoAddresses) {
                    update.bind(2, IPToDouble(second));
                    update.bind(3, id);
                } else {
                    update.bind(2, id);
                }
                update.run();
            }
            // The query sorts by ID, so the last row of the slice has the highest one.
            lastId = std::get<0>(slice.back());
            done += qint64(slice.size());
            Progress(done, total);
        }
    }
    transaction.commit();
    CloseMsg();
}

namespace {

// The older version's per-log settings as the primary log's Settings row
// (made once: a second run over the same file adds none).
void addMigratedSettingsRow()
{
    // Starts no transaction of its own: the row is built by one insert and up to three updates, so
    // the caller must hold a transaction around the call, as both callers do.
    SqliteDb& db = Db().connection();
    const QString settings = QLatin1String(keys::Section);
    const QString tracking = QLatin1String(keys::TrackingSection);
    const auto old = [&](const QString& section, const char* key) { return GetSetting(section, QLatin1String(key)); };

    // A Settings row of the primary log is made once; a second start over
    // the same file (the move failed after the row was saved) adds none.
    Statement existing = db.prepare(QStringLiteral("SELECT 1 FROM Settings WHERE LogName = 'Kestrel' LIMIT 1"));
    const bool hasRow = existing.step();
    existing = Statement();
    if (!hasRow) {
        Statement insert = db.prepare(QStringLiteral(
            "INSERT INTO Settings (LogName, LogDesc, DBVersion, LogLoc, AutoImport, AutoUpdate, EmptyLog, Client, WinVer) "
            "VALUES ('Kestrel', 'Default Log', ?, ?, ?, ?, ?, ?, ?)"));
        insert.bind(1, AppVersionText());
        insert.bind(2, old(settings, keys::legacy::LogLoc).trimmed());
        // The cast drops any fraction, unlike the interval below, which is rounded.
        insert.bind(3, qint64(Val(old(settings, keys::legacy::AutoImport))));
        insert.bind(4, qint64(Val(old(settings, keys::legacy::AutoUpdate))));
        insert.bind(5, qint64(Val(old(settings, keys::legacy::EmptyLog))));
        insert.bind(6, old(settings, keys::legacy::Client));
        insert.bind(7, old(settings, keys::legacy::WinVer));
        insert.run();
        insert = Statement();
        // Has to be read before anything else is inserted on this connection; the updates below
        // find the new row by it.
        const qint64 row = db.lastInsertRowId();

        const qint64 interval = std::llround(Val(old(settings, keys::legacy::UpdateInterval)));
        // A zero, negative or absent interval leaves the column as the insert made it. An old
        // value of 14.6 is stored as 15.
        if (interval > 0) {
            Statement set = db.prepare(QStringLiteral("UPDATE Settings SET UpdateInterval = ? WHERE ID = ?"));
            set.bind(1, interval);
            set.bind(2, row);
            set.run();
        }
        // The text of each key is also the name of its column in Settings, which is how the update
        // below can be built from it.
        for (const char* key : {keys::legacy::FirstNew, keys::legacy::LastNew}) {
            const QString value = old(tracking, key).trimmed();
            if (value.isEmpty())
                continue;
            // Stored as the program stores dates and times; an older text in
            // the month-first form is read as such.
            QVariant when = StorageToDateTime(value);
            // A result that is still a string means the value was not recognised as a date or
            // time, so the month-first form is tried next.
            if (when.typeId() == QMetaType::QString) {
                try {
                    when = StorageToDateTime(JetDateToIso(value));
                } catch (const DbError&) {
                    // A value that fails both readings costs only its own column; the other
                    // settings are still taken over.
                    LogDiagnostic(QStringLiteral("MigrateSettings"), QStringLiteral("%1 '%2' is no date; not taken over").arg(QLatin1String(key), value));
                    continue;
                }
            }
            Statement set = db.prepare(QStringLiteral("UPDATE Settings SET %1 = ? WHERE ID = ?").arg(QLatin1String(key)));
            set.bindVariant(1, when);
            set.bind(2, row);
            set.run();
        }
    }
}

// Only once the row is committed: the store's values are the only copy
// until then.
void deleteMigratedSettings()
{
    const QString settings = QLatin1String(keys::Section);
    const QString tracking = QLatin1String(keys::TrackingSection);
    // DNSTimeout is removed along with the others, although it is not copied into the row.
    for (const char* key : {keys::legacy::LogLoc, keys::legacy::AutoImport, keys::legacy::AutoUpdate, keys::legacy::UpdateInterval,
                            keys::legacy::EmptyLog, keys::legacy::Client, keys::legacy::WinVer, keys::legacy::DNSTimeout})
        DeleteSetting(settings, QLatin1String(key));
    for (const char* key : {keys::legacy::FirstNew, keys::legacy::LastNew})
        DeleteSetting(tracking, QLatin1String(key));
}

} // namespace

// When the row exists already, only the deletion has an effect. That completes an earlier run
// which stopped between the commit and the clearing of the store.
void MigrateSettings()
{
    Transaction transaction(Db().connection());
    addMigratedSettingsRow();
    transaction.commit();
    deleteMigratedSettings();
}

namespace {

struct AddressField {
    QString table;
    QString address;  // the address field
    QString key;      // its key field, or empty (IPLookup2 has none)
    bool unique;      // a cache: one row per address
};

// The fields that hold addresses: those of every log table named in
// Settings (the primary one too when Settings is missing), IPLookup's and
// IPLookup2's.
std::vector<AddressField> addressFields(SqliteDb& db)
{
    QStringList logs;
    if (TableExists(db, QStringLiteral("Settings"))) {
        Statement names = db.prepare(QStringLiteral("SELECT DISTINCT LogName FROM Settings WHERE LogName IS NOT NULL"));
        while (names.step())
            logs << names.columnText(0);
    }
    if (!logs.contains(QStringLiteral("Kestrel"), Qt::CaseInsensitive))
        logs << QStringLiteral("Kestrel");
    std::vector<AddressField> out;
    for (const QString& log : logs) {
        if (!TableExists(db, log))
            continue;
        const QStringList fields = ListFields(db, log);
        const auto has = [&fields](const char* name) { return fields.contains(QLatin1String(name), Qt::CaseInsensitive); };
        if (has("Source") && has("SourceDouble"))
            out.push_back({log, QStringLiteral("Source"), QStringLiteral("SourceDouble"), false});
        if (has("Destination") && has("DestDouble"))
            out.push_back({log, QStringLiteral("Destination"), QStringLiteral("DestDouble"), false});
    }
    for (const char* cache : {"IPLookup", "IPLookup2"}) {
        const QString name = QLatin1String(cache);
        if (!TableExists(db, name))
            continue;
        const QStringList fields = ListFields(db, name);
        if (!fields.contains(QStringLiteral("IPAddress"), Qt::CaseInsensitive))
            continue;
        const bool keyed = fields.contains(QStringLiteral("IPDouble"), Qt::CaseInsensitive);
        out.push_back({name, QStringLiteral("IPAddress"), keyed ? QStringLiteral("IPDouble") : QString(), true});
    }
    return out;
}

// Only an IPv6 address changes: a text with a colon that is no address (a
// program's path) keeps its text and its key.
void updateAddressField(SqliteDb& db, const AddressField& f)
{
    const QString table = QuoteIdentifier(f.table);
    const QString a = QuoteIdentifier(f.address);
    const QString select = QStringLiteral("SELECT ID, %1 FROM %2 WHERE ID > ? AND instr(%1, ':') > 0 ORDER BY ID LIMIT 4096")
                               .arg(a, table);
    QString update = QStringLiteral("UPDATE %1 SET %2 = ?").arg(table, a);
    if (!f.key.isEmpty())
        update += QStringLiteral(", %1 = ?").arg(QuoteIdentifier(f.key));
    update += QStringLiteral(" WHERE ID = ?");
    Statement write = db.prepare(update);
    // A cache row keeps its spelling when another row already holds the
    // short form: two rows of one address would repeat listing rows.
    Statement taken = db.prepare(QStringLiteral("SELECT 1 FROM %1 WHERE %2 = ? AND ID <> ? LIMIT 1").arg(table, a));
    qint64 lastId = 0;
    for (;;) {
        std::vector<std::pair<qint64, QString>> slice;
        Statement rows = db.prepare(select);
        rows.bind(1, lastId);
        while (rows.step())
            slice.emplace_back(rows.columnInt(0), textOrEmpty(rows, 1));
        rows = Statement();
        if (slice.empty())
            break;
        for (const auto& [id, text] : slice) {
            const auto address = ParseIPAddress(text);
            if (!address || !address->isV6())
                continue;
            QString stored = FormatIPAddress(*address);
            if (f.unique && stored != text) {
                taken.bind(1, stored);
                taken.bind(2, id);
                if (taken.step())
                    stored = text;
                taken.reset();
            }
            write.bind(1, stored);
            int next = 2;
            if (!f.key.isEmpty())
                BindAddressKey(write, next++, stored);
            write.bind(next, id);
            write.run();
        }
        lastId = slice.back().first;
    }
}

} // namespace

void UpdateAddressKeys()
{
    SqliteDb& db = Db().connection();
    Statement version = db.prepare(QStringLiteral("PRAGMA user_version"));
    const qint64 current = version.step() ? version.columnInt(0) : 0;
    version = Statement();
    if (current >= kDatabaseUserVersion)
        return;
    Transaction transaction(db);
    for (const AddressField& f : addressFields(db))
        updateAddressField(db, f);
    db.exec(QStringLiteral("PRAGMA user_version = %1").arg(kDatabaseUserVersion));
    transaction.commit();
}

void AddReaderFields()
{
    CDataAccess& db = Db();
    SqliteDb& connection = db.connection();
    QStringList logs;
    if (db.TableExists(QStringLiteral("Settings"))) {
        Statement names = connection.prepare(QStringLiteral("SELECT DISTINCT LogName FROM Settings WHERE LogName IS NOT NULL"));
        while (names.step())
            logs << names.columnText(0);
    }
    if (!logs.contains(QStringLiteral("Kestrel"), Qt::CaseInsensitive))
        logs << QStringLiteral("Kestrel");
    // All tables or none: a failure half-way leaves the file as it was, to
    // be brought up to date at the next start.
    Transaction transaction(connection);
    for (const QString& log : logs)
        if (IsPlainLogTableName(log) && db.TableExists(log) && !db.FieldExists(log, QStringLiteral("Rule")))
            db.AddReaderFields(log);
    if (db.TableExists(QStringLiteral("Settings")) && !db.FieldExists(QStringLiteral("Settings"), QStringLiteral("LogFormat")))
        db.AddLogFormatField();
    transaction.commit();
}

void BringSchemaUpToDate()
{
    CDataAccess& db = Db();
    if (!db.FieldExists(QStringLiteral("IPLookup"), QStringLiteral("Tagged")))
        db.AddTrackingFields();
    if (!db.FieldExists(QStringLiteral("Kestrel"), QStringLiteral("SourceDouble"))) {
        // The fields, the Settings table and their contents arrive together:
        // a failure half-way leaves the older file as it was, to be brought
        // up to date at the next start.
        Transaction transaction(db.connection());
        db.AddIPDouble();
        if (!db.TableExists(QStringLiteral("Settings")))
            db.AddSettingsTable();
        FillIPDoubles();
        addMigratedSettingsRow();
        transaction.commit();
        deleteMigratedSettings();
    }
    AddReaderFields();
    UpdateAddressKeys();
}

} // namespace kestrel
