#include "import/problem_entries.h"

#include "core/diagnostics.h"
#include "import/line_reader.h"

namespace kestrel {

ProblemEntryFile::ProblemEntryFile(const QString& logFile)
    : m_file(logFile + QStringLiteral(".err"))
{
}

bool ProblemEntryFile::fail(const QString& error)
{
    if (m_error.isEmpty())
        m_error = error;
    ++m_notSaved;
    return false;
}

bool ProblemEntryFile::SaveProblemEntry(LineReader& lines)
{
    // Once the file has failed it stays failed for the run: a line half
    // written after a failure would only garble the file further.
    if (m_broken)
        return fail(m_error);
    if (!m_file.isOpen() && !m_file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        m_broken = true;
        return fail(m_file.errorString());
    }
    const bool copied = lines.copyLine([this](QByteArrayView piece) {
        return m_file.write(piece.data(), piece.size()) == piece.size();
    });
    if (!copied || m_file.write("\r\n", 2) != 2) {
        m_broken = true;
        // A failing write or a failing read of the line's tail: either way
        // the line is not whole in the file.
        return fail(m_file.error() != QFileDevice::NoError ? m_file.errorString() : lines.errorString());
    }
    ++m_saved;
    LogStep(QStringLiteral("Problem entry saved in error file"), QString());
    return true;
}

bool ProblemEntryFile::flush()
{
    if (!m_file.isOpen())
        return !m_broken;
    if (!m_file.flush()) {
        m_broken = true;
        if (m_error.isEmpty())
            m_error = m_file.errorString();
        return false;
    }
    return !m_broken;
}

} // namespace kestrel
