#include "database/maintenance.h"

#include "core/app_state.h"
#include "database/data_access.h"
#include "platform/recordset.h"
#include "platform/schema.h"

#include <QFile>
#include <QFileInfo>

#include <cmath>

namespace kestrel {

namespace {

qint64 sizeInKb(const QString& path)
{
    return std::llround(double(QFileInfo(path).size()) / 1024.0);
}

} // namespace

std::optional<FileError> RenameOldDatabaseFile(const QString& databasePath)
{
    const QString old = ProgramFile(QStringLiteral("Kestrel.kdo"));
    if (!QFile::exists(old))
        return std::nullopt;
    QFile file(old);
    if (file.rename(databasePath))
        return std::nullopt;
    return FileError{int(file.error()), file.errorString()};
}

void CloseSharedDatabase()
{
    App().PortsRecordset.reset();
    App().ListingRecordset.reset();
    Db().CloseLog();
}

void RepairDatabaseFile(const QString& path)
{
    RepairDatabase(path);
}

CompactionSizes CompactDatabaseFile(const QString& path)
{
    const QString temp = path.left(path.size() - 4) + QStringLiteral(".~bk");
    CloseSharedDatabase();
    CompactionSizes sizes;
    sizes.beforeKb = sizeInKb(path);
    if (QFile::exists(temp) && !QFile::remove(temp))
        throw DbError(ErrFileNotFound, QStringLiteral("Cannot remove %1").arg(temp));
    CompactDatabase(path, temp);
    // One rename replaces the original: killed at any moment, the program
    // leaves either the original or the compacted copy at `path`.
    ReplaceFile(temp, path);
    sizes.afterKb = sizeInKb(path);
    Db().OpenLog(path);
    if (!Db().LogLoaded())
        throw DbError(ErrFileNotFound, QStringLiteral("Cannot open %1 after compacting").arg(path));
    App().PortsRecordset = Db().ExecuteQuery(QStringLiteral("SELECT * FROM Ports"));
    return sizes;
}

} // namespace kestrel
