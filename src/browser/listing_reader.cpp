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
    for (std::size_t i = 0; i < m_values.size(); ++i)
        m_values[i] = ColumnTextView(m_statement, m_columns[i]);
    return m_values;
}

qint64 CountListingRows(SqliteDb& db, const QString& jetCountSql)
{
    Statement st = db.prepare(TranslateJetSql(jetCountSql));
    if (!st.step())
        return 0;
    return st.columnInt(0);
}

} // namespace kestrel
