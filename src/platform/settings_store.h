#pragma once

#include <QString>
#include <QVariant>

namespace kestrel {

// The per-user settings store: application "Kestrel", sections such as
// "Settings", "Tracking", "Whois", "Email", every value kept as text. On
// Linux this is a QSettings INI file under $XDG_CONFIG_HOME/Kestrel/.
// Reads never fail: a missing key gives the default.
QString GetSetting(const QString& section, const QString& key, const QString& defaultValue = QString());
void SaveSetting(const QString& section, const QString& key, const QString& value);
void DeleteSetting(const QString& section, const QString& key = QString());
// Makes pending writes reach the file (the store also flushes by itself).
void FlushSettings();

// Stand-in for the registry class over the machine-wide key of the firewall
// (HKEY_LOCAL_MACHINE). A system-scope settings file: by default
// $XDG_CONFIG_DIRS' first folder (/etc/xdg) "ZoneLabs/MiniLog.conf"; the
// environment variable KESTREL_SYSTEM_REGISTRY names another file (tests).
// Key paths use backslashes as in the registry ("Software\Zone Labs\MiniLog").
class cRegReadWrite {
public:
    // The value's text, or empty when the key or value is missing.
    QString ReadValue(const QString& keyPath, const QString& valueName) const;
    bool WriteValue(const QString& keyPath, const QString& valueName, const QString& value);
    bool KeyExists(const QString& keyPath) const;
    static QString storePath();
};

} // namespace kestrel
