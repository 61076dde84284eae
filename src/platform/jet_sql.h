#pragma once

#include <QHash>
#include <QString>

namespace kestrel {

// Translates the Jet SQL dialect that the program's routines write into
// SQLite's. Token based: string literals are never touched.
//  - #mm dd yy#, #mm dd yyyy#, #mm/dd/yy#, #mm/dd/yyyy# -> 'YYYY-MM-DD'
//    (two-digit years: 00-29 are 20xx, 30-99 are 19xx);
//    #hh:mm:ss AM#, #hh:mm:ss P#, #hh:mm:ss# -> 'HH:MM:SS';
//    a date followed by a time inside one literal -> 'YYYY-MM-DD HH:MM:SS'
//  - x LIKE 'pattern' with * and ? -> SQLite LIKE with % and _ and an escape
//    for literal % and _ (case-insensitive, as in Jet)
//  - DELETE * FROM T ... -> DELETE FROM T ...
//  - DELETE T.* FROM <join> WHERE c -> DELETE FROM T WHERE ID IN (SELECT T.ID FROM <join> WHERE c)
//  - DELETE * FROM <join> WHERE c -> the same, T being the first table
//  - True / False -> 1 / 0; "text" -> 'text'; & -> ||
// LIKE patterns are rewritten only when they are literals; Jet's # (digit)
// and [list] wildcards are not supported and match themselves.
// Throws DbError(ErrSyntax) on a malformed date literal or an unterminated
// string.
QString TranslateJetSql(const QString& jetSql);
// The same, and every qualified name "Table.Field" found (lower case) in
// `qualifiedNames` is replaced by the SQL given there: a criteria text over a
// recordset's own copy of its rows, where "Kestrel.Type" is one column.
QString TranslateJetSql(const QString& jetSql, const QHash<QString, QString>& qualifiedNames);

// The inside of a Jet date literal (between the # signs) as the stored ISO
// text. Throws DbError(ErrSyntax) when it is no date or time.
QString JetDateToIso(const QString& inside);

// The statement without its final top-level ORDER BY clause (and the blanks
// before it); unchanged when it has none. Words inside string literals,
// date literals, bracketed names and subqueries do not count, so a LIKE
// pattern holding "ORDER BY" is never taken for the sort.
QString WithoutFinalSortClause(const QString& jetSql);

// A text value as a Jet/SQLite string literal: single quotes around, every
// embedded single quote doubled.
QString SqlQuote(const QString& text);

} // namespace kestrel
