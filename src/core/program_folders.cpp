#include "core/program_folders.h"

#include "core/app_state.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace kestrel {

namespace {

const QString kDefPorts = QStringLiteral("DefPorts.dat");

QString executableFolder()
{
    return QCoreApplication::applicationDirPath();
}

// The executable's folder carries the program's data (a build folder, a
// folder copied whole): the program runs from there as it always did.
bool runsFromOwnFolder()
{
    const QDir exe(executableFolder());
    return exe.exists(kDefPorts) || exe.exists(QStringLiteral("help/index.html"));
}

QString installedDataFolder()
{
    return QDir(executableFolder()).absoluteFilePath(QStringLiteral("../share/kestrel"));
}

} // namespace

QString FolderWithSeparator(const QString& folder)
{
    QString f = QDir::toNativeSeparators(QDir(folder).absolutePath());
    if (!f.endsWith(QDir::separator()))
        f += QDir::separator();
    return f;
}

QString ResolveDataFolder()
{
    if (!runsFromOwnFolder() && QFileInfo(installedDataFolder()).isDir())
        return FolderWithSeparator(QDir::cleanPath(installedDataFolder()));
    return FolderWithSeparator(executableFolder());
}

QString HelpFolder()
{
    return QDir(ResolveDataFolder()).filePath(QStringLiteral("help"));
}

QString ResolveProgramFolder()
{
    const QString home = qEnvironmentVariable("KESTREL_HOME");
    if (!home.isEmpty())
        return FolderWithSeparator(home);
    if (runsFromOwnFolder() || !QFileInfo(installedDataFolder()).isDir())
        return FolderWithSeparator(executableFolder());
    // Installed: the user's own data folder, made on first use.
    QString data = qEnvironmentVariable("XDG_DATA_HOME");
    if (data.isEmpty() || QDir::isRelativePath(data))
        data = QDir::home().filePath(QStringLiteral(".local/share"));
    const QString folder = QDir(data).filePath(QStringLiteral("Kestrel"));
    QDir().mkpath(folder);
    return FolderWithSeparator(folder);
}

void ProvidePortData(const QString& programFolder)
{
    const QDir folder(programFolder);
    if (folder.exists(QStringLiteral("Kestrel.kdb")) || folder.exists(QStringLiteral("Kestrel.kdo")) || folder.exists(kDefPorts))
        return;
    const QString shipped = QDir(ResolveDataFolder()).filePath(kDefPorts);
    if (!QFileInfo(shipped).isFile() || QFileInfo(shipped) == QFileInfo(folder.filePath(kDefPorts)))
        return;
    const QString copy = folder.filePath(kDefPorts);
    if (QFile::copy(shipped, copy)) {
        QFile file(copy);
        // A copy of a read-only install is read-only too; the port update
        // must be able to replace it.
        file.setPermissions(file.permissions() | QFileDevice::WriteOwner);
        if (file.open(QIODevice::ReadWrite))
            file.setFileTime(QFileInfo(shipped).lastModified(), QFileDevice::FileModificationTime);
    }
}

} // namespace kestrel
