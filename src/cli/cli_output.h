#pragma once

// Writing to the terminal: results to standard output as bytes, messages
// in the window's words to standard error, and a progress bar.

#include <QByteArray>
#include <QString>

#include <cstdio>

namespace kestrel {

struct UserFileTarget;

void WriteBytes(std::FILE* stream, const QByteArray& bytes);
// A message of the window (CR LF lines) as terminal lines on `stream`.
void Say(std::FILE* stream, const QString& text);

// The option that lets a command replace a file that exists (export,
// print, purge --archive, summary --png).
inline const QString kOverwriteOption = QStringLiteral("--overwrite");

// The refusal of a command asked to write a file that exists in any form
// (a link to nothing too), without --overwrite.
QString AlreadyExistsText(const UserFileTarget& target);

// A bar of 40 cells on standard error when it is a terminal, redrawn only
// when it grows; cleared when it finishes.
class ProgressBar {
public:
    ProgressBar(std::FILE* err, QString caption);
    ~ProgressBar();
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;

    void show(qint64 position, qint64 size);
    void finish();

private:
    std::FILE* m_err;
    QString m_caption;
    bool m_on;
    int m_percent = -1;
};

} // namespace kestrel
