#pragma once

#include <QByteArray>
#include <QString>

#include <initializer_list>

namespace kestrel::test {

// A real gzip file at `path`, made by zlib as gzip(1) makes one: one member
// per text given, one after another (as `cat a.gz b.gz` leaves them).
// False when it could not be written.
bool WriteGzip(const QString& path, std::initializer_list<QByteArray> members);
bool WriteGzip(const QString& path, const QByteArray& text);

// The same text compressed in memory, as the bytes of a gzip file.
QByteArray Gzipped(const QByteArray& text);

} // namespace kestrel::test
