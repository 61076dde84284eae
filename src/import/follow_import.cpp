/*
 * Waits on a descriptor that signals changes to the current log and turns each burst of them into
 * one timed import. At most one follower is kept here: SetLogFollower() creates, keeps or deletes
 * it to match the current log's setting and location. Inside it, a notifier wakes on the
 * descriptor, a single-shot timer gathers what follows, and the import starts once that timer ends
 * with nothing else in the way.
 */
#include "import/follow_import.h"

#include "core/app_state.h"
#include "core/diagnostics.h"
#include "core/helpers.h"
#include "core/progress.h"
#include "core/settings.h"
#include "import/db_settings.h"
#include "import/import_run.h"
#include "import/journal_import.h"
#include "platform/change_watch.h"
#include "platform/journal_reader.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

#include <memory>

namespace kestrel {

namespace {

// How long after a change the import starts: a burst of lines (a port
// scan logged) comes in with one import, well within the two seconds a
// user waits for it.
constexpr int kSettleMs = 250;
// Another run, a long task or the details window in the way: look again.
constexpr int kRetryMs = 500;

class LogFollower : public QObject {
public:
    explicit LogFollower(const QString& location)
        : QObject(qApp)
        , m_location(location)
    {
        QString error;
        int fd = -1;
        if (IsJournalLocation(location)) {
            m_journal = JournalReader::open(JournalPathOf(location), &error);
            if (m_journal) {
                m_journal->startAfter(QString(), 0);
                fd = m_journal->changeDescriptor();
            }
        } else {
            m_watch = FileChangeWatch::open(location, &error);
            if (m_watch)
                fd = m_watch->descriptor();
        }
        if (fd < 0) {
            LogDiagnostic(QStringLiteral("Follow log"), QStringLiteral("%1 cannot be followed: %2").arg(location, error));
            return;
        }
        m_notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
        // The notifier fires again for as long as the descriptor stays readable, so the waiting
        // changes are taken first.
        connect(m_notifier, &QSocketNotifier::activated, this, [this] {
            if (m_journal)
                m_journal->process();
            else
                m_watch->takeChanges();
            // A running timer is left alone: changes at 0, 100 and 200 ms give one import at about
            // 250 ms. Restarting it each time would let a constantly written log put the import
            // off for ever.
            if (!m_pending.isActive())
                m_pending.start(kSettleMs);
        });
        m_pending.setSingleShot(true);
        connect(&m_pending, &QTimer::timeout, this, [this] { importNow(); });
    }
    const QString& location() const { return m_location; }

private:
    void importNow()
    {
        if (ImportRunning() || IsBusy() || App().DetailsOpen) {
            // The retry uses the same timer, so changes arriving meanwhile find it active and add
            // no second import.
            m_pending.start(kRetryMs);
            return;
        }
        DoImport(m_location, DoImportOptions{.timed = true});
    }

    QString m_location;
    std::unique_ptr<JournalReader> m_journal;
    std::unique_ptr<FileChangeWatch> m_watch;
    QSocketNotifier* m_notifier = nullptr;
    QTimer m_pending;
};

QPointer<LogFollower>& follower()
{
    static QPointer<LogFollower> f;
    return f;
}

QStringList followedLogs() { return ReadSetting(keys::FollowLogs).split(u',', Qt::SkipEmptyParts); }

} // namespace

bool FollowLogOn(const QString& logName) { return followedLogs().contains(logName, Qt::CaseInsensitive); }

void SetFollowLogOn(const QString& logName, bool on)
{
    QStringList logs = followedLogs();
    // The name goes in whatever case it was stored, so turning it on twice leaves one entry: "A,b"
    // with B turned on becomes "A,B".
    logs.removeIf([&](const QString& name) { return name.compare(logName, Qt::CaseInsensitive) == 0; });
    if (on)
        logs << logName;
    WriteSetting(keys::FollowLogs, logs.join(u','));
}

void SetLogFollower()
{
    const QString location = App().LogLocation;
    const bool on = FollowLogOn(App().CurrentLog) && !location.isEmpty();
    // Deleting clears the QPointer, so the next test creates a follower for the new location. An
    // unchanged location keeps its follower and any import it has waiting.
    if (follower() && (!on || follower()->location() != location))
        delete follower().data();
    if (on && !follower())
        follower() = new LogFollower(location);
}

bool LogFollowed() { return !follower().isNull(); }

} // namespace kestrel
