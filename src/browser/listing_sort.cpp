#include "browser/listing_sort.h"

#include "core/ip_address.h"
#include "platform/flex_grid_store.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace kestrel {

namespace {

// Null flags above the time in timeAndNulls. A text cell that shows empty
// is a Null when its flag is set; one that shows text is not, whatever the
// flag (a host name found after the fill fills the cell).
enum NullFlag : std::uint32_t {
    TypeNull = 1u << 20,
    SourceNull = 1u << 21,
    SourceHostNull = 1u << 22,
    DestHostNull = 1u << 23,
    TransportNull = 1u << 24,
    // The address key is an IPv6 address's 16 bytes (a blob to the engine):
    // its order comes from the address the cell shows, which every writer
    // of the key made it from.
    SourceIPv6 = 1u << 25,
    DestIPv6 = 1u << 26,
};
constexpr std::uint32_t kTimeMask = (1u << 20) - 1;

std::size_t at(ListingValue v) { return static_cast<std::size_t>(v); }

bool digitsAt(std::string_view s, std::initializer_list<std::size_t> positions)
{
    for (const std::size_t i : positions)
        if (s[i] < '0' || s[i] > '9')
            return false;
    return true;
}

// The digits of a fixed-shape text as one number: its order is the byte
// order of the texts, which is how the engine compares them.
std::uint32_t digitNumber(std::string_view s)
{
    std::uint32_t v = 0;
    for (const char c : s)
        if (c >= '0' && c <= '9')
            v = v * 10 + std::uint32_t(c - '0');
    return v;
}

bool wholeNumber32(double v) { return v >= 0 && v <= 4294967295.0 && std::floor(v) == v; }

char foldAscii(char c) { return (c >= 'A' && c <= 'Z') ? char(c + ('a' - 'A')) : c; }

// The engine's NOCASE order: ASCII letters folded, then bytes, then the
// shorter first.
int compareNoCase(std::string_view a, std::string_view b)
{
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const auto x = static_cast<unsigned char>(foldAscii(a[i]));
        const auto y = static_cast<unsigned char>(foldAscii(b[i]));
        if (x != y)
            return x < y ? -1 : 1;
    }
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    return 0;
}

std::uint64_t foldedPrefix(std::string_view s)
{
    std::uint64_t prefix = 0;
    for (std::size_t b = 0; b < 8; ++b)
        prefix = (prefix << 8) | (b < s.size() ? static_cast<unsigned char>(foldAscii(s[b])) : 0u);
    return prefix;
}

// A whole number as the grid shows it; an empty cell is a Null, encoded
// below every number.
bool integerKey(std::string_view text, std::uint64_t& key)
{
    if (text.empty()) {
        key = 0;
        return true;
    }
    std::int64_t v = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
    if (r.ec != std::errc() || r.ptr != text.data() + text.size() || v == INT64_MIN)
        return false;
    key = static_cast<std::uint64_t>(v) ^ (1ull << 63);
    return true;
}

// What one row is sorted by, in the comparison's order of fields.
struct Item {
    std::uint64_t number;      // address number, port or class
    std::uint64_t when;        // date and time (or time and date)
    std::uint64_t prefix;      // the text's first eight folded bytes
    std::int64_t id;
    const char* text;
    std::uint32_t textBytes;
    std::uint32_t row;
    bool textNull;
};

enum class Field : std::uint8_t { Number, Text, When, Id, Position };
struct Step {
    Field field;
    bool descending;
};

int compareField(const Item& x, const Item& y, Field field)
{
    switch (field) {
    case Field::Number:
        return x.number < y.number ? -1 : x.number > y.number ? 1 : 0;
    case Field::When:
        return x.when < y.when ? -1 : x.when > y.when ? 1 : 0;
    case Field::Id:
        return x.id < y.id ? -1 : x.id > y.id ? 1 : 0;
    case Field::Position:
        return x.row < y.row ? -1 : x.row > y.row ? 1 : 0;
    case Field::Text:
        if (x.textNull != y.textNull)
            return x.textNull ? -1 : 1;
        if (x.prefix != y.prefix)
            return x.prefix < y.prefix ? -1 : 1;
        if (x.textBytes <= 8 && y.textBytes <= 8)
            return x.textBytes < y.textBytes ? -1 : x.textBytes > y.textBytes ? 1 : 0;
        return compareNoCase(std::string_view(x.text, x.textBytes), std::string_view(y.text, y.textBytes));
    }
    return 0;
}

// SortClause, field by field.
struct Plan {
    std::vector<Step> steps;
    int textColumn = -1;       // grid column of the text key
    int numberColumn = -1;     // grid column of a whole-number key, or
    bool sourceNumber = false; // the address numbers of the key
    bool destNumber = false;
    bool timeFirst = false;    // Time, Date rather than Date, Time
    // The AS number at the start of the text key's cell ("AS15169 ...") is
    // the number key.
    bool asNumber = false;
    // The columns the engine cannot sort (the far side's country and
    // network come from the location data): the order is the listing's own,
    // and rows that tie on every key keep the order they had.
    bool ownOrder = false;
};

std::optional<Plan> planFor(int column, bool d)
{
    Plan p;
    const auto dated = [&](bool datesDescend) {
        p.steps.push_back({Field::When, datesDescend});
        p.steps.push_back({Field::Id, datesDescend});
    };
    switch (column) {
    case col::Type:
    case col::Transport:
        p.textColumn = column;
        p.steps.push_back({Field::Text, d});
        dated(d);
        break;
    case col::Date:
        dated(d);
        break;
    case col::Time:
        p.timeFirst = true;
        dated(d);
        break;
    case col::Source:
        p.sourceNumber = true;
        p.textColumn = col::Source;
        p.steps.push_back({Field::Number, d});
        p.steps.push_back({Field::Text, d});
        dated(false);
        break;
    case col::SourceHost:
    case col::DestHost:
        p.textColumn = column;
        p.steps.push_back({Field::Text, d});
        dated(false);
        break;
    case col::SourcePort:
    case col::DestPort:
        p.numberColumn = column;
        p.steps.push_back({Field::Number, d});
        dated(false);
        break;
    case col::Destination:
        p.destNumber = true;
        p.steps.push_back({Field::Number, d});
        dated(false);
        break;
    case col::Severity:
        p.textColumn = col::Type;
        p.numberColumn = col::Group;
        p.steps.push_back({Field::Text, false});
        p.steps.push_back({Field::Number, d});
        dated(d);
        break;
    case col::Country:
        p.ownOrder = true;
        p.textColumn = column;
        p.steps.push_back({Field::Text, d});
        dated(false);
        break;
    case col::Network:
        p.ownOrder = true;
        p.asNumber = true;
        p.textColumn = column;
        p.steps.push_back({Field::Number, d});
        p.steps.push_back({Field::Text, d});
        dated(false);
        break;
    default:
        return std::nullopt;
    }
    if (p.ownOrder)
        p.steps.push_back({Field::Position, false});
    return p;
}

// The number of "AS15169 GOOGLE", 0 for a text that does not start so
// (a network without an AS, an empty cell): those come first.
std::uint64_t asNumberOf(std::string_view text)
{
    if (text.size() < 3 || text[0] != 'A' || text[1] != 'S')
        return 0;
    std::uint64_t v = 0;
    const auto r = std::from_chars(text.data() + 2, text.data() + text.size(), v);
    return r.ec == std::errc() ? v : 0;
}

std::uint32_t textNullFlag(int column)
{
    switch (column) {
    case col::Type: return TypeNull;
    case col::Source: return SourceNull;
    case col::SourceHost: return SourceHostNull;
    case col::DestHost: return DestHostNull;
    case col::Transport: return TransportNull;
    default: return 0;
    }
}

} // namespace

void ListingSortKeys::clear()
{
    m_blocks.clear();
    m_size = 0;
    m_exact = true;
}

void ListingSortKeys::add(const ListingValues& v, const ListingReader::Kinds& kinds, double sourceNumber, double destNumber)
{
    ListingSortKey key;
    const auto kind = [&kinds](ListingValue which) { return kinds[at(which)]; };
    const std::string_view date = v[at(ListingValue::Date)];
    const std::string_view time = v[at(ListingValue::Time)];
    bool exact = kind(ListingValue::Date) == StorageClass::Text && date.size() == 10 && date[4] == '-' && date[7] == '-'
        && digitsAt(date, {0, 1, 2, 3, 5, 6, 8, 9}) && kind(ListingValue::Time) == StorageClass::Text && time.size() == 8
        && time[2] == ':' && time[5] == ':' && digitsAt(time, {0, 1, 3, 4, 6, 7});
    if (exact) {
        key.date = digitNumber(date);
        key.timeAndNulls = digitNumber(time);
    }
    // The IDs are read back from the rows' text, the ports and the class
    // too: their text is the number's own.
    exact = exact && kind(ListingValue::ID) == StorageClass::Integer;
    for (const ListingValue number : {ListingValue::SourcePort, ListingValue::DestPort, ListingValue::Colour})
        exact = exact && (kind(number) == StorageClass::Integer || kind(number) == StorageClass::Null);
    const auto addressKey = [&](ListingValue which, double number, std::uint32_t& stored, std::uint32_t ipv6Flag) {
        if (kind(which) == StorageClass::Blob) {
            key.timeAndNulls |= ipv6Flag;
            stored = 0;
            return true;
        }
        if ((kind(which) != StorageClass::Integer && kind(which) != StorageClass::Real) || !wholeNumber32(number))
            return false;
        stored = std::uint32_t(number);
        return true;
    };
    exact = exact && addressKey(ListingValue::SourceDouble, sourceNumber, key.sourceNumber, SourceIPv6)
            && addressKey(ListingValue::DestDouble, destNumber, key.destNumber, DestIPv6);
    // Texts are compared as the grid shows them, which is as stored unless
    // a TAB had to become a blank.
    const std::pair<ListingValue, std::uint32_t> texts[] = {{ListingValue::Type, TypeNull},
                                                            {ListingValue::Source, SourceNull},
                                                            {ListingValue::SourceHost, SourceHostNull},
                                                            {ListingValue::DestHost, DestHostNull},
                                                            {ListingValue::Transport, TransportNull}};
    for (const auto& [which, flag] : texts) {
        if (kind(which) == StorageClass::Null)
            key.timeAndNulls |= flag;
        else
            exact = exact && kind(which) == StorageClass::Text && std::memchr(v[at(which)].data(), '\t', v[at(which)].size()) == nullptr;
    }
    m_exact = m_exact && exact;
    if (m_size % kBlockKeys == 0)
        m_blocks.push_back(std::make_unique_for_overwrite<ListingSortKey[]>(kBlockKeys));
    m_blocks.back()[m_size % kBlockKeys] = key;
    ++m_size;
}

std::optional<std::vector<std::uint32_t>> ListingSortOrder(const std::vector<ListingSortRow>& rows, int column, bool descending)
{
    const std::optional<Plan> plan = planFor(column, descending);
    if (!plan)
        return std::nullopt;
    const std::uint32_t nullFlag = textNullFlag(plan->textColumn);

    // IPv6 addresses sort after every IPv4 number: by their rank among the
    // listing's IPv6 addresses, above 2^32.
    std::vector<std::uint64_t> ipv6Rank;
    if (plan->sourceNumber || plan->destNumber) {
        const int column = plan->sourceNumber ? col::Source : col::Destination;
        const std::uint32_t flag = plan->sourceNumber ? SourceIPv6 : DestIPv6;
        std::vector<std::pair<IPSortKey, std::uint32_t>> found;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            if (!(rows[i].key->timeAndNulls & flag))
                continue;
            const std::string_view text = FlexGridStore::field(rows[i].text, column);
            const auto address = ParseIPAddress(QString::fromLatin1(text.data(), qsizetype(text.size())));
            if (!address || !address->isV6())
                return std::nullopt;   // a key the cell does not explain: the engine's to sort
            found.emplace_back(SortKeyOf(*address), std::uint32_t(i));
        }
        if (!found.empty()) {
            std::sort(found.begin(), found.end());
            ipv6Rank.assign(rows.size(), 0);
            std::uint64_t rank = 0;
            for (std::size_t k = 0; k < found.size(); ++k) {
                if (k > 0 && found[k - 1].first != found[k].first)
                    ++rank;
                ipv6Rank[found[k].second] = (1ull << 32) + rank;
            }
        }
    }

    std::vector<Item> items(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const ListingSortRow& row = rows[i];
        Item& item = items[i];
        item.row = std::uint32_t(i);
        // Rows without keys come in the query's date order, which ties keep.
        static const ListingSortKey kNoKey;
        if (!row.key && !plan->ownOrder)
            return std::nullopt;
        const ListingSortKey& key = row.key ? *row.key : kNoKey;
        std::uint64_t id = 0;
        if (!row.key)
            item.id = 0;
        else if (integerKey(FlexGridStore::field(row.text, col::ID), id) && id != 0)
            item.id = static_cast<std::int64_t>(id ^ (1ull << 63));
        else if (plan->ownOrder)
            item.id = 0;
        else
            return std::nullopt;
        const std::uint64_t date = key.date;
        const std::uint64_t time = key.timeAndNulls & kTimeMask;
        item.when = plan->timeFirst ? (time << 32 | date) : (date << 20 | time);
        item.number = 0;
        if (plan->sourceNumber)
            item.number = (key.timeAndNulls & SourceIPv6) ? ipv6Rank[i] : key.sourceNumber;
        else if (plan->destNumber)
            item.number = (key.timeAndNulls & DestIPv6) ? ipv6Rank[i] : key.destNumber;
        else if (plan->asNumber)
            item.number = asNumberOf(FlexGridStore::field(row.text, plan->textColumn));
        else if (plan->numberColumn >= 0 && !integerKey(FlexGridStore::field(row.text, plan->numberColumn), item.number))
            return std::nullopt;
        item.text = nullptr;
        item.textBytes = 0;
        item.prefix = 0;
        item.textNull = false;
        if (plan->textColumn >= 0) {
            const std::string_view text = FlexGridStore::field(row.text, plan->textColumn);
            item.text = text.data();
            item.textBytes = std::uint32_t(text.size());
            item.prefix = foldedPrefix(text);
            item.textNull = text.empty() && (key.timeAndNulls & nullFlag) != 0;
        }
    }

    const std::vector<Step>& steps = plan->steps;
    const auto less = [&steps](const Item& x, const Item& y) {
        for (const Step& step : steps) {
            const int c = compareField(x, y, step.field);
            if (c != 0)
                return step.descending ? c > 0 : c < 0;
        }
        return false;
    };
    std::sort(items.begin(), items.end(), less);

    std::vector<std::uint32_t> order(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        // Two rows of one entry (an address its cache holds twice) that
        // tie on every key: the engine's order of those is its own.
        if (i > 0 && !less(items[i - 1], items[i]))
            return std::nullopt;
        order[i] = items[i].row;
    }
    return order;
}

} // namespace kestrel
