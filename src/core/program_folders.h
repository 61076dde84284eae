#pragma once

// Where the program's files live. Two folders:
// - the program folder, writable: the database, the diagnostic log, the
//   port data the program may replace, a dropped pdupdate.dat, archives;
// - the data folder, read-only: the port data as shipped and the help.
//
// Run from its build folder (or any folder that carries its data beside
// the executable) both are the executable's folder, as always. Installed
// (the executable in PREFIX/bin, the data in PREFIX/share/kestrel) the
// program folder is $XDG_DATA_HOME/Kestrel. $KESTREL_HOME, when set, is
// the program folder in either case.

#include <QString>

namespace kestrel {

// `folder` as the program keeps its folders: absolute, in the system's
// separators, ending in one.
QString FolderWithSeparator(const QString& folder);

// Read-only data, with a trailing separator.
QString ResolveDataFolder();
// The help pages' folder (no trailing separator).
QString HelpFolder();

// A program folder that has neither a database nor port data gets a copy
// of the shipped DefPorts.dat (with its date, which is the data's version),
// so that a new database is made with the port data. Nothing happens when
// the data folder has none; the usual "missing file" message says so then.
void ProvidePortData(const QString& programFolder);

} // namespace kestrel
