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

namespace {

// The held rows as a vector of texts and keys (the tests' form).
class VectorInput final : public ListingSortInput {
public:
    explicit VectorInput(const std::vector<ListingSortRow>& rows) : m_rows(rows) {}
    std::size_t size() const override { return m_rows.size(); }
    std::string_view text(std::size_t row) const override { return m_rows[row].text; }
    const ListingSortKey* key(std::size_t row) const override { return m_rows[row].key; }

private:
    const std::vector<ListingSortRow>& m_rows;
};

// Sorting ten million rows as 56-byte Items would hold 560 MB. Instead each
// row is first sorted as 16 bytes: a 64-bit value of one step of the order
// and 32 bits of the next, each a non-decreasing function of that step's
// true order, so rows that differ in them are already in their final
// order. Only the runs of rows those 16 bytes cannot tell apart are sorted
// again, by the next steps (or the next eight bytes of a text); a short
// run is sorted by every step at once. Every run ends sorted exactly as
// the whole comparison would sort it.
struct Fast {
    std::uint64_t primary;
    std::uint32_t secondary;
    std::uint32_t row;
};
static_assert(sizeof(Fast) == 16, "the sort's per-row entry must stay small");

class LeanSort {
public:
    LeanSort(const Plan& plan, const ListingSortInput& rows, const std::vector<std::uint64_t>& ipv6Rank, std::size_t shortRun)
        : m_plan(plan)
        , m_rows(rows)
        , m_ipv6Rank(ipv6Rank)
        , m_nullFlag(textNullFlag(plan.textColumn))
        , m_shortRun(std::max<std::size_t>(shortRun, 1))
    {
    }

    // Sorts the whole listing; false when a row cannot be read or two rows
    // tie on every step.
    bool run(std::vector<Fast>& fast)
    {
        fast.resize(m_rows.size());
        for (std::size_t i = 0; i < fast.size(); ++i)
            fast[i].row = std::uint32_t(i);
        return sortRange(fast, 0, fast.size(), 0, 0);
    }

private:
    // The full comparison of the row's keys, text from byte `textOffset`.
    bool build(std::uint32_t i, Item& item, std::size_t textOffset) const
    {
        const std::string_view text = m_rows.text(i);
        const ListingSortKey* const held = m_rows.key(i);
        item.row = i;
        // Rows without keys come in the query's date order, which ties keep.
        static const ListingSortKey kNoKey;
        if (!held && !m_plan.ownOrder)
            return false;
        const ListingSortKey& key = held ? *held : kNoKey;
        std::uint64_t id = 0;
        if (!held)
            item.id = 0;
        else if (integerKey(FlexGridStore::field(text, col::ID), id) && id != 0)
            item.id = static_cast<std::int64_t>(id ^ (1ull << 63));
        else if (m_plan.ownOrder)
            item.id = 0;
        else
            return false;
        const std::uint64_t date = key.date;
        const std::uint64_t time = key.timeAndNulls & kTimeMask;
        item.when = m_plan.timeFirst ? (time << 32 | date) : (date << 20 | time);
        item.number = 0;
        if (m_plan.sourceNumber)
            item.number = (key.timeAndNulls & SourceIPv6) ? m_ipv6Rank[i] : key.sourceNumber;
        else if (m_plan.destNumber)
            item.number = (key.timeAndNulls & DestIPv6) ? m_ipv6Rank[i] : key.destNumber;
        else if (m_plan.asNumber)
            item.number = asNumberOf(FlexGridStore::field(text, m_plan.textColumn));
        else if (m_plan.numberColumn >= 0 && !integerKey(FlexGridStore::field(text, m_plan.numberColumn), item.number))
            return false;
        item.text = nullptr;
        item.textBytes = 0;
        item.prefix = 0;
        item.textNull = false;
        if (m_plan.textColumn >= 0) {
            const std::string_view cell = FlexGridStore::field(text, m_plan.textColumn);
            item.text = cell.data();
            item.textBytes = std::uint32_t(cell.size());
            item.prefix = foldedPrefix(cell.substr(std::min(textOffset, cell.size())));
            item.textNull = cell.empty() && (key.timeAndNulls & m_nullFlag) != 0;
        }
        return true;
    }

    bool less(const Item& x, const Item& y) const
    {
        for (const Step& step : m_plan.steps) {
            const int c = compareField(x, y, step.field);
            if (c != 0)
                return step.descending ? c > 0 : c < 0;
        }
        return false;
    }

    // The step's value as one number in its order; `exact` when two rows
    // with the same number are equal in the step (a text of at most eight
    // bytes from `textOffset` on, with no NUL, or a Null).
    static std::uint64_t value(const Item& item, const Step& step, std::size_t textOffset, bool& exact)
    {
        std::uint64_t v = 0;
        exact = true;
        switch (step.field) {
        case Field::Number: v = item.number; break;
        case Field::When: v = item.when; break;
        case Field::Id: v = static_cast<std::uint64_t>(item.id) ^ (1ull << 63); break;
        case Field::Position: v = item.row; break;
        case Field::Text: {
            v = item.prefix;
            const std::size_t rest = item.textBytes > textOffset ? item.textBytes - textOffset : 0;
            exact = (item.textNull && textOffset == 0)
                || (rest >= 1 && rest <= 8 && std::memchr(item.text + textOffset, 0, rest) == nullptr);
            break;
        }
        }
        return step.descending ? ~v : v;
    }

    // Every step from `first` on, row against row: for short runs.
    bool sortShort(std::vector<Fast>& fast, std::size_t begin, std::size_t end)
    {
        m_items.resize(end - begin);
        for (std::size_t k = begin; k < end; ++k)
            if (!build(fast[k].row, m_items[k - begin], 0))
                return false;
        std::sort(m_items.begin(), m_items.end(), [this](const Item& x, const Item& y) { return less(x, y); });
        for (std::size_t k = begin; k < end; ++k) {
            // Two rows of one entry (an address its cache holds twice)
            // that tie on every key: the engine's order of those is its own.
            if (k > begin && !less(m_items[k - begin - 1], m_items[k - begin]))
                return false;
            fast[k].row = m_items[k - begin].row;
        }
        return true;
    }

    // Rows [begin, end) are equal in the steps before `step` (and in the
    // text's first `textOffset` bytes): sorts them by the rest.
    bool sortRange(std::vector<Fast>& fast, std::size_t begin, std::size_t end, std::size_t step, std::size_t textOffset)
    {
        if (end - begin < 2)
            return true;
        const std::vector<Step>& steps = m_plan.steps;
        if (step >= steps.size() || end - begin <= m_shortRun)
            return sortShort(fast, begin, end);
        const Step& here = steps[step];
        const bool hasNext = step + 1 < steps.size();
        // One read of each row (after a sort the rows lie in memory out of
        // their order, so a read costs cache misses): this step's value,
        // and the next step's kept aside until its range over these rows
        // is known, which fits it in 32 bits. 8 bytes a row while it lasts.
        const std::uint32_t inexact = here.descending ? 0 : 0xFFFFFFFFu;
        Item item;
        std::uint64_t low = ~0ull;
        std::uint64_t high = 0;
        std::vector<std::uint64_t> next(hasNext ? end - begin : 0);
        for (std::size_t k = begin; k < end; ++k) {
            if (!build(fast[k].row, item, textOffset))
                return false;
            bool exact = false;
            fast[k].primary = value(item, here, textOffset, exact);
            fast[k].secondary = exact ? ~inexact : inexact;   // settled below
            if (hasNext && exact) {
                bool ignored = false;
                const std::uint64_t v = value(item, steps[step + 1], 0, ignored);
                next[k - begin] = v;
                low = std::min(low, v);
                high = std::max(high, v);
            }
        }
        int shift = 0;
        while (hasNext && low <= high && ((high - low) >> shift) > 0xFFFFFFFEull)
            ++shift;
        // Rows inexact in this step (longer texts) are never below the
        // exact row of the same value: they go last ascending, first
        // descending.
        const std::uint32_t exactBase = here.descending ? 1 : 0;
        for (std::size_t k = begin; k < end; ++k) {
            if (fast[k].secondary == inexact)
                continue;
            fast[k].secondary = exactBase + (hasNext ? std::uint32_t((next[k - begin] - low) >> shift) : 0u);
        }
        next = {};
        const auto byFast = [](const Fast& x, const Fast& y) {
            return x.primary != y.primary ? x.primary < y.primary : x.secondary < y.secondary;
        };
        std::sort(fast.begin() + std::ptrdiff_t(begin), fast.begin() + std::ptrdiff_t(end), byFast);

        for (std::size_t a = begin; a < end;) {
            std::size_t b = a + 1;
            while (b < end && fast[b].primary == fast[a].primary && fast[b].secondary == fast[a].secondary)
                ++b;
            if (b - a >= 2) {
                bool ok = false;
                if (fast[a].secondary != inexact || here.field != Field::Text)
                    ok = sortRange(fast, a, b, step + 1, 0);   // equal in this step
                else if (const std::size_t offset = commonTextLength(fast, a, b, textOffset + 8))
                    ok = sortRange(fast, a, b, step, offset);   // equal in the bytes up to there
                else
                    ok = sortShort(fast, a, b);   // empty texts beside Nulls, NUL bytes: rare
                if (!ok)
                    return false;
            }
            a = b;
        }
        return true;
    }

    // Where the run's texts, equal (case folded) in their first `known`
    // bytes, start to differ, as far as every one of them goes on past it:
    // a run of program paths skips its common folder at once instead of
    // eight bytes a pass. 0 when some text ends by then or holds a NUL
    // before it.
    std::size_t commonTextLength(const std::vector<Fast>& fast, std::size_t begin, std::size_t end, std::size_t known) const
    {
        Item first;
        if (!build(fast[begin].row, first, 0) || first.textBytes <= known || std::memchr(first.text, 0, known) != nullptr)
            return 0;
        std::size_t common = first.textBytes - 1;
        Item item;
        for (std::size_t k = begin + 1; k < end; ++k) {
            if (!build(fast[k].row, item, 0) || item.textBytes <= known)
                return 0;
            common = std::min<std::size_t>(common, item.textBytes - 1);
            std::size_t i = known;
            while (i < common && foldAscii(item.text[i]) == foldAscii(first.text[i]))
                ++i;
            common = i;
        }
        if (std::memchr(first.text, 0, common) != nullptr)
            return 0;
        return common;
    }

    const Plan& m_plan;
    const ListingSortInput& m_rows;
    const std::vector<std::uint64_t>& m_ipv6Rank;
    std::uint32_t m_nullFlag;
    std::size_t m_shortRun;
    std::vector<Item> m_items;   // the short runs' rows, one run at a time
};

} // namespace

std::optional<std::vector<std::uint32_t>> ListingSortOrder(const std::vector<ListingSortRow>& rows, int column, bool descending,
                                                           std::size_t shortRun)
{
    return ListingSortOrder(VectorInput(rows), column, descending, shortRun);
}

std::optional<std::vector<std::uint32_t>> ListingSortOrder(const ListingSortInput& rows, int column, bool descending,
                                                           std::size_t shortRun)
{
    const std::optional<Plan> plan = planFor(column, descending);
    if (!plan)
        return std::nullopt;

    // IPv6 addresses sort after every IPv4 number: by their rank among the
    // listing's IPv6 addresses, above 2^32.
    std::vector<std::uint64_t> ipv6Rank;
    if (plan->sourceNumber || plan->destNumber) {
        const int column = plan->sourceNumber ? col::Source : col::Destination;
        const std::uint32_t flag = plan->sourceNumber ? SourceIPv6 : DestIPv6;
        std::vector<std::pair<IPSortKey, std::uint32_t>> found;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            if (!rows.key(i) || !(rows.key(i)->timeAndNulls & flag))
                continue;
            const std::string_view text = FlexGridStore::field(rows.text(i), column);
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

    std::vector<Fast> fast;
    if (!LeanSort(*plan, rows, ipv6Rank, shortRun).run(fast))
        return std::nullopt;
    std::vector<std::uint32_t> order(fast.size());
    for (std::size_t i = 0; i < fast.size(); ++i)
        order[i] = fast[i].row;
    return order;
}

} // namespace kestrel
