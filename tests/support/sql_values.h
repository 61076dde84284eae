#pragma once

// Single values read through plain statements, so tests do not depend on
// how recordsets count or convert.

#include "database/data_access.h"
#include "platform/sqlite_db.h"

#include <QString>

// The first column of the first row as a number; -1 when there is no row.
inline qint64 scalar(kestrel::SqliteDb& db, const QString& sql)
{
    kestrel::Statement statement = db.prepare(sql);
    return statement.step() ? statement.columnInt(0) : -1;
}

// The rows of `table` in the program's open database.
inline qint64 rowCount(const QString& table)
{
    return scalar(kestrel::Db().connection(), QStringLiteral("SELECT COUNT(*) FROM ") + table);
}
