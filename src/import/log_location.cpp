#include "import/log_location.h"

#include "platform/settings_store.h"

namespace kestrel {

namespace {

// A number value as the store may hold it: decimal ("1"), or the hex forms
// of a registry export ("dword:00000001", "0x1"). Anything else is 0.
qint64 numberValue(const QString& text)
{
    const QString value = text.trimmed();
    for (const char* prefix : {"dword:", "0x"}) {
        if (value.startsWith(QLatin1String(prefix), Qt::CaseInsensitive)) {
            const QString digits = value.mid(qsizetype(qstrlen(prefix)));
            bool ok = false;
            const uint number = digits.toUInt(&ok, 16);
            return ok ? number : 0;
        }
    }
    bool ok = false;
    const qint64 number = value.toLongLong(&ok);
    return ok ? number : 0;
}

} // namespace

QString GetMiniLogValue(const QString& valueName)
{
    const cRegReadWrite registry;
    const QString key = QString::fromLatin1(kMiniLogKey);
    if (!registry.KeyExists(key))
        return QString();
    QString value = registry.ReadValue(key, valueName);
    if (valueName == QLatin1String("Delim") || valueName == QLatin1String("EnableLog"))
        return QString::number(numberValue(value));
    // A string value as the registry hands it over ends in a NUL.
    const qsizetype nul = value.indexOf(QChar(0));
    if (nul >= 0)
        value.truncate(nul);
    // Spaces only, as the firewall's own values are trimmed.
    qsizetype from = 0, to = value.size();
    while (from < to && value[from] == u' ')
        ++from;
    while (to > from && value[to - 1] == u' ')
        --to;
    return value.mid(from, to - from);
}

QString FirewallLogPath()
{
    const QString directory = GetMiniLogValue(QStringLiteral("Directory"));
    const QString fileName = GetMiniLogValue(QStringLiteral("Filename"));
    if (fileName.isEmpty())
        return QString();
    if (directory.isEmpty() || directory.endsWith(u'/') || directory.endsWith(u'\\'))
        return directory + fileName;
    return directory + u'/' + fileName;
}

} // namespace kestrel
