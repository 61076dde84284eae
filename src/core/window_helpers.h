#pragma once

#include "core/helpers.h"

class QWidget;

namespace kestrel {

// Keeps a window above the others (or returns it to the normal order).
void SetTopMost(QWidget* window, bool on);

// The busy state of a long task that lets events through from a window of
// its own beside the main window (the attack analyser's scan, the bulk
// look-up): as BusyScope, so the main window and the windows over it are
// disabled and a listing fill's steps and the timed import wait, but `own`
// is enabled again for its Stop button.
class BusyBeside {
public:
    explicit BusyBeside(QWidget* own);
    ~BusyBeside();
    BusyBeside(const BusyBeside&) = delete;
    BusyBeside& operator=(const BusyBeside&) = delete;

private:
    bool m_was;
};
} // namespace kestrel
