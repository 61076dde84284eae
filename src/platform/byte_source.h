#pragma once

#include <QString>

namespace kestrel {

// Where a reader's bytes come from: a plain file, a compressed one read
// through zlib, or in tests a source that fails half-way, which a real file
// on Linux will not do on demand.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Up to `max` bytes into `data`; 0 at the end, -1 on failure.
    virtual qint64 read(char* data, qint64 max) = 0;
    // Length when known at open, else -1.
    virtual qint64 size() const = 0;
    // What progress may count on when the length is not known: a guess
    // (the length a compressed file's trailer gives), -1 without one.
    virtual qint64 sizeGuess() const { return size(); }
    virtual QString errorString() const = 0;
    // Moves the next read to `offset` bytes from the start; false when the
    // source cannot (the caller then reads and drops what lies between).
    virtual bool seekTo(qint64 offset)
    {
        (void)offset;
        return false;
    }
};

} // namespace kestrel
