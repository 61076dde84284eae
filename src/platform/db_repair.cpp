// Compaction and repair of a closed database file. The repair reads the
// damaged file's pages itself (page_reader.h) and writes what it finds into a
// fresh file.
#include "platform/schema.h"
#include "platform/sqlite_db.h"

#include "platform/page_reader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <filesystem>

#include <unistd.h>
#include <algorithm>
#include <limits>
#include <map>
#include <memory>
#include <optional>

namespace kestrel {

namespace {

// Files SQLite may keep beside a database; they belong to it and must move
// with it, or a hot journal of the damaged file would be played into the
// repaired one at its next open.
const char* const Companions[] = {"-journal", "-wal", "-shm"};

QString freeName(const QString& base)
{
    QString name = base;
    for (int n = 1; QFileInfo::exists(name); ++n)
        name = base + u'.' + QString::number(n);
    return name;
}

void moveFile(const QString& from, const QString& to)
{
    if (!QFile::rename(from, to))
        throw DbError(SQLITE_CANTOPEN, QStringLiteral("Could not rename '%1' to '%2'.").arg(from, to));
}

// The number of rows the damaged table says it has, or -1 when that cannot
// be read. count(*) may be answered from an intact index.
qint64 claimedRows(SqliteDb& source, const QString& table)
{
    try {
        Statement st = source.prepare(QStringLiteral("SELECT count(*) FROM %1").arg(QuoteIdentifier(table)));
        return st.step() ? st.columnInt(0) : -1;
    } catch (const DbError&) {
        return -1;
    }
}

// `check` is integrity_check (every page, and every index against its
// table) or quick_check (every page, without the index comparison).
QStringList integrityProblems(SqliteDb& db, const char* check = "integrity_check")
{
    QStringList problems;
    try {
        Statement st = db.prepare(QStringLiteral("PRAGMA %1(100)").arg(QLatin1String(check)));
        while (st.step())
            problems << st.columnText(0);
    } catch (const DbError& e) {
        problems << e.description();
    }
    if (problems == QStringList{QStringLiteral("ok")})
        problems.clear();
    return problems;
}

// Write access to the file and to its folder (the fresh file is made there
// and renamed over the old one). Without it the repair could do nothing, and
// must not say it did.
void requireWriteAccess(const QString& path)
{
    const QFileInfo file(path);
    const QFileInfo folder(file.absolutePath());
    if (!file.isWritable())
        throw DbError(SQLITE_READONLY,
                      QStringLiteral("Kestrel may not change the database file '%1': it is read-only or belongs to "
                                     "another user. Nothing was repaired.")
                          .arg(QDir::toNativeSeparators(path)));
    if (!folder.isWritable())
        throw DbError(SQLITE_READONLY,
                      QStringLiteral("Kestrel may not write to the folder '%1', where the repaired database must be "
                                     "made. Nothing was repaired.")
                          .arg(QDir::toNativeSeparators(folder.filePath())));
}

// One table of the fresh file with the statements that fill it.
struct TargetTable {
    QString name;
    int columns = 0;
    int rowidColumn = -1; // the INTEGER PRIMARY KEY that is the row id, or -1
    std::map<int, Statement> inserts; // by the number of values given
    TableRepair repair;
    qint64 refused = 0;   // rows of the table's own tree the fresh file refused
};

// Writes rows read from the damaged file's pages into the fresh file.
class RowWriter {
public:
    RowWriter(SqliteDb& target, int textEncoding) : m_target(target), m_encoding(textEncoding) {}

    TargetTable* addTable(const QString& name, std::int64_t rootPage)
    {
        auto table = std::make_unique<TargetTable>();
        table->name = name;
        table->repair.name = name;
        m_columnNames[name] = ListFields(m_target, name);
        table->columns = int(m_columnNames[name].size());
        table->rowidColumn = RowidAliasColumn(m_target, name);
        m_tables.push_back(std::move(table));
        if (rootPage > 0)
            m_byRoot[rootPage] = m_tables.back().get();
        return m_tables.back().get();
    }

    void onRow(const PageRow& row)
    {
        if (row.rootPage != 0) {
            const auto found = m_byRoot.find(row.rootPage);
            if (found != m_byRoot.end()) {
                if (!write(*found->second, row))
                    ++found->second->refused;
            } else if (row.rootPage == m_sequenceRoot) {
                keepSequence(*row.values);
            }
            return;
        }
        // A lost tree or leaf whose table was told from its rows' shape.
        if (const auto group = m_byGroup.find(row.lostRoot); group != m_byGroup.end()) {
            if (group->second == nullptr || !write(*group->second, row))
                ++m_unplacedRows;
            return;
        }
        // A leaf no tree leads to: its table is the one damaged table whose
        // rows have this shape.
        if (TargetTable* table = orphanTable(row))
            write(*table, row);
        else if (looksLikeSequence(*row.values))
            keepSequence(*row.values); // a counter of numbered keys, not a row of anyone's
        else
            ++m_unplacedRows;
    }

    void setSequenceRoot(std::int64_t root) { m_sequenceRoot = root; }
    // Rows of the lost tree at `lostRoot` go to `table`; nullptr leaves them out.
    void setGroupTarget(std::int64_t lostRoot, TargetTable* table) { m_byGroup[lostRoot] = table; }
    void setTreeReports(const std::vector<std::pair<TargetTable*, std::size_t>>& reports) { m_reportIndex = reports; }
    qint64 unplacedRows() const { return m_unplacedRows; }
    std::vector<std::unique_ptr<TargetTable>>& tables() { return m_tables; }
    const std::vector<std::pair<QString, qint64>>& sequences() const { return m_sequences; }

private:
    bool write(TargetTable& table, const PageRow& row)
    {
        const std::vector<PageValue>& values = *row.values;
        const int given = std::min<int>(int(values.size()), table.columns);
        Statement& insert = insertFor(table, given);
        int parameter = 1;
        if (table.rowidColumn < 0)
            insert.bind(parameter++, qint64(row.rowid));
        for (int c = 0; c < given; ++c, ++parameter) {
            if (c == table.rowidColumn)
                insert.bind(parameter, qint64(row.rowid));
            else
                bind(insert, parameter, values[std::size_t(c)]);
        }
        // A row id column beyond the values given still needs its key.
        if (table.rowidColumn >= given)
            insert.bind(parameter, qint64(row.rowid));
        try {
            insert.run();
        } catch (const DbError& e) {
            insert.reset();
            if (!IsRowLevelFailure(e))
                throw;
            return false;
        }
        if (m_target.changes() == 0)
            return false;
        ++table.repair.rowsSaved;
        return true;
    }

    Statement& insertFor(TargetTable& table, int given)
    {
        const auto found = table.inserts.find(given);
        if (found != table.inserts.end())
            return found->second;
        const QStringList& names = m_columnNames[table.name];
        QStringList columns, marks;
        if (table.rowidColumn < 0)
            columns << QStringLiteral("rowid");
        for (int c = 0; c < given; ++c)
            columns << QuoteIdentifier(names[c]);
        if (table.rowidColumn >= given)
            columns << QuoteIdentifier(names[table.rowidColumn]);
        for (int i = 0; i < columns.size(); ++i)
            marks << QStringLiteral("?");
        Statement st = m_target.prepare(QStringLiteral("INSERT OR IGNORE INTO %1 (%2) VALUES (%3)")
                                            .arg(QuoteIdentifier(table.name), columns.join(u','), marks.join(u',')));
        return table.inserts.emplace(given, std::move(st)).first->second;
    }

    void bind(Statement& st, int parameter, const PageValue& value)
    {
        sqlite3_stmt* h = st.handle();
        switch (value.kind) {
        case PageValue::Kind::Null:
            sqlite3_bind_null(h, parameter);
            break;
        case PageValue::Kind::Integer:
            sqlite3_bind_int64(h, parameter, value.integer);
            break;
        case PageValue::Kind::Real:
            sqlite3_bind_double(h, parameter, value.real);
            break;
        case PageValue::Kind::Blob:
            sqlite3_bind_blob(h, parameter, value.bytes.constData(), int(value.bytes.size()), SQLITE_TRANSIENT);
            break;
        case PageValue::Kind::Text:
            if (m_encoding == 1)
                sqlite3_bind_text(h, parameter, value.bytes.constData(), int(value.bytes.size()), SQLITE_TRANSIENT);
            else
                sqlite3_bind_text64(h, parameter, value.bytes.constData(), sqlite3_uint64(value.bytes.size()),
                                    SQLITE_TRANSIENT, m_encoding == 2 ? SQLITE_UTF16LE : SQLITE_UTF16BE);
            break;
        }
    }

    TargetTable* orphanTable(const PageRow& row)
    {
        const int width = int(row.values->size());
        TargetTable* exact = nullptr;
        TargetTable* narrower = nullptr;
        int exactCount = 0, narrowerCount = 0;
        for (const auto& [table, report] : m_reportIndex) {
            const PageTreeReport& tree = row.scan->trees[report];
            if (tree.badPages == 0)
                continue;
            if (width == table->columns) {
                exact = table;
                ++exactCount;
            } else if (width < table->columns && width > 0) {
                narrower = table;
                ++narrowerCount;
            }
        }
        if (exactCount == 1)
            return exact;
        if (exactCount == 0 && narrowerCount == 1)
            return narrower;
        return nullptr;
    }

    static bool looksLikeSequence(const std::vector<PageValue>& values)
    {
        return values.size() == 2 && values[0].kind == PageValue::Kind::Text
            && values[1].kind == PageValue::Kind::Integer;
    }

    void keepSequence(const std::vector<PageValue>& values)
    {
        constexpr std::size_t MostTables = 100000;
        if (values.size() < 2 || values[1].kind != PageValue::Kind::Integer || m_sequences.size() >= MostTables)
            return;
        m_sequences.emplace_back(values[0].kind == PageValue::Kind::Text ? QString::fromUtf8(values[0].bytes) : QString(),
                                 values[1].integer);
    }

    SqliteDb& m_target;
    int m_encoding = 1;
    std::vector<std::unique_ptr<TargetTable>> m_tables;
    std::map<std::int64_t, TargetTable*> m_byRoot;
    std::map<std::int64_t, TargetTable*> m_byGroup;
    std::map<QString, QStringList> m_columnNames;
    std::vector<std::pair<TargetTable*, std::size_t>> m_reportIndex;
    std::int64_t m_sequenceRoot = -1;
    std::vector<std::pair<QString, qint64>> m_sequences;
    qint64 m_unplacedRows = 0;
};

bool sameName(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// Whether a stored value can be one of a field of this kind: the engine
// stores a text field's values as text, a number field's as numbers, and
// the row id column as Null (its value is the row's key).
bool valueFits(const FieldDef& field, const PageValue& value)
{
    using Kind = PageValue::Kind;
    if (value.kind == Kind::Null)
        return true;
    switch (field.type) {
    case FieldType::Long:
    case FieldType::Integer:
    case FieldType::YesNo:
        return value.kind == Kind::Integer;
    case FieldType::Double:
        return value.kind == Kind::Real || value.kind == Kind::Integer;
    case FieldType::Text:
    case FieldType::Memo:
    case FieldType::DateTime:
        return value.kind == Kind::Text;
    }
    return false;
}

// How well a row fits a table: 2 its width is the table's and every value
// is of its field's kind, 1 the same over a width a few fields off (a
// table that gained fields keeps its older rows narrower), 0 not at all.
int rowFit(const TableDef& table, const std::vector<PageValue>& values)
{
    constexpr int Slack = 4;
    const int fields = int(table.fields.size());
    const int width = int(values.size());
    if (width == 0 || width > fields + Slack || width < fields - Slack)
        return 0;
    for (int i = 0; i < std::min(width, fields); ++i)
        if (!valueFits(table.fields[std::size_t(i)], values[std::size_t(i)]))
            return 0;
    return width == fields ? 2 : 1;
}

// The rows of one lost tree or leaf, gathered on the first walk to decide
// which table they belong to.
struct LostGroup {
    qint64 rows = 0;
    qint64 firstRowid = std::numeric_limits<qint64>::max();
    qint64 lastRowid = std::numeric_limits<qint64>::min();
    std::vector<qint64> exact, loose; // rows that fit each kind of table
    std::vector<std::pair<qint64, QString>> logNames; // (row id, name) when these are rows of the list of logs
};

// One kind of table the program knows: a fixed table or the log table.
struct TableKind {
    TableDef def;
    bool log = false;
    bool optional = false;   // made only when rows of its shape are found
};

// The best-fitting kind for a group, or -1 when none fits most of its rows
// or two fit alike.
int bestKind(const LostGroup& group)
{
    for (const std::vector<qint64>* fits : {&group.exact, &group.loose}) {
        int best = -1;
        qint64 most = 0;
        bool tie = false;
        for (std::size_t k = 0; k < fits->size(); ++k) {
            if ((*fits)[k] > most) {
                best = int(k);
                most = (*fits)[k];
                tie = false;
            } else if ((*fits)[k] == most && most > 0) {
                tie = true;
            }
        }
        if (best >= 0 && !tie && most * 2 > group.rows)
            return best;
    }
    return -1;
}

// Builds the fresh file at `fresh` from the pages of `path`. `engine` is the
// damaged file opened by the engine, when it could be opened, for the row
// counts an intact index may still give.
void salvage(const QString& path, const QString& fresh, SqliteDb* engine, const RepairKnowledge& knowledge,
             RepairResult& result, QStringList& notes)
{
    std::vector<TableKind> kinds;
    int logListKind = -1;
    if (knowledge.knows()) {
        for (const TableDef& def : knowledge.tables) {
            if (sameName(def.name, knowledge.logList))
                logListKind = int(kinds.size());
            kinds.push_back({def, false});
        }
        kinds.push_back({knowledge.logTable(knowledge.primaryLog), true});
        for (const TableDef& def : knowledge.optionalTables)
            kinds.push_back({def, false, true});
    }
    const auto logNameColumn = [&]() -> int {
        if (logListKind < 0)
            return -1;
        const TableDef& def = kinds[std::size_t(logListKind)].def;
        for (std::size_t i = 0; i < def.fields.size(); ++i)
            if (sameName(def.fields[i].name, knowledge.logListName))
                return int(i);
        return -1;
    }();

    // The first walk reads the schema and groups the rows no tree of it
    // leads to; the tables must exist before the rows of the second walk
    // arrive. The list of logs is read here too: it names the log tables a
    // lost schema no longer does.
    std::map<std::int64_t, LostGroup> groups;
    std::map<std::int64_t, QString> rootNames;
    std::vector<std::pair<qint64, QString>> listedLogs;
    std::int64_t logListRoot = -1, sequenceRoot = -1;
    std::map<QString, qint64> sequences; // the highest row id each table handed out
    const auto nameAt = [&](const std::vector<PageValue>& values) -> QString {
        if (logNameColumn < 0 || std::size_t(logNameColumn) >= values.size()
            || values[std::size_t(logNameColumn)].kind != PageValue::Kind::Text)
            return QString();
        return QString::fromUtf8(values[std::size_t(logNameColumn)].bytes);
    };
    const PageScan first = ScanDatabaseFile(path, [&](const PageRow& row) {
        if (kinds.empty())
            return;
        if (row.rootPage != 0) {
            if (logListRoot == -1) {
                logListRoot = sequenceRoot = 0;
                for (const PageSchemaEntry& entry : row.scan->schema) {
                    if (entry.type != QLatin1String("table"))
                        continue;
                    if (sameName(entry.name, knowledge.logList))
                        logListRoot = entry.rootPage;
                    if (sameName(entry.name, QStringLiteral("sqlite_sequence")))
                        sequenceRoot = entry.rootPage;
                }
            }
            const std::vector<PageValue>& v = *row.values;
            if (row.rootPage == sequenceRoot && v.size() >= 2 && v[0].kind == PageValue::Kind::Text
                && v[1].kind == PageValue::Kind::Integer && sequences.size() < 100000)
                sequences[QString::fromUtf8(v[0].bytes).toLower()] = v[1].integer;
            if (row.rootPage == logListRoot && listedLogs.size() < 100000)
                if (const QString name = nameAt(*row.values); !name.isEmpty())
                    listedLogs.emplace_back(row.rowid, name);
            return;
        }
        LostGroup& group = groups[row.lostRoot];
        if (group.exact.empty()) {
            group.exact.assign(kinds.size(), 0);
            group.loose.assign(kinds.size(), 0);
        }
        ++group.rows;
        group.firstRowid = std::min<qint64>(group.firstRowid, row.rowid);
        group.lastRowid = std::max<qint64>(group.lastRowid, row.rowid);
        for (std::size_t k = 0; k < kinds.size(); ++k) {
            const int fit = rowFit(kinds[k].def, *row.values);
            group.exact[k] += fit == 2;
            group.loose[k] += fit >= 1;
            if (fit == 2 && int(k) == logListKind && group.logNames.size() < 100000)
                if (const QString name = nameAt(*row.values); !name.isEmpty())
                    group.logNames.emplace_back(row.rowid, name);
        }
    });
    if (first.schema.empty() && (kinds.empty() || (groups.empty() && first.orphanRows == 0)))
        throw DbError(SQLITE_NOTADB,
                      QStringLiteral("Nothing of the database '%1' can be read: the list of its tables is lost.")
                          .arg(QDir::toNativeSeparators(path)));
    if (!first.schemaComplete)
        notes << QStringLiteral("Part of the list of tables could not be read; the program's own tables are made "
                                "again from its definitions, and their rows are told apart by their shape.");

    // Which group is which known kind; the log names that lost rows of the
    // list of logs give.
    std::map<std::int64_t, int> groupKind;
    for (const auto& [root, group] : groups) {
        const int kind = bestKind(group);
        groupKind[root] = kind;
        if (kind == logListKind && kind >= 0)
            listedLogs.insert(listedLogs.end(), group.logNames.begin(), group.logNames.end());
    }
    std::sort(listedLogs.begin(), listedLogs.end());
    QStringList logNames;
    if (!kinds.empty())
        logNames << knowledge.primaryLog;
    for (const auto& [rowid, name] : listedLogs)
        if (!logNames.contains(name, Qt::CaseInsensitive) && !name.startsWith(QLatin1String("sqlite_"), Qt::CaseInsensitive))
            logNames << name;
    // The known definition of a table of this name, if any.
    const auto knownDef = [&](const QString& name) -> std::optional<TableDef> {
        for (const TableKind& kind : kinds)
            if (!kind.log && sameName(kind.def.name, name))
                return kind.def;
        if (logNames.contains(name, Qt::CaseInsensitive))
            return knowledge.logTable(name);
        return std::nullopt;
    };

    SqliteDb target;
    target.open(fresh, true);
    Transaction transaction(target);
    RowWriter writer(target, first.textEncoding);
    std::vector<std::pair<TargetTable*, std::size_t>> reports;
    std::map<TargetTable*, bool> isLog;
    QStringList made;           // tables in the fresh file, by name
    QStringList madeFromKnown;  // of them, those made from the program's definitions (their indexes too)
    const auto madeAlready = [&](const QString& name) { return made.contains(name, Qt::CaseInsensitive); };
    // A stored definition that cannot be made, or that no longer has the
    // program's fields, is replaced by the program's own.
    const auto makeTable = [&](const QString& name, const QString& sql) -> bool {
        const std::optional<TableDef> known = knownDef(name);
        if (!sql.isEmpty()) {
            try {
                Transaction attempt(target);
                target.exec(sql);
                // Fields the program added since (or an older file lacks) are
                // the upgrade's to add; a field of another name is damage.
                const QStringList fields = ListFields(target, name);
                bool matches = !fields.isEmpty();
                if (known)
                    for (std::size_t i = 0; i < known->fields.size() && int(i) < fields.size() && matches; ++i)
                        matches = sameName(fields[int(i)], known->fields[i].name);
                if (matches) {
                    attempt.commit();
                    made << name;
                    return false;
                }
            } catch (const DbError& e) {
                if (!known) {
                    notes << QStringLiteral("Table %1 could not be made again: %2").arg(name, e.description());
                    return false;
                }
            }
        }
        if (!known)
            return false;
        CreateTable(target, *known);
        made << name;
        madeFromKnown << name;
        return true;
    };

    std::size_t treeIndex = 0;
    for (const PageSchemaEntry& entry : first.schema) {
        if (entry.type != QLatin1String("table"))
            continue;
        const std::size_t index = treeIndex++;
        if (entry.name.compare(QLatin1String("sqlite_sequence"), Qt::CaseInsensitive) == 0) {
            writer.setSequenceRoot(entry.rootPage);
            continue;
        }
        if (entry.name.startsWith(QLatin1String("sqlite_"), Qt::CaseInsensitive) || entry.name.isEmpty()
            || madeAlready(entry.name))
            continue;
        const bool rebuilt = makeTable(entry.name, entry.sql);
        if (!madeAlready(entry.name))
            continue;
        // A table with a log table's fields is a log table, listed or not.
        if (!kinds.empty() && !logNames.contains(entry.name, Qt::CaseInsensitive)) {
            const QStringList fields = ListFields(target, entry.name);
            const TableDef log = knowledge.logTable(entry.name);
            bool isLogTable = fields.size() >= int(log.fields.size());
            for (std::size_t i = 0; i < log.fields.size() && isLogTable; ++i)
                isLogTable = sameName(fields[int(i)], log.fields[i].name);
            if (isLogTable)
                logNames << entry.name;
        }
        TargetTable* table = writer.addTable(entry.name, entry.rootPage);
        table->repair.rebuilt = rebuilt;
        isLog[table] = logNames.contains(entry.name, Qt::CaseInsensitive);
        reports.emplace_back(table, index);
    }
    writer.setTreeReports(reports);

    // Every table the program needs, whether or not the file still lists it.
    std::vector<TargetTable*> withoutTree;
    QStringList needed;
    for (const TableKind& kind : kinds)
        if (!kind.log && !kind.optional)
            needed << kind.def.name;
    needed << logNames;
    // An optional table whose rows turn up in lost pages, its definition
    // gone, is made again to take them.
    for (const auto& [root, kind] : groupKind)
        if (kind >= 0 && kinds[std::size_t(kind)].optional && !needed.contains(kinds[std::size_t(kind)].def.name, Qt::CaseInsensitive))
            needed << kinds[std::size_t(kind)].def.name;
    for (const QString& name : needed) {
        if (madeAlready(name))
            continue;
        makeTable(name, QString());
        TargetTable* table = writer.addTable(name, 0);
        table->repair.rebuilt = true;
        isLog[table] = logNames.contains(name, Qt::CaseInsensitive);
        withoutTree.push_back(table);
    }

    // Where the rows of each lost tree go: to the table of their kind that
    // lost pages or its definition. Log rows, which several tables share
    // the shape of, go by the row ids their table's lost pages held, then by
    // the order the tables were made in; what stays undecided goes into a
    // table of its own rather than being left out.
    const auto treeOf = [&](TargetTable* table) -> const PageTreeReport* {
        for (const auto& [t, index] : reports)
            if (t == table && index < first.trees.size())
                return &first.trees[index];
        return nullptr;
    };
    const auto takesLostRows = [&](TargetTable* table) {
        if (std::find(withoutTree.begin(), withoutTree.end(), table) != withoutTree.end())
            return true;
        const PageTreeReport* tree = treeOf(table);
        return tree && tree->badPages > 0;
    };
    std::map<TargetTable*, int> groupsTaken;
    std::vector<std::int64_t> undecidedLogGroups;
    TargetTable* recovered = nullptr;
    for (const auto& [root, kind] : groupKind) {
        const LostGroup& group = groups[root];
        if (kind < 0)
            continue; // left to the shape of each row, as without knowledge
        std::vector<TargetTable*> candidates;
        for (auto& table : writer.tables()) {
            const bool fits = kinds[std::size_t(kind)].log ? isLog[table.get()]
                                                           : sameName(table->name, kinds[std::size_t(kind)].def.name);
            if (fits && takesLostRows(table.get()))
                candidates.push_back(table.get());
        }
        if (candidates.size() > 1) {
            std::vector<TargetTable*> byRange;
            for (TargetTable* table : candidates) {
                const PageTreeReport* tree = treeOf(table);
                if (!tree)
                    continue;
                // No row id is above the highest the table handed out.
                const auto seq = sequences.find(table->name.toLower());
                const qint64 highest = seq != sequences.end() ? seq->second : std::numeric_limits<qint64>::max();
                for (const auto& [after, upTo] : tree->lostRanges)
                    if (group.firstRowid > after && group.lastRowid <= std::min<qint64>(upTo, highest)) {
                        byRange.push_back(table);
                        break;
                    }
            }
            if (byRange.size() == 1)
                candidates = byRange;
        }
        if (candidates.size() == 1) {
            writer.setGroupTarget(root, candidates.front());
            ++groupsTaken[candidates.front()];
        } else if (kinds[std::size_t(kind)].log) {
            undecidedLogGroups.push_back(root);
        } else {
            writer.setGroupTarget(root, nullptr);
        }
    }
    if (!undecidedLogGroups.empty()) {
        // A whole log table whose entry in the schema is lost is one lost
        // tree; tables made later have later pages, as their list has later
        // row ids.
        std::vector<TargetTable*> waiting;
        for (const QString& name : logNames)
            for (TargetTable* table : withoutTree)
                if (sameName(table->name, name) && groupsTaken[table] == 0)
                    waiting.push_back(table);
        // The largest groups are the whole tables; smaller ones are pages
        // of their own (of a table cut apart, or freed pages when the list
        // of free pages is lost with the file's header).
        std::vector<std::int64_t> largest = undecidedLogGroups;
        std::stable_sort(largest.begin(), largest.end(),
                         [&](std::int64_t a, std::int64_t b) { return groups[a].rows > groups[b].rows; });
        largest.resize(std::min(largest.size(), waiting.size()));
        std::sort(largest.begin(), largest.end());
        for (std::size_t i = 0; i < largest.size(); ++i) {
            writer.setGroupTarget(largest[i], waiting[i]);
            ++groupsTaken[waiting[i]];
        }
        std::vector<std::int64_t> rest;
        for (std::int64_t root : undecidedLogGroups)
            if (!std::binary_search(largest.begin(), largest.end(), root))
                rest.push_back(root);
        undecidedLogGroups = rest;
        if (!undecidedLogGroups.empty()) {
            QString name = knowledge.recoveredLog;
            for (int n = 2; madeAlready(name); ++n)
                name = knowledge.recoveredLog + QString::number(n);
            CreateTable(target, knowledge.logTable(name));
            made << name;
            madeFromKnown << name;
            logNames << name;
            recovered = writer.addTable(name, 0);
            Statement describe = target.prepare(QStringLiteral("INSERT INTO %1 (%2, %3) VALUES (?, ?)")
                                                    .arg(QuoteIdentifier(knowledge.logList),
                                                         QuoteIdentifier(knowledge.logListName),
                                                         QuoteIdentifier(knowledge.logListDescription)));
            describe.bind(1, name);
            describe.bind(2, knowledge.recoveredLogDescription);
            describe.run();
            for (std::int64_t root : undecidedLogGroups)
                writer.setGroupTarget(root, recovered);
        }
    }

    const PageScan scan = ScanDatabaseFile(path, [&](const PageRow& row) { writer.onRow(row); });

    for (auto& owned : writer.tables()) {
        TargetTable* table = owned.get();
        TableRepair& repair = table->repair;
        const auto reported = std::find_if(reports.begin(), reports.end(), [&](const auto& r) { return r.first == table; });
        const PageTreeReport tree = reported != reports.end() && reported->second < scan.trees.size()
            ? scan.trees[reported->second]
            : PageTreeReport{};
        const bool hasTree = reported != reports.end();
        const qint64 claimed = engine && hasTree ? claimedRows(*engine, table->name) : -1;
        if (claimed >= 0) {
            repair.rowsLost = std::max<qint64>(0, claimed - repair.rowsSaved);
        } else {
            repair.rowsLost = tree.badCells + table->refused;
            // Pages that could not be read held rows nobody can count, unless
            // their leaves were all found on their own and nothing is missing.
            repair.lossUncounted = tree.badPages > 0;
        }
        // A table found only as lost pages is whole when one lost tree held
        // it; rows found in pieces, or none at all, may not be all it had.
        if (!hasTree && table != recovered)
            repair.lossUncounted = groupsTaken[table] != 1;
        if (tree.badPages > 0 || tree.badCells > 0)
            notes << QStringLiteral("Table %1: %2 unreadable pages, %3 damaged rows.")
                         .arg(table->name)
                         .arg(tree.badPages)
                         .arg(tree.badCells);
        if (repair.rebuilt)
            notes << QStringLiteral("Table %1: its definition could not be read and was made again.").arg(table->name);
        ++result.tablesRecovered;
        result.rowsRecovered += repair.rowsSaved;
        result.rowsLost += repair.rowsLost;
        result.rowsMayBeLost = result.rowsMayBeLost || repair.lossUncounted;
        result.tables.push_back(repair);
    }
    if (recovered)
        notes << QStringLiteral("%1 entries whose database cannot be told were saved in the database '%2'.")
                     .arg(recovered->repair.rowsSaved)
                     .arg(knowledge.recoveredLogDescription);
    if (writer.unplacedRows() > 0) {
        notes << QStringLiteral("%1 rows were found on pages whose table cannot be told; they were left out.")
                     .arg(writer.unplacedRows());
        result.rowsMayBeLost = true;
    }

    // Keep the counters of the numbered keys, so that no ID of a lost row is
    // handed out again.
    Statement raise = target.prepare(QStringLiteral(
        "INSERT INTO sqlite_sequence (name, seq) SELECT ?1, ?2 WHERE EXISTS (SELECT 1 FROM sqlite_master WHERE "
        "type = 'table' AND name = ?1) AND NOT EXISTS (SELECT 1 FROM sqlite_sequence WHERE name = ?1)"));
    Statement update = target.prepare(QStringLiteral("UPDATE sqlite_sequence SET seq = max(seq, ?2) WHERE name = ?1"));
    for (const auto& [name, seq] : writer.sequences()) {
        for (Statement* st : {&update, &raise}) {
            st->bind(1, name);
            st->bind(2, qint64(seq));
            st->run();
        }
    }
    raise = Statement();
    update = Statement();
    for (auto& table : writer.tables())
        table->inserts.clear();

    // Every log table is listed, or the program would not know it is there.
    if (!kinds.empty() && madeAlready(knowledge.logList)) {
        Statement listed = target.prepare(QStringLiteral("SELECT 1 FROM %1 WHERE %2 = ? COLLATE NOCASE")
                                              .arg(QuoteIdentifier(knowledge.logList), QuoteIdentifier(knowledge.logListName)));
        Statement list = target.prepare(QStringLiteral("INSERT INTO %1 (%2, %3) VALUES (?, ?)")
                                            .arg(QuoteIdentifier(knowledge.logList), QuoteIdentifier(knowledge.logListName),
                                                 QuoteIdentifier(knowledge.logListDescription)));
        for (const QString& name : logNames) {
            if (!madeAlready(name))
                continue;
            listed.bind(1, name);
            const bool there = listed.step();
            listed.reset();
            if (there)
                continue;
            list.bind(1, name);
            list.bind(2, sameName(name, knowledge.primaryLog) ? knowledge.primaryLogDescription : name);
            list.run();
            list.reset();
            notes << QStringLiteral("Table %1 was listed again as a database.").arg(name);
        }
    }

    for (const PageSchemaEntry& entry : first.schema) {
        if (entry.type == QLatin1String("table") || entry.sql.isEmpty()
            || entry.name.startsWith(QLatin1String("sqlite_"), Qt::CaseInsensitive)
            || madeFromKnown.contains(entry.tableName, Qt::CaseInsensitive))
            continue;
        try {
            target.exec(entry.sql);
        } catch (const DbError& e) {
            notes << QStringLiteral("%1 %2 could not be made again: %3").arg(entry.type, entry.name, e.description());
        }
    }
    transaction.commit();
}

// Keeps the damaged file beside the original under a free name: a second
// name for the same file where the system allows, a copy elsewhere. The
// original stays in place until the repaired file replaces it in one step.
QString keepDamagedCopy(const QString& path)
{
    const QString damaged = freeName(path + QStringLiteral(".damaged"));
    std::error_code error;
    std::filesystem::create_hard_link(path.toStdString(), damaged.toStdString(), error);
    if (error && !QFile::copy(path, damaged)) {
        QFile::remove(damaged);
        throw DbError(SQLITE_CANTOPEN,
                      QStringLiteral("Could not keep a copy of the damaged file as '%1'; nothing was changed.")
                          .arg(QDir::toNativeSeparators(damaged)));
    }
    return damaged;
}

} // namespace

void CompactDatabase(const QString& source, const QString& target)
{
    if (QFileInfo::exists(target))
        throw DbError(SQLITE_CANTOPEN, QStringLiteral("The file '%1' already exists.").arg(target));
    SqliteDb db;
    db.open(source, false);
    // The copy streams page by page: the program's large cache only costs
    // here (measured: a third slower than the engine's default on a
    // million entries).
    db.exec(QStringLiteral("PRAGMA cache_size=-2000"));
    try {
        Statement st = db.prepare(QStringLiteral("VACUUM INTO ?"));
        st.bind(1, target);
        st.run();
        // On disk before it replaces the original: a crash after the
        // replacement must not leave a file whose pages never got there.
        QFile written(target);
        if (!written.open(QIODevice::ReadWrite) || ::fsync(written.handle()) != 0)
            throw DbError(SQLITE_IOERR, QStringLiteral("Could not write '%1' to disk.").arg(QDir::toNativeSeparators(target)));
    } catch (...) {
        QFile::remove(target); // a partial copy is worth nothing
        throw;
    }
}

RepairResult RepairDatabase(const QString& path, const RepairKnowledge& knowledge)
{
    const QFileInfo info(path);
    if (!info.isFile())
        throw DbError(SQLITE_CANTOPEN,
                      QStringLiteral("There is no database file '%1' to repair.").arg(QDir::toNativeSeparators(path)));
    if (info.size() == 0)
        throw DbError(SQLITE_NOTADB,
                      QStringLiteral("The database file '%1' is empty: there is nothing in it to repair.")
                          .arg(QDir::toNativeSeparators(path)));
    requireWriteAccess(path);

    RepairResult result;
    SqliteDb engine;
    QStringList problems;
    try {
        engine.open(path, false);
        engine.checkReadable();
        problems = integrityProblems(engine);
    } catch (const DbError& e) {
        engine.close();
        problems << e.description();
    }
    if (problems.isEmpty()) {
        result.wasIntact = true;
        result.details = QStringLiteral("ok");
        return result;
    }

    const QString fresh = path + QStringLiteral(".repair");
    QFile::remove(fresh);
    // The first few of the check's findings say what kind of damage it is;
    // a hundred lines of them say no more.
    constexpr int FindingsShown = 5;
    QStringList notes = problems.mid(0, FindingsShown);
    if (problems.size() > FindingsShown)
        notes << QStringLiteral("... and %1 more problems found by the check.").arg(problems.size() - FindingsShown);
    try {
        salvage(path, fresh, engine.isOpen() ? &engine : nullptr, knowledge, result, notes);
    } catch (...) {
        QFile::remove(fresh);
        throw;
    }
    engine.close();

    try {
        result.damagedCopy = keepDamagedCopy(path);
    } catch (...) {
        QFile::remove(fresh);
        throw;
    }
    // A journal left by the damaged file would be played into the repaired
    // one at its next open.
    for (const char* suffix : Companions)
        if (QFileInfo::exists(path + QLatin1String(suffix)))
            moveFile(path + QLatin1String(suffix), result.damagedCopy + QLatin1String(suffix));
    ReplaceFile(fresh, path);
    result.details = notes.join(u'\n');
    return result;
}

QStringList QuickCheckDatabaseFile(const QString& path)
{
    // A hot journal means the file is between two states; the engine puts it
    // right at the next read, so only a file without one is judged.
    if (QFileInfo::exists(path + QStringLiteral("-journal")))
        return {};
    return CheckDatabaseFileStructure(path);
}

QStringList LightCheckDatabaseFile(const QString& path)
{
    if (QFileInfo::exists(path + QStringLiteral("-journal")))
        return {};
    return CheckDatabaseFileStructure(path, StructureCheck::Roots);
}

QStringList PageCheckDatabaseFile(const QString& path)
{
    try {
        SqliteDb db;
        db.open(path, false);
        db.checkReadable();
        return integrityProblems(db, "quick_check");
    } catch (const DbError& e) {
        return {e.description()};
    }
}

QStringList FullCheckDatabaseFile(const QString& path)
{
    try {
        SqliteDb db;
        db.open(path, false);
        db.checkReadable();
        return integrityProblems(db);
    } catch (const DbError& e) {
        return {e.description()};
    }
}

bool IsDamagedFileFailure(int errorNumber)
{
    static_assert(kDamagedFileError == SQLITE_CORRUPT);
    return (errorNumber & 0xff) == SQLITE_CORRUPT || (errorNumber & 0xff) == SQLITE_NOTADB;
}

void ReplaceFile(const QString& from, const QString& to)
{
    std::error_code error;
    std::filesystem::rename(from.toStdString(), to.toStdString(), error);
    if (error)
        throw DbError(SQLITE_CANTOPEN, QStringLiteral("Could not replace '%1' with '%2': %3")
                                           .arg(QDir::toNativeSeparators(to), QDir::toNativeSeparators(from),
                                                QString::fromStdString(error.message())));
}

} // namespace kestrel
