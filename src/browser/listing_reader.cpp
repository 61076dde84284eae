#include "browser/listing_reader.h"

#include "platform/db_error.h"
#include "platform/jet_sql.h"
#include "platform/statement_text.h"

namespace kestrel {

namespace {

struct Wanted {
    ListingValue value;
    const char* table;   // nullptr: the log table
    const char* name;
};

// The fields the grid shows, by their origin: the log table's own, the
// port class and the two host names.
const Wanted kWanted[] = {
    {ListingValue::ID, nullptr, "ID"},
    {ListingValue::Colour, "Ports", "Colour"},
    {ListingValue::Type, nullptr, "Type"},
    {ListingValue::Date, nullptr, "Date"},
    {ListingValue::Time, nullptr, "Time"},
    {ListingValue::Source, nullptr, "Source"},
    {ListingValue::SourceHost, "IPLookup", "DomainName"},
    {ListingValue::SourcePort, nullptr, "SourcePort"},
    {ListingValue::Destination, nullptr, "Destination"},
    {ListingValue::DestHost, "IPLookup2", "DomainName"},
    {ListingValue::DestPort, nullptr, "DestPort"},
    {ListingValue::Transport, nullptr, "Transport"},
    {ListingValue::GMT, nullptr, "GMT"},
    {ListingValue::SourceDouble, nullptr, "SourceDouble"},
    {ListingValue::DestDouble, nullptr, "DestDouble"},
};

} // namespace

ListingReader::ListingReader(SqliteDb& db, const QString& jetSql, const QString& table)
{
    m_statement = db.prepare(TranslateJetSql(jetSql));
    m_columns.fill(-1);
    const int count = m_statement.columnCount();
    for (const Wanted& w : kWanted) {
        const QString wantedTable = w.table ? QString::fromLatin1(w.table) : table;
        for (int c = 0; c < count; ++c) {
            if (m_statement.columnName(c).compare(QLatin1String(w.name), Qt::CaseInsensitive) == 0
                && m_statement.columnTable(c).compare(wantedTable, Qt::CaseInsensitive) == 0) {
                m_columns[static_cast<std::size_t>(w.value)] = c;
                break;
            }
        }
        if (m_columns[static_cast<std::size_t>(w.value)] < 0)
            throw DbError(ErrFieldNotFound, QStringLiteral("Item not found in this collection: %1.%2").arg(wantedTable, QLatin1String(w.name)));
    }
}

bool ListingReader::next()
{
    return m_statement.step();
}

const ListingValues& ListingReader::values()
{
    // The address numbers are read as numbers (number()): writing a double
    // as text is the dearest thing a row could cost.
    constexpr auto firstNumber = static_cast<std::size_t>(ListingValue::SourceDouble);
    for (std::size_t i = 0; i < m_values.size(); ++i) {
        m_kinds[i] = StorageClassOf(m_statement, m_columns[i]);
        if (i < firstNumber)
            m_values[i] = ColumnTextView(m_statement, m_columns[i]);
    }
    return m_values;
}

double ListingReader::number(ListingValue value) const
{
    return m_statement.columnDouble(m_columns[static_cast<std::size_t>(value)]);
}

bool JoinsCanRepeatRows(SqliteDb& db)
{
    // Each join compares with the key column's own collation, and so does
    // its GROUP BY; a Null port matches no entry.
    static const char* const repeated[] = {
        "SELECT 1 FROM Ports WHERE Port IS NOT NULL GROUP BY Port HAVING COUNT(*) > 1 LIMIT 1",
        "SELECT 1 FROM IPLookup GROUP BY IPAddress HAVING COUNT(*) > 1 LIMIT 1",
        "SELECT 1 FROM IPLookup2 GROUP BY IPAddress HAVING COUNT(*) > 1 LIMIT 1",
    };
    for (const char* sql : repeated) {
        Statement st = db.prepare(QString::fromLatin1(sql));
        if (st.step())
            return true;
    }
    return false;
}

qint64 CountListingRows(SqliteDb& db, const QString& jetCountSql)
{
    Statement st = db.prepare(TranslateJetSql(jetCountSql));
    if (!st.step())
        return 0;
    return st.columnInt(0);
}

} // namespace kestrel
