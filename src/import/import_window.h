#pragma once

#include <QPointer>

#include <functional>

class QAction;
class QLabel;
class QTimer;

namespace kestrel {

// The parts of the main window that the import drives, handed over by the
// window once it is built. Any may be missing (tests of the engine,
// kestrel-cli, a window already closed): the import then does without it.
struct ImportWindowParts {
    // The timed import's minute tick (Timer1).
    QPointer<QTimer> updateTimer;
    // "Import ZoneAlarm Log": usable only once a log location is known.
    QPointer<QAction> importCommand;
    // The status panel that says "Auto Importing" during a timed import.
    QPointer<QLabel> autoStatus;
    // Asks the user for the firewall log's location (the Options dialog at
    // its log page); empty: nobody to ask.
    std::function<void()> askForLogLocation;
};

ImportWindowParts& ImportWindow();

} // namespace kestrel
