#include "browser/report_countries.h"

#include "address/address_location.h"
#include "platform/sqlite_db.h"
#include "platform/statement_text.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace kestrel {

namespace {

bool isTwoLetters(const QString& word)
{
    return word.size() == 2 && word[0].isLetter() && word[0].unicode() < 128 && word[1].isLetter() && word[1].unicode() < 128;
}

bool isUnplacedWord(const QString& word)
{
    return word.compare(QLatin1String(kUnplacedCountry), Qt::CaseInsensitive) == 0
        || word.compare(QStringLiteral("(%1)").arg(QLatin1String(kUnplacedCountry)), Qt::CaseInsensitive) == 0;
}

// Every country the database names, by its name in lower case. The data
// has no list of its countries to ask, but only two-letter codes can be
// one, so all 676 are tried (well under a millisecond).
const QHash<QString, QString>& countriesByName()
{
    static QHash<QString, QString> byName;
    static bool built = false;
    if (!built && Locations().available()) {
        built = true;
        for (char a = 'A'; a <= 'Z'; ++a)
            for (char b = 'A'; b <= 'Z'; ++b) {
                const QString code = QString(QChar(a)) + QChar(b);
                const QString name = Locations().countryName(code);
                if (!name.isEmpty())
                    byName.insert(name.toLower(), code);
            }
    }
    return byName;
}

QString knownCountryCode(const QString& word)
{
    const QString code = word.toUpper();
    return Locations().countryName(code).isEmpty() ? QString() : code;
}

// Every far address of the log met so far with its country (empty when the
// data does not place it), kept per connection; and which log and location
// data it holds, up to which entry.
constexpr char kPlacesTable[] = "temp.kestrel_far_places";
constexpr char kPlacesStateTable[] = "temp.kestrel_far_places_state";

// Lets the set of texts be searched by a view, without a string per row.
struct FarAddressTextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

} // namespace

bool HasCountryCriterion(const ReportCriteria& criteria)
{
    return criteria.country && !criteria.countryText.trimmed().isEmpty();
}

CountryChoice ReadCountryChoice(const QString& text)
{
    CountryChoice choice;
    if (!Locations().available()) {
        choice.error = QStringLiteral("The country filter needs the location database. ") + Locations().problem();
        return choice;
    }
    const QHash<QString, QString>& byName = countriesByName();
    QSet<QString> seen;
    const auto add = [&](const QString& code) {
        if (!seen.contains(code)) {
            seen.insert(code);
            choice.codes << code;
        }
    };
    // A name as a whole first (it may hold a comma or blanks), then each
    // comma-separated part as a name, then each word as a code.
    const QString whole = text.simplified().toLower();
    if (const auto named = byName.constFind(whole); named != byName.constEnd()) {
        add(*named);
        return choice;
    }
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    for (const QString& part : text.split(QLatin1Char(','))) {
        const QString p = part.simplified();
        if (p.isEmpty())
            continue;
        if (const auto named = byName.constFind(p.toLower()); named != byName.constEnd()) {
            add(*named);
            continue;
        }
        for (const QString& word : p.split(blanks)) {
            if (isUnplacedWord(word)) {
                choice.unplaced = true;
                continue;
            }
            const QString code = isTwoLetters(word) ? knownCountryCode(word) : QString();
            if (code.isEmpty()) {
                choice.error = QStringLiteral("The location data knows no country \"%1\". Give two-letter codes such as DE or NL "
                                              "(or names in full), separated by commas or blanks; \"%2\" stands for the "
                                              "addresses the data does not place.")
                                   .arg(word, QLatin1String(kUnplacedCountry));
                return choice;
            }
            add(code);
        }
    }
    if (choice.codes.isEmpty() && !choice.unplaced)
        choice.error = QStringLiteral("The country filter names no country.");
    return choice;
}

void FillReportCountries(SqliteDb& db, const QString& table, const CountryChoice& choice)
{
    const QString quoted = QuoteIdentifier(table);
    const QString places = QLatin1String(kPlacesTable);
    const QString state = QLatin1String(kPlacesStateTable);
    const QString farOfTable = FarAddressSql(table);
    // What the kept places were found for: the log and the location data.
    const QString key = table + QLatin1Char('\n') + Locations().databasePath();
    // The last entry looked at, as a mark that the log is still the one the
    // places were found in: a log emptied, purged at its end or made anew
    // under the same name no longer holds it.
    const auto markOf = [&](qint64 id) {
        Statement mark = db.prepare(QStringLiteral("SELECT Type, Date, Time, ") + farOfTable + QStringLiteral(" FROM ") + quoted
                                    + QStringLiteral(" WHERE ID = ?1"));
        mark.bind(1, id);
        if (!mark.step())
            return QString();
        return QStringList{mark.columnText(0), mark.columnText(1), mark.columnText(2), mark.columnText(3)}.join(QLatin1Char('\t'));
    };

    db.exec(QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS kestrel_far_places (Address TEXT PRIMARY KEY, Country TEXT NOT NULL) "
                           "WITHOUT ROWID;"
                           "CREATE TEMP TABLE IF NOT EXISTS kestrel_far_places_state (Key TEXT, LastID INTEGER, LastMark TEXT);"
                           "CREATE TEMP TABLE IF NOT EXISTS kestrel_report_far (Address TEXT PRIMARY KEY) WITHOUT ROWID"));
    qint64 lastId = 0;
    {
        Statement read = db.prepare(QStringLiteral("SELECT Key, LastID, LastMark FROM ") + state);
        if (read.step() && read.columnText(0) == key && read.columnInt(1) > 0 && markOf(read.columnInt(1)) == read.columnText(2))
            lastId = read.columnInt(1);
    }

    // One pass over the entries not yet looked at, each far address once,
    // each new one searched once. Entry IDs are never given twice
    // (AUTOINCREMENT), so the entries after the last one seen are exactly
    // the new ones: the report made again after an import reads only them,
    // and a report of other countries reads no entry at all.
    struct Place {
        QString address;
        QString country;   // empty: not placed
    };
    std::vector<Place> found;
    qint64 newLast = lastId;
    {
        Statement last = db.prepare(QStringLiteral("SELECT MAX(ID) FROM ") + quoted);
        if (last.step() && !last.isNull(0))
            newLast = last.columnInt(0);
        // The texts are told apart here rather than by the engine's
        // DISTINCT, which sorts a million rows into a temporary tree; a
        // view of each cell is looked for in the set without a copy.
        Statement addresses = db.prepare(QStringLiteral("SELECT ") + farOfTable + QStringLiteral(" FROM ") + quoted
                                         + QStringLiteral(" WHERE ID > ?1 AND ID <= ?2"));
        addresses.bind(1, lastId);
        addresses.bind(2, newLast);
        std::unordered_set<std::string, FarAddressTextHash, std::equal_to<>> seen;
        AddressLocations& locations = Locations();
        while (addresses.step()) {
            const std::string_view text = ColumnTextView(addresses, 0);
            if (!text.data() || seen.find(text) != seen.end())
                continue;
            seen.emplace(text);
            Place place{QString::fromUtf8(text.data(), qsizetype(text.size())), QString()};
            if (const std::optional<AddressLocation> where = locations.find(place.address))
                place.country = where->countryCode;
            found.push_back(std::move(place));
        }
    }
    const QString newMark = markOf(newLast);

    Transaction transaction(db);
    if (lastId == 0)
        db.exec(QStringLiteral("DELETE FROM ") + places);
    {
        Statement insert =
            db.prepare(QStringLiteral("INSERT OR IGNORE INTO ") + places + QStringLiteral(" (Address, Country) VALUES (?1, ?2)"));
        for (const Place& place : found) {
            insert.bind(1, place.address);
            insert.bind(2, place.country);
            insert.run();
        }
    }
    db.exec(QStringLiteral("DELETE FROM ") + state);
    {
        Statement remember =
            db.prepare(QStringLiteral("INSERT INTO ") + state + QStringLiteral(" (Key, LastID, LastMark) VALUES (?1, ?2, ?3)"));
        remember.bind(1, key);
        remember.bind(2, newLast);
        remember.bind(3, newMark);
        remember.run();
    }

    // The report's own table: the places in the chosen countries, each
    // country a bound value ('' for the addresses not placed).
    const QString far = QLatin1String(kReportCountryTable);
    db.exec(QStringLiteral("DELETE FROM ") + far);
    {
        Statement choose = db.prepare(QStringLiteral("INSERT INTO ") + far + QStringLiteral(" (Address) SELECT Address FROM ")
                                      + places + QStringLiteral(" WHERE Country = ?1"));
        QStringList countries = choice.codes;
        if (choice.unplaced)
            countries << QStringLiteral("");
        for (const QString& country : countries) {
            choose.bind(1, country);
            choose.run();
        }
    }
    transaction.commit();
}

ReportCondition PrepareReportCondition(SqliteDb& db, const ReportCriteria& criteria, const QString& table)
{
    ReportCondition result = BuildReportCondition(criteria, table);
    if (!result.error.isEmpty() || !HasCountryCriterion(criteria))
        return result;
    const CountryChoice choice = ReadCountryChoice(criteria.countryText);
    if (!choice.error.isEmpty())
        return {QString(), choice.error};
    FillReportCountries(db, table, choice);
    return result;
}

} // namespace kestrel
