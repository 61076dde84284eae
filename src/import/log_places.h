#pragma once

#include "import/log_reader.h"

#include <QString>

#include <vector>

namespace kestrel {

// Where the firewalls people run keep their logs, as Options offers them.
struct UsualLogPlace {
    QString path;
    QString title;        // what it is ("ufw, Ubuntu's firewall")
    QString accessProblem; // why this user may not read it; empty when it may
};

// The usual places that exist on this machine: /var/log/ufw.log,
// /var/log/kern.log, /var/log/syslog, /var/log/messages and Windows
// Firewall's pfirewall.log (a Windows disk seen from Linux, or Windows
// itself), and "journal:" where the machine keeps a systemd journal. KESTREL_SYSTEM_ROOT, when set, is the folder they are looked for
// under instead of / (tests).
std::vector<UsualLogPlace> UsualLogPlaces();

// Why the log at `path` cannot be read by this user, said plainly with what
// to do: on Debian the system's logs are root:adm 0640, and the answer is
// "add yourself to the group adm, then log in again". Empty when it can be
// read, or is not there (yet).
QString LogAccessProblem(const QString& path);

// Whether emptying can apply to the log at `location` read in `format`
// (Auto: as its content shows): not for a file another program writes and
// rotates (the kernel firewall's and Windows Firewall's logs, any file with
// rotations beside it), which the import reads without renaming.
bool EmptyingApplies(const QString& location, LogFormat format);
// What Options says when emptying is ticked for such a log.
QString EmptyingNotAppliedText();

} // namespace kestrel
