#pragma once

#include "import/line_reader.h"

#include <algorithm>

namespace kestrel::test {

// Bytes from memory, in chunks of a chosen size (so block edges fall
// anywhere), optionally failing after a given number of bytes as a file on a
// vanished share or a failing disk would.
class MemorySource final : public ByteSource {
public:
    explicit MemorySource(QByteArray bytes, qsizetype chunk = 1 << 20)
        : m_bytes(std::move(bytes)), m_chunk(chunk) {}

    void failAfter(qint64 bytes, const QString& error)
    {
        m_failAt = bytes;
        m_failure = error;
    }

    qint64 read(char* data, qint64 max) override
    {
        if (m_failAt >= 0 && m_pos >= m_failAt)
            return -1;
        qint64 n = std::min<qint64>({max, qint64(m_chunk), m_bytes.size() - m_pos});
        if (m_failAt >= 0)
            n = std::min<qint64>(n, m_failAt - m_pos);
        std::copy_n(m_bytes.constData() + m_pos, n, data);
        m_pos += n;
        return n;
    }
    qint64 size() const override { return m_bytes.size(); }
    QString errorString() const override { return m_failure; }

private:
    QByteArray m_bytes;
    qsizetype m_chunk;
    qint64 m_pos = 0;
    qint64 m_failAt = -1;
    QString m_failure;
};

} // namespace kestrel::test
