#pragma once

#include <QString>
#include <QWidget>

namespace kestrel {

// Windows and controls carry the names the program's routines use, so tests
// find them by objectName. A member of a control array is "<name>_<index>".
template <typename T>
T* Named(T* object, const QString& name)
{
    object->setObjectName(name);
    return object;
}

inline QString ArrayName(const char* name, int index)
{
    return QStringLiteral("%1_%2").arg(QLatin1String(name)).arg(index);
}

} // namespace kestrel
