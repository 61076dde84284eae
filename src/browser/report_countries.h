#pragma once

// The report's country criterion. A country is not stored with an entry: it
// comes from the location database (Locations()), by the entry's far
// address — the Destination of an outgoing entry (FWOUT, ALLOWOUT), the
// Source of every other one. So before the report's query runs, the far
// addresses of the log are looked up (each once) and those in the chosen
// countries are written, as bound values, into a temporary table of the
// program's connection; the condition names that table. No address and no
// typed text is ever spliced into the SQL.
//
// The far addresses met, each with its country, are kept in a temporary
// table too and brought up to date incrementally: a report made again after
// an import reads only the entries added since, and a report of other
// countries over the same log reads no entry at all.

#include "browser/listing_query.h"

#include <QString>
#include <QStringList>

namespace kestrel {

class SqliteDb;

// The word for the addresses the location data does not place (private,
// local and special addresses, and public ones it has no country for).
inline constexpr char kUnplacedCountry[] = "unknown";

// The countries a criterion text names, or why it names none. Codes are
// two letters in any case, separated by commas or blanks; a country's name
// written in full ("Germany", "Korea, Republic of") stands for its code;
// "unknown" asks for the addresses the data does not place.
struct CountryChoice {
    QStringList codes;     // upper case, each once, in the order given
    bool unplaced = false; // "unknown" was among them
    QString error;
};
// Whether `criteria` asks for countries (its box ticked and not empty).
bool HasCountryCriterion(const ReportCriteria& criteria);
// Reads `text` against the location database; a code or name it does not
// know, or no database at all, is an error that says so.
CountryChoice ReadCountryChoice(const QString& text);

// Fills the table the country condition names with the far addresses of
// `table` that are in `choice`. Throws DbError.
void FillReportCountries(SqliteDb& db, const QString& table, const CountryChoice& choice);

// BuildReportCondition with the country criterion made ready: its text read
// (an unknown code or a missing location database is the condition's
// error, and nothing is filled) and its table filled. Every caller that
// runs a report's query on `db` goes through here. Throws DbError.
ReportCondition PrepareReportCondition(SqliteDb& db, const ReportCriteria& criteria, const QString& table);

} // namespace kestrel
