#include "import/db_settings.h"

#include "core/app_state.h"
#include "database/data_access.h"
#include "platform/schema.h"

namespace kestrel {

namespace {

// A field name cannot be a parameter, so it is checked against the table's
// own fields and written in the table's spelling, between quotes; nothing a
// caller passes reaches the SQL unchecked.
// The row's identity is not a setting: it can be read but never written.
QString settingsField(SqliteDb& db, const QString& field, bool writing)
{
    for (const QString& name : ListFields(db, QStringLiteral("Settings")))
        if (name.compare(field, Qt::CaseInsensitive) == 0 && !(writing && name == QLatin1String("ID")))
            return QLatin1Char('"') + name + QLatin1Char('"');
    throw DbError(ErrFieldNotFound, QStringLiteral("Item not found in this collection: the table Settings has no field '%1'.").arg(field));
}

// LogName is compared as Jet compares text, without regard to case (table
// names are case-insensitive too); the first row wins when there are two.
const QString kRowOfLog = QStringLiteral("(SELECT ID FROM Settings WHERE LogName = ? COLLATE NOCASE ORDER BY ID LIMIT 1)");

} // namespace

QVariant GetDBSetting(const QString& logName, const QString& field, const QVariant& defaultValue)
{
    if (!Db().LogLoaded())
        return defaultValue;
    SqliteDb& db = Db().connection();
    Statement select = db.prepare(QStringLiteral("SELECT %1 FROM Settings WHERE ID = %2").arg(settingsField(db, field, false), kRowOfLog));
    select.bind(1, logName);
    if (!select.step() || select.isNull(0))
        return defaultValue;
    return select.columnValue(0);
}

void SetDBSetting(const QString& logName, const QString& field, const QVariant& value)
{
    if (!Db().LogLoaded())
        return;
    SqliteDb& db = Db().connection();
    Statement update = db.prepare(QStringLiteral("UPDATE Settings SET %1 = ? WHERE ID = %2").arg(settingsField(db, field, true), kRowOfLog));
    update.bindVariant(1, value);
    update.bind(2, logName);
    update.run();
}

LogFormat GetLogFormat(const QString& logName)
{
    try {
        const QString name = GetDBSetting(logName, QStringLiteral("LogFormat"), QString()).toString();
        return LogFormatFromName(name).value_or(LogFormat::Auto);
    } catch (const DbError&) {
        return LogFormat::Auto;
    }
}

void SetLogFormat(const QString& logName, LogFormat format)
{
    SetDBSetting(logName, QStringLiteral("LogFormat"), LogFormatName(format));
}

} // namespace kestrel
