/*
 * Runs a Python script as a child process and reads the port from the first line it prints, so a
 * constructed object is ready to ask. The child is given a log path in the temporary folder, and
 * requests() reads that log afresh on each call.
 */
#include "support/rdap_server.h"

#include <QFile>

#include <stdexcept>

namespace kestrel::test {

RdapServer::RdapServer()
{
    m_process.setProgram(QStringLiteral("python3"));
    m_process.setArguments({QStringLiteral(KESTREL_SOURCE_DIR "/tests/support/rdap_server.py"), m_dir.filePath(QStringLiteral("requests"))});
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start();
    if (!m_process.waitForStarted(10000))
        throw std::runtime_error("python3 did not start for the RDAP test server");
    // Waits for a whole line, up to 10 s for each piece of output.
    while (!m_process.canReadLine())
        if (!m_process.waitForReadyRead(10000))
            throw std::runtime_error("the RDAP test server did not say its port");
    // Text that is not a number converts to 0, which throws below.
    m_port = quint16(m_process.readLine().trimmed().toUInt());
    if (m_port == 0)
        throw std::runtime_error("the RDAP test server gave no port");
}

RdapServer::~RdapServer()
{
    m_process.kill();
    m_process.waitForFinished(5000);
}

QString RdapServer::url() const { return QStringLiteral("http://127.0.0.1:%1/").arg(m_port); }

QStringList RdapServer::requests() const
{
    QFile log(m_dir.filePath(QStringLiteral("requests")));
    // A log that cannot be opened counts as no requests.
    if (!log.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(log.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

} // namespace kestrel::test
