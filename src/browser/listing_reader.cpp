/*
 * Reads a prepared listing statement row by row and hands out each entry's values as text views
 * plus their storage classes. The constructor works out once which result column feeds which
 * value; after that the caller calls next(), and while it answers true, values(), kinds() and
 * number() describe the current row. Port class and host names come either from joined columns or,
 * when a ListingNames is given, from its in-memory maps, keyed by values just read from the row.
 * The views last only until the next step, so text that must outlive it has to be copied. The free
 * functions at the end tell whether the joins can be left out of a count and run the count itself.
 */
#include "browser/listing_reader.h"

#include "platform/db_error.h"
#include "platform/jet_sql.h"
#include "platform/statement_text.h"

#include <algorithm>

namespace kestrel {

namespace {

// Ties a value to the table and field it comes from; the value also serves as the index into
// m_columns, so the order of the rows in kWanted does not matter.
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
    : ListingReader(db, jetSql, table, nullptr)
{
}

// Tests m_names rather than the parameter, which has been moved from by the time the body runs.
ListingReader::ListingReader(SqliteDb& db, const QString& jetSql, const QString& table, std::shared_ptr<const ListingNames> names)
    : m_names(std::move(names))
{
    m_statement = db.prepare(TranslateJetSql(jetSql));
    // -1 means "not in the result". Without this fill an unmatched value would point at column 0
    // and pass the check below unnoticed.
    m_columns.fill(-1);
    const int count = m_statement.columnCount();
    for (const Wanted& w : kWanted) {
        // Values skipped here keep -1, so values() leaves them to the name lookup.
        if (m_names && (w.table || w.value == ListingValue::SourceDouble || w.value == ListingValue::DestDouble))
            continue;
        const QString wantedTable = w.table ? QString::fromLatin1(w.table) : table;
        for (int c = 0; c < count; ++c) {
            // The name alone is not enough: DomainName comes from both IPLookup and IPLookup2, and
            // only the origin table tells the source's host from the destination's.
            if (m_statement.columnName(c).compare(QLatin1String(w.name), Qt::CaseInsensitive) == 0
                && m_statement.columnTable(c).compare(wantedTable, Qt::CaseInsensitive) == 0) {
                m_columns[static_cast<std::size_t>(w.value)] = c;
                break;
            }
        }
        // Fails while the reader is being built, before a row is read, so later code can rely on
        // each required column being there.
        if (m_columns[static_cast<std::size_t>(w.value)] < 0)
            throw DbError(ErrFieldNotFound, QStringLiteral("Item not found in this collection: %1.%2").arg(wantedTable, QLatin1String(w.name)));
    }
    // Rule and Detail are optional: a table made before they existed holds
    // only entries of the text log.
    for (int c = 0; c < count; ++c) {
        // Only the log table's own Rule and Detail count, not a field of that name from a joined
        // table.
        if (m_statement.columnTable(c).compare(table, Qt::CaseInsensitive) != 0)
            continue;
        if (m_statement.columnName(c).compare(QLatin1String("Rule"), Qt::CaseInsensitive) == 0)
            m_ruleColumn = c;
        else if (m_statement.columnName(c).compare(QLatin1String("Detail"), Qt::CaseInsensitive) == 0)
            m_detailColumn = c;
    }
}

bool ListingReader::next()
{
    return m_statement.step();
}

// Refills m_values and m_kinds in place for the row next() moved to. Kept has no column of its
// own, so it is worked out after the loop, and the names come last because their keys are values
// the loop has read.
const ListingValues& ListingReader::values()
{
    // The address numbers are read as numbers (number()): writing a double
    // as text is the dearest thing a row could cost.
    constexpr auto firstNumber = static_cast<std::size_t>(ListingValue::SourceDouble);
    for (std::size_t i = 0; i < m_values.size(); ++i) {
        if (m_columns[i] < 0)
            continue;
        // The class is taken before the text: SQLite may convert a value when asked for its text,
        // and the type it reports after that is undefined.
        m_kinds[i] = StorageClassOf(m_statement, m_columns[i]);
        if (i < firstNumber)
            m_values[i] = ColumnTextView(m_statement, m_columns[i]);
    }
    const auto keptIn = [this](int column) {
        return column >= 0 && StorageClassOf(m_statement, column) != StorageClass::Null
            && !ColumnTextView(m_statement, column).empty();
    };
    constexpr auto kept = static_cast<std::size_t>(ListingValue::Kept);
    // One non-empty field of the two is enough. The "1" is a literal, so its view does not depend
    // on the engine's row.
    if (keptIn(m_ruleColumn) || keptIn(m_detailColumn)) {
        m_values[kept] = std::string_view("1");
        m_kinds[kept] = StorageClass::Text;
    } else {
        m_values[kept] = std::string_view();
        m_kinds[kept] = StorageClass::Null;
    }
    // These views point into the maps, which m_names keeps alive as long as the reader.
    if (m_names) {
        const auto set = [this](ListingValue which, ListingNames::Value v) {
            m_values[static_cast<std::size_t>(which)] = v.text;
            m_kinds[static_cast<std::size_t>(which)] = v.kind;
        };
        const auto at = [this](ListingValue which) { return m_values[static_cast<std::size_t>(which)]; };
        set(ListingValue::Colour, m_names->colour(at(ListingValue::DestPort)));
        set(ListingValue::SourceHost, m_names->sourceHost(at(ListingValue::Source)));
        set(ListingValue::DestHost, m_names->destHost(at(ListingValue::Destination)));
    }
    return m_values;
}

// Reads straight from the statement, so it needs a row from next() but not a call of values()
// first.
double ListingReader::number(ListingValue value) const
{
    const int column = m_columns[static_cast<std::size_t>(value)];
    return column < 0 ? 0 : m_statement.columnDouble(column);
}

namespace {

// Folds A-Z only and leaves other bytes alone, so UTF-8 text stays intact: "FE80::1" becomes
// "fe80::1".
std::string foldedKey(std::string_view text)
{
    std::string key(text);
    for (char& c : key)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return key;
}

} // namespace

ListingNames ListingNames::load(SqliteDb& db)
{
    ListingNames names;
    const auto read = [&db](const char* sql, Map& map, bool foldCase) {
        Statement st = db.prepare(QString::fromLatin1(sql));
        while (st.step()) {
            // A Null key matches no entry.
            if (StorageClassOf(st, 0) == StorageClass::Null)
                continue;
            // A row with a Null value is stored too, without text; find() then answers Null, just
            // as for a key that is not there.
            Stored value;
            value.kind = StorageClassOf(st, 1);
            const std::string_view key = ColumnTextView(st, 0);
            if (value.kind != StorageClass::Null)
                value.text = std::string(ColumnTextView(st, 1));
            // The first row of a key wins, as it must be the only one.
            map.emplace(foldCase ? foldedKey(key) : std::string(key), std::move(value));
        }
    };
    // Ports are matched by their text, so a port 443 held as a number meets an entry's "443".
    // Addresses are folded here and must be folded again in find().
    read("SELECT Port, Colour FROM Ports", names.m_colours, false);
    read("SELECT IPAddress, DomainName FROM IPLookup", names.m_sourceHosts, true);
    read("SELECT IPAddress, DomainName FROM IPLookup2", names.m_destHosts, true);
    return names;
}

// Returns a view into the map, valid while the map lives unchanged. A key that is Null (no data)
// matches nothing, while an empty text is still looked up.
ListingNames::Value ListingNames::find(const Map& map, std::string_view key, bool foldCase)
{
    if (!key.data() || map.empty())
        return {};
    auto it = map.end();
    // A folded copy is built only when the key has a capital; otherwise the transparent hash looks
    // up the view itself without making a string.
    if (foldCase && std::any_of(key.begin(), key.end(), [](char c) { return c >= 'A' && c <= 'Z'; }))
        it = map.find(foldedKey(key));
    else
        it = map.find(key);
    if (it == map.end() || !it->second.text)
        return {};
    return {std::string_view(*it->second.text), it->second.kind};
}

ListingNames::Value ListingNames::colour(std::string_view destPort) const { return find(m_colours, destPort, false); }
ListingNames::Value ListingNames::sourceHost(std::string_view address) const { return find(m_sourceHosts, address, true); }
ListingNames::Value ListingNames::destHost(std::string_view address) const { return find(m_destHosts, address, true); }

// With port 80 twice in Ports, the join would list an entry to port 80 twice. The check stops at
// the first table found to hold a repeated key.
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

// Expects the count in the first column of the first row; a query that yields no row counts as 0.
qint64 CountListingRows(SqliteDb& db, const QString& jetCountSql)
{
    Statement st = db.prepare(TranslateJetSql(jetCountSql));
    if (!st.step())
        return 0;
    return st.columnInt(0);
}

} // namespace kestrel
