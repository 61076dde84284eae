/*
 * Finds the firewall logs a machine is likely to have, words the reason why a log cannot be read,
 * and decides whether a log may be emptied. The list of places pairs each log found with its
 * access text, so one the user may not read yet is still offered with the advice that opens it. An
 * empty text means that no obstacle was found to report. Nothing is cached here: a call looks at
 * the file system afresh, so a changed permission shows the next time.
 */
#include "import/log_places.h"

#include "import/journal_import.h"
#include "import/line_reader.h"
#include "import/log_files.h"
#include "import/log_rotations.h"

#include "platform/journal_reader.h"

#include <QDir>
#include <QFileInfo>

namespace kestrel {

namespace {

// The folder the candidate paths are resolved against; KESTREL_SYSTEM_ROOT moves the search to
// another tree, and unset or empty both mean "/".
QString systemRoot()
{
    const QString root = qEnvironmentVariable("KESTREL_SYSTEM_ROOT");
    return root.isEmpty() ? QStringLiteral("/") : root;
}

// "0640": the mode as ls -l's numbers show it.
QString modeText(QFileDevice::Permissions p)
{
    using P = QFileDevice;
    // Each digit adds 4 for read, 2 for write and 1 for execute: rw-r----- gives 6, 4 and 0. The
    // leading 0 is fixed text, since QFileDevice has no setuid, setgid or sticky flags.
    const int owner = (p & P::ReadOwner ? 4 : 0) | (p & P::WriteOwner ? 2 : 0) | (p & P::ExeOwner ? 1 : 0);
    const int group = (p & P::ReadGroup ? 4 : 0) | (p & P::WriteGroup ? 2 : 0) | (p & P::ExeGroup ? 1 : 0);
    const int other = (p & P::ReadOther ? 4 : 0) | (p & P::WriteOther ? 2 : 0) | (p & P::ExeOther ? 1 : 0);
    return QStringLiteral("0%1%2%3").arg(owner).arg(group).arg(other);
}

} // namespace

std::vector<UsualLogPlace> UsualLogPlaces()
{
    struct Candidate {
        const char* path;
        const char* title;
    };
    // The paths carry no leading slash on purpose: QDir::absoluteFilePath returns an absolute path
    // unchanged, which would bypass the root. The order here is the order of the result.
    static const Candidate candidates[] = {
        {"var/log/ufw.log", "ufw, Ubuntu's firewall"},
        {"var/log/kern.log", "the kernel's log, Debian and Ubuntu"},
        {"var/log/syslog", "the system log, Debian and Ubuntu"},
        {"var/log/messages", "the system log, Fedora and openSUSE"},
        {"var/log/firewalld", "firewalld's own log"},
        // A Windows disk as WSL and most desktops mount it.
        {"mnt/c/Windows/System32/LogFiles/Firewall/pfirewall.log", "Windows Firewall"},
    };
    const QDir root(systemRoot());
    std::vector<UsualLogPlace> places;
    for (const Candidate& c : candidates) {
        const QString path = QDir::cleanPath(root.absoluteFilePath(QString::fromLatin1(c.path)));
        // This needs no right to read the file itself, so an unreadable log stays in the list. One
        // inside a folder the user may not enter looks missing and is left out.
        if (KindOfPath(path) != PathKind::File)
            continue;
        places.push_back({path, QString::fromLatin1(c.title), LogAccessProblem(path)});
    }
    // The systemd journal, where a machine keeps one: the kernel's firewall
    // messages without rsyslog.
    if (QFileInfo(root.absoluteFilePath(QStringLiteral("var/log/journal"))).isDir()
        || QFileInfo(root.absoluteFilePath(QStringLiteral("run/log/journal"))).isDir())
        places.push_back({QString(kJournalLocationPrefix), QStringLiteral("the systemd journal's kernel messages"),
                          SystemJournalAccessProblem()});
#ifdef Q_OS_WIN
    // Built from SystemRoot alone, so KESTREL_SYSTEM_ROOT does not move this one.
    const QString windows = qEnvironmentVariable("SystemRoot", QStringLiteral("C:\\Windows"))
        + QStringLiteral("\\System32\\LogFiles\\Firewall\\pfirewall.log");
    if (KindOfPath(windows) == PathKind::File)
        places.push_back({windows, QStringLiteral("Windows Firewall"), LogAccessProblem(windows)});
#endif
    return places;
}

// Also empty for an empty path and for a file that is simply missing, so an empty text does not
// promise that the log can be opened.
QString LogAccessProblem(const QString& path)
{
    // The systemd journal: what keeps its kernel messages from this user,
    // or what keeps the journal file or folder named.
    if (IsJournalLocation(path)) {
        const QString journal = JournalPathOf(path);
        if (journal.isEmpty())
            return SystemJournalAccessProblem();
        const QFileInfo folder(journal);
        if (!folder.isDir())
            return LogAccessProblem(journal);
        // Both rights are needed: read lists the names in a folder, execute reaches the files
        // behind them.
        if (folder.isReadable() && folder.isExecutable())
            return QString();
        return QStringLiteral("Kestrel may not look into the folder %1 (it belongs to %2 and the group %3, mode %4). Ask "
                              "whoever runs this machine to let a group you are in into it, then log in again.")
            .arg(folder.absoluteFilePath(), folder.owner(), folder.group(), modeText(folder.permissions()));
    }
    const QFileInfo info(path);
    if (path.isEmpty())
        return QString();
    if (!info.exists()) {
        // Not there, or in a folder this user may not look into (which
        // hides the file as well as if it were missing).
        QFileInfo folder(info.absolutePath());
        // Climbs to the nearest folder that can be seen. For /a/b/c.log with /a closed, /a/b looks
        // missing too, so the text names /a, where the right is lacking.
        while (!folder.exists() && !folder.isRoot() && folder.absoluteFilePath() != folder.absolutePath())
            folder = QFileInfo(folder.absolutePath());
        if (!folder.exists() || !folder.isDir() || folder.isExecutable())
            return QString();
        return QStringLiteral("Kestrel may not look into the folder %1 (it belongs to %2 and the group %3, mode %4), so "
                              "it cannot read %5. Ask whoever runs this machine to let a group you are in into it, "
                              "then log in again.")
            .arg(folder.absoluteFilePath(), folder.owner(), folder.group(), modeText(folder.permissions()), path);
    }
    const PathKind kind = KindOfPath(path);
    if (kind != PathKind::File)
        return NotAFileText(path, kind);
    if (info.isReadable())
        return QString();
    const QFileDevice::Permissions p = info.permissions();
    const QString owner = info.owner().isEmpty() ? QStringLiteral("its owner") : info.owner();
    const QString group = info.group();
    const QString mode = modeText(p);
    // Joining the group helps only if the group may read, and joining root is never suggested:
    // root:adm 0640 gets this text, root:root 0640 the general one below.
    if ((p & QFileDevice::ReadGroup) && !group.isEmpty() && group != QLatin1String("root")) {
        return QStringLiteral("Kestrel may not read %1: it belongs to %2 and the group %3 (mode %4), and you are not "
                              "in that group yet. To read it, add yourself to the group %3, then log in again "
                              "(for instance: sudo adduser $USER %3).")
            .arg(path, owner, group, mode);
    }
    return QStringLiteral("Kestrel may not read %1: only %2 may (mode %3). Ask whoever runs this machine to let a group "
                          "you are in read it (on Debian and Ubuntu the system's logs are root:adm 0640: then add "
                          "yourself to the group adm, then log in again).")
        .arg(path, owner, mode);
}

bool EmptyingApplies(const QString& location, LogFormat format)
{
    if (location.isEmpty())
        return true;
    // The journal is never this program's to empty.
    if (IsJournalLocation(location))
        return false;
    if (HasRotations(location))
        return false;
    // Only an undecided format costs a look at the content. A file that does not open counts as
    // one that emptying applies to, and the error is dropped here.
    if (format == LogFormat::Auto) {
        QString ignored;
        const std::unique_ptr<ByteSource> source = DiskLogFiles().open(location, &ignored);
        if (!source)
            return true;
        format = DetectLogFormat(ReadHead(*source, 64 * 1024));
    }
    // Auto here means that detection recognised no format, which is treated like a ZALog.
    return format == LogFormat::ZALog || format == LogFormat::Auto;
}

QString EmptyingNotAppliedText()
{
    return QStringLiteral("This log is written and rotated by another program (the system's logger, Windows Firewall): "
                          "Kestrel reads it and its rotations without emptying it.");
}

} // namespace kestrel
