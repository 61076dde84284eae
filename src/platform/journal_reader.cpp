/*
 * Reads kernel messages from the systemd journal, one entry at a time. After open(), the caller
 * sets the position with startAfter or startAfterTime and calls next() until it returns false,
 * then waits for more with wait(), or with changeDescriptor() and process() in an event loop. The
 * journal handle and the skipUpTo time in Impl are shared by these calls: the start methods set
 * the time and next() uses it up. SystemJournalAccessProblem stands apart and checks the account's
 * groups.
 */
#include "platform/journal_reader.h"

#include <QFile>
#include <QFileInfo>

#include <grp.h>
#include <pwd.h>
#include <systemd/sd-journal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace kestrel {

struct JournalReader::Impl {
    // Owned here, so the early returns in open() close it too.
    sd_journal* journal = nullptr;
    qint64 skipUpTo = -1;   // after a lost cursor: entries not later than this are old
    ~Impl()
    {
        if (journal)
            sd_journal_close(journal);
    }
};

namespace {

// The sd-journal calls return errors as negative errno values: -13 is looked up as 13.
QString errnoText(int negativeErrno)
{
    return QString::fromLocal8Bit(std::strerror(-negativeErrno));
}

} // namespace

JournalReader::JournalReader(std::unique_ptr<Impl> impl)
    : m_impl(std::move(impl))
{
}

JournalReader::~JournalReader() = default;

std::unique_ptr<JournalReader> JournalReader::open(const QString& path, QString* error)
{
    auto impl = std::make_unique<Impl>();
    int r = 0;
    if (path.isEmpty()) {
        r = sd_journal_open(&impl->journal, SD_JOURNAL_LOCAL_ONLY | SD_JOURNAL_SYSTEM);
    } else {
        const QFileInfo info(path);
        const QByteArray name = QFile::encodeName(info.absoluteFilePath());
        if (!info.exists()) {
            if (error)
                *error = QStringLiteral("The journal %1 does not exist.").arg(path);
            return nullptr;
        }
        if (info.isDir()) {
            r = sd_journal_open_directory(&impl->journal, name.constData(), 0);
        } else {
            // The list of files has to end with a null pointer.
            const char* paths[] = {name.constData(), nullptr};
            r = sd_journal_open_files(&impl->journal, paths, 0);
        }
    }
    if (r < 0) {
        if (error)
            *error = QStringLiteral("The journal %1 cannot be opened: %2.")
                         .arg(path.isEmpty() ? QStringLiteral("of this system") : path, errnoText(r));
        return nullptr;
    }
    // The kernel's own messages only: journald sets _TRANSPORT itself.
    r = sd_journal_add_match(impl->journal, "_TRANSPORT=kernel", 0);
    if (r < 0) {
        if (error)
            *error = QStringLiteral("The journal cannot be read: %1.").arg(errnoText(r));
        return nullptr;
    }
    return std::unique_ptr<JournalReader>(new JournalReader(std::move(impl)));
}

void JournalReader::startAfter(const QString& cursor, qint64 realtimeUsec)
{
    sd_journal* j = m_impl->journal;
    m_impl->skipUpTo = -1;
    if (cursor.isEmpty()) {
        sd_journal_seek_head(j);
        return;
    }
    const QByteArray c = cursor.toLatin1();
    // Seeking to a cursor that is gone lands on the closest entry without an error, so the entry
    // is stepped onto and compared with the cursor before it is trusted as the kept one.
    if (sd_journal_seek_cursor(j, c.constData()) >= 0 && sd_journal_next(j) > 0 && sd_journal_test_cursor(j, c.constData()) > 0)
        return;   // standing on the kept entry: next() gives the one after
    // The kept entry is gone: go on from the oldest entry after its time.
    startAfterTime(realtimeUsec);
}

void JournalReader::startAfterTime(qint64 realtimeUsec)
{
    // The seek can land on an entry of exactly this time, which counts as old. With 1000 given and
    // entries at 1000 and 1005, next() drops the first and returns the second.
    sd_journal_seek_realtime_usec(m_impl->journal, quint64(std::max<qint64>(0, realtimeUsec)));
    m_impl->skipUpTo = realtimeUsec;
}

// False means either the end for now or an error; only an error sets m_error.
bool JournalReader::next(JournalEntry& entry)
{
    sd_journal* j = m_impl->journal;
    for (;;) {
        const int r = sd_journal_next(j);
        if (r < 0) {
            m_error = QStringLiteral("The journal could not be read further: %1.").arg(errnoText(r));
            return false;
        }
        if (r == 0)
            return false;
        uint64_t usec = 0;
        if (sd_journal_get_realtime_usec(j, &usec) < 0)
            continue;
        if (m_impl->skipUpTo >= 0 && qint64(usec) <= m_impl->skipUpTo)
            continue;
        // The first later entry ends the skipping, so entries written after the clock was set back
        // are still returned.
        m_impl->skipUpTo = -1;
        const void* data = nullptr;
        size_t length = 0;
        // The data starts with the field's name, "MESSAGE=", which is 8 bytes; a length of exactly
        // 8 is an empty message and is returned as one.
        if (sd_journal_get_data(j, "MESSAGE", &data, &length) < 0 || length < 8)
            continue;
        entry.message = QString::fromUtf8(static_cast<const char*>(data) + 8, qsizetype(length - 8));
        entry.realtimeUsec = qint64(usec);
        char* c = nullptr;
        // The library allocates the cursor text and the caller must free it. Without one the field
        // is cleared, so that a reused entry does not keep the cursor of the entry before.
        if (sd_journal_get_cursor(j, &c) >= 0 && c) {
            entry.cursor = QString::fromLatin1(c);
            std::free(c);
        } else {
            entry.cursor.clear();
        }
        return true;
    }
}

bool JournalReader::wait(std::chrono::milliseconds timeout)
{
    // The library counts in microseconds: 250 ms becomes 250000. A time-out and an error both give
    // false.
    const int r = sd_journal_wait(m_impl->journal, uint64_t(timeout.count()) * 1000);
    return r == SD_JOURNAL_APPEND || r == SD_JOURNAL_INVALIDATE;
}

int JournalReader::changeDescriptor()
{
    // The descriptor belongs to the journal and must not be closed by the caller.
    return sd_journal_get_fd(m_impl->journal);
}

void JournalReader::process()
{
    // Needed after each wake-up of the descriptor, so that the library takes in the change.
    sd_journal_process(m_impl->journal);
}

QString SystemJournalAccessProblem()
{
    if (geteuid() == 0)
        return QString();
    // The first call only asks for the number of groups; the extra element keeps the size above 0,
    // which would ask for the number again.
    std::vector<gid_t> groups(size_t(std::max(0, getgroups(0, nullptr))) + 1);
    const int count = getgroups(int(groups.size()), groups.data());
    groups.resize(size_t(std::max(0, count)));
    // getgroups may leave out the effective group, so it is added by hand.
    groups.push_back(getegid());
    // Membership in one of these is enough, and a name this system does not know is passed over.
    // The process's own groups are compared, so a newly added membership counts only after a new
    // login.
    for (const char* name : {"systemd-journal", "adm", "wheel"}) {
        if (const group* g = getgrnam(name)) {
            for (gid_t id : groups)
                if (id == g->gr_gid)
                    return QString();
        }
    }
    return QStringLiteral("This account may read only its own journal, which holds no kernel messages. Add yourself "
                          "to the group systemd-journal (sudo usermod -aG systemd-journal $USER), then log in again.");
}

} // namespace kestrel
