#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <optional>
#include <vector>

class QWidget;

namespace kestrel {

// Every modal question the program asks goes through here: message boxes,
// file and folder pickers, the font and colour dialogs. In the window
// program the real Qt dialog is shown (the dialogs installed with
// setDialogs, platform/modal_dialogs.h). Tests switch on scripted mode: each
// question takes the next answer queued in advance and is recorded, so no
// test ever blocks and every test can read back what was asked.

enum class MsgIcon { None, Information, Exclamation, Critical, Question };
// Button sets of the message box, as the program's messages name them.
enum class MsgButtons { Ok, OkCancel, YesNo, YesNoCancel, AbortRetryIgnore, RetryCancel };
enum class MsgResult { Ok, Cancel, Yes, No, Abort, Retry, Ignore };

struct MessageRequest {
    QString text;
    QString title;
    MsgIcon icon = MsgIcon::None;
    MsgButtons buttons = MsgButtons::Ok;
    int defaultButton = 0;   // 0 = first button of the set, 1 = second, ...
    // When set, the box also has a "Help" button that calls this and leaves
    // the box open (the caller opens the help page at its context).
    std::function<void()> help;
};

struct FileRequest {
    enum Kind { Open, Save, Folder };
    Kind kind = Open;
    QString title;
    QString directory;       // initial folder or file
    QString filter;          // Qt filter text ("Text files (*.txt);;All files (*)")
    QString defaultSuffix;   // added to a typed name without one ("txt")
};

// One asked question, as a test reads it back.
struct ModalRecord {
    enum Kind { Message, File, Font, Colour };
    Kind kind = Message;
    MessageRequest message;
    FileRequest file;
    QString title;
};

// What a test asked to be answered; only the member matching the question
// is read.
struct ModalAnswer {
    MsgResult button = MsgResult::Ok;
    QString path;                 // file and folder dialogs: empty = cancelled
    std::optional<QFont> font;    // font dialog: nullopt = cancelled
    std::optional<QColor> colour; // colour dialog: nullopt = cancelled
    // Set by the queue helpers. An answer meant for another kind of
    // question, or a button the box does not have, is a scripting mistake:
    // it is reported like an unanswered question and the default is taken.
    std::optional<ModalRecord::Kind> kind;
};

// The real dialogs, for a program with windows. The engine knows them only
// through this face, so a program without windows (kestrel-cli) links no
// widget code.
class ModalDialogs {
public:
    virtual ~ModalDialogs() = default;
    virtual MsgResult message(QWidget* parent, const MessageRequest& request) const = 0;
    virtual QString file(QWidget* parent, const FileRequest& request) const = 0;
    virtual std::optional<QFont> font(QWidget* parent, const QFont& initial, const QString& title) const = 0;
    virtual std::optional<QColor> colour(QWidget* parent, const QColor& initial, const QString& title) const = 0;
};

// The buttons of a set, in the order the box shows them.
std::vector<MsgResult> ModalButtonSet(MsgButtons set);
// The button a box falls back to when nobody answers: the default button,
// which is what Enter would have pressed.
MsgResult ModalDefaultButton(const MessageRequest& request);

class Modal {
public:
    static MsgResult message(QWidget* parent, const MessageRequest& request);
    // Shorthand: a message with the program title "Kestrel" unless given.
    static MsgResult message(QWidget* parent, const QString& text, MsgIcon icon,
                             MsgButtons buttons = MsgButtons::Ok,
                             const QString& title = QString(), int defaultButton = 0);
    // Empty text when cancelled.
    static QString file(QWidget* parent, const FileRequest& request);
    static std::optional<QFont> font(QWidget* parent, const QFont& initial, const QString& title = QString());
    static std::optional<QColor> colour(QWidget* parent, const QColor& initial, const QString& title = QString());

    // --- unattended mode, for a program without a window (kestrel-cli) ---
    // Every message goes to `handler`, which tells it and answers it; file,
    // folder, font and colour questions are cancelled. No Qt dialog is
    // made, so this works under a plain QCoreApplication. An empty handler
    // ends the mode. Scripted mode, when on, still comes first.
    using UnattendedHandler = std::function<MsgResult(const MessageRequest&)>;
    static void setUnattended(UnattendedHandler handler);

    // --- the real dialogs ---
    // Shown when neither scripted nor unattended mode answers. Without them
    // (nullptr, the default) a message takes its default button and the
    // other questions are cancelled. The dialogs must outlive their use.
    static void setDialogs(const ModalDialogs* dialogs);

    // --- scripted mode, for tests ---
    static void setScripted(bool on);
    static bool scripted();
    static void queue(const ModalAnswer& answer);
    static void queueButton(MsgResult button);
    static void queuePath(const QString& path);
    static void queueFont(const std::optional<QFont>& font);
    static void queueColour(const std::optional<QColor>& colour);
    // Questions asked since the last clear, oldest first.
    static const std::vector<ModalRecord>& asked();
    static void clear();          // forget answers and records
    static int pendingAnswers();
    // A question with no answer queued in scripted mode: the default button
    // (or cancel) is taken, and the handler, when set, is told (tests fail
    // on it). Returns the handler it replaces, so a test expecting an
    // unanswered question can put the usual one back.
    using UnansweredHandler = std::function<void(const ModalRecord&)>;
    static UnansweredHandler setUnansweredHandler(UnansweredHandler handler);
};

} // namespace kestrel
