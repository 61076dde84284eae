#include "platform/schema.h"

#include "platform/jet_sql.h"
#include "platform/sqlite_db.h"

#include <QRegularExpression>
#include <QSet>

namespace kestrel {

namespace {

// ListIndexes strips this same prefix to get the plain name back: IPIdx on Ports is stored as
// Ports_IPIdx.
QString storedIndexName(const QString& table, const QString& index) { return table + u'_' + index; }

bool isTextType(FieldType type) { return type == FieldType::Text || type == FieldType::Memo; }

QString declaredType(const FieldDef& f)
{
    // SQLite does not enforce the n of TEXT(n); the limit comes from the CHECK that columnSql
    // adds. DATETIME has numeric affinity, but ISO text does not read as a number, so it stays
    // text.
    switch (f.type) {
    case FieldType::Long:
    case FieldType::Integer:
        return QStringLiteral("INTEGER");
    case FieldType::Double:
        return QStringLiteral("REAL");
    case FieldType::Text:
        return f.size > 0 ? QStringLiteral("TEXT(%1)").arg(f.size) : QStringLiteral("TEXT");
    case FieldType::Memo:
        return QStringLiteral("LONGTEXT");
    case FieldType::DateTime:
        return QStringLiteral("DATETIME");
    case FieldType::YesNo:
        return QStringLiteral("BOOLEAN");
    }
    return QStringLiteral("TEXT");
}

// Being noreturn lets the cases of defaultSql end in this call without a return value.
[[noreturn]] void badDefault(const FieldDef& f)
{
    throw DbError(ErrSyntax, QStringLiteral("Invalid default value '%1' for field '%2'.").arg(f.defaultValue, f.name));
}

// The Jet default-value text of a field as an SQLite constant.
QString defaultSql(const FieldDef& f)
{
    QString text = f.defaultValue.trimmed();
    // The size test keeps a lone quote character from being taken as both ends of a pair. Only a
    // matching outer pair is removed, so "abc" gives abc while "abc' stays whole.
    const auto unquoted = [&text]() {
        if (text.size() >= 2 && (text.front() == u'"' || text.front() == u'\'') && text.back() == text.front())
            return text.mid(1, text.size() - 2);
        return text;
    };
    switch (f.type) {
    case FieldType::YesNo: {
        // Jet's True is -1 but the column holds 0 or 1, so -1 maps to 1. Any word outside both
        // sets is refused rather than taken as No.
        static const QSet<QString> yes{"yes", "true", "on", "-1", "1"}, no{"no", "false", "off", "0"};
        const QString lower = text.toLower();
        if (yes.contains(lower))
            return QStringLiteral("1");
        if (no.contains(lower))
            return QStringLiteral("0");
        badDefault(f);
    }
    case FieldType::Long:
    case FieldType::Integer:
    case FieldType::Double: {
        bool ok = false;
        // Only the success flag matters here; the text itself goes into the statement unquoted, so
        // 1e3 stays 1e3.
        text.toDouble(&ok);
        if (!ok)
            badDefault(f);
        return text;
    }
    case FieldType::DateTime: {
        // Jet date literals may stand between # signs: #1/1/1980# becomes 1/1/1980 before
        // conversion.
        if (text.size() >= 2 && text.front() == u'#' && text.back() == u'#')
            text = text.mid(1, text.size() - 2);
        QString iso;
        try {
            iso = JetDateToIso(text);
        } catch (const DbError&) {
            // The conversion error is replaced by one that names the field and its default.
            badDefault(f);
        }
        // Jet's default is a date value, midnight when no time is given; the
        // fields that have one (FirstNew, LastNew) hold a date and a time.
        if (iso.size() == 10)
            iso += QStringLiteral(" 00:00:00");
        return SqlQuote(iso);
    }
    case FieldType::Text:
    case FieldType::Memo:
        return SqlQuote(unquoted());
    }
    badDefault(f);
}

// Builds one column clause. `notNull` carries what the table's indexes demand and is combined with
// the field's own required flag.
QString columnSql(const FieldDef& f, bool notNull, bool primaryKey)
{
    const QString name = QuoteIdentifier(f.name);
    QString sql = name + u' ' + declaredType(f);
    // Returns before the other rules are added, so a row id column carries no NOT NULL, DEFAULT or
    // CHECK.
    if (primaryKey)
        return sql + QStringLiteral(" CONSTRAINT \"PK\" PRIMARY KEY") + (f.autoIncrement ? QStringLiteral(" AUTOINCREMENT") : QString());
    // An index created without a collation of its own takes the column's, which is why
    // CreateTable's index statements name none.
    if (isTextType(f.type))
        sql += QStringLiteral(" COLLATE NOCASE");
    if (notNull || f.required)
        sql += QStringLiteral(" NOT NULL");
    if (!f.defaultValue.trimmed().isEmpty())
        sql += QStringLiteral(" DEFAULT ") + defaultSql(f);
    // A CHECK that evaluates to Null passes in SQLite, so this and the next one still admit Null
    // unless NOT NULL is also present.
    if (f.type == FieldType::Text && f.size > 0)
        sql += QStringLiteral(" CHECK(length(%1) <= %2)").arg(name).arg(f.size);
    if (isTextType(f.type) && !f.allowZeroLength)
        sql += QStringLiteral(" CHECK(%1 <> '')").arg(name);
    return sql;
}

QString fieldList(const QStringList& fields)
{
    QStringList quoted;
    for (const QString& f : fields)
        quoted << QuoteIdentifier(f);
    return quoted.join(QStringLiteral(", "));
}

bool sameName(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

} // namespace

void CreateTable(SqliteDb& db, const TableDef& table)
{
    // A definition with its own statement ends here; its fields and indexes are not used to build
    // anything.
    if (!table.sql.isEmpty()) {
        Transaction transaction(db);
        db.exec(table.sql);
        transaction.commit();
        return;
    }
    // A primary index on the one auto-increment field becomes SQLite's
    // INTEGER PRIMARY KEY (the row id itself); any other primary index is a
    // table constraint.
    const IndexDef* primary = nullptr;
    for (const IndexDef& index : table.indexes)
        if (index.primary)
            primary = &index;
    // Stays empty when no column becomes the row id. Then a primary index is written as a table
    // constraint below, and without one the table has no declared key.
    QString keyField;
    if (primary && primary->fields.size() == 1) {
        for (const FieldDef& f : table.fields)
            if (sameName(f.name, primary->fields.front()) && f.type == FieldType::Long)
                keyField = f.name;
    }
    // With no primary index at all, an auto-increment field still needs to be the key, because
    // SQLite allows AUTOINCREMENT only on an INTEGER PRIMARY KEY.
    if (!primary) {
        for (const FieldDef& f : table.fields)
            if (f.autoIncrement)
                keyField = f.name;
    }

    // Names are lowered both here and at the lookup below, so an index may spell a field in
    // another case than the field list does.
    QSet<QString> notNull;
    for (const IndexDef& index : table.indexes)
        if (index.required || index.primary)
            for (const QString& f : index.fields)
                notNull.insert(f.toLower());

    QStringList columns;
    for (const FieldDef& f : table.fields)
        columns << columnSql(f, notNull.contains(f.name.toLower()), sameName(f.name, keyField));
    if (primary && keyField.isEmpty())
        columns << QStringLiteral("CONSTRAINT %1 PRIMARY KEY (%2)").arg(QuoteIdentifier(primary->name), fieldList(primary->fields));

    Transaction transaction(db);
    // Both texts are filled in by one arg call, so a percent sign followed by a digit inside a
    // column clause is not mistaken for a placeholder.
    db.exec(QStringLiteral("CREATE TABLE %1 (\n  %2\n)").arg(QuoteIdentifier(table.name), columns.join(QStringLiteral(",\n  "))));
    for (const IndexDef& index : table.indexes) {
        // The primary key is already part of the CREATE TABLE statement.
        if (index.primary)
            continue;
        db.exec(QStringLiteral("CREATE %1INDEX %2 ON %3 (%4)")
                    .arg(index.unique ? QStringLiteral("UNIQUE ") : QString(),
                         QuoteIdentifier(storedIndexName(table.name, index.name)), QuoteIdentifier(table.name),
                         fieldList(index.fields)));
    }
    transaction.commit();
}

void AppendField(SqliteDb& db, const QString& table, const FieldDef& field)
{
    // SQLite cannot add a NOT NULL column without a default (the existing
    // rows would break it); such a field is added without the rule.
    FieldDef f = field;
    if (f.defaultValue.trimmed().isEmpty())
        f.required = false;
    db.exec(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2").arg(QuoteIdentifier(table), columnSql(f, false, false)));
}

QStringList ListTables(SqliteDb& db)
{
    // An underscore is a wildcard in LIKE; escaping it hides only names that begin with sqlite_
    // and keeps a table called sqliteData.
    Statement st = db.prepare(QStringLiteral(
        "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY rowid"));
    QStringList names;
    while (st.step())
        names << st.columnText(0);
    return names;
}

QStringList ListFields(SqliteDb& db, const QString& table)
{
    Statement st = db.prepare(QStringLiteral("SELECT name FROM pragma_table_info(?) ORDER BY cid"));
    st.bind(1, table);
    QStringList names;
    while (st.step())
        names << st.columnText(0);
    return names;
}

int RowidAliasColumn(SqliteDb& db, const QString& table)
{
    Statement st = db.prepare(QStringLiteral("SELECT cid, type FROM pragma_table_info(?) WHERE pk > 0"));
    st.bind(1, table);
    int keys = 0;
    int alias = -1;
    while (st.step()) {
        ++keys;
        // The declared type must be exactly INTEGER, since SQLite makes no alias of a key declared
        // INT or TEXT(20). The result is the zero-based column number.
        alias = st.columnText(1).compare(QLatin1String("INTEGER"), Qt::CaseInsensitive) == 0 ? int(st.columnInt(0)) : -1;
    }
    // A key over several columns is never an alias, whatever the last one read left in `alias`.
    return keys == 1 ? alias : -1;
}

std::vector<IndexDef> ListIndexes(SqliteDb& db, const QString& table)
{
    std::vector<IndexDef> result;
    QString tableName = table;
    QString tableSql;
    {
        Statement st = db.prepare(QStringLiteral("SELECT name, sql FROM sqlite_master WHERE type = 'table' AND name = ? COLLATE NOCASE"));
        st.bind(1, table);
        if (!st.step())
            return result;
        // The name as stored replaces the caller's spelling, because the index prefix is compared
        // with case below: asking for ports must still strip Ports_.
        tableName = st.columnText(0);
        tableSql = st.columnText(1);
    }
    QSet<QString> notNull;
    {
        IndexDef primary;
        // pk is 0 for columns outside the key and otherwise their place in it, so this order
        // yields the key fields in key order even when the table declares them differently.
        Statement st = db.prepare(QStringLiteral("SELECT name, \"notnull\", pk FROM pragma_table_info(?) ORDER BY pk"));
        st.bind(1, tableName);
        while (st.step()) {
            if (st.columnInt(1))
                notNull.insert(st.columnText(0));
            if (st.columnInt(2) > 0)
                primary.fields << st.columnText(0);
        }
        if (!primary.fields.isEmpty()) {
            static const QRegularExpression named(QStringLiteral("CONSTRAINT\\s+\"((?:[^\"]|\"\")+)\"\\s+PRIMARY\\s+KEY"),
                                                  QRegularExpression::CaseInsensitiveOption);
            const QRegularExpressionMatch m = named.match(tableSql);
            primary.name = m.hasMatch() ? m.captured(1).replace(QStringLiteral("\"\""), QStringLiteral("\"")) : QStringLiteral("PK");
            primary.primary = primary.unique = primary.required = true;
            result.push_back(primary);
        }
    }
    Statement list = db.prepare(QStringLiteral("SELECT name, \"unique\", origin FROM pragma_index_list(?) ORDER BY seq DESC"));
    list.bind(1, tableName);
    while (list.step()) {
        if (list.columnText(2) == QLatin1String("pk"))
            continue; // the table constraint, listed above
        IndexDef index;
        const QString stored = list.columnText(0);
        const QString prefix = tableName + u'_';
        // An index without the prefix, such as one SQLite made for a UNIQUE constraint, keeps its
        // stored name.
        index.name = stored.startsWith(prefix) ? stored.mid(prefix.size()) : stored;
        index.unique = list.columnInt(1) != 0;
        Statement info = db.prepare(QStringLiteral("SELECT name FROM pragma_index_info(?) ORDER BY seqno"));
        info.bind(1, stored);
        // SQLite stores no such flag for an index, so it is derived: true until one indexed field
        // turns out to admit Null. An index over fields that are required for other reasons
        // therefore also reads back as required.
        index.required = true;
        while (info.step()) {
            index.fields << info.columnText(0);
            index.required = index.required && notNull.contains(info.columnText(0));
        }
        result.push_back(index);
    }
    return result;
}

bool TableExists(SqliteDb& db, const QString& table)
{
    // Internal tables count as absent, so sqlite_sequence, which AUTOINCREMENT brings along, gives
    // false.
    Statement st = db.prepare(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ? COLLATE NOCASE "
                                             "AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\'"));
    st.bind(1, table);
    return st.step();
}

bool FieldExists(SqliteDb& db, const QString& table, const QString& field)
{
    // A missing table gives false as well, the same answer as a missing field.
    Statement st = db.prepare(QStringLiteral("SELECT 1 FROM pragma_table_info(?) WHERE name = ? COLLATE NOCASE"));
    st.bind(1, table);
    st.bind(2, field);
    return st.step();
}

} // namespace kestrel
