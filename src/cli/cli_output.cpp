/*
 * Turns Qt strings into UTF-8 bytes on a C stream. Say evens out the line ends first, while the
 * progress bar writes its bytes directly, because a line that is redrawn must not end in a line
 * feed. The bar remembers the last percentage drawn, with -1 for nothing on screen; finishing,
 * which the destructor does too, resets it.
 */
#include "cli/cli_output.h"

#include "platform/console.h"
#include "platform/user_file.h"

#include <QDir>

#include <algorithm>

namespace kestrel {

namespace {

// The window's texts use CR LF (and a lone CR now and then); a terminal
// wants line feeds.
QByteArray consoleText(const QString& text)
{
    QString t = text;
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    // Must follow the CR LF replacement, or each pair would become two line feeds.
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    while (t.endsWith(QLatin1Char('\n')))
        t.chop(1);
    return t.toUtf8() + '\n';
}

} // namespace

QString AlreadyExistsText(const UserFileTarget& target)
{
    const QString named = QDir::toNativeSeparators(target.named);
    if (target.isLink)
        return QStringLiteral("%1 already exists (a link to %2); give --overwrite to replace the file it names.")
            .arg(named, QDir::toNativeSeparators(target.resolved));
    return QStringLiteral("%1 already exists; give --overwrite to replace it.").arg(named);
}

void WriteBytes(std::FILE* stream, const QByteArray& bytes)
{
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stream);
}

void Say(std::FILE* stream, const QString& text)
{
    WriteBytes(stream, consoleText(text));
}

ProgressBar::ProgressBar(std::FILE* err, QString caption)
    : m_err(err), m_caption(std::move(caption)), m_on(StandardErrorIsTerminal())
{
}

ProgressBar::~ProgressBar()
{
    finish();
}

void ProgressBar::show(qint64 position, qint64 size)
{
    if (!m_on || size <= 0)
        return;
    // Position 1 of 3 gives 33. The clamp keeps the count of blank cells below from going
    // negative.
    const int percent = int(std::clamp<qint64>(position * 100 / size, 0, 100));
    if (percent == m_percent)
        return;
    m_percent = percent;
    // 33 percent fills 13 cells and leaves 27 blank.
    const int cells = percent * 40 / 100;
    const QByteArray bar = "\r" + m_caption.toUtf8() + " [" + QByteArray(cells, '#') + QByteArray(40 - cells, ' ') + "] "
        + QByteArray::number(percent) + "%";
    WriteBytes(m_err, bar);
    std::fflush(m_err);
}

void ProgressBar::finish()
{
    if (m_on && m_percent >= 0) {
        // The bar's line is cleared for whatever comes next.
        WriteBytes(m_err, "\r" + QByteArray(60, ' ') + "\r");
        std::fflush(m_err);
    }
    m_percent = -1;
}

} // namespace kestrel
