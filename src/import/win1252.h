#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <string>
#include <string_view>

namespace kestrel {

// The firewall writes its log in the Windows-1252 code page. Decoding is
// total and reversible: every byte maps to exactly one character, the five
// bytes the code page leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) to the
// C1 control of the same value, so a line decoded and encoded again gives
// back the bytes it came from. A generic codec would turn those five (and
// NUL handling differs between codecs) into U+FFFD and lose them.

// The character of one byte.
char16_t Windows1252ToUnicode(unsigned char byte);

// Decodes into `out`, reusing its buffer when it is not shared (the reader
// decodes every line of a large log, so an allocation per line would show).
void DecodeWindows1252(QByteArrayView bytes, QString& out);
QString DecodeWindows1252(QByteArrayView bytes);

// The inverse. A character that the code page cannot hold (never produced by
// the decoder) is written as "?" and clears *exact when given.
QByteArray EncodeWindows1252(QStringView text, bool* exact = nullptr);

// The same from UTF-8 text (the grid keeps its rows so), appended to `out`.
// Files written from the listing go through here a row at a time, so plain
// ASCII is copied as it stands; a malformed sequence becomes "?" as an
// unmapped character does. Returns false when anything became "?".
bool AppendUtf8AsWindows1252(std::string& out, std::string_view utf8);

} // namespace kestrel
