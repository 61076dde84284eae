#pragma once

#include <QString>

namespace kestrel {

// A part of the program built as a module of its own (platform/modules/),
// so that only a run that needs it loads it and the libraries under it.
// Looked for beside the program (a build folder), then in the installed
// program's library folder. `entry` is the name of the module's one
// exported function; what it returns is the caller's to cast.
struct ProgramModule {
    void* (*entry)() = nullptr;
    QString error;   // why there is no entry: missing, not loadable, not ours
};
ProgramModule LoadProgramModule(const QString& fileName, const char* entry);

} // namespace kestrel
