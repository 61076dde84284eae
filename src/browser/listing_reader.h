#pragma once

#include "browser/listing_rows.h"
#include "platform/sqlite_db.h"
#include "platform/statement_text.h"

#include <QString>

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

namespace kestrel {

// The port classes and host names a listing shows, held in memory: a
// listing read from the log table alone (LogFieldsQuery) finds them here
// instead of through three index joins per entry. Each answer is what the
// listing's outer join gives: a Null (a view whose data() is nullptr) where
// no row matches or the matching row holds a Null. Addresses match without
// regard to ASCII case, as the address fields' collation compares them.
// Valid only while no key is held twice (JoinsCanRepeatRows is false).
class ListingNames {
public:
    // Nothing known: every answer is a Null (for a layout that shows none).
    ListingNames() = default;
    // Reads Ports, IPLookup and IPLookup2. Throws DbError.
    static ListingNames load(SqliteDb& db);

    struct Value {
        std::string_view text;               // data() nullptr: Null
        StorageClass kind = StorageClass::Null;
    };
    Value colour(std::string_view destPort) const;
    Value sourceHost(std::string_view address) const;
    Value destHost(std::string_view address) const;

private:
    struct Stored {
        std::optional<std::string> text;
        StorageClass kind = StorageClass::Null;
    };
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    using Map = std::unordered_map<std::string, Stored, Hash, std::equal_to<>>;
    static Value find(const Map& map, std::string_view key, bool foldCase);

    Map m_colours;        // by the port's text as the engine writes it
    Map m_sourceHosts;    // by the address, ASCII letters in lower case
    Map m_destHosts;
};

// Reads a listing query (Jet text over the joined log table) straight from
// the engine and turns each entry into its grid row text, with no QVariant
// or QString per cell: a million rows cost little more than the engine's own
// stepping. The statement stays open on the connection until the reader
// goes.
class ListingReader {
public:
    // Translates and prepares the query. Throws DbError (a syntax error, a
    // missing table or a result without the listing's fields).
    ListingReader(SqliteDb& db, const QString& jetSql, const QString& table);
    // A query of the log table alone (LogFieldsQuery): the port class and
    // the host names come from `names`; the address numbers are not read
    // (their kinds stay Null and number() gives 0).
    ListingReader(SqliteDb& db, const QString& jetSql, const QString& table, std::shared_ptr<const ListingNames> names);

    // Moves to the next entry; false after the last. Throws DbError.
    bool next();
    // The values of the current entry (views into the engine's row).
    const ListingValues& values();
    // The storage class of each value of the current entry, as values()
    // last read them (the sort keys need to tell a Null from an empty text
    // and a number from a text).
    using Kinds = std::array<StorageClass, static_cast<int>(ListingValue::Count)>;
    const Kinds& kinds() const { return m_kinds; }
    // A number value of the current entry (the address numbers).
    double number(ListingValue value) const;

private:
    std::shared_ptr<const ListingNames> m_names;
    Statement m_statement;
    std::array<int, static_cast<int>(ListingValue::Count)> m_columns{};
    int m_ruleColumn = -1;     // -1: the result has no such field
    int m_detailColumn = -1;
    ListingValues m_values;
    Kinds m_kinds{};
};

// Whether the listing's joins can give an entry more than once: true when
// the port classes or an address cache hold one key twice. While they do
// not, the count of a listing is the count of the log table's own rows.
// Throws DbError.
bool JoinsCanRepeatRows(SqliteDb& db);

// The number of rows a listing would show (the count form of its query).
// Throws DbError.
qint64 CountListingRows(SqliteDb& db, const QString& jetCountSql);

} // namespace kestrel
