/*
 * Gives import tests a fresh database, scripted file access and message boxes answered in advance,
 * and reads back what an import stored. SetUp creates the log and installs the overrides,
 * importLog queues the answers, runs DoImport and returns the texts shown, and the query helpers
 * turn stored rows into strings joined by '|'. The overrides point into the fixture, so TearDown
 * has to reset them before it goes.
 */
#include "import/import_fixture.h"

#include "core/app_state.h"
#include "core/progress.h"
#include "database/data_access.h"
#include "import/db_settings.h"
#include "import/import_run.h"

#include <QFile>

namespace kestrel::test {

namespace {

// A NULL is spelled out so that a test can tell it from an empty text.
QString cell(Statement& s, int col)
{
    return s.isNull(col) ? QStringLiteral("NULL") : s.columnText(col);
}

// The number of columns must match the SELECT list, because cells are fetched by index from 0.
QStringList query(const QString& sql, int columns)
{
    QStringList rows;
    Statement s = Db().connection().prepare(sql);
    while (s.step()) {
        QStringList fields;
        for (int c = 0; c < columns; ++c)
            fields << cell(s, c);
        rows << fields.join(u'|');
    }
    return rows;
}

} // namespace

QStringList StoredRows(const QString& table)
{
    return query(QStringLiteral("SELECT Type, Date, Time, Source, SourcePort, Destination, DestPort, Transport, GMT, "
                                "SourceDouble, DestDouble FROM %1 ORDER BY ID").arg(QuoteIdentifier(table)),
                 11);
}

QStringList StoredKeys(const QString& table)
{
    return query(QStringLiteral("SELECT Type, Date, Time, Source FROM %1 ORDER BY ID").arg(QuoteIdentifier(table)), 4);
}

// A missing row and a NULL value both come back as a null string.
QString StoredSetting(const QString& field)
{
    Statement s = Db().connection().prepare(
        QStringLiteral("SELECT %1 FROM Settings WHERE LogName = 'Kestrel'").arg(QuoteIdentifier(field)));
    return s.step() && !s.isNull(0) ? s.columnText(0) : QString();
}

void StoreSetting(const QString& field, const QVariant& value) { SetDBSetting(QStringLiteral("Kestrel"), field, value); }

LogFiles::Rename ScriptedFiles::rename(const QString& from, const QString& to, QString* error)
{
    // Busy attempts count too: with busyRenames at 2, the first two calls report InUse, the third
    // reaches the real rename, and renames stands at 3.
    ++renames;
    if (busyRenames > 0) {
        --busyRenames;
        if (error)
            *error = QStringLiteral("Device or resource busy");
        return Rename::InUse;
    }
    return LogFiles::rename(from, to, error);
}

std::unique_ptr<ByteSource> ScriptedFiles::open(const QString& path, QString* error)
{
    // Without an opener set by the test, the real file is opened.
    return opener ? opener(path, error) : LogFiles::open(path, error);
}

void ImportFixture::SetUp()
{
    Db().CreateLog(App().DatabasePath);
    ASSERT_TRUE(Db().LogLoaded());
    CloseMsg();
    Modal::clear();
    ResetImportOverrides();
    DoImportOverrides().files = &files;
    // Waiting does nothing, so retries after a busy file don't slow the tests.
    DoImportOverrides().pause = [] {};
}

void ImportFixture::TearDown()
{
    ResetImportOverrides();
    CloseMsg();
}

QString ImportFixture::writeLog(const QByteArray& bytes, const QString& name) { return home.writeFile(name, bytes); }

QByteArray ImportFixture::readFile(const QString& path) const
{
    QFile file(path);
    // An unreadable or missing file looks like an empty one, so a test that cares must check
    // existence itself.
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

QStringList ImportFixture::importLog(const QString& path, int answers, bool timed, bool fillIfNoLog, bool alternate,
                                     bool mayEmpty)
{
    Modal::clear();
    // A negative count means the number of boxes isn't checked: four OKs are queued and leftovers
    // are ignored. Otherwise every queued answer must be used.
    for (int i = 0; i < (answers < 0 ? 4 : answers); ++i)
        Modal::queueButton(MsgResult::Ok);
    DoImport(path, DoImportOptions{.timed = timed, .fillIfNoLog = fillIfNoLog, .alternate = alternate, .mayEmpty = mayEmpty});
    QStringList texts;
    for (const ModalRecord& record : Modal::asked())
        texts << record.message.text;
    if (answers >= 0) {
        EXPECT_EQ(Modal::pendingAnswers(), 0) << "fewer message boxes than expected";
    }
    return texts;
}

void ImportFixture::setEmptyLog(bool on) { StoreSetting(QStringLiteral("EmptyLog"), on ? 1 : 0); }

QByteArray Entry(const char* time, const char* source, const char* date)
{
    return QByteArray("FWIN,") + date + "," + time + " -5:00 GMT," + source + ",5.6.7.8:80,TCP\r\n";
}

} // namespace kestrel::test
