#pragma once

#include <QString>
#include <QStringList>

namespace kestrel {

// The files a log location stands for: the file itself and the rotations
// a log rotator or the firewall left beside it, oldest first, the location
// itself last. For /var/log/ufw.log that is ufw.log.4.gz ... ufw.log.2.gz,
// ufw.log.1, ufw.log (logrotate's numbers, highest oldest), or
// ufw.log-20270101.gz ... (its dates, with `dateext`); for pfirewall.log,
// pfirewall.log.old, pfirewall.log. Only regular files are listed; names
// of the program's own (NAME.err, NAME.tmp) never are. A number that is
// there both plain and compressed is the moment the rotator compresses it:
// the plain file is whole, the compressed one may not be yet, so only the
// plain one is listed. The location is listed when it is a file; rotations
// are listed even when it is not there (between a rotation's rename and
// the writer's new file).
QStringList LogRotationSet(const QString& location);

// Rotations beside the location packed in a way the import does not read
// (xz, bzip2, zstd: logrotate's compresscmd set to another program) that
// are newer than every rotation it reads: one made straight from the log
// may hold lines no import read. (Older ones were read before they were
// packed, as logrotate's delaycompress leaves the newest one plain.) The
// import says they were passed over.
QStringList UnreadableRotations(const QString& location);

// Whether any rotation lies beside the location: a file that something
// else rotates, which the import must never rename or delete.
bool HasRotations(const QString& location);

} // namespace kestrel
