#include "platform/settings_store.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>
#include <QStringList>

#include <memory>

namespace kestrel {

namespace {

// QSettings works out its user folder once per process, so a test that
// points XDG_CONFIG_HOME elsewhere would still write to the first folder.
// We name the file ourselves on every call and re-open the store when the
// name changed; the cost is one environment read per setting, which is
// nothing beside the file access QSettings does anyway.
QString userStorePath()
{
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/Kestrel/Kestrel.conf");
}

QSettings& userStore()
{
    static std::unique_ptr<QSettings> store;
    const QString path = userStorePath();
    if (!store || store->fileName() != path) {
        if (store)
            store->sync();
        store = std::make_unique<QSettings>(path, QSettings::IniFormat);
    }
    return *store;
}

// Every value is text. A value written into the file by hand as a,b
// (without quotes) comes back from QSettings as a list; join it again so
// the caller sees what the file says.
QString asText(const QVariant& value)
{
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList().join(QLatin1Char(','));
    return value.toString();
}

QString settingsKey(const QString& section, const QString& key)
{
    return section + QLatin1Char('/') + key;
}

// Registry paths use backslashes; QSettings groups use forward slashes.
QString groupOf(const QString& keyPath)
{
    QString group = keyPath;
    group.replace(QLatin1Char('\\'), QLatin1Char('/'));
    while (group.startsWith(QLatin1Char('/')))
        group.remove(0, 1);
    while (group.endsWith(QLatin1Char('/')))
        group.chop(1);
    return group;
}

} // namespace

QString GetSetting(const QString& section, const QString& key, const QString& defaultValue)
{
    const QVariant value = userStore().value(settingsKey(section, key));
    if (!value.isValid())
        return defaultValue;
    return asText(value);
}

void SaveSetting(const QString& section, const QString& key, const QString& value)
{
    userStore().setValue(settingsKey(section, key), value);
}

void DeleteSetting(const QString& section, const QString& key)
{
    // An empty key removes the whole section, as the registry call does.
    userStore().remove(key.isEmpty() ? section : settingsKey(section, key));
}

void FlushSettings() { userStore().sync(); }

QString cRegReadWrite::storePath()
{
    const QString named = qEnvironmentVariable("KESTREL_SYSTEM_REGISTRY");
    if (!named.isEmpty())
        return named;
    QString dirs = qEnvironmentVariable("XDG_CONFIG_DIRS");
    QString first = dirs.section(QLatin1Char(':'), 0, 0);
    if (first.isEmpty())
        first = QStringLiteral("/etc/xdg");
    return first + QStringLiteral("/ZoneLabs/MiniLog.conf");
}

// The system file is opened per call: it is read a handful of times in a
// run, and another program may change it in between.
QString cRegReadWrite::ReadValue(const QString& keyPath, const QString& valueName) const
{
    QSettings store(storePath(), QSettings::IniFormat);
    return asText(store.value(groupOf(keyPath) + QLatin1Char('/') + valueName));
}

bool cRegReadWrite::WriteValue(const QString& keyPath, const QString& valueName, const QString& value)
{
    QSettings store(storePath(), QSettings::IniFormat);
    store.setValue(groupOf(keyPath) + QLatin1Char('/') + valueName, value);
    store.sync();
    return store.status() == QSettings::NoError;
}

bool cRegReadWrite::DeleteValue(const QString& keyPath, const QString& valueName)
{
    QSettings store(storePath(), QSettings::IniFormat);
    store.remove(groupOf(keyPath) + QLatin1Char('/') + valueName);
    store.sync();
    return store.status() == QSettings::NoError;
}

bool cRegReadWrite::KeyExists(const QString& keyPath) const
{
    QSettings store(storePath(), QSettings::IniFormat);
    store.beginGroup(groupOf(keyPath));
    return !store.childKeys().isEmpty() || !store.childGroups().isEmpty();
}

} // namespace kestrel
