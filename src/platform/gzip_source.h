#pragma once

#include "platform/byte_source.h"

#include <QByteArrayView>
#include <QString>

#include <memory>

namespace kestrel {

// Whether bytes begin as a gzip file does (the two magic bytes).
bool LooksGzipped(QByteArrayView head);

// A gzip file (as logrotate leaves `ufw.log.2.gz`) read as the text it
// holds, through zlib in this process: no child process, nothing written.
// Several members one after another read as one text, as gunzip gives it.
// A file cut short (still being compressed, or damaged) reads up to the cut
// and then fails with "... is cut short"; a damaged stream fails with
// zlib's reason. Only a regular file is opened. size() is -1: the length of
// the text is not known before it is read; sizeGuess() is what the last
// member's trailer says (exact for what gzip writes below 4 GiB).
std::unique_ptr<ByteSource> OpenGzipSource(const QString& path, QString* error = nullptr);

} // namespace kestrel
