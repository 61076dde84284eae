#pragma once

#include <QString>
#include <QVariant>

namespace kestrel {

// The per-user settings store: application "Kestrel", sections such as
// "Settings", "Tracking", "Whois", "Email", every value kept as text. On
// Linux this is the QSettings INI file $XDG_CONFIG_HOME/Kestrel/Kestrel.conf
// (~/.config when unset). The variable is read on every call, so a test
// that moves it gets a fresh store.
// Reads never fail: a missing key gives the default.
QString GetSetting(const QString& section, const QString& key, const QString& defaultValue = QString());
void SaveSetting(const QString& section, const QString& key, const QString& value);
void DeleteSetting(const QString& section, const QString& key = QString());
// Makes pending writes reach the file (the store also flushes by itself).
void FlushSettings();

// Stand-in for the registry class over the machine-wide key of the firewall
// (HKEY_LOCAL_MACHINE). A system-scope INI file: by default the first
// folder of $XDG_CONFIG_DIRS (/etc/xdg) + "/ZoneLabs/MiniLog.conf"; the
// environment variable KESTREL_SYSTEM_REGISTRY names another file (tests).
// Key paths use backslashes as in the registry ("Software\Zone Labs\MiniLog")
// and become nested QSettings groups. Every value is text exactly as the
// registry class hands it out: a number is its eight hexadecimal digits
// ("0000002C"), as HexToLong reads them. The file is opened per call, so a
// change by another program is seen at once.
class cRegReadWrite {
public:
    // The value's text, or empty when the key or value is missing.
    QString ReadValue(const QString& keyPath, const QString& valueName) const;
    bool WriteValue(const QString& keyPath, const QString& valueName, const QString& value);
    bool DeleteValue(const QString& keyPath, const QString& valueName);
    // True when the key holds at least one value or subkey.
    bool KeyExists(const QString& keyPath) const;
    static QString storePath();
};

} // namespace kestrel
