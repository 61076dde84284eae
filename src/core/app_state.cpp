/*
 * Keeps the run's one AppState, built on first use, and derives file paths, the version text and
 * colour conversions.
 */
#include "core/app_state.h"

#include "platform/recordset.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace kestrel {

namespace {

AppState& state()
{
    static AppState s;
    return s;
}

} // namespace

AppState& App() { return state(); }

void ResetAppState()
{
    state().PortsRecordset.reset();
    state().ListingRecordset.reset();
    // The new GroupColours carries a version number not used before, so a cache keyed by the old
    // one sees a change.
    state() = AppState();
}

QString ProgramFile(const QString& name)
{
    QString folder = App().ProgramFolder;
    if (folder.isEmpty())
        folder = ResolveProgramFolder();
    if (!folder.endsWith('/') && !folder.endsWith('\\'))
        folder += QDir::separator();
    return folder + name;
}

QString AppVersionText()
{
    return QStringLiteral("%1.%2%3").arg(KESTREL_VERSION_MAJOR).arg(KESTREL_VERSION_MINOR).arg(KESTREL_VERSION_PATCH);
}

QColor WinColour(quint32 bgr)
{
    // For example 25600 is 0x006400, which gives red 0, green 100, blue 0; the top byte is
    // ignored.
    return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF));
}

quint32 ToWinColour(const QColor& colour)
{
    return quint32(colour.red()) | (quint32(colour.green()) << 8) | (quint32(colour.blue()) << 16);
}

} // namespace kestrel
