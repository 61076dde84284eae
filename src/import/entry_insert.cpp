#include "import/entry_insert.h"

#include "database/address_key.h"
#include "platform/db_error.h"
#include "platform/schema.h"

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

// A text field as UTF-8 in `buffer`, whose storage is kept from row to
// row: the fields of a log are nearly always plain ASCII, copied as they
// stand, so a long import allocates nothing per row.
void toUtf8(QStringView text, QByteArray& buffer)
{
    const qsizetype n = text.size();
    buffer.resize(n);
    char* out = buffer.data();
    const char16_t* in = text.utf16();
    for (qsizetype i = 0; i < n; ++i) {
        if (in[i] >= 0x80) {
            buffer = text.toUtf8();
            return;
        }
        out[i] = char(in[i]);
    }
}

} // namespace

EntryInsert::EntryInsert(SqliteDb& db, const QString& table)
    : m_db(&db)
{
    // A table made before the rule fields existed (and not yet brought up
    // to date) still takes every entry, without them.
    m_ruleFields = FieldExists(db, table, QStringLiteral("Rule"));
    m_insert = db.prepare(QStringLiteral(
        "INSERT INTO %1 (Type, Date, Time, Source, Destination, Transport, SourcePort, DestPort, GMT, "
        "SourceDouble, DestDouble%2) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?%3)")
                              .arg(QuoteIdentifier(table), m_ruleFields ? QStringLiteral(", Rule, Detail") : QString(),
                                   m_ruleFields ? QStringLiteral(", ?, ?") : QString()));
}

bool EntryInsert::insert(const LogEntry& entry)
{
    const LogEntry& e = entry;
    const DateText date(e.date);
    const TimeText time(e.time);
    toUtf8(e.type, m_utf8[TypeText]);
    toUtf8(e.source, m_utf8[SourceText]);
    toUtf8(e.destination, m_utf8[DestinationText]);
    toUtf8(e.transport, m_utf8[TransportText]);
    toUtf8(e.zone, m_utf8[ZoneText]);
    toUtf8(e.rule, m_utf8[RuleText]);
    toUtf8(e.detail, m_utf8[DetailText]);
    const auto bindText = [this](int index, TextField field) {
        const QByteArray& text = m_utf8[field];
        m_insert.bindUtf8InPlace(index, text.constData(), int(text.size()));
    };
    // Everything bound in place stays untouched until run() has reset the
    // statement.
    Statement& s = m_insert;
    try {
        bindText(1, TypeText);
        s.bindUtf8InPlace(2, date.text, 10);
        s.bindUtf8InPlace(3, time.text, 8);
        bindText(4, SourceText);
        bindText(5, DestinationText);
        bindText(6, TransportText);
        if (e.sourcePort)
            s.bind(7, qint64(*e.sourcePort));
        else
            s.bindNull(7);
        if (e.destPort)
            s.bind(8, qint64(*e.destPort));
        else
            s.bindNull(8);
        bindText(9, ZoneText);
        BindAddressKey(s, 10, e.source);
        BindAddressKey(s, 11, e.destination);
        if (m_ruleFields) {
            // Null for a format that names none (a ZALog row stays as it was).
            for (auto [index, field] : {std::pair{12, RuleText}, std::pair{13, DetailText}}) {
                if (m_utf8[field].isEmpty())
                    s.bindNull(index);
                else
                    bindText(index, field);
            }
        }
        s.run();
    } catch (const DbError& error) {
        s.reset();
        if (IsRowLevelFailure(error) && m_db->inTransaction())
            return false;
        throw;
    }
    return true;
}

} // namespace kestrel
