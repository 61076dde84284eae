#pragma once

#include <QString>

#include <vector>

class QFont;
class QWidget;

namespace kestrel {

// One entry of a file dialog's type list: "Text Files" with "*.txt".
// Several patterns are separated by ";" ("*.txt;*.log").
struct FileFilter {
    QString description;
    QString pattern;
};

enum class FileDialogMode { Open, Save };

// The Qt filter text for the list, first entry first (it is preselected).
// "*.*" becomes "*", since on this platform a file need not have a dot.
QString QtFileFilter(const std::vector<FileFilter>& filters);

// The open or save dialog through the modal layer. Returns the chosen full
// path, or empty when cancelled. The open dialog only accepts an existing
// file; the save dialog asks before replacing one (a link to nothing too). `initialFile` may be a
// full path or a name inside `initialFolder`. A chosen name without an
// extension gets `defaultExtension` (save: always; open: when only the name
// with it exists). A path longer than 255 characters is refused with a
// message, since every box and field that keeps such a path holds 255.
QString GetFileName(QWidget* owner, FileDialogMode mode, const QString& title, const QString& initialFile,
                    const std::vector<FileFilter>& filters, const QString& initialFolder = QString(),
                    const QString& defaultExtension = QString());

// The font dialog for the grid's font. On OK `font` takes the chosen face,
// bold, italic, underline, strike-out and the size in whole points, and the
// result is true; on Cancel `font` is left as it was.
bool ChooseGridFont(QFont& font, QWidget* owner = nullptr);

} // namespace kestrel
