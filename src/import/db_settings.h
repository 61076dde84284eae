#pragma once

#include "import/log_reader.h"

#include <QString>
#include <QVariant>

namespace kestrel {

// The Settings row of one log table, found by its LogName. A missing row or
// a Null field gives the default; writing to a missing row does nothing. A
// field name the table lacks throws DbError for the caller to report.
QVariant GetDBSetting(const QString& logName, const QString& field, const QVariant& defaultValue);
void SetDBSetting(const QString& logName, const QString& field, const QVariant& value);

// The format a log's file is read in (its LogFormat field): Auto when the
// field is empty, unknown or missing (a file not yet brought up to date).
LogFormat GetLogFormat(const QString& logName);
void SetLogFormat(const QString& logName, LogFormat format);

} // namespace kestrel
