#pragma once

// Small text facts shared by every layer above the platform.

#include <QChar>
#include <QString>

namespace kestrel {

// The line break of the program's messages, files and clipboard texts: the
// firewall's own files and the message texts are written with CR LF.
inline const QString kCrLf = QStringLiteral("\r\n");

// 0-9 only: Unicode digits of other scripts never make a number here (ports,
// dates and settings are ASCII).
constexpr bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }
constexpr bool IsAsciiDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
inline bool IsAsciiDigit(QChar c) { return IsAsciiDigit(c.unicode()); }

} // namespace kestrel
