#pragma once

#include <QString>

namespace kestrel {

// The firewall's own key, where it says where it writes its log.
inline constexpr const char* kMiniLogKey = "Software\\Zone Labs\\MiniLog";

// A value of the firewall's key: "Directory" and "Filename" as text,
// "EnableLog" and "Delim" as a decimal number (0 when missing); spaces
// trimmed. Empty when the key is not there.
QString GetMiniLogValue(const QString& valueName);

// The log file the firewall's key names: its Directory and Filename joined
// (a folder written without its trailing separator still names the folder).
// Empty when the key names no file.
QString FirewallLogPath();

} // namespace kestrel
