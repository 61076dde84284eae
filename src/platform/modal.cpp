/*
 * Asks the user for a message button, a file, a font or a colour, or answers in the user's place.
 * message(), file(), font() and colour() look in the same order: scripted answers first, then the
 * unattended state, then a real dialog that blocks until it is closed. In scripted mode
 * takeAnswer() records the question and takes the next answer from the queue, which the queue
 * functions fill beforehand. All of it shares one ScriptState, so flags, handlers and leftover
 * answers stay until they are changed, taken or cleared.
 */
#include "platform/modal.h"

#include <QColorDialog>
#include <QFileDialog>
#include <QFontDialog>
#include <QMessageBox>
#include <QPushButton>

#include <algorithm>
#include <utility>

namespace kestrel {

namespace {

const QString kProgramTitle = QStringLiteral("Kestrel");

// One program, one thread: the scripted state is plain process-wide data.
struct ScriptState {
    bool scripted = false;
    std::deque<ModalAnswer> answers;
    // Grows with each scripted question until clear() empties it.
    std::vector<ModalRecord> asked;
    std::function<void(const ModalRecord&)> unanswered;
    // When set, message() asks it for the button, and the other three dialogs return as if
    // cancelled.
    Modal::UnattendedHandler unattended;
};

ScriptState& state()
{
    static ScriptState s;
    return s;
}

// The order counts: defaultButton is an index into it, the front is the fallback default, and the
// back answers Escape when there is no Cancel. The result is never empty, which front() and back()
// rely on.
std::vector<MsgResult> buttonsOf(MsgButtons set)
{
    switch (set) {
    case MsgButtons::Ok: return {MsgResult::Ok};
    case MsgButtons::OkCancel: return {MsgResult::Ok, MsgResult::Cancel};
    case MsgButtons::YesNo: return {MsgResult::Yes, MsgResult::No};
    case MsgButtons::YesNoCancel: return {MsgResult::Yes, MsgResult::No, MsgResult::Cancel};
    case MsgButtons::AbortRetryIgnore: return {MsgResult::Abort, MsgResult::Retry, MsgResult::Ignore};
    case MsgButtons::RetryCancel: return {MsgResult::Retry, MsgResult::Cancel};
    }
    return {MsgResult::Ok};
}

// The button a box falls back to when nobody answers: the default button,
// which is what Enter would have pressed.
MsgResult defaultOf(const MessageRequest& request)
{
    const std::vector<MsgResult> set = buttonsOf(request.buttons);
    const int index = request.defaultButton;
    // For YesNo, index 1 gives No, while 2 or -1 falls back to Yes.
    return (index >= 0 && index < static_cast<int>(set.size())) ? set[index] : set.front();
}

// Each result has its own Qt button, so message() can turn the pressed button back by comparing.
QMessageBox::StandardButton standardOf(MsgResult result)
{
    switch (result) {
    case MsgResult::Ok: return QMessageBox::Ok;
    case MsgResult::Cancel: return QMessageBox::Cancel;
    case MsgResult::Yes: return QMessageBox::Yes;
    case MsgResult::No: return QMessageBox::No;
    case MsgResult::Abort: return QMessageBox::Abort;
    case MsgResult::Retry: return QMessageBox::Retry;
    case MsgResult::Ignore: return QMessageBox::Ignore;
    }
    return QMessageBox::Ok;
}

QMessageBox::Icon iconOf(MsgIcon icon)
{
    switch (icon) {
    case MsgIcon::None: return QMessageBox::NoIcon;
    case MsgIcon::Information: return QMessageBox::Information;
    case MsgIcon::Exclamation: return QMessageBox::Warning;
    case MsgIcon::Critical: return QMessageBox::Critical;
    case MsgIcon::Question: return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}

// Records the question; returns the queued answer, or nothing when the
// queue is empty (the unanswered handler has then been told).
std::optional<ModalAnswer> takeAnswer(const ModalRecord& record)
{
    ScriptState& s = state();
    // Stored before the handler runs, so asked() already holds the question when it is called.
    s.asked.push_back(record);
    if (s.answers.empty()) {
        if (s.unanswered)
            s.unanswered(record);
        return std::nullopt;
    }
    ModalAnswer answer = s.answers.front();
    // Gone from the queue even when its kind turns out wrong: a queued font met by a message
    // question is used up, and the next question gets the answer after it. An answer without a
    // kind fits any question.
    s.answers.pop_front();
    if (answer.kind && *answer.kind != record.kind) {
        if (s.unanswered)
            s.unanswered(record);
        return std::nullopt;
    }
    return answer;
}

QString titleOr(const QString& title) { return title.isEmpty() ? kProgramTitle : title; }

} // namespace

MsgResult Modal::message(QWidget* parent, const MessageRequest& given)
{
    // A copy, because an empty title is filled in and the Help button refers to it while the box
    // runs.
    MessageRequest request = given;
    request.title = titleOr(request.title);

    if (state().scripted) {
        ModalRecord record;
        record.kind = ModalRecord::Message;
        record.message = request;
        record.title = request.title;
        const std::optional<ModalAnswer> answer = takeAnswer(record);
        if (!answer)
            return defaultOf(request);
        const std::vector<MsgResult> set = buttonsOf(request.buttons);
        // An answer the box could not give, such as Yes for OkCancel, is reported like a missing
        // one and the default is returned.
        if (std::find(set.begin(), set.end(), answer->button) == set.end()) {
            if (state().unanswered)
                state().unanswered(record);
            return defaultOf(request);
        }
        return answer->button;
    }
    // Reached only when not scripted, so queued answers win over this handler.
    if (state().unattended)
        return state().unattended(request);

    QMessageBox box(iconOf(request.icon), request.title, request.text, QMessageBox::NoButton, parent);
    box.setObjectName(QStringLiteral("ModalMessage"));
    const std::vector<MsgResult> set = buttonsOf(request.buttons);
    for (MsgResult result : set)
        box.addButton(standardOf(result));
    box.setDefaultButton(standardOf(defaultOf(request)));
    // Escape means Cancel when the set has one, else the last button, as a
    // message box of this program always answers something.
    const bool hasCancel = std::find(set.begin(), set.end(), MsgResult::Cancel) != set.end();
    box.setEscapeButton(standardOf(hasCancel ? MsgResult::Cancel : set.back()));
    if (request.help) {
        // A Help role button would close the box; this one only opens help.
        QPushButton* help = box.addButton(QMessageBox::Help);
        help->disconnect();
        // request is a local that outlives exec(), so holding it by reference is enough.
        QObject::connect(help, &QPushButton::clicked, &box, [&request] { request.help(); });
    }
    const auto pressed = static_cast<QMessageBox::StandardButton>(box.exec());
    for (MsgResult result : set) {
        if (standardOf(result) == pressed)
            return result;
    }
    // The same answer as Escape, for a box that ended without one of the buttons in its set.
    return hasCancel ? MsgResult::Cancel : set.back();
}

MsgResult Modal::message(QWidget* parent, const QString& text, MsgIcon icon, MsgButtons buttons,
                         const QString& title, int defaultButton)
{
    MessageRequest request;
    request.text = text;
    request.title = title;
    request.icon = icon;
    request.buttons = buttons;
    request.defaultButton = defaultButton;
    return message(parent, request);
}

// An empty path means cancelled, whether by the user, in unattended mode or for want of a scripted
// answer.
QString Modal::file(QWidget* parent, const FileRequest& request)
{
    if (state().scripted) {
        ModalRecord record;
        record.kind = ModalRecord::File;
        record.file = request;
        record.title = request.title;
        const std::optional<ModalAnswer> answer = takeAnswer(record);
        return answer ? answer->path : QString();
    }
    if (state().unattended)
        return QString();
    QFileDialog dialog(parent, request.title, request.directory, request.filter);
    dialog.setObjectName(QStringLiteral("ModalFileDialog"));
    switch (request.kind) {
    case FileRequest::Open:
        // The file must exist; there is no read-only box to hide in Qt.
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
        break;
    case FileRequest::Save:
        // Asks before overwriting unless told otherwise.
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        break;
    case FileRequest::Folder:
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly, true);
        break;
    }
    if (!request.defaultSuffix.isEmpty())
        dialog.setDefaultSuffix(request.defaultSuffix);
    if (dialog.exec() != QDialog::Accepted)
        return QString();
    return dialog.selectedFiles().value(0);
}

std::optional<QFont> Modal::font(QWidget* parent, const QFont& initial, const QString& title)
{
    if (state().scripted) {
        ModalRecord record;
        record.kind = ModalRecord::Font;
        record.title = title;
        const std::optional<ModalAnswer> answer = takeAnswer(record);
        // A queued answer holding no font plays a cancelled dialog without calling the unanswered
        // handler.
        return answer ? answer->font : std::nullopt;
    }
    if (state().unattended)
        return std::nullopt;
    bool ok = false;
    const QFont chosen = QFontDialog::getFont(&ok, initial, parent, title);
    // On cancel getFont() hands back the initial font, so only ok tells the two apart.
    return ok ? std::optional<QFont>(chosen) : std::nullopt;
}

std::optional<QColor> Modal::colour(QWidget* parent, const QColor& initial, const QString& title)
{
    if (state().scripted) {
        ModalRecord record;
        record.kind = ModalRecord::Colour;
        record.title = title;
        const std::optional<ModalAnswer> answer = takeAnswer(record);
        return answer ? answer->colour : std::nullopt;
    }
    if (state().unattended)
        return std::nullopt;
    const QColor chosen = QColorDialog::getColor(initial, parent, title);
    // Cancel comes back as an invalid colour; there is no separate flag.
    return chosen.isValid() ? std::optional<QColor>(chosen) : std::nullopt;
}

// An empty handler switches unattended mode off.
void Modal::setUnattended(UnattendedHandler handler) { state().unattended = std::move(handler); }

// Changes the flag alone; queued answers and records stay.
void Modal::setScripted(bool on) { state().scripted = on; }
bool Modal::scripted() { return state().scripted; }
void Modal::queue(const ModalAnswer& answer) { state().answers.push_back(answer); }

void Modal::queueButton(MsgResult button)
{
    ModalAnswer answer;
    answer.button = button;
    // The kind ties the answer to message questions; the functions below do the same for their
    // dialogs.
    answer.kind = ModalRecord::Message;
    queue(answer);
}

void Modal::queuePath(const QString& path)
{
    ModalAnswer answer;
    answer.path = path;
    answer.kind = ModalRecord::File;
    queue(answer);
}

void Modal::queueFont(const std::optional<QFont>& font)
{
    ModalAnswer answer;
    answer.font = font;
    answer.kind = ModalRecord::Font;
    queue(answer);
}

void Modal::queueColour(const std::optional<QColor>& colour)
{
    ModalAnswer answer;
    answer.colour = colour;
    answer.kind = ModalRecord::Colour;
    queue(answer);
}

// Refers to the live list, so later questions and clear() change what the caller sees.
const std::vector<ModalRecord>& Modal::asked() { return state().asked; }

// Empties both lists but leaves the scripted flag and the handlers as they are.
void Modal::clear()
{
    state().answers.clear();
    state().asked.clear();
}

// Above zero after a script has run, some queued answers were not asked for.
int Modal::pendingAnswers() { return static_cast<int>(state().answers.size()); }

// Returns the handler that was set before, so a caller can put it back afterwards.
Modal::UnansweredHandler Modal::setUnansweredHandler(UnansweredHandler handler)
{
    return std::exchange(state().unanswered, std::move(handler));
}

} // namespace kestrel
