/*
 * Finds a shared library beside the program or in its library folder, loads it and resolves one
 * function by name, giving back either the function or a message saying why there is none.
 */
#include "platform/program_module.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QStringList>

namespace kestrel {

ProgramModule LoadProgramModule(const QString& fileName, const char* entry)
{
    ProgramModule loaded;
    // KESTREL_MODULE_DIR is the library folder relative to the programs'.
    const QDir here(QCoreApplication::applicationDirPath());
    const QStringList candidates = {here.filePath(fileName),
                                    QDir::cleanPath(here.filePath(QStringLiteral(KESTREL_MODULE_DIR "/") + fileName))};
    // The first path that exists decides: if that file does not load or lacks the function, the
    // second is not tried.
    for (const QString& path : candidates) {
        if (!QFileInfo::exists(path))
            continue;
        QLibrary library(path);
        if (!library.load()) {
            loaded.error = QStringLiteral("the program's part %1 could not be loaded: %2")
                               .arg(QDir::toNativeSeparators(path), library.errorString());
            return loaded;
        }
        // Loaded for the rest of the run: QLibrary keeps it until unloaded.
        loaded.entry = reinterpret_cast<void* (*)()>(library.resolve(entry));
        // The library loaded but has no function of that name, so it is taken for a foreign file.
        if (!loaded.entry)
            loaded.error = QStringLiteral("the program's part %1 is not this program's").arg(QDir::toNativeSeparators(path));
        return loaded;
    }
    QStringList shown;
    for (const QString& path : candidates)
        shown << QDir::toNativeSeparators(path);
    // Reached only when neither path exists.
    loaded.error = QStringLiteral("the program's part %1 is missing (looked for %2)").arg(fileName, shown.join(QStringLiteral(", ")));
    return loaded;
}

} // namespace kestrel
