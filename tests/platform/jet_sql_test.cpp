// The Jet dialect that the program's routines write, as SQLite must read it.
#include "platform/db_error.h"
#include "platform/jet_sql.h"
#include "platform/sqlite_db.h"

#include <gtest/gtest.h>

namespace kestrel {
namespace {

// One translation: the test's name, the Jet text that goes in and the exact SQLite text that must
// come out, blanks included.
struct Case {
    const char* name;
    const char* jet;
    const char* sqlite;
};

// The listing's three joins, nested in brackets. The tests below use this text both as input and
// as expected output, so the translation must copy it character for character.
const char* const Listing = "((Kestrel LEFT JOIN Ports ON Kestrel.DestPort = Ports.Port) LEFT JOIN IPLookup ON "
                            "Kestrel.Source = IPLookup.IPAddress) LEFT JOIN IPLookup2 ON Kestrel.Destination = "
                            "IPLookup2.IPAddress";

// Two-digit years split at 30: 29 gives 2029 and 30 gives 1930. An hour with P gets 12 added
// unless it is 12 itself, so 10 P becomes 22, while 12 AM becomes 00. The backslashes are doubled
// for C++: the Jet pattern 100%* must come out as 100\%%, where the first percent sign is escaped
// to match itself and the second is the translated star. The ESCAPE clause is expected only in
// rows whose pattern needs such an escape.
const Case Cases[] = {
    // Date and time literals: month first, whatever the separator.
    {"date blanks yy", "Date = #01 31 02#", "Date = '2002-01-31'"},
    {"date blanks yyyy", "Date >= #12 01 1999#", "Date >= '1999-12-01'"},
    {"date slashes yy", "Date <= #01/31/02#", "Date <= '2002-01-31'"},
    {"date slashes yyyy", "Date <= #02/29/2000#", "Date <= '2000-02-29'"},
    {"single digits", "#1/1/1980#", "'1980-01-01'"},
    {"year 29 is 2029", "#06 15 29#", "'2029-06-15'"},
    {"year 30 is 1930", "#06 15 30#", "'1930-06-15'"},
    {"year 00 is 2000", "#01 01 00#", "'2000-01-01'"},
    {"iso date", "#2003-04-05#", "'2003-04-05'"},
    {"time P", "Time >= #10:00:00 P#", "Time >= '22:00:00'"},
    {"time A", "Time <= #06:30:15 A#", "Time <= '06:30:15'"},
    {"time PM", "#01:02:03 PM#", "'13:02:03'"},
    {"time 12 AM is midnight", "#12:00:00 AM#", "'00:00:00'"},
    {"time 12 PM is noon", "#12:15:00 pm#", "'12:15:00'"},
    {"time 24h", "#23:59:59#", "'23:59:59'"},
    {"time without seconds", "#7:05 a#", "'07:05:00'"},
    {"date and time", "#01/31/2002 10:00:00 PM#", "'2002-01-31 22:00:00'"},
    {"across midnight", "(Time >= #10:00:00 P# OR Time <= #06:00:00 A#)", "(Time >= '22:00:00' OR Time <= '06:00:00')"},

    // Strings are copied, never read as SQL; Jet's "..." strings too.
    {"string kept", "Type = 'FWIN'", "Type = 'FWIN'"},
    {"doubled quote", "LogDesc = 'Bob''s log'", "LogDesc = 'Bob''s log'"},
    {"hash inside string", "Notes = 'a #1 b'", "Notes = 'a #1 b'"},
    {"keywords inside string", "Source = 'x DELETE * FROM y True'", "Source = 'x DELETE * FROM y True'"},
    {"double-quoted string", "Type = \"PE\"", "Type = 'PE'"},
    {"double-quoted with quotes", "Name = \"it's \"\"x\"\"\"", "Name = 'it''s \"x\"'"},
    {"injection stays literal", "Source = '''; DROP TABLE Kestrel; --'", "Source = '''; DROP TABLE Kestrel; --'"},

    // LIKE: * and ? become % and _; SQLite's own wildcards match themselves.
    {"like star", "Source LIKE '192.168.*'", "Source LIKE '192.168.%'"},
    {"like question", "Source LIKE '?.*.*.*'", "Source LIKE '_.%.%.%'"},
    {"like lower case keyword", "Source like '??.*'", "Source like '__.%'"},
    {"like percent literal", "Type LIKE '100%*'", "Type LIKE '100\\%%' ESCAPE '\\'"},
    {"like underscore literal", "Type LIKE 'a_b'", "Type LIKE 'a\\_b' ESCAPE '\\'"},
    {"like backslash literal", "Type LIKE 'c:\\*'", "Type LIKE 'c:\\\\%' ESCAPE '\\'"},
    {"not like", "Source NOT LIKE '10.*'", "Source NOT LIKE '10.%'"},
    {"like quote", "Source LIKE 'o''*'", "Source LIKE 'o''%'"},
    {"star outside like kept", "SELECT * FROM T WHERE a = '*'", "SELECT * FROM T WHERE a = '*'"},

    // Constants and operators.
    {"true false", "Tagged=True AND Friendly = false", "Tagged=1 AND Friendly = 0"},
    {"qualified True is a name", "T.True = 1", "T.True = 1"},
    {"not equal", "Type<>'PE'", "Type<>'PE'"},
    {"concatenation", "a & 'x'", "a || 'x'"},
    {"is null", "(IPLookup.Friendly = False OR IPLookup.Friendly IS NULL)",
     "(IPLookup.Friendly = 0 OR IPLookup.Friendly IS NULL)"},
    {"bracketed name", "SELECT [Log Name] FROM T", "SELECT [Log Name] FROM T"},
    {"numbers", "x > 1.5e3 AND y = .5", "x > 1.5e3 AND y = .5"},

    // Deletes.
    {"delete star", "DELETE * FROM Kestrel WHERE Kestrel.ID = 12", "DELETE FROM Kestrel WHERE Kestrel.ID = 12"},
    {"delete star no where", "DELETE * FROM Kestrel", "DELETE FROM Kestrel"},
    {"delete table star", "DELETE Kestrel.* FROM Kestrel WHERE Date <= #01/31/02#",
     "DELETE FROM Kestrel WHERE Date <= '2002-01-31'"},
    {"delete plain", "DELETE FROM Settings WHERE LogDesc = 'x'", "DELETE FROM Settings WHERE LogDesc = 'x'"},
    {"delete word star inside string", "DELETE FROM S WHERE a = 'DELETE * FROM'", "DELETE FROM S WHERE a = 'DELETE * FROM'"},
    {"drop table", "DROP TABLE abcdefgh", "DROP TABLE abcdefgh"},
};

// TEST_P needs a fixture class that names the parameter type; there is nothing to set up.
class TranslateJetSqlCases : public ::testing::TestWithParam<Case> {};

TEST_P(TranslateJetSqlCases, GivesSqliteText)
{
    // With a std::string on the left the comparison is by content, not by pointer, and a failure
    // prints both texts readably.
    EXPECT_EQ(TranslateJetSql(QString::fromUtf8(GetParam().jet)).toStdString(), GetParam().sqlite);
}

// Builds the test names from the row names. GoogleTest accepts only letters, digits and
// underscores and wants each name once, so "date blanks yy" becomes date_blanks_yy, and two rows
// that differ only in punctuation would clash.
INSTANTIATE_TEST_SUITE_P(Jet, TranslateJetSqlCases, ::testing::ValuesIn(Cases), [](const auto& info) {
    std::string name = info.param.name;
    // The cast matters because isalnum() is undefined for negative values, which a plain char can
    // hold.
    for (char& c : name)
        if (!isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
});

// The purge turns the listing into a delete of the log's rows over the same
// joins, in both shapes it can take.
TEST(TranslateJetSql, DeleteOfJoinedSelection)
{
    const QString join = QString::fromLatin1(Listing);
    const QString where = QStringLiteral(" WHERE Date >= #01 01 02# AND Source LIKE '10.*'");
    // SQLite cannot delete from a join, so the joined query moves into a subselect that picks the
    // IDs, and the outer delete names only the log table. The bracket that closes the subselect
    // comes after the translated WHERE.
    const QString expected = QStringLiteral("DELETE FROM Kestrel WHERE ID IN (SELECT Kestrel.ID FROM ") + join
                             + QStringLiteral(" WHERE Date >= '2002-01-01' AND Source LIKE '10.%')");
    EXPECT_EQ(TranslateJetSql(QStringLiteral("DELETE Kestrel.* FROM ") + join + where), expected);
    // A bare star names no table; the delete must still fall on Kestrel, which stands first in the
    // join.
    EXPECT_EQ(TranslateJetSql(QStringLiteral("DELETE * FROM ") + join + where), expected);
    // Without a WHERE the subselect stays, and its closing bracket follows the join directly.
    EXPECT_EQ(TranslateJetSql(QStringLiteral("DELETE Kestrel.* FROM ") + join),
              QStringLiteral("DELETE FROM Kestrel WHERE ID IN (SELECT Kestrel.ID FROM ") + join + u')');
}

TEST(TranslateJetSql, ListingWithSortIsUnchangedApartFromLiterals)
{
    const QString jet = QStringLiteral("SELECT * FROM ") + QString::fromLatin1(Listing)
                        + QStringLiteral(" WHERE Date = #03 04 05# ORDER BY Kestrel.Type DESC, Date DESC, Time DESC");
    // The expected text is the input with one literal swapped, so a change to the joins, the sort
    // or the spacing would fail. The month comes first: 03 04 05 is 4 March 2005.
    QString expected = jet;
    expected.replace(QStringLiteral("#03 04 05#"), QStringLiteral("'2005-03-04'"));
    EXPECT_EQ(TranslateJetSql(jet), expected);
}

TEST(TranslateJetSql, RefusesMalformedText)
{
    // Each entry breaks one rule. Since the month comes first, 13/01/02 is an error and is not
    // reread as 13 January; likewise 13:00:00 PM mixes a 24-hour value with a half-day mark.
    const char* const bad[] = {
        "Source = 'unterminated",
        "Type = \"open",
        "Date = #01 31 02",      // no closing #
        "Date = #13/01/02#",     // month 13
        "Date = #02/30/2002#",   // no such day
        "Date = #hello#",
        "Date = ##",
        "Time = #25:00:00#",
        "Time = #13:00:00 PM#",
        "Time = #10:61:00#",
        "Date = #01/31/202#",    // three-digit year
        "SELECT [open FROM T",
    };
    for (const char* sql : bad) {
        try {
            TranslateJetSql(QString::fromUtf8(sql));
            // Reached only when the translation returned normally. ADD_FAILURE does not end the
            // test, so the remaining texts are still tried.
            ADD_FAILURE() << "accepted: " << sql;
        } catch (const DbError& e) {
            // The error must carry the syntax number. An exception of another type is not caught
            // here and fails the test.
            EXPECT_EQ(e.number(), ErrSyntax) << sql;
        }
    }
}

TEST(SqlQuote, DoublesEmbeddedQuotes)
{
    EXPECT_EQ(SqlQuote(QStringLiteral("O'Brien's")), QStringLiteral("'O''Brien''s'"));
    // A null string still gives a complete, empty literal, so the SQL around it stays well formed.
    EXPECT_EQ(SqlQuote(QString()), QStringLiteral("''"));
}

// A text that tries to end the literal and run its own statement stays one
// value, through the translation and through the engine.
TEST(TranslateJetSql, InjectionShapedLiteralsStayValues)
{
    SqliteDb db;
    // An in-memory database lives only as long as its connection, so nothing is left on disk.
    db.open(QStringLiteral(":memory:"), true);
    db.exec(QStringLiteral("CREATE TABLE T (ID INTEGER PRIMARY KEY, Source TEXT COLLATE NOCASE)"));
    const QString evil = QStringLiteral("x'; DROP TABLE T; --");
    // The value is bound and not quoted, so the stored text does not depend on SqlQuote. A quoting
    // mistake then cannot cancel itself out between the insert and the lookups below.
    Statement insert = db.prepare(QStringLiteral("INSERT INTO T (Source) VALUES (?)"));
    insert.bind(1, evil);
    insert.run();

    // The same value is looked up by equality and by pattern. In the second query the added star
    // becomes a percent sign, which also matches nothing at all, so the stored text must still be
    // found.
    for (const QString& jet : {QStringLiteral("SELECT ID FROM T WHERE Source = ") + SqlQuote(evil),
                               QStringLiteral("SELECT ID FROM T WHERE Source LIKE ") + SqlQuote(evil + u'*')}) {
        Statement st = db.prepare(TranslateJetSql(jet));
        ASSERT_TRUE(st.step()) << jet.toStdString();
        EXPECT_EQ(st.columnInt(0), 1);
    }
    db.exec(TranslateJetSql(QStringLiteral("DELETE * FROM T WHERE Source = ") + SqlQuote(evil)));
    // sqlite_master lists the tables of the database. T is still there, so the DROP inside the
    // value was not run by the queries or by the delete.
    Statement count = db.prepare(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = 'T'"));
    ASSERT_TRUE(count.step());
    EXPECT_EQ(count.columnInt(0), 1);
}

// SQLite's LIKE is case-insensitive like Jet's, and a translated % or _ in
// the Jet pattern matches only itself.
TEST(TranslateJetSql, LikeMatchesAsJetDoes)
{
    SqliteDb db;
    db.open(QStringLiteral(":memory:"), true);
    struct Match {
        const char* value;
        const char* pattern;
        bool matches;
    } const matches[] = {
        {"192.168.0.1", "192.168.*", true},   {"192.169.0.1", "192.168.*", false},
        {"1.2.3.4", "?.*.*.*", true},         {"12.2.3.4", "?.*.*.*", false},
        {"C:\\Program Files\\x.exe", "?.*.*.*", false},
        {"50% off", "50%*", true},            {"500 off", "50%*", false},
        {"a_b", "a_b", true},                 {"axb", "a_b", false},
        {"FWIN", "fw*", true},                {"x\\y", "x\\y", true},
    };
    for (const Match& m : matches) {
        // Both sides are quoted the same way, but only the literal after LIKE is a pattern. A
        // percent sign in the value on the left must stay as it is.
        Statement st = db.prepare(TranslateJetSql(QStringLiteral("SELECT ") + SqlQuote(QString::fromUtf8(m.value))
                                                  + QStringLiteral(" LIKE ") + SqlQuote(QString::fromUtf8(m.pattern))));
        ASSERT_TRUE(st.step());
        // SQLite gives the result of LIKE as 1 or 0.
        EXPECT_EQ(st.columnInt(0) != 0, m.matches) << m.value << " LIKE " << m.pattern;
    }
}

// The purge's display mode: the listing's query without its sort. Only a
// top-level ORDER BY outside literals is the sort clause.
TEST(WithoutFinalSortClause, CutsOnlyTheSortClause)
{
    // Hides the outer Case inside this test. In the rows, the keywords count in any case and with
    // several blanks between them, but not inside strings, brackets, a subselect or a longer word
    // such as Bordered. The blank before the clause goes with it, and date literals stay in Jet
    // form because nothing is translated here.
    struct Case {
        const char* sql;
        const char* expected;
    } const cases[] = {
        {"SELECT * FROM K WHERE Date = #01 02 2004# ORDER BY Date, Time", "SELECT * FROM K WHERE Date = #01 02 2004#"},
        {"SELECT * FROM K", "SELECT * FROM K"},
        {"SELECT * FROM K WHERE Source LIKE '*ORDER BY*' ORDER BY Source", "SELECT * FROM K WHERE Source LIKE '*ORDER BY*'"},
        // No sort at all: the pattern's words stay.
        {"SELECT * FROM K WHERE Source LIKE 'x ORDER BY y'", "SELECT * FROM K WHERE Source LIKE 'x ORDER BY y'"},
        {"SELECT * FROM K WHERE ID IN (SELECT ID FROM K ORDER BY ID) order  by Time DESC",
         "SELECT * FROM K WHERE ID IN (SELECT ID FROM K ORDER BY ID)"},
        {"SELECT * FROM K WHERE [ORDER BY] = 1", "SELECT * FROM K WHERE [ORDER BY] = 1"},
        {"SELECT * FROM K WHERE Bordered = 1 ORDER BY Date", "SELECT * FROM K WHERE Bordered = 1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WithoutFinalSortClause(QString::fromUtf8(c.sql)).toStdString(), c.expected) << c.sql;
}

} // namespace
} // namespace kestrel
