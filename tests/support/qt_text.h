#pragma once

// Qt text in tests: a short way to write a QString, and QStrings printed as
// text (not bytes) in gtest's failure messages.

#include <QString>

#include <ostream>

inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

// A QString from UTF-8 source text.
inline QString s(const char* utf8) { return QString::fromUtf8(utf8); }
