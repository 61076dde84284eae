#pragma once

#include "core/colour_groups.h"

#include <QColor>
#include <QString>


#include <array>
#include <memory>

namespace kestrel {

class Recordset;

// Program-wide state shared by the routines of every subsystem, under the
// names the routines use. One instance for the run (App()); tests reset it.
struct AppState {
    bool DiagMode = false;
    QString ProgramFolder;        // always ends in a separator
    QString DatabasePath;
    QString CurrentLog = QStringLiteral("Kestrel");
    QString LogLocation;
    bool StartingUp = false;

    // The listing's own state (CurrentQuery, ReportActive, the sort and the
    // selection) is kept by the listing: browser/listing_state.h.

    int UpdateCountdown = 0;
    bool DetailsOpen = false;
    bool ColouringOn = true;
    int WinHeight = 7680;         // twips, last normal size
    int WinWidth = 9240;

    // Colour groups: names 0-9, colours 0-15 as 0x00BBGGRR values.
    std::array<QString, 10> GroupNames;
    GroupColourTable GroupColours;

    std::unique_ptr<Recordset> PortsRecordset;
    std::unique_ptr<Recordset> ListingRecordset;

};

AppState& App();
// Back to a fresh state (tests): drops recordsets and every value. The
// database is closed by ResetDb() (database/data_access.h), which calls this.
void ResetAppState();

// The program folder (the writable one, see core/program_folders.h):
// $KESTREL_HOME when set, else the executable's folder, else for an
// installed program $XDG_DATA_HOME/Kestrel; always with a trailing
// separator.
QString ResolveProgramFolder();
// A file name in the program folder.
QString ProgramFile(const QString& name);

// The version as the window caption writes it: "1.01" for 1.0.1.
QString AppVersionText();

// A Windows colour value (red in the low byte) as a QColor and back.
QColor WinColour(quint32 bgr);
quint32 ToWinColour(const QColor& colour);

} // namespace kestrel
