#pragma once

#include <QString>

class QFont;

namespace kestrel {

// The keys of the per-user settings store, each with the default a reader
// substitutes when it is missing or empty. Every reader goes through these
// names, so a key is spelt in one place.
namespace keys {
inline constexpr const char* Section = "Settings";
inline constexpr const char* MainWinTop = "MainWinTop";
inline constexpr const char* MainWinLeft = "MainWinLeft";
inline constexpr const char* MainWinHeight = "MainWinHeight";
inline constexpr const char* MainWinWidth = "MainWinWidth";
inline constexpr const char* Descend = "Descend";
inline constexpr const char* Sort = "Sort";
inline constexpr const char* Range = "Range";
inline constexpr const char* Start = "Start";
inline constexpr const char* End = "End";
inline constexpr const char* Days = "Days";
inline constexpr const char* ColWidths = "ColWidths";
inline constexpr const char* LogName = "LogName";
inline constexpr const char* LogFont = "LogFont";
inline constexpr const char* Colour = "Colour";          // "1" = colouring disabled
inline constexpr const char* ColourN = "Colour";         // + group index 0-6
inline constexpr const char* BGColour = "BGColour";
inline constexpr const char* Severity = "Severity";
inline constexpr const char* GMT = "GMT";
} // namespace keys

// Defaults of the keys above where the reader substitutes one.
namespace defaults {
inline constexpr int MainWinHeight = 7680;
inline constexpr int MainWinWidth = 9240;
inline constexpr int Sort = 3;
inline constexpr const char* Days = "2";
inline constexpr const char* LogName = "Kestrel";
inline constexpr const char* Colour = "0";
inline constexpr const char* Severity = "0";
} // namespace defaults

// Section "Settings" of the store.
QString ReadSetting(const char* key, const QString& defaultValue = QString());
void WriteSetting(const char* key, const QString& value);

// The numeric reading of a stored text: its leading number ("12abc" is 12,
// " 3.5" is 3.5), 0 when there is none.
double Val(const QString& text);

// A font kept as "name|size|bold|italic|strikeout|underline", flags "1"/"0".
void SaveFont(const QFont& font, const char* key);
// Applies each stored field to `font` on its own; a missing key changes
// nothing; a flag counts as set only when it is exactly "1".
void LoadFont(QFont& font, const char* key);

} // namespace kestrel
