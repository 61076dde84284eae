// The port reference data: copying a port data file (DefPorts.dat when a
// database is created, pdupdate.dat for a port update) into the open
// database, and replacing DefPorts.dat after an update.
#include "database/data_access.h"

#include "core/app_state.h"
#include "core/diagnostics.h"
#include "core/helpers.h"
#include "core/progress.h"
#include "core/text.h"
#include "platform/schema.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <array>
#include <vector>

namespace kestrel {

namespace {


// The copied fields of a source table, by position. A field named ID is the
// file's own key and is never copied, wherever the file puts it: the format
// is "the key first" for IPLookup and "the six port fields first" for Ports,
// and port files exist with their key first as well. When a table has no
// field named ID, `keyAtStart` says whether position 0 is its key.
template <std::size_t N>
std::array<int, N> copiedColumns(const Statement& select, bool keyAtStart, const QString& table)
{
    std::vector<int> columns;
    bool hasId = false;
    for (int i = 0; i < select.columnCount(); ++i) {
        if (select.columnName(i).compare(QLatin1String("ID"), Qt::CaseInsensitive) == 0)
            hasId = true;
        else
            columns.push_back(i);
    }
    if (!hasId && keyAtStart && !columns.empty())
        columns.erase(columns.begin());
    if (columns.size() < N)
        throw DbError(ErrFieldNotFound,
                      QStringLiteral("The table %1 of the port data file has too few fields.").arg(table));
    std::array<int, N> chosen{};
    std::copy_n(columns.begin(), N, chosen.begin());
    return chosen;
}

// Source rows are read whole before anything is written: the files hold a
// few thousand rows, and the row count for the progress comes for free.
template <std::size_t N>
std::vector<std::array<QVariant, N>> readRows(SqliteDb& source, const QString& table, const QString& orderBy,
                                               bool keyAtStart)
{
    Statement select = source.prepare(QStringLiteral("SELECT * FROM %1 ORDER BY %2").arg(table, orderBy));
    const std::array<int, N> columns = copiedColumns<N>(select, keyAtStart, table);
    std::vector<std::array<QVariant, N>> rows;
    while (select.step()) {
        std::array<QVariant, N> row;
        for (std::size_t i = 0; i < N; ++i)
            row[i] = select.columnValue(columns[i]);
        rows.push_back(std::move(row));
    }
    return rows;
}

// Writes source rows into one table, editing the first row with the same
// key or adding one. When the table was empty at the start no search is
// made, so duplicate keys in the source all become rows.
class RowWriter {
public:
    RowWriter(SqliteDb& db, const QString& table, const QStringList& fields, bool numericKey)
        : m_db(db), m_fields(fields), m_numericKey(numericKey)
    {
        QStringList marks, assignments;
        for (const QString& f : fields) {
            marks << QStringLiteral("?");
            assignments << f + QStringLiteral(" = ?");
        }
        m_insert = db.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                  .arg(table, fields.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))));
        m_update = db.prepare(QStringLiteral("UPDATE %1 SET %2 WHERE ID = ?")
                                  .arg(table, assignments.join(QStringLiteral(", "))));
        // The destination's keys, each with the first row a search by that
        // key would find: one read instead of one table scan per source row.
        Statement existing = db.prepare(QStringLiteral("SELECT %1, ID FROM %2 ORDER BY ID").arg(fields.front(), table));
        while (existing.step()) {
            m_search = true;
            const QVariant key = existing.columnValue(0);
            if (!key.isNull() && !m_ids.contains(keyOf(key)))
                m_ids.insert(keyOf(key), existing.columnInt(1));
        }
    }

    template <std::size_t N>
    void write(const std::array<QVariant, N>& row)
    {
        const QVariant& key = row[0];
        // A Null key matches nothing (a search for it could never succeed).
        const QString keyText = key.isNull() ? QString() : keyOf(key);
        const auto found = m_search && !key.isNull() ? m_ids.constFind(keyText) : m_ids.constEnd();
        if (found != m_ids.constEnd()) {
            bindAll(m_update, row);
            m_update.bind(int(m_fields.size()) + 1, *found);
            m_update.run();
        } else {
            bindAll(m_insert, row);
            m_insert.run();
            if (m_search && !key.isNull())
                m_ids.insert(keyText, m_db.lastInsertRowId());
        }
    }

private:
    QString keyOf(const QVariant& key) const
    {
        // Port numbers may arrive as text or as a real from a loosely typed
        // file; "80", 80 and 80.0 are the same port.
        if (m_numericKey) {
            bool ok = false;
            const double number = key.toDouble(&ok);
            if (ok)
                return QString::number(number, 'g', 17);
        }
        return key.toString().toLower();
    }

    template <std::size_t N>
    void bindAll(Statement& statement, const std::array<QVariant, N>& row)
    {
        for (int i = 0; i < m_fields.size(); ++i)
            statement.bindVariant(i + 1, row[std::size_t(i)]);
    }

    SqliteDb& m_db;
    QStringList m_fields;
    bool m_numericKey;
    Statement m_insert;
    Statement m_update;
    bool m_search = false;
    QHash<QString, qint64> m_ids;
};

// Jet keeps Yes/No as True/False and never Null; the port data file may
// carry -1, 1, "True" or nothing.
QVariant yesNo(const QVariant& value)
{
    return value.isNull() ? 0 : (value.toBool() ? 1 : 0);
}

template <std::size_t N>
void writeAll(RowWriter& writer, const std::vector<std::array<QVariant, N>>& rows, bool showProgress)
{
    const qint64 count = qint64(rows.size());
    for (qint64 i = 0; i < count; ++i) {
        if (showProgress)
            Progress(i, count);
        writer.write(rows[std::size_t(i)]);
    }
}

void copyRows(SqliteDb& source, SqliteDb& target, bool showProgress)
{
    auto ports = readRows<6>(source, QStringLiteral("Ports"), QStringLiteral("Port"), false);
    if (!ports.empty()) {
        RowWriter writer(target, QStringLiteral("Ports"),
                         {QStringLiteral("Port"), QStringLiteral("Type"), QStringLiteral("Notes"),
                          QStringLiteral("Attack"), QStringLiteral("IO"), QStringLiteral("Colour")},
                         true);
        writeAll(writer, ports, showProgress);
    }

    // Preset address rows are optional in the file.
    if (!TableExists(source, QStringLiteral("IPLookup")) || !TableExists(target, QStringLiteral("IPLookup"))
        || !TableExists(target, QStringLiteral("IPLookup2")))
        return;
    auto addresses = readRows<6>(source, QStringLiteral("IPLookup"), QStringLiteral("IPAddress"), true);
    if (addresses.empty())
        return;
    for (auto& row : addresses) {
        row[2] = yesNo(row[2]);
        row[3] = yesNo(row[3]);
    }
    RowWriter cache(target, QStringLiteral("IPLookup"),
                    {QStringLiteral("IPAddress"), QStringLiteral("DomainName"), QStringLiteral("Tagged"),
                     QStringLiteral("Friendly"), QStringLiteral("Flags"), QStringLiteral("IPDouble")},
                    false);
    writeAll(cache, addresses, showProgress);

    std::vector<std::array<QVariant, 2>> names;
    names.reserve(addresses.size());
    for (const auto& row : addresses)
        names.push_back({row[0], row[1]});
    RowWriter second(target, QStringLiteral("IPLookup2"), {QStringLiteral("IPAddress"), QStringLiteral("DomainName")},
                     false);
    writeAll(second, names, showProgress);
}

// Everything in one transaction, which is what makes a few thousand rows
// take milliseconds instead of a disk sync each. On a failure what was
// copied before it is committed, not rolled back: a half-loaded port table
// classes more entries than an empty one.
void copyPortData(SqliteDb& target, const QString& sourcePath, bool showProgress)
{
    SqliteDb source;
    source.open(sourcePath, false);
    target.begin();
    try {
        copyRows(source, target, showProgress);
        target.commit();
    } catch (...) {
        try {
            target.commit();
        } catch (...) {
            // The engine had rolled back already (disk full, I/O error).
            try { target.rollback(); } catch (...) {}
        }
        throw;
    }
}

QString replaceFailedText(const QString& error)
{
    return QStringLiteral("Kestrel encountered an error whilst trying to replace DefPorts.dat,") + kCrLf + error
        + kCrLf + kCrLf
        + QStringLiteral("This isn't a major problem but does mean that if you delete the Kestrel database") + kCrLf
        + QStringLiteral("at any time then create a new one it will not contain the updated port data. Also,")
        + kCrLf
        + QStringLiteral("the date displayed on the About box regarding the port data version will be wrong.")
        + kCrLf + kCrLf
        + QStringLiteral("To correct the problem manually you can simply rename the file pdupdate.dat to DefPorts.dat");
}

// The update file replaces DefPorts.dat with its own modification date, which
// the About box shows as the port data version. Failures of the delete are
// ignored; only a failed copy is worth telling: its error text, empty when
// the copy was made.
QString replaceDefPorts(const QString& update, const QString& defPorts)
{
    QFile::remove(defPorts);
    QFile source(update);
    if (!source.copy(defPorts))
        return source.errorString();
    QFile copy(defPorts);
    if (copy.open(QIODevice::ReadWrite))
        copy.setFileTime(QFileInfo(update).lastModified(), QFileDevice::FileModificationTime);
    return QString();
}

} // namespace

QString MissingDefPortsText(const QString& folder)
{
    return QStringLiteral("Unable to find default Port data for the database.") + kCrLf
        + QStringLiteral("Please make sure the file 'DefPorts.dat' is in the Kestrel folder:") + kCrLf + folder;
}

void CDataAccess::AddPorts(bool update, const MissingPortDataQuestion& askMissingPortData)
{
    const QString defPorts = ProgramFile(QStringLiteral("DefPorts.dat"));
    const QString source = update ? ProgramFile(QStringLiteral("pdupdate.dat")) : defPorts;

    if (update) {
        ShowMsg(QStringLiteral("Importing data..."));
    } else {
        while (!QFileInfo(source).isFile()) {
            MissingPortData answer = MissingPortData::Ignore;
            if (askMissingPortData)
                answer = askMissingPortData(App().ProgramFolder);
            else
                fail(DataAccessFailure::Kind::Warning, QStringLiteral("AddPorts"),
                     MissingDefPortsText(App().ProgramFolder));
            if (answer == MissingPortData::Retry)
                continue;
            if (answer == MissingPortData::Abort)
                DiscardFile();
            CloseMsg();
            return;
        }
    }

    try {
        copyPortData(m_db, source, update);
    } catch (const std::exception& e) {
        SetBusy(false);
        CloseMsg();
        const QString text = QStringLiteral("An operational error has occured.") + kCrLf + DescribeException(e)
            + kCrLf + kCrLf + QStringLiteral("The details have been recorded in the file Diagnostic.log");
        fail(DataAccessFailure::Kind::Warning, QStringLiteral("AddPorts"), text);
        return;
    }

    if (update) {
        const QString error = replaceDefPorts(source, defPorts);
        if (!error.isEmpty())
            fail(DataAccessFailure::Kind::Information, QStringLiteral("AddPorts"), replaceFailedText(error));
    }
    CloseMsg();
}

} // namespace kestrel
