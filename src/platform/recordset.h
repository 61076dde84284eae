#pragma once

#include "platform/db_error.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <cstdint>
#include <memory>
#include <vector>

namespace kestrel {

class SqliteDb;

// A dynaset over the result of one SQL text (Jet dialect), as the program's
// routines use it: a current row that moves first/last/next/previous, EOF and
// BOF, a row count, FindFirst with a criteria text, and add/edit/update when
// the query reads one table.
//
// The rows are read when the recordset is opened and held packed (one byte
// buffer per block of rows, no QVariant or QString per cell), so a listing of
// a million rows costs about its text size. Values come back as QVariant:
// Null as a null QVariant, INTEGER as qlonglong, REAL as double, text as
// QString, and the text of DATETIME columns as QDate, QTime or QDateTime.
//
// Field names: a column keeps its own name unless another column of the
// result has the same name; then both carry their table's name in front
// ("Kestrel.Type", "Ports.Type"), as Jet names them over joins. Look-up by
// name is case-insensitive and also accepts the qualified form of a unique
// name.
class Recordset {
public:
    // Runs the query. Throws DbError (syntax, engine failures).
    Recordset(SqliteDb& db, const QString& jetSql);
    ~Recordset();
    Recordset(const Recordset&) = delete;
    Recordset& operator=(const Recordset&) = delete;

    // Navigation. Moving first/last on an empty recordset throws
    // DbError(ErrNoCurrentRow), as Jet does; moveNext past the end leaves EOF.
    void moveFirst();
    void moveLast();
    void moveNext();
    void movePrevious();
    bool eof() const;
    bool bof() const;
    // Rows in the recordset (complete at any time here, but callers follow
    // the habit of moving last first).
    int recordCount() const;
    // Zero-based position of the current row; -1 at EOF/BOF.
    int absolutePosition() const;
    void setAbsolutePosition(int row);

    // Criteria: a WHERE condition in the Jet dialect on this recordset's
    // fields. Moves to the first matching row, or leaves the position
    // unchanged and sets noMatch(). On a one-table recordset the table
    // itself is searched; any other (aggregates, joins) searches a temporary
    // copy of its rows made on the first call, where the fields go by the
    // names fieldName() gives ("Kestrel.Type" as written).
    void findFirst(const QString& criteria);
    bool noMatch() const { return m_noMatch; }

    int fieldCount() const;
    QString fieldName(int index) const;
    int fieldIndex(const QString& name) const; // -1 when absent
    // Throws DbError(ErrNoCurrentRow / ErrFieldNotFound).
    QVariant field(int index) const;
    QVariant field(const QString& name) const;
    QVariant operator[](const QString& name) const { return field(name); }

    // Editing (one-table recordsets only): addNew() or edit(), then
    // setField() for each field, then update() writes the row. A new row is
    // appended to the recordset and its ID is filled in; the position stays
    // where it was before addNew(), as in Jet.
    bool updatable() const;
    void addNew();
    void edit();
    void setField(int index, const QVariant& value);
    void setField(const QString& name, const QVariant& value);
    void update();
    void cancelUpdate();

    // The table a one-table recordset reads (empty otherwise).
    QString tableName() const;

    struct Impl;

private:
    std::unique_ptr<Impl> m_impl;
    bool m_noMatch = false;
};

} // namespace kestrel
