#pragma once

// A message on the desktop through the freedesktop Notifications service
// on the session bus (what GNOME, KDE, Xfce and the notification daemons
// offer). Never blocks the program: the call goes out asynchronously, and
// without a service (no session bus, nothing that owns the name) nothing
// happens and the program goes on as without notifications.

#include <QDBusConnection>
#include <QObject>
#include <QString>

namespace kestrel {

class DesktopNotifier : public QObject {
    Q_OBJECT
public:
    // On `bus`; the session bus by default.
    explicit DesktopNotifier(QObject* parent = nullptr);
    DesktopNotifier(const QDBusConnection& bus, QObject* parent = nullptr);

    // Shows `summary` and `body` with a default action; the last one shown
    // by this notifier is replaced rather than stacked. False when there is
    // no bus to send it on.
    bool notify(const QString& summary, const QString& body);
    // The service's number of the last one shown; 0 until it answered.
    uint shownId() const { return m_id; }

signals:
    // The user clicked the notification (its default action).
    void activated();

private slots:
    void actionInvoked(uint id, const QString& actionKey);

private:
    void connectSignal();
    QDBusConnection m_bus;
    uint m_id = 0;   // the service's number of the last one shown; 0 until it answered
};

} // namespace kestrel
