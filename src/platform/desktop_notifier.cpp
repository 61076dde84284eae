/*
 * Sends a Notify call over D-Bus and keeps the id from the reply in m_id, which the next call
 * passes back to replace that message and which actionInvoked compares with incoming clicks.
 */
#include "platform/desktop_notifier.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

namespace kestrel {

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");

} // namespace

DesktopNotifier::DesktopNotifier(QObject* parent)
    : DesktopNotifier(QDBusConnection::sessionBus(), parent)
{
}

DesktopNotifier::DesktopNotifier(const QDBusConnection& bus, QObject* parent)
    : QObject(parent)
    , m_bus(bus)
{
    connectSignal();
}

void DesktopNotifier::connectSignal()
{
    // The slot is matched by its signature at run time, so its parameter types must stay those of
    // the D-Bus signal: uint32, then string.
    if (m_bus.isConnected())
        m_bus.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this, SLOT(actionInvoked(uint, QString)));
}

bool DesktopNotifier::notify(const QString& summary, const QString& body)
{
    if (!m_bus.isConnected())
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    QVariantMap hints;
    // The specification wants urgency as a byte; a plain int would be marshalled as INT32.
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue(uchar(1)));
    // Order and types form the D-Bus signature. An m_id of 0 asks for a new notification, actions
    // are key and label pairs, and -1 leaves the expiry to the service.
    call << QStringLiteral("Kestrel Analyser") << m_id << QStringLiteral("dialog-warning") << summary << body
         << QStringList{QStringLiteral("default"), QStringLiteral("Show")} << hints << qint32(-1);
    // Asynchronous: a service that hangs must not hang the program.
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, 5000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        const QDBusPendingReply<uint> reply = *w;
        // After an error the former id stays.
        if (!reply.isError())
            m_id = reply.value();
        w->deleteLater();
    });
    // Only says the call was sent; a later error reaches just the watcher.
    return true;
}

void DesktopNotifier::actionInvoked(uint id, const QString& actionKey)
{
    // Every program's notifications come by this signal: only ours count.
    if (id != 0 && id == m_id && actionKey == QStringLiteral("default"))
        emit activated();
}

} // namespace kestrel
