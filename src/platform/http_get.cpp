#include "platform/http_get.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>

namespace kestrel {

namespace {

// Where the module is: beside the program (a build folder), else in the
// installed program's library folder (KESTREL_MODULE_DIR, relative to the
// program's folder).
QStringList moduleCandidates()
{
    const QString name = QStringLiteral("libkestrel_network.so");
    const QDir here(QCoreApplication::applicationDirPath());
    return {here.filePath(name), QDir::cleanPath(here.filePath(QStringLiteral(KESTREL_MODULE_DIR "/") + name))};
}

struct LoadedModule {
    HttpGetFunction get = nullptr;
    QString error;
};

LoadedModule loadModule()
{
    LoadedModule loaded;
    QStringList tried;
    for (const QString& path : moduleCandidates()) {
        if (!QFileInfo::exists(path)) {
            tried << path;
            continue;
        }
        QLibrary library(path);
        using Entry = HttpGetFunction (*)();
        if (!library.load()) {
            loaded.error = QStringLiteral("the program's network part %1 could not be loaded: %2")
                               .arg(QDir::toNativeSeparators(path), library.errorString());
            return loaded;
        }
        const auto entry = reinterpret_cast<Entry>(library.resolve("kestrel_network_http_get"));
        if (!entry) {
            loaded.error = QStringLiteral("the program's network part %1 is not this program's")
                               .arg(QDir::toNativeSeparators(path));
            return loaded;
        }
        // Loaded for the rest of the run: QLibrary keeps it until unloaded.
        loaded.get = entry();
        return loaded;
    }
    loaded.error = QStringLiteral("the program's network part is missing (looked for %1)")
                       .arg(QDir::toNativeSeparators(tried.join(QStringLiteral(", "))));
    return loaded;
}

} // namespace

HttpResponse HttpGet(const HttpRequest& request)
{
    static const LoadedModule module = loadModule();
    if (!module.get) {
        HttpResponse response;
        response.finalUrl = request.url;
        response.error = module.error;
        return response;
    }
    return module.get(request);
}

} // namespace kestrel
