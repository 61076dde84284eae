/*
 * Runs the file and font dialogs through Modal and turns the program's own terms into Qt's.
 * GetFileName builds one request from the start path, the filter list and the default extension,
 * then works on the answer in order: native separators, extension, length, and last the overwrite
 * question, so that both checks see the final path. An empty string stands for a cancel as well as
 * for a refused path. ChooseGridFont writes to the caller's font only after an accepted choice.
 */
#include "core/file_dialogs.h"

#include "platform/modal.h"
#include "platform/user_file.h"

#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QStringList>

namespace kestrel {

namespace {

constexpr int MaxPathLength = 255;

// Qt separates patterns by spaces, so "*.txt; *.log" becomes "*.txt *.log"; empty pieces, such as
// the one after a closing ";", are dropped.
QString qtPatterns(const QString& pattern)
{
    QStringList parts;
    for (const QString& p : pattern.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString trimmed = p.trimmed();
        parts << (trimmed == QLatin1String("*.*") ? QStringLiteral("*") : trimmed);
    }
    return parts.join(QLatin1Char(' '));
}

// An absolute file name wins over the folder; a bare name is joined to it, so "a.log" in "/logs"
// gives "/logs/a.log".
QString startPath(const QString& initialFile, const QString& initialFolder)
{
    if (initialFile.isEmpty())
        return initialFolder;
    if (initialFolder.isEmpty() || QFileInfo(initialFile).isAbsolute())
        return initialFile;
    return QDir(initialFolder).filePath(initialFile);
}

// Any suffix counts, so "notes.1" stays as it is even when the extension is "txt". "notes" becomes
// "notes.txt" when saving; when opening, only if "notes" is missing and "notes.txt" exists.
QString withDefaultExtension(const QString& path, FileDialogMode mode, const QString& extension)
{
    QString ext = extension;
    if (ext.startsWith(QLatin1Char('.')))
        ext.remove(0, 1);
    if (ext.isEmpty() || !QFileInfo(path).suffix().isEmpty())
        return path;
    const QString extended = path + QLatin1Char('.') + ext;
    if (mode == FileDialogMode::Save)
        return extended;
    return !QFileInfo::exists(path) && QFileInfo::exists(extended) ? extended : path;
}

} // namespace

QString QtFileFilter(const std::vector<FileFilter>& filters)
{
    QStringList entries;
    for (const FileFilter& f : filters) {
        const QString patterns = qtPatterns(f.pattern);
        // A description that already names its patterns ("Text Files
        // (*.txt)") would otherwise show them twice.
        QString description = f.description.trimmed();
        // Cut at the last "(", so only the closing group goes: "Logs (old) (*.log)" keeps "Logs
        // (old)".
        if (description.endsWith(QLatin1Char(')')) && description.contains(QLatin1Char('('))) {
            description.truncate(description.lastIndexOf(QLatin1Char('(')));
            description = description.trimmed();
        }
        entries << QStringLiteral("%1 (%2)").arg(description, patterns);
    }
    return entries.join(QStringLiteral(";;"));
}

QString GetFileName(QWidget* owner, FileDialogMode mode, const QString& title, const QString& initialFile,
                    const std::vector<FileFilter>& filters, const QString& initialFolder,
                    const QString& defaultExtension)
{
    FileRequest request;
    request.kind = mode == FileDialogMode::Open ? FileRequest::Open : FileRequest::Save;
    request.title = title;
    request.directory = startPath(initialFile, initialFolder);
    request.filter = QtFileFilter(filters);
    request.defaultSuffix = defaultExtension.startsWith(QLatin1Char('.')) ? defaultExtension.mid(1) : defaultExtension;
    const QString chosen = Modal::file(owner, request);
    if (chosen.isEmpty())
        return QString();
    const QString path = withDefaultExtension(QDir::toNativeSeparators(chosen), mode, defaultExtension);
    if (path.size() > MaxPathLength) {
        Modal::message(owner,
                       QStringLiteral("The path of the chosen file is longer than %1 characters:\r\n%2")
                           .arg(MaxPathLength)
                           .arg(path),
                       MsgIcon::Exclamation);
        return QString();
    }
    // The dialog asks before replacing a file it sees; a link that points
    // nowhere it takes for a free name, yet writing there would create the
    // file the link names.
    if (mode == FileDialogMode::Save && !QFileInfo::exists(path) && ResolveUserFile(path).exists
        && Modal::message(owner, QStringLiteral("File already exists, do you wish to overwrite?"), MsgIcon::Question,
                          MsgButtons::YesNo)
            != MsgResult::Yes)
        return QString();
    return path;
}

bool ChooseGridFont(QFont& font, QWidget* owner)
{
    const std::optional<QFont> chosen = Modal::font(owner, font);
    if (!chosen)
        return false;
    font.setFamily(chosen->family());
    // Qt's Bold is 700, so DemiBold at 600 comes out as not bold.
    font.setBold(chosen->weight() > 699);
    font.setItalic(chosen->italic());
    font.setUnderline(chosen->underline());
    font.setStrikeOut(chosen->strikeOut());
    // pointSizeF() is -1 for a font sized in pixels; the old size then stays. Otherwise 10.5 gives
    // 11, and the floor of 1 keeps a tiny size from rounding to 0.
    if (chosen->pointSizeF() > 0)
        font.setPointSize(std::max(1, qRound(chosen->pointSizeF())));
    return true;
}

} // namespace kestrel
