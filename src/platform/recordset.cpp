/*
 * Runs a Jet SQL query through SQLite, copies the whole result into a RowStore and moves a cursor
 * over that copy. Loading also looks for a single key of a single table. With one, rows can be
 * edited and searches run on the table itself; without one the recordset is read-only and searches
 * a temporary copy. An edit goes through addNew or edit, then setField, then update, which writes
 * to the table and reads the row back into the store. A successful move drops an unfinished edit.
 * The database is held by reference and must outlive the recordset.
 */
#include "platform/recordset.h"

#include "platform/jet_sql.h"
#include "platform/row_store.h"
#include "platform/sqlite_db.h"

#include <QHash>

#include <sqlite3.h>

#include <algorithm>
#include <optional>
#include <unordered_map>

namespace kestrel {

namespace {

[[noreturn]] void noCurrentRow() { throw DbError(ErrNoCurrentRow, QStringLiteral("No current record.")); }

// Puts the statement's current row into the store, each value in the storage class SQLite reports
// for it, whatever the column was declared as. The row is left open: the caller ends it with
// endRow to append it or replaceRow to overwrite another.
void readRow(RowStore& store, sqlite3_stmt* stmt, int columns)
{
    store.beginRow();
    for (int c = 0; c < columns; ++c) {
        switch (sqlite3_column_type(stmt, c)) {
        case SQLITE_NULL:
            store.addNull();
            break;
        case SQLITE_INTEGER:
            store.addInteger(sqlite3_column_int64(stmt, c));
            break;
        case SQLITE_FLOAT:
            store.addDouble(sqlite3_column_double(stmt, c));
            break;
        case SQLITE_BLOB: {
            // The pointer is fetched before the size, the order SQLite asks for, since fetching
            // may convert the value. An empty blob gives a null pointer and size 0.
            const void* blob = sqlite3_column_blob(stmt, c);
            store.addBlob(blob, sqlite3_column_bytes(stmt, c));
            break;
        }
        default: {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, c));
            store.addText(text, sqlite3_column_bytes(stmt, c));
            break;
        }
        }
    }
}

} // namespace

struct Recordset::Impl {
    // Members, not file-local types: the unity build compiles this file
    // inside another, where a member of anonymous-namespace type is a fault.
    struct Column {
        QString name;   // as the recordset names it (qualified when not unique)
        QString table;  // origin table; empty for an expression
        QString origin; // origin field
        ColumnKind kind = ColumnKind::Plain;
    };
    enum class EditMode { None, Add, Edit };

    explicit Impl(SqliteDb& database) : db(database) {}

    SqliteDb& db;
    std::vector<Column> columns;
    QHash<QString, int> byName; // lower-case name -> column
    RowStore store;
    int pos = 0; // -1 BOF, rowCount() EOF

    // One-table recordsets: the table, its key field and the column that
    // holds it; edits are written by key.
    QString table;
    QString keyField;
    // -1 when no usable key was found; this value alone makes the recordset read-only and sends
    // findFirst to the temporary copy.
    int keyColumn = -1;

    EditMode mode = EditMode::None;
    // While an edit is open, buffer and touched hold one slot per column. With no edit both are
    // empty, so mode must be checked before they are indexed.
    std::vector<QVariant> buffer;
    std::vector<bool> touched;
    // The row being edited, -1 while adding. cancel leaves it as it is, and update relies on that.
    int editRow = -1;

    std::optional<Statement> reread;
    std::optional<Statement> write;
    std::vector<bool> writeShape; // touched fields `write` was prepared for
    EditMode writeMode = EditMode::None;

    // Key -> row, built on the first FindFirst.
    std::unordered_map<qint64, int> rowOfKey;
    bool rowOfKeyBuilt = false;

    // Recordsets without a key (aggregates, joins) search a copy of their
    // rows in a temporary table, made on the first FindFirst.
    QString findTable;
    QHash<QString, QString> findNames; // qualified name -> column of findTable
    ~Impl();
    void buildFindTable();
    int findInCopy(const QString& criteria);
    int findInTable(const QString& criteria);

    // Cells of the row last asked for.
    mutable int cellsRow = -1;
    // Where each column's cell of row cellsRow starts. The pointers lead into the store, so a
    // change to the store must set cellsRow back to -1.
    mutable std::vector<const std::uint8_t*> cells;

    int rows() const { return store.rowCount(); }
    bool onRow() const { return pos >= 0 && pos < rows(); }

    void load(const QString& sql);
    void nameColumns();
    void findKey();

    QVariant value(int row, int column) const;
    const std::uint8_t* cell(int row, int column) const;
    qint64 keyOf(int row) const;

    void requireUpdatable() const;
    void cancel() { mode = EditMode::None; buffer.clear(); touched.clear(); }
    Statement& writeStatement();
    void readBack(qint64 key, int replaceRow);
};

void Recordset::Impl::load(const QString& jetSql)
{
    Statement st = db.prepare(TranslateJetSql(jetSql));
    sqlite3_stmt* stmt = st.handle();
    const int count = sqlite3_column_count(stmt);
    columns.resize(std::size_t(count));
    for (int c = 0; c < count; ++c) {
        Column& col = columns[std::size_t(c)];
        col.name = QString::fromUtf8(sqlite3_column_name(stmt, c));
        // SQLite gives null for the table and origin of an expression, which become empty strings
        // here; nameColumns and findKey take an empty table as the mark of an expression. These
        // calls need an SQLite built with SQLITE_ENABLE_COLUMN_METADATA.
        col.table = QString::fromUtf8(sqlite3_column_table_name(stmt, c));
        col.origin = QString::fromUtf8(sqlite3_column_origin_name(stmt, c));
        col.kind = ColumnKindOf(QString::fromUtf8(sqlite3_column_decltype(stmt, c)));
    }
    while (st.step()) {
        readRow(store, stmt, count);
        store.endRow();
    }
    nameColumns();
    findKey();
}

// Jet names a field over a join by its table when another field of the
// result has the same name ("Kestrel.Type" beside "Ports.Type").
void Recordset::Impl::nameColumns()
{
    // Counted over the whole result before any column is renamed, so each of two equal names is
    // seen as shared.
    QHash<QString, int> uses;
    for (const Column& c : columns)
        ++uses[c.name.toLower()];
    for (int i = 0; i < int(columns.size()); ++i) {
        Column& c = columns[std::size_t(i)];
        const bool unique = uses.value(c.name.toLower()) == 1;
        if (!unique && !c.table.isEmpty())
            c.name = c.table + u'.' + c.name;
        // When names still clash, as with two expressions under one alias, the first column keeps
        // the name and the later one is reached by index.
        if (!byName.contains(c.name.toLower()))
            byName.insert(c.name.toLower(), i);
        // A field with a unique name answers to both forms: Name from Ports is found as "name" and
        // as "ports.name".
        if (unique && !c.table.isEmpty())
            byName.insert((c.table + u'.' + c.name).toLower(), i);
    }
}

// Updatable when every field comes from one table and its key is among them.
void Recordset::Impl::findKey()
{
    if (columns.empty())
        return;
    const QString first = columns.front().table;
    for (const Column& c : columns)
        if (c.table.isEmpty() || c.table.compare(first, Qt::CaseInsensitive) != 0)
            return;
    // Set before the key is looked for, so tableName gives the table even when the recordset turns
    // out not to be updatable.
    table = first;
    Statement st = db.prepare(QStringLiteral("SELECT name FROM pragma_table_info(?) WHERE pk > 0"));
    st.bind(1, table);
    if (!st.step())
        return;
    const QString key = st.columnText(0);
    if (st.step())
        return; // a key of several fields: not one the edits can write by
    for (int i = 0; i < int(columns.size()); ++i) {
        // Compared by origin, not by the shown name, so a key selected under an alias is still
        // found.
        if (columns[std::size_t(i)].origin.compare(key, Qt::CaseInsensitive) == 0) {
            keyField = key;
            keyColumn = i;
            return;
        }
    }
}

const std::uint8_t* Recordset::Impl::cell(int row, int column) const
{
    // Cells differ in length, so a column is reached by stepping over the ones before it. One pass
    // notes the starts for the whole row, and the row's other fields then cost only an index.
    if (cellsRow != row) {
        cells.resize(columns.size());
        const std::uint8_t* p = store.row(row);
        for (std::size_t c = 0; c < columns.size(); ++c) {
            cells[c] = p;
            p = RowStore::skip(p);
        }
        cellsRow = row;
    }
    return cells[std::size_t(column)];
}

QVariant Recordset::Impl::value(int row, int column) const
{
    // The stored tag picks the type and the declared kind only refines it: integer 1 in a Boolean
    // column becomes true and text in a DateTime column a date, while a real number in a DateTime
    // column stays a double.
    const RowStore::Cell c = store.decode(cell(row, column));
    const ColumnKind kind = columns[std::size_t(column)].kind;
    switch (c.tag) {
    case RowStore::TagNull:
        return {};
    case RowStore::TagInt64:
        if (kind == ColumnKind::Boolean)
            return QVariant(c.integer != 0);
        return QVariant(qlonglong(c.integer));
    case RowStore::TagDouble:
        return QVariant(c.real);
    case RowStore::TagBlob:
        return QVariant(QByteArray(c.bytes.data(), qsizetype(c.bytes.size())));
    default:
        if (kind == ColumnKind::DateTime)
            return StorageToDateTime(c.bytes.data(), int(c.bytes.size()));
        return QVariant(QString::fromUtf8(c.bytes.data(), qsizetype(c.bytes.size())));
    }
}

qint64 Recordset::Impl::keyOf(int row) const
{
    const RowStore::Cell c = store.decode(cell(row, keyColumn));
    // -1 stands for a key not stored as an integer, null included.
    return c.tag == RowStore::TagInt64 ? c.integer : -1;
}

void Recordset::Impl::requireUpdatable() const
{
    if (keyColumn < 0)
        throw DbError(ErrNotUpdatable, QStringLiteral("Operation must use an updatable query."));
}

Statement& Recordset::Impl::writeStatement()
{
    // A run of edits that set the same fields prepares its SQL once; a change of mode or of the
    // set of touched fields prepares it anew.
    if (write && writeMode == mode && writeShape == touched)
        return *write;
    QStringList names;
    // Column order here is the order in which update binds the values, so the two loops must stay
    // alike.
    for (std::size_t c = 0; c < columns.size(); ++c)
        if (touched[c])
            names << QuoteIdentifier(columns[c].origin);
    QString sql;
    if (mode == EditMode::Add) {
        // Adding with no field set is allowed and makes a row of defaults. An edit with none does
        // not get here, because update returns first.
        if (names.isEmpty()) {
            sql = QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(QuoteIdentifier(table));
        } else {
            QStringList marks;
            for (int i = 0; i < names.size(); ++i)
                marks << QStringLiteral("?");
            sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                      .arg(QuoteIdentifier(table), names.join(u','), marks.join(u','));
        }
    } else {
        for (QString& n : names)
            n += QStringLiteral(" = ?");
        // With Name and Type touched and the key ID, this gives SET Name = ?, Type = ? WHERE ID =
        // ?, so the key is parameter 3, after the values.
        sql = QStringLiteral("UPDATE %1 SET %2 WHERE %3 = ?")
                  .arg(QuoteIdentifier(table), names.join(QStringLiteral(", ")), QuoteIdentifier(keyField));
    }
    write = db.prepare(sql);
    writeShape = touched;
    writeMode = mode;
    return *write;
}

// The row as the table now holds it (defaults, affinity), in place of the
// recordset's copy, or appended when `replaceRow` is -1.
void Recordset::Impl::readBack(qint64 key, int replaceRow)
{
    if (!reread) {
        QStringList names;
        // Selected in the recordset's own column order, so the row read has the same layout as the
        // others in the store.
        for (const Column& c : columns)
            names << QuoteIdentifier(c.origin);
        reread = db.prepare(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?")
                                .arg(names.join(QStringLiteral(", ")), QuoteIdentifier(table), QuoteIdentifier(keyField)));
    }
    Statement& st = *reread;
    st.bind(1, key);
    // No row means the key is gone from the table. The store has not been touched yet and keeps
    // its old copy.
    if (!st.step()) {
        st.reset();
        throw DbError(ErrNoCurrentRow, QStringLiteral("The record was deleted by another operation."));
    }
    readRow(store, st.handle(), int(columns.size()));
    st.reset();
    if (replaceRow < 0) {
        const int row = store.endRow();
        // Before the first search there is no map to extend; building it later takes in this row
        // as well.
        if (rowOfKeyBuilt)
            rowOfKey.emplace(key, row);
    } else {
        store.replaceRow(replaceRow);
    }
    cellsRow = -1;
}

Recordset::Impl::~Impl()
{
    // Temporary tables go with their connection, so a closed database needs no drop. A failed drop
    // is swallowed because an exception must not leave a destructor.
    if (findTable.isEmpty() || !db.isOpen())
        return;
    try {
        db.exec(QStringLiteral("DROP TABLE IF EXISTS temp.%1").arg(QuoteIdentifier(findTable)));
    } catch (const DbError&) {
    }
}

void Recordset::Impl::buildFindTable()
{
    // Counts across all recordsets of the program, so two copies on one connection get different
    // names.
    static int serial = 0;
    const QString name = QStringLiteral("kestrel_find_%1").arg(++serial);
    // Text compares without regard to case here too, as in the tables.
    QStringList defs{QStringLiteral("kestrel_row INTEGER PRIMARY KEY")}, marks{QStringLiteral("?")};
    QHash<QString, int> taken;
    for (const Column& c : columns) {
        QString column = c.name;
        // CREATE TABLE refuses equal column names: a second Total becomes Total:1, a third
        // Total:2.
        if (const int n = taken[c.name.toLower()]++; n > 0)
            column += QStringLiteral(":%1").arg(n);
        // No type is declared, so SQLite keeps each value in the storage class it is bound with.
        defs << QuoteIdentifier(column) + QStringLiteral(" COLLATE NOCASE");
        marks << QStringLiteral("?");
        // Criteria may say Ports.Type, but the copy has no table called Ports; findNames leads
        // from that form to the copy's single quoted column.
        if (column.contains(u'.'))
            findNames.insert(column.toLower(), QuoteIdentifier(column));
        else if (!c.table.isEmpty())
            findNames.insert((c.table + u'.' + column).toLower(), QuoteIdentifier(column));
    }
    Transaction transaction(db);
    db.exec(QStringLiteral("CREATE TEMP TABLE %1 (%2)").arg(QuoteIdentifier(name), defs.join(u',')));
    Statement insert = db.prepare(QStringLiteral("INSERT INTO temp.%1 VALUES (%2)").arg(QuoteIdentifier(name), marks.join(u',')));
    sqlite3_stmt* st = insert.handle();
    for (int r = 0; r < rows(); ++r) {
        // Parameter 1 is the row's place in the recordset, so column c is bound to parameter c +
        // 2.
        sqlite3_bind_int64(st, 1, r);
        for (int c = 0; c < int(columns.size()); ++c) {
            const RowStore::Cell v = store.decode(cell(r, c));
            switch (v.tag) {
            case RowStore::TagNull:
                sqlite3_bind_null(st, c + 2);
                break;
            case RowStore::TagInt64:
                sqlite3_bind_int64(st, c + 2, v.integer);
                break;
            case RowStore::TagDouble:
                sqlite3_bind_double(st, c + 2, v.real);
                break;
            case RowStore::TagBlob:
                sqlite3_bind_blob(st, c + 2, v.bytes.data(), int(v.bytes.size()), SQLITE_TRANSIENT);
                break;
            default:
                sqlite3_bind_text(st, c + 2, v.bytes.data(), int(v.bytes.size()), SQLITE_TRANSIENT);
                break;
            }
        }
        insert.step();
        sqlite3_reset(st);
    }
    transaction.commit();
    // Set last, so a build that throws leaves it empty and the next search builds again. One build
    // is enough: a recordset that comes here has no key, cannot be edited, and so keeps its rows.
    findTable = name;
}

int Recordset::Impl::findInCopy(const QString& criteria)
{
    if (findTable.isEmpty())
        buildFindTable();
    Statement st = db.prepare(QStringLiteral("SELECT min(kestrel_row) FROM temp.%1 WHERE ").arg(QuoteIdentifier(findTable))
                              + TranslateJetSql(criteria, findNames));
    // min gives one row even when nothing matches, with null in it; that null becomes -1.
    return st.step() && !st.isNull(0) ? int(st.columnInt(0)) : -1;
}

// The engine judges the criteria on the table; the first of the recordset's
// rows among the matching keys is the one found.
int Recordset::Impl::findInTable(const QString& criteria)
{
    Statement st = db.prepare(QStringLiteral("SELECT %1 FROM %2 WHERE ").arg(QuoteIdentifier(keyField), QuoteIdentifier(table))
                              + TranslateJetSql(criteria));
    if (!rowOfKeyBuilt) {
        rowOfKey.reserve(std::size_t(rows()));
        // Filled from the last row up, so the first of equal keys stays: with keys 7, 9, 7, row 2
        // is entered for 7 and row 0 then replaces it.
        for (int r = rows() - 1; r >= 0; --r)
            rowOfKey[keyOf(r)] = r;
        rowOfKeyBuilt = true;
    }
    int best = -1;
    while (st.step()) {
        const auto found = rowOfKey.find(st.columnInt(0));
        // A matching key that the recordset's own query left out is not in the map and is passed
        // over. Matches come in no set order, so the lowest row is kept.
        if (found != rowOfKey.end() && (best < 0 || found->second < best))
            best = found->second;
    }
    return best;
}

// ------------------------------------------------------------------ public

Recordset::Recordset(SqliteDb& db, const QString& jetSql) : m_impl(std::make_unique<Impl>(db))
{
    m_impl->load(jetSql);
}

Recordset::~Recordset() = default;

void Recordset::moveFirst()
{
    // The edit is dropped before the check, so on an empty recordset this throws with the edit
    // already gone.
    m_impl->cancel();
    if (m_impl->rows() == 0)
        noCurrentRow();
    m_impl->pos = 0;
}

void Recordset::moveLast()
{
    m_impl->cancel();
    if (m_impl->rows() == 0)
        noCurrentRow();
    m_impl->pos = m_impl->rows() - 1;
}

void Recordset::moveNext()
{
    m_impl->cancel();
    // Stops one past the last row: with 3 rows, pos goes from 2 to 3 and stays there without an
    // error. From -1 it comes back to row 0.
    if (m_impl->pos < m_impl->rows())
        ++m_impl->pos;
}

void Recordset::movePrevious()
{
    m_impl->cancel();
    if (m_impl->pos >= 0)
        --m_impl->pos;
}

// An empty recordset is at both ends whatever pos says, since movePrevious can take pos to -1
// there.
bool Recordset::eof() const { return m_impl->rows() == 0 || m_impl->pos >= m_impl->rows(); }

bool Recordset::bof() const { return m_impl->rows() == 0 || m_impl->pos < 0; }

int Recordset::recordCount() const { return m_impl->rows(); }

int Recordset::absolutePosition() const { return m_impl->onRow() ? m_impl->pos : -1; }

void Recordset::setAbsolutePosition(int row)
{
    // Checked first, unlike in moveFirst, so a position out of range leaves both the cursor and an
    // open edit as they were.
    if (row < 0 || row >= m_impl->rows())
        noCurrentRow();
    m_impl->cancel();
    m_impl->pos = row;
}

void Recordset::findFirst(const QString& criteria)
{
    Impl& d = *m_impl;
    const int found = d.keyColumn >= 0 ? d.findInTable(criteria) : d.findInCopy(criteria);
    m_noMatch = found < 0;
    // Without a match the cursor stays where it was and an open edit stays open; only m_noMatch
    // tells of it.
    if (found >= 0) {
        d.cancel();
        d.pos = found;
    }
}

int Recordset::fieldCount() const { return int(m_impl->columns.size()); }

QString Recordset::fieldName(int index) const
{
    if (index < 0 || index >= fieldCount())
        throw DbError(ErrFieldNotFound, QStringLiteral("Item not found in this collection."));
    return m_impl->columns[std::size_t(index)].name;
}

int Recordset::fieldIndex(const QString& name) const { return m_impl->byName.value(name.toLower(), -1); }

QVariant Recordset::field(int index) const
{
    const Impl& d = *m_impl;
    if (index < 0 || index >= fieldCount())
        throw DbError(ErrFieldNotFound, QStringLiteral("Item not found in this collection."));
    if (d.mode != Impl::EditMode::None) {
        // While adding, a field not yet set reads as an empty QVariant, not as the column's
        // default. While editing, an untouched field falls through to the stored row.
        if (d.touched[std::size_t(index)] || d.mode == Impl::EditMode::Add)
            return d.buffer[std::size_t(index)];
    }
    if (!d.onRow())
        noCurrentRow();
    return d.value(d.pos, index);
}

QVariant Recordset::field(const QString& name) const
{
    const int index = fieldIndex(name);
    if (index < 0)
        throw DbError(ErrFieldNotFound, QStringLiteral("Item '%1' not found in this collection.").arg(name));
    return field(index);
}

bool Recordset::updatable() const { return m_impl->keyColumn >= 0; }

QString Recordset::tableName() const { return m_impl->table; }

void Recordset::addNew()
{
    Impl& d = *m_impl;
    d.requireUpdatable();
    // The cursor does not move: until update the new row exists only in buffer. An edit already
    // open is replaced without being written.
    d.mode = Impl::EditMode::Add;
    d.buffer.assign(d.columns.size(), QVariant());
    d.touched.assign(d.columns.size(), false);
    d.editRow = -1;
}

void Recordset::edit()
{
    Impl& d = *m_impl;
    d.requireUpdatable();
    if (!d.onRow())
        noCurrentRow();
    d.mode = Impl::EditMode::Edit;
    d.buffer.assign(d.columns.size(), QVariant());
    d.touched.assign(d.columns.size(), false);
    d.editRow = d.pos;
}

void Recordset::setField(int index, const QVariant& value)
{
    Impl& d = *m_impl;
    if (d.mode == Impl::EditMode::None)
        throw DbError(ErrUpdateWithoutEdit, QStringLiteral("Update or CancelUpdate without AddNew or Edit."));
    if (index < 0 || index >= fieldCount())
        throw DbError(ErrFieldNotFound, QStringLiteral("Item not found in this collection."));
    // Refused while adding too: the insert leaves the key to the database, and update learns it
    // from lastInsertRowId.
    if (index == d.keyColumn)
        throw DbError(ErrFieldNotUpdatable, QStringLiteral("Field '%1' cannot be updated.").arg(d.keyField));
    d.buffer[std::size_t(index)] = value;
    d.touched[std::size_t(index)] = true;
}

void Recordset::setField(const QString& name, const QVariant& value)
{
    const int index = fieldIndex(name);
    if (index < 0)
        throw DbError(ErrFieldNotFound, QStringLiteral("Item '%1' not found in this collection.").arg(name));
    setField(index, value);
}

void Recordset::update()
{
    Impl& d = *m_impl;
    if (d.mode == Impl::EditMode::None)
        throw DbError(ErrUpdateWithoutEdit, QStringLiteral("Update or CancelUpdate without AddNew or Edit."));
    // An edit that set nothing ends quietly; going on would build an UPDATE with an empty SET
    // list.
    if (d.mode == Impl::EditMode::Edit && std::find(d.touched.begin(), d.touched.end(), true) == d.touched.end()) {
        d.cancel();
        return;
    }
    Statement& st = d.writeStatement();
    int p = 1;
    for (std::size_t c = 0; c < d.columns.size(); ++c)
        if (d.touched[c])
            st.bindVariant(p++, d.buffer[c]);
    qint64 key = 0;
    if (d.mode == Impl::EditMode::Edit) {
        key = d.keyOf(d.editRow);
        // p now stands one past the last value, the place of the key in the WHERE clause.
        st.bind(p, key);
    }
    try {
        st.run();
    } catch (...) {
        st.reset(); // the edit stays open: the caller may fix it or cancel
        throw;
    }
    // Taken before cancel, which resets the mode; wasAtEnd likewise must be known before readBack
    // adds a row.
    const bool adding = d.mode == Impl::EditMode::Add;
    if (adding)
        key = d.db.lastInsertRowId();
    const bool wasAtEnd = d.pos >= d.rows();
    d.cancel();
    // The edit is closed by now, so if the row cannot be read back the error leaves the write done
    // and no edit open.
    d.readBack(key, adding ? -1 : d.editRow);
    // With 3 rows and pos 3 the new row takes place 3, so pos becomes 4; an empty recordset goes
    // from 0 to 1. Added from any other position, the cursor stays on its row.
    if (adding && wasAtEnd)
        d.pos = d.rows(); // still at EOF: the new row is behind it

}

void Recordset::cancelUpdate() { m_impl->cancel(); }

} // namespace kestrel
