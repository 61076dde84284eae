// Desktop notifications against a session bus of the test's own
// (dbus-daemon --session) with a small notification service in the test:
// what is sent, that a click on ours (and only ours) is reported, and that
// without a service the program goes on.
#include "platform/desktop_notifier.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <functional>

namespace kestrel {
namespace {

// What a notification daemon does, as far as a program sees it.
class FakeNotifications : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    // The arguments of one Notify call that the tests check; application name, icon, hints and
    // timeout are dropped.
    struct Shown {
        uint replaces;
        QString summary;
        QString body;
        QStringList actions;
    };
    std::vector<Shown> shown;

public slots:
    // Called over the bus. QtDBus matches a call by slot name and parameter types, so the unused
    // parameters have to stay for the signature to fit.
    uint Notify(const QString& /*appName*/, uint replacesId, const QString& /*icon*/, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap& /*hints*/, int /*timeout*/)
    {
        shown.push_back({replacesId, summary, body, actions});
        // The size is taken after the push, so the first call returns 41 + 1 = 42 and the second
        // 43; the tests rely on these ids.
        return 41 + uint(shown.size());
    }
};

// Runs the event loop until the condition holds or 20 seconds pass. Notifier and fake service
// share this thread, so a blocking wait would keep the calls and replies from being delivered.
bool waitFor(const std::function<bool()>& done)
{
    const QDeadlineTimer deadline(20000);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    // Asked once more, so a condition met in the last round still counts.
    return done();
}

class DesktopNotifierTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Skipping here leaves out the test body, but TearDown still runs and finds the process
        // not running.
        if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty())
            GTEST_SKIP() << "dbus-daemon is not installed";
        // Without forking the daemon stays this QProcess's child, so terminate() reaches it; its
        // address comes on descriptor 1, the standard output read below.
        daemon.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                                     QStringLiteral("--print-address=1")});
        ASSERT_TRUE(daemon.waitForStarted());
        // A daemon that exits early ends the wait too; the empty address then fails the check
        // below.
        ASSERT_TRUE(waitFor([this] { return daemon.canReadLine() || daemon.state() != QProcess::Running; }));
        address = QString::fromUtf8(daemon.readLine()).trimmed();
        ASSERT_FALSE(address.isEmpty());
    }
    // Qt keeps connections by name for the whole process. Unless both names are dropped, the next
    // test's connectToBus would return the connection to this test's daemon.
    void TearDown() override
    {
        QDBusConnection::disconnectFromBus(QStringLiteral("notifier-client"));
        QDBusConnection::disconnectFromBus(QStringLiteral("notifier-service"));
        if (daemon.state() != QProcess::NotRunning) {
            daemon.terminate();
            daemon.waitForFinished();
        }
    }
    QDBusConnection client() { return QDBusConnection::connectToBus(address, QStringLiteral("notifier-client")); }
    QDBusConnection service(FakeNotifications& fake)
    {
        QDBusConnection bus = QDBusConnection::connectToBus(address, QStringLiteral("notifier-service"));
        // The object goes up before the name is claimed, so whoever sees the name finds the object
        // there. The checks are EXPECT because ASSERT cannot be used in a function that returns a
        // value.
        EXPECT_TRUE(bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &fake, QDBusConnection::ExportAllSlots));
        EXPECT_TRUE(bus.registerService(QStringLiteral("org.freedesktop.Notifications")));
        return bus;
    }
    static void click(QDBusConnection& bus, uint id, const QString& action)
    {
        QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/Notifications"),
                                                         QStringLiteral("org.freedesktop.Notifications"),
                                                         QStringLiteral("ActionInvoked"));
        // The order and types matter: an unsigned id, then the action's key.
        signal << id << action;
        bus.send(signal);
    }
    QProcess daemon;
    QString address;
};

TEST_F(DesktopNotifierTest, ShowsReplacesAndReportsAClickOnItsOwn)
{
    FakeNotifications fake;
    QDBusConnection serviceBus = service(fake);
    DesktopNotifier notifier(client());
    int activations = 0;
    QObject::connect(&notifier, &DesktopNotifier::activated, [&activations] { ++activations; });

    ASSERT_TRUE(notifier.notify(QStringLiteral("IP Tracking Alert"), QStringLiteral("3 new entries")));
    ASSERT_TRUE(waitFor([&] { return fake.shown.size() == 1; }));
    EXPECT_EQ(fake.shown[0].summary, QStringLiteral("IP Tracking Alert"));
    EXPECT_EQ(fake.shown[0].body, QStringLiteral("3 new entries"));
    EXPECT_TRUE(fake.shown[0].actions.contains(QStringLiteral("default")));
    EXPECT_EQ(fake.shown[0].replaces, 0u);

    // A later alert replaces the one still on the screen.
    ASSERT_TRUE(waitFor([&] { return notifier.shownId() == 42; }));
    // Only after the wait for 42 does the notifier know which id to replace.
    ASSERT_TRUE(notifier.notify(QStringLiteral("IP Tracking Alert"), QStringLiteral("again")));
    // The fake records the call before its reply reaches the notifier, so both are awaited.
    ASSERT_TRUE(waitFor([&] { return fake.shown.size() == 2 && notifier.shownId() == 43; }));
    EXPECT_EQ(fake.shown[1].replaces, 42u);

    // Another program's notification clicked: not ours.
    click(serviceBus, 7, QStringLiteral("default"));
    // Sent second on the same connection, so it arrives after the foreign click, which has been
    // delivered by the time this one counts.
    click(serviceBus, 43, QStringLiteral("default"));
    ASSERT_TRUE(waitFor([&] { return activations == 1; }));
    // Leaves a surplus activation time to show up before the count is checked again.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
    EXPECT_EQ(activations, 1);
}

TEST_F(DesktopNotifierTest, WithoutAServiceNothingHappensAndTheProgramGoesOn)
{
    DesktopNotifier notifier(client());
    // The bus is up but nobody owns the service name: true does not mean that anything was shown.
    EXPECT_TRUE(notifier.notify(QStringLiteral("IP Tracking Alert"), QStringLiteral("x")));
    // The call fails in its own time; nothing waits for it.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 100);

    // No connection was ever made under this name, so the object is disconnected and notify()
    // reports that at once.
    DesktopNotifier noBus(QDBusConnection(QStringLiteral("no-such-connection")));
    EXPECT_FALSE(noBus.notify(QStringLiteral("IP Tracking Alert"), QStringLiteral("x")));
}

} // namespace
} // namespace kestrel

#include "desktop_notifier_test.moc"
