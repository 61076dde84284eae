#pragma once

// The RDAP test server (rdap_server.py) on a free port of 127.0.0.1, with
// the answers the abuse-contact tests need; stops when it goes out of scope.

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace kestrel::test {

// A local address where no RDAP server listens (every test program's
// default, so that no test asks a real registry).
inline constexpr const char* kClosedRdapUrl = "http://127.0.0.1:9/";

class RdapServer {
public:
    RdapServer();   // throws std::runtime_error when it cannot start
    ~RdapServer();
    RdapServer(const RdapServer&) = delete;
    RdapServer& operator=(const RdapServer&) = delete;

    // "http://127.0.0.1:PORT/", as KESTREL_RDAP_URL takes it.
    QString url() const;
    // The paths asked so far, in order.
    QStringList requests() const;

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    quint16 m_port = 0;
};

} // namespace kestrel::test
