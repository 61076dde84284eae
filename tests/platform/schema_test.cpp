// How Jet's table definitions land in SQLite: names, order, sizes, defaults,
// zero-length and no-Null rules, indexes.
#include "platform/schema.h"
#include "platform/sqlite_db.h"

#include <QDateTime>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sqlite3.h>

namespace kestrel {
namespace {

// Builds one column definition. Left-out arguments mean no size limit given, no default and
// zero-length text allowed; the required and autoIncrement flags are not parameters, so a caller
// that needs them sets them on the result, as sampleTable does for ID.
FieldDef field(const QString& name, FieldType type, int size = 0, const QString& def = QString(), bool zeroLength = true)
{
    FieldDef f;
    f.name = name;
    f.type = type;
    f.size = size;
    f.defaultValue = def;
    f.allowZeroLength = zeroLength;
    return f;
}

// Gives the definition behind the tables in these tests. Field positions matter: one test changes
// fields[5] (Flag) and another expects appended fields from position 10, so a field added or moved
// here must be followed there. When and On are SQL keywords, so the table can only be created if
// its field names are quoted.
TableDef sampleTable(const QString& name)
{
    TableDef t;
    t.name = name;
    FieldDef id = field(QStringLiteral("ID"), FieldType::Long);
    id.autoIncrement = true;
    id.required = true;
    t.fields = {
        id,
        field(QStringLiteral("Name"), FieldType::Text, 5),
        field(QStringLiteral("Code"), FieldType::Text, 10, QString(), false),
        field(QStringLiteral("Notes"), FieldType::Memo),
        field(QStringLiteral("When"), FieldType::DateTime, 0, QStringLiteral("1/1/1980")),
        field(QStringLiteral("Flag"), FieldType::YesNo, 0, QStringLiteral("No")),
        field(QStringLiteral("On"), FieldType::YesNo, 0, QStringLiteral("True")),
        field(QStringLiteral("Count"), FieldType::Integer, 0, QStringLiteral("5")),
        field(QStringLiteral("Value"), FieldType::Double, 0, QStringLiteral("0")),
        field(QStringLiteral("Key"), FieldType::Text, 20),
    };
    // The primary index is expected to become a named constraint inside the ID column rather than
    // an index of its own, because SQLite accepts AUTOINCREMENT only on an INTEGER PRIMARY KEY
    // column.
    IndexDef pk;
    pk.name = QStringLiteral("PK");
    pk.fields = {QStringLiteral("ID")};
    pk.primary = pk.unique = pk.required = true;
    IndexDef keyIdx;
    keyIdx.name = QStringLiteral("KeyIdx");
    keyIdx.fields = {QStringLiteral("Key")};
    // The Key field itself is not marked required; this flag on its index is what makes a Null Key
    // be refused. That is why the inserts in these tests supply a Key even when they are about
    // another column.
    keyIdx.required = true;
    t.indexes = {pk, keyIdx};
    return t;
}

// Gives each test a new database file with two tables of the same shape, so index names that
// clashed between tables would already fail in SetUp.
class SchemaTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_db.open(m_dir.filePath(QStringLiteral("s.kdb")), true);
        CreateTable(m_db, sampleTable(QStringLiteral("First")));
        CreateTable(m_db, sampleTable(QStringLiteral("Second")));
    }
    // Runs an insert; gives the engine's refusal (empty when accepted).
    QString insert(const QString& columnsAndValues)
    {
        // The text follows the table name directly, so it must hold both the column list and the
        // VALUES part. Only a DbError counts as a refusal; another exception would end the test.
        try {
            m_db.exec(QStringLiteral("INSERT INTO First ") + columnsAndValues);
            return QString();
        } catch (const DbError& e) {
            return e.description();
        }
    }

    // Declared before m_db so that it is destroyed after it: the database object goes first, then
    // the folder holding its file is removed.
    QTemporaryDir m_dir;
    SqliteDb m_db;
};

TEST_F(SchemaTest, TablesFieldsAndIndexesKeepTheirNamesAndOrder)
{
    EXPECT_EQ(ListTables(m_db), (QStringList{QStringLiteral("First"), QStringLiteral("Second")}));
    const QStringList fields{"ID", "Name", "Code", "Notes", "When", "Flag", "On", "Count", "Value", "Key"};
    EXPECT_EQ(ListFields(m_db, QStringLiteral("Second")), fields);
    // An unknown table gives an empty list, not an exception.
    EXPECT_TRUE(ListFields(m_db, QStringLiteral("Nothing")).isEmpty());

    // What sqlite3 shows: the index names carry their table, so both
    // tables can have a KeyIdx; the key constraint is named PK.
    Statement st = m_db.prepare(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index' ORDER BY name"));
    // Only KeyIdx shows up for each table. The primary key needs no index entry in sqlite_master,
    // since an INTEGER PRIMARY KEY is the rowid itself.
    QStringList indexes;
    while (st.step())
        indexes << st.columnText(0);
    EXPECT_EQ(indexes, (QStringList{QStringLiteral("First_KeyIdx"), QStringLiteral("Second_KeyIdx")}));
    Statement sql = m_db.prepare(QStringLiteral("SELECT sql FROM sqlite_master WHERE name = 'First'"));
    ASSERT_TRUE(sql.step());
    EXPECT_TRUE(sql.columnText(0).contains(QStringLiteral("\"ID\" INTEGER CONSTRAINT \"PK\" PRIMARY KEY AUTOINCREMENT")));

    // The lower-case name must still find Second. The listing has to gather from two places, the
    // key constraint and the created index, and has to give KeyIdx back without the Second_ prefix
    // it carries in SQLite.
    const std::vector<IndexDef> listed = ListIndexes(m_db, QStringLiteral("second"));
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].name, QStringLiteral("PK"));
    EXPECT_TRUE(listed[0].primary);
    EXPECT_EQ(listed[0].fields, QStringList{QStringLiteral("ID")});
    EXPECT_EQ(listed[1].name, QStringLiteral("KeyIdx"));
    EXPECT_FALSE(listed[1].unique);
    EXPECT_TRUE(listed[1].required);
    EXPECT_EQ(listed[1].fields, QStringList{QStringLiteral("Key")});
}

TEST_F(SchemaTest, ExistsChecksIgnoreCase)
{
    EXPECT_TRUE(TableExists(m_db, QStringLiteral("first")));
    EXPECT_FALSE(TableExists(m_db, QStringLiteral("Third")));
    // This table does exist, because SQLite creates it for AUTOINCREMENT columns, so the check has
    // to leave it out on purpose.
    EXPECT_FALSE(TableExists(m_db, QStringLiteral("sqlite_sequence"))); // the engine's own
    EXPECT_TRUE(FieldExists(m_db, QStringLiteral("FIRST"), QStringLiteral("key")));
    EXPECT_FALSE(FieldExists(m_db, QStringLiteral("First"), QStringLiteral("Tagged")));
    // A missing table makes the field missing too; the question is answered with false and does
    // not throw.
    EXPECT_FALSE(FieldExists(m_db, QStringLiteral("Third"), QStringLiteral("ID")));
    // An outside text as a table name is a value, not SQL.
    EXPECT_FALSE(TableExists(m_db, QStringLiteral("x' OR '1'='1")));
}

TEST_F(SchemaTest, RulesOfTheFieldsHold)
{
    // Each case pairs the tail of an INSERT with whether it must succeed. Accepted rows stay in
    // the table for the later cases, which works because KeyIdx is not unique and 'k' may repeat.
    struct Rule {
        const char* insert;
        bool accepted;
    } const rules[] = {
        {"(Key, Name) VALUES ('k', 'abcde')", true},
        {"(Key, Name) VALUES ('k', 'abcdef')", false},    // Text(5) refuses six characters
        {"(Key, Name) VALUES ('k', 'äöüßé')", true},      // characters, not bytes
        {"(Key, Name) VALUES ('k', '')", true},           // zero-length allowed
        {"(Key, Code) VALUES ('k', '')", false},          // zero-length not allowed
        {"(Key, Code) VALUES ('k', NULL)", true},         // but Null is
        {"(Name) VALUES ('n')", false},                   // the no-Null index refuses a Null Key
        {"(Key, Notes) VALUES ('k', 'long memo text without a limit at all')", true},
    };
    // The texts are UTF-8, so they are decoded before use: 'äöüßé' is five characters in ten bytes
    // and fits Text(5) only if characters are counted. An empty refusal text means the row was
    // accepted.
    for (const Rule& r : rules)
        EXPECT_EQ(insert(QString::fromUtf8(r.insert)).isEmpty(), r.accepted) << r.insert;
}

TEST_F(SchemaTest, DefaultsAreStoredAsTheProgramReadsThem)
{
    m_db.exec(QStringLiteral("INSERT INTO First (Key) VALUES ('k')"));
    // When and On must be quoted here because they are reserved words; Key, Flag and Count pass
    // without quotes.
    Statement st = m_db.prepare(QStringLiteral("SELECT \"When\", Flag, \"On\", Count, Value, Name, typeof(Value) FROM First"));
    ASSERT_TRUE(st.step());
    // The definition says 1/1/1980, but the stored text must be in year-month-day order with a
    // time part, so that it sorts by date and reads back as a QDateTime.
    EXPECT_EQ(st.columnText(0), QStringLiteral("1980-01-01 00:00:00"));
    EXPECT_EQ(st.columnValue(0), QVariant(QDateTime(QDate(1980, 1, 1), QTime(0, 0))));
    EXPECT_EQ(st.columnValue(1), QVariant(false));
    EXPECT_EQ(st.columnValue(2), QVariant(true));
    EXPECT_EQ(st.columnInt(3), 5);
    EXPECT_EQ(st.columnValue(4), QVariant(0.0));
    // Name was defined without a default, so it must be Null and not an empty string.
    EXPECT_TRUE(st.isNull(5));
    // The default was written as 0, yet a Double column must hold it as a real number, not as an
    // integer.
    EXPECT_EQ(st.columnText(6), QStringLiteral("real"));
}

TEST_F(SchemaTest, TextComparesAndSortsWithoutRegardToCaseAndUsesIndexes)
{
    m_db.exec(QStringLiteral("INSERT INTO First (Key) VALUES ('beta'), ('Alpha'), ('GAMMA')"));
    Statement eq = m_db.prepare(QStringLiteral("SELECT count(*) FROM First WHERE Key = 'ALPHA'"));
    ASSERT_TRUE(eq.step());
    EXPECT_EQ(eq.columnInt(0), 1);
    Statement order = m_db.prepare(QStringLiteral("SELECT Key FROM First ORDER BY Key"));
    QStringList keys;
    while (order.step())
        keys << order.columnText(0);
    // The rows went in as beta, Alpha, GAMMA. A byte-wise sort would put GAMMA before beta, since
    // capitals come first in ASCII.
    EXPECT_EQ(keys, (QStringList{QStringLiteral("Alpha"), QStringLiteral("beta"), QStringLiteral("GAMMA")}));
    Statement plan = m_db.prepare(QStringLiteral("EXPLAIN QUERY PLAN SELECT * FROM First WHERE Key = 'x'"));
    ASSERT_TRUE(plan.step());
    // Column 3 of the plan is its readable detail. SQLite uses an index for a comparison only when
    // their collations match, so this also shows that the index ignores case as the column does.
    EXPECT_TRUE(plan.columnText(3).contains(QStringLiteral("First_KeyIdx"))) << plan.columnText(3).toStdString();
}

TEST_F(SchemaTest, AppendFieldAddsAtTheEndWithItsRules)
{
    // The row must exist before the fields are appended, to show what an old row gets for a new
    // field with a default and for one without.
    m_db.exec(QStringLiteral("INSERT INTO First (Key) VALUES ('old')"));
    AppendField(m_db, QStringLiteral("First"), field(QStringLiteral("Tagged"), FieldType::YesNo, 0, QStringLiteral("No")));
    AppendField(m_db, QStringLiteral("First"), field(QStringLiteral("Flags"), FieldType::Text, 2, QString(), false));
    EXPECT_EQ(ListFields(m_db, QStringLiteral("First")).mid(10), (QStringList{QStringLiteral("Tagged"), QStringLiteral("Flags")}));
    Statement st = m_db.prepare(QStringLiteral("SELECT Tagged, Flags FROM First"));
    ASSERT_TRUE(st.step());
    EXPECT_EQ(st.columnValue(0), QVariant(false)); // the old row takes the default
    EXPECT_TRUE(st.isNull(1));
    // Three characters exceed the size of 2, and the next insert breaks the zero-length rule: both
    // limits must hold for an appended field as for one made with the table.
    EXPECT_FALSE(insert(QStringLiteral("(Key, Flags) VALUES ('k', 'abc')")).isEmpty());
    EXPECT_FALSE(insert(QStringLiteral("(Key, Flags) VALUES ('k', '')")).isEmpty());
    // A name already in use is refused even though the type differs.
    EXPECT_THROW(AppendField(m_db, QStringLiteral("First"), field(QStringLiteral("Flags"), FieldType::Long)), DbError);
}

TEST_F(SchemaTest, ExistingTableAndBadDefaultAreRefusedWithoutLeftovers)
{
    EXPECT_THROW(CreateTable(m_db, sampleTable(QStringLiteral("First"))), DbError);
    TableDef bad = sampleTable(QStringLiteral("Third"));
    // Position 5 is Flag, a YesNo field, for which Maybe is neither yes nor no. The five fields
    // before it are valid, so the refusal comes from this default alone.
    bad.fields[5].defaultValue = QStringLiteral("Maybe");
    try {
        CreateTable(m_db, bad);
        FAIL();
    } catch (const DbError& e) {
        EXPECT_TRUE(e.description().contains(QStringLiteral("Maybe")));
    }
    EXPECT_FALSE(TableExists(m_db, QStringLiteral("Third")));
}

} // namespace
} // namespace kestrel
