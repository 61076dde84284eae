/*
 * Passes each GET to a function from a shared module, which is loaded on the first call.
 */
#include "platform/http_get.h"

#include "platform/program_module.h"

namespace kestrel {

namespace {

struct LoadedModule {
    HttpGetFunction get = nullptr;
    QString error;
};

LoadedModule loadModule()
{
    const ProgramModule module = LoadProgramModule(QStringLiteral("libkestrel_network.so"), "kestrel_network_http_get");
    LoadedModule loaded;
    loaded.error = module.error;
    // The exported entry is called once, to hand out the function that does the requests.
    if (module.entry)
        loaded.get = reinterpret_cast<HttpGetFunction>(module.entry());
    return loaded;
}

} // namespace

HttpResponse HttpGet(const HttpRequest& request)
{
    // Initialised once per process, so a failed load is not retried.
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
