#pragma once

class QWidget;

namespace kestrel {

// What the windows and messages below the shell need of the program's main
// window, without knowing it: the widget their dialogs and message boxes
// belong to (and are placed over or beside), and its input, which the busy
// state takes away. The shell's main window is the host and installs itself
// while it exists; kestrel-cli and the tests of one subsystem run without
// one (dialogs then have no owner, and busy disables nothing).
class WindowHost {
public:
    virtual ~WindowHost() = default;
    virtual QWidget* ownerWidget() = 0;
    virtual void setInputEnabled(bool enabled) = 0;
    // Brings the window to the front with the input focus (after a long
    // task that showed its progress over it).
    virtual void activate() = 0;
};

// Installs the host (null: none).
void SetWindowHost(WindowHost* host);
WindowHost* Host();
// The host's owner widget, or null without a host.
QWidget* DialogOwner();

} // namespace kestrel
