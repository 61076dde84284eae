#pragma once

#include <QDialog>

#include <functional>
#include <utility>

namespace kestrel {

// How a modal window of the program is run. Normally exec(). A test sets a
// script instead: the window is shown without blocking, the script plays
// the user (fills boxes, clicks buttons), and a window the script left open
// counts as cancelled. Nothing ever waits for a person in a test.
template <class Dialog>
class DialogScript {
public:
    using Script = std::function<void(Dialog&)>;

    static void set(Script script) { slot() = std::move(script); }
    static void clear() { slot() = nullptr; }
    static bool active() { return bool(slot()); }

    static int run(Dialog& dialog)
    {
        if (!slot())
            return dialog.exec();
        dialog.setResult(QDialog::Rejected);
        dialog.show();
        slot()(dialog);
        if (dialog.isVisible())
            dialog.reject();
        return dialog.result();
    }

    // Sets a script for the life of a test scope.
    class Scope {
    public:
        explicit Scope(Script script) { set(std::move(script)); }
        ~Scope() { clear(); }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;
    };

private:
    static Script& slot()
    {
        static Script script;
        return script;
    }
};

} // namespace kestrel
