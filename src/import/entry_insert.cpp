#include "import/entry_insert.h"

#include "database/address_key.h"
#include "platform/db_error.h"
#include "platform/schema.h"

#include <cstring>

namespace kestrel {

namespace {

// The date fields as the table stores them, written without allocating:
// this runs for every row.
struct DateText {
    char text[11];
    explicit DateText(QDate d)
    {
        // One conversion from the day number, not one per part.
        int y = 0, m = 0, day = 0;
        d.getDate(&y, &m, &day);
        text[0] = char('0' + y / 1000 % 10), text[1] = char('0' + y / 100 % 10);
        text[2] = char('0' + y / 10 % 10), text[3] = char('0' + y % 10), text[4] = '-';
        text[5] = char('0' + m / 10), text[6] = char('0' + m % 10), text[7] = '-';
        text[8] = char('0' + day / 10), text[9] = char('0' + day % 10), text[10] = 0;
    }
};
struct TimeText {
    char text[9];
    explicit TimeText(QTime t)
    {
        const int h = t.hour(), m = t.minute(), s = t.second();
        text[0] = char('0' + h / 10), text[1] = char('0' + h % 10), text[2] = ':';
        text[3] = char('0' + m / 10), text[4] = char('0' + m % 10), text[5] = ':';
        text[6] = char('0' + s / 10), text[7] = char('0' + s % 10), text[8] = 0;
    }
};

// A text field as UTF-8 at the end of `arena`: the fields of a log are
// nearly always plain ASCII, copied as they stand.
EncodedEntry::Span toUtf8(QStringView text, std::vector<char>& arena)
{
    const std::size_t at = arena.size();
    const std::size_t n = std::size_t(text.size());
    arena.resize(at + n);
    char* out = arena.data() + at;
    const char16_t* in = text.utf16();
    for (std::size_t i = 0; i < n; ++i) {
        if (in[i] >= 0x80) {
            const QByteArray utf8 = text.toUtf8();
            arena.resize(at);
            arena.insert(arena.end(), utf8.begin(), utf8.end());
            return {at, int(utf8.size())};
        }
        out[i] = char(in[i]);
    }
    return {at, int(n)};
}

} // namespace

EntryInsert::EntryInsert(SqliteDb& db, const QString& table)
    : m_db(&db)
{
    // A table made before the rule fields existed (and not yet brought up
    // to date) still takes every entry, without them.
    m_ruleFields = FieldExists(db, table, QStringLiteral("Rule"));
    const QString row = m_ruleFields ? QStringLiteral("(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
                                     : QStringLiteral("(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    const QString into = QStringLiteral("INSERT INTO %1 (Type, Date, Time, Source, Destination, Transport, SourcePort, DestPort, "
                                        "GMT, SourceDouble, DestDouble%2) VALUES ")
                             .arg(QuoteIdentifier(table), m_ruleFields ? QStringLiteral(", Rule, Detail") : QString());
    m_insert = db.prepare(into + row);
    QStringList rows;
    for (int i = 0; i < kGroupRows; ++i)
        rows << row;
    m_groupInsert = db.prepare(into + rows.join(QStringLiteral(", ")));
}

void EncodedEntry::encode(const LogEntry& e, std::vector<char>& arena)
{
    std::memcpy(date, DateText(e.date).text, sizeof date);
    std::memcpy(time, TimeText(e.time).text, sizeof time);
    text[TypeText] = toUtf8(e.type, arena);
    text[SourceText] = toUtf8(e.source, arena);
    text[DestinationText] = toUtf8(e.destination, arena);
    text[TransportText] = toUtf8(e.transport, arena);
    text[ZoneText] = toUtf8(e.zone, arena);
    text[RuleText] = toUtf8(e.rule, arena);
    text[DetailText] = toUtf8(e.detail, arena);
    sourcePort = e.sourcePort;
    destPort = e.destPort;
    sourceKey = AddressKeyOf(e.source);
    destKey = AddressKeyOf(e.destination);
}

bool EntryInsert::insert(const LogEntry& entry)
{
    m_arena.clear();
    m_encoded.encode(entry, m_arena);
    return insert(m_encoded, m_arena.data());
}

// Everything bound in place stays untouched until the statement has been
// run and reset.
void EntryInsert::bindRow(Statement& s, int first, const EncodedEntry& e, const char* arena)
{
    using F = EncodedEntry;
    const auto bindText = [&s, &e, arena](int index, F::TextField field) {
        const F::Span span = e.text[field];
        // A null pointer would bind Null: an empty text is bound as one.
        s.bindUtf8InPlace(index, span.size ? arena + span.at : "", span.size);
    };
    bindText(first + 1, F::TypeText);
    s.bindUtf8InPlace(first + 2, e.date, 10);
    s.bindUtf8InPlace(first + 3, e.time, 8);
    bindText(first + 4, F::SourceText);
    bindText(first + 5, F::DestinationText);
    bindText(first + 6, F::TransportText);
    if (e.sourcePort)
        s.bind(first + 7, qint64(*e.sourcePort));
    else
        s.bindNull(first + 7);
    if (e.destPort)
        s.bind(first + 8, qint64(*e.destPort));
    else
        s.bindNull(first + 8);
    bindText(first + 9, F::ZoneText);
    BindAddressKey(s, first + 10, e.sourceKey);
    BindAddressKey(s, first + 11, e.destKey);
    if (m_ruleFields) {
        // Null for a format that names none (a ZALog row stays as it was).
        for (auto [index, field] : {std::pair{12, F::RuleText}, std::pair{13, F::DetailText}}) {
            if (e.text[field].size == 0)
                s.bindNull(first + index);
            else
                bindText(first + index, field);
        }
    }
}

bool EntryInsert::insert(const EncodedEntry& e, const char* arena)
{
    Statement& s = m_insert;
    try {
        bindRow(s, 0, e, arena);
        s.run();
    } catch (const DbError& error) {
        s.reset();
        if (IsRowLevelFailure(error) && m_db->inTransaction())
            return false;
        throw;
    }
    return true;
}

bool EntryInsert::queue(const EncodedEntry& e, const char* arena)
{
    if (m_queued == 0)
        m_groupArena.clear();
    EncodedEntry& copy = m_group[std::size_t(m_queued++)];
    copy = e;
    for (EncodedEntry::Span& span : copy.text) {
        const std::size_t at = m_groupArena.size();
        m_groupArena.insert(m_groupArena.end(), arena + span.at, arena + span.at + span.size);
        span.at = at;
    }
    return m_queued == kGroupRows;
}

void EntryInsert::flush(const std::function<void(int index, bool stored)>& done)
{
    const int count = m_queued;
    m_queued = 0;
    // A statement of several rows may have to be undone half-way, so the
    // engine copies every page it changes that the transaction changed
    // before into a statement journal. Rows in date order (a firewall
    // writes them so) change a page or two of the date index; rows in no
    // order change a page each, and copying those costs more than the
    // statements saved: such a group goes in row by row.
    bool inDateOrder = true;
    for (int i = 1; i < count && inDateOrder; ++i)
        inDateOrder = std::memcmp(m_group[std::size_t(i - 1)].date, m_group[std::size_t(i)].date, 10) <= 0;
    if (count == kGroupRows && inDateOrder) {
        const int perRow = m_ruleFields ? 13 : 11;
        Statement& s = m_groupInsert;
        try {
            for (int i = 0; i < count; ++i)
                bindRow(s, i * perRow, m_group[std::size_t(i)], m_groupArena.data());
            s.run();
            for (int i = 0; i < count; ++i)
                done(i, true);
            return;
        } catch (const DbError& error) {
            s.reset();
            // One row the engine refuses fails the whole statement, which
            // it undoes: the rows go in one by one to find it.
            if (!(IsRowLevelFailure(error) && m_db->inTransaction()))
                throw;
        }
    }
    for (int i = 0; i < count; ++i)
        done(i, insert(m_group[std::size_t(i)], m_groupArena.data()));
}

} // namespace kestrel
