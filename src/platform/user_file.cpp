/*
 * Follows a name given by the user to the file it finally stands for, replaces that file by way of
 * a temporary neighbour, and reads small ordinary files whole. ResolveUserFile() walks the links
 * once, and its UserFileTarget carries the answer to UserFileWriter. The writer expects start(),
 * then writes that QIODevice passes to writeData(), then commit(). The first failure sticks: later
 * writes return -1 and commit() discards the new file.
 */
#include "platform/user_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrel {

namespace {

// As the kernel counts: more links than this in a row go round.
constexpr int kMaxLinkHops = 40;

std::string encoded(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

QString decoded(const std::string& path)
{
    return QFile::decodeName(QByteArray(path.data(), qsizetype(path.size())));
}

QString shown(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

// "/a/b" gives "/a", "/a" gives "/" and a bare "a" gives ".", so the result can always be opened
// as a folder or joined with another name.
std::string folderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string nameOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

QString SystemErrorText(int error)
{
    return qt_error_string(error);
}

// `exists` and `isLink` describe the name as given, before a link is followed; `problem` judges
// the place where the links end.
UserFileTarget ResolveUserFile(const QString& path)
{
    UserFileTarget target;
    target.named = QFileInfo(path).absoluteFilePath();
    std::string current = encoded(target.named);
    struct stat st {};
    bool present = ::lstat(current.c_str(), &st) == 0;
    target.exists = present;
    target.isLink = present && S_ISLNK(st.st_mode);
    int hops = 0;
    while (present && S_ISLNK(st.st_mode)) {
        // Forty links are followed; meeting a forty-first ends the walk with ELOOP, so links that
        // point at each other cannot loop here for ever.
        if (++hops > kMaxLinkHops) {
            target.problem = QStringLiteral("%1 cannot be written: %2").arg(shown(target.named), SystemErrorText(ELOOP));
            target.resolved = target.named;
            return target;
        }
        std::string link(PATH_MAX, '\0');
        const ssize_t length = ::readlink(current.c_str(), link.data(), link.size());
        if (length < 0) {
            target.problem = QStringLiteral("%1 cannot be written: %2").arg(shown(target.named), SystemErrorText(errno));
            target.resolved = target.named;
            return target;
        }
        // readlink() adds no terminator and returns the length, so the buffer is cut to that.
        link.resize(std::size_t(length));
        // A relative link counts from the folder that holds it: "/home/a/l" pointing to "../b"
        // becomes "/home/a/../b".
        current = !link.empty() && link.front() == '/' ? link : folderOf(current) + '/' + link;
        // When the link points to nothing, the loop ends with `current` naming the absent file,
        // which is then the one to be created.
        present = ::lstat(current.c_str(), &st) == 0;
    }
    // Not cleaned: "dir/../x" is where the kernel goes only when dir is no
    // link itself, and a text cleaning cannot know that.
    target.resolved = decoded(current);
    if (present) {
        if (S_ISDIR(st.st_mode))
            target.problem = QStringLiteral("%1 is a folder.").arg(shown(target.resolved));
        else if (!S_ISREG(st.st_mode))
            target.problem = QStringLiteral("%1 is not an ordinary file (a device or a pipe).").arg(shown(target.resolved));
        return target;
    }
    // With no file there yet, its folder must exist. stat() follows links, so a link to a folder
    // is accepted.
    const std::string folder = folderOf(encoded(target.resolved));
    struct stat folderStat {};
    if (::stat(folder.c_str(), &folderStat) != 0 || !S_ISDIR(folderStat.st_mode))
        target.problem = QStringLiteral("Path not found: the folder %1 does not exist.").arg(shown(decoded(folder)));
    return target;
}

UserFileWriter::UserFileWriter(const UserFileTarget& target)
    : m_target(target)
{
}

// After a failed commit() this second discard() finds no descriptor and no temporary name left,
// and does nothing.
UserFileWriter::~UserFileWriter()
{
    if (!m_committed)
        discard();
}

// Only the first cause is kept; an error that follows from it would otherwise hide it in the
// message.
void UserFileWriter::fail(int error)
{
    if (m_errno == 0 && m_failure.isEmpty())
        m_errno = error;
}

QString UserFileWriter::failure() const
{
    if (!m_failure.isEmpty())
        return m_failure;
    return m_errno != 0 ? SystemErrorText(m_errno) : QString();
}

bool UserFileWriter::permissionDenied() const
{
    return m_errno == EACCES || m_errno == EPERM;
}

bool UserFileWriter::start()
{
    if (!m_target.problem.isEmpty()) {
        m_failure = m_target.problem;
        return false;
    }
    const std::string resolved = encoded(m_target.resolved);
    struct stat old {};
    const bool replacing = ::stat(resolved.c_str(), &old) == 0;
    // The new file would replace a read-only one as readily as any other;
    // the user made it read-only so that it stays as it is.
    if (replacing && ::access(resolved.c_str(), W_OK) != 0) {
        fail(errno);
        return false;
    }
    const std::string base = folderOf(resolved) + '/' + nameOf(resolved) + '.';
    // The new file sits in the target's own folder because rename() cannot cross file systems.
    // O_EXCL refuses a name already taken, and only that error (EEXIST) leads to another random
    // suffix.
    for (int attempt = 0; attempt < 100 && m_fd < 0; ++attempt) {
        const QString suffix = QString::number(QRandomGenerator::global()->bounded(0x1000000), 36);
        const std::string candidate = base + suffix.toStdString() + ".part";
        // 0666 through the umask, as any new file the user makes; a
        // replaced file keeps its own mode below.
        m_fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (m_fd >= 0) {
            m_temporary = decoded(candidate);
        } else if (errno != EEXIST) {
            fail(errno);
            return false;
        }
    }
    if (m_fd < 0) {
        fail(EEXIST);
        return false;
    }
    // The umask does not apply to fchmod(): under umask 022 a new file starts as 0644, and an old
    // mode of 0664 can still be set.
    if (replacing)
        ::fchmod(m_fd, old.st_mode & 07777);
    // QIODevice refuses write() until the base class is open too.
    QIODevice::open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    return true;
}

qint64 UserFileWriter::writeData(const char* data, qint64 size)
{
    if (failed() || m_fd < 0)
        return -1;
    qint64 done = 0;
    // write() may take less than it was offered: if 4096 of 10000 bytes go out, the next round
    // offers the remaining 5904. A signal's EINTR only repeats the call.
    while (done < size) {
        const ssize_t n = ::write(m_fd, data + done, std::size_t(size - done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            fail(errno);
            return -1;
        }
        done += n;
    }
    return size;
}

bool UserFileWriter::commit()
{
    if (m_fd < 0 && !failed())
        m_failure = QStringLiteral("The file was never opened.");
    // Delayed allocation makes a full disk show only here, on some file
    // systems; and a file renamed into place before it is on disk could be
    // empty after a crash.
    if (!failed() && ::fsync(m_fd) != 0)
        fail(errno);
    // Closed after a failure as well, and before the rename, because close() can itself report a
    // write error. With -1 stored, discard() cannot close a number that has since been given to
    // another file.
    if (m_fd >= 0) {
        if (::close(m_fd) != 0)
            fail(errno);
        m_fd = -1;
    }
    QIODevice::close();
    if (failed()) {
        discard();
        return false;
    }
    if (::rename(encoded(m_temporary).c_str(), encoded(m_target.resolved).c_str()) != 0) {
        fail(errno);
        discard();
        return false;
    }
    m_committed = true;
    m_temporary.clear();
    // The rename itself is on disk once the folder is.
    const int folder = ::open(folderOf(encoded(m_target.resolved)).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The new file already has its final name, so a folder that cannot be opened does not turn the
    // result into a failure.
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return true;
}

// Can be called repeatedly. The recorded error stays, so failure() still explains what happened.
void UserFileWriter::discard()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (isOpen())
        QIODevice::close();
    if (!m_temporary.isEmpty()) {
        ::unlink(encoded(m_temporary).c_str());
        m_temporary.clear();
    }
}

RegularFileRead ReadRegularFile(const QString& path, qint64 maxBytes)
{
    RegularFileRead result;
    const std::string name = encoded(path);
    struct stat st {};
    if (::stat(name.c_str(), &st) != 0) {
        // ENOTDIR means that a part of the path before the last is no folder, so the file cannot
        // be there either.
        result.outcome = errno == ENOENT || errno == ENOTDIR ? RegularFileRead::Outcome::Missing : RegularFileRead::Outcome::Failed;
        result.error = SystemErrorText(errno);
        return result;
    }
    if (S_ISDIR(st.st_mode)) {
        result.outcome = RegularFileRead::Outcome::Folder;
        return result;
    }
    if (!S_ISREG(st.st_mode)) {
        result.outcome = RegularFileRead::Outcome::Special;
        return result;
    }
    if (st.st_size > maxBytes) {
        result.outcome = RegularFileRead::Outcome::TooLarge;
        return result;
    }
    // Without O_NONBLOCK a FIFO put in the file's place since the look
    // above would block this open until some program writes to it.
    const int fd = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    // The outcome is still its initial Failed here.
    if (fd < 0) {
        result.error = SystemErrorText(errno);
        return result;
    }
    struct stat opened {};
    // Checks the file actually opened, since the name may have come to stand for another one after
    // stat().
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
        ::close(fd);
        result.outcome = RegularFileRead::Outcome::Special;
        return result;
    }
    result.outcome = RegularFileRead::Outcome::Read;
    char buffer[16384];
    // Runs while the size is at most the limit, so that a file of exactly maxBytes is told from a
    // longer one. With a limit of 20000, reads of 16384 and 3616 lead to one more read, which
    // finds the end; a file grown to 30000 leaves the loop above the limit and becomes TooLarge.
    while (result.bytes.size() <= maxBytes) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0)
            break;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            result.outcome = RegularFileRead::Outcome::Failed;
            result.error = SystemErrorText(errno);
            break;
        }
        result.bytes.append(buffer, qsizetype(n));
    }
    ::close(fd);
    if (result.outcome == RegularFileRead::Outcome::Read && result.bytes.size() > maxBytes) {
        result.outcome = RegularFileRead::Outcome::TooLarge;
        result.bytes.clear();
    }
    return result;
}

} // namespace kestrel
