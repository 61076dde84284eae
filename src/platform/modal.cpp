/*
 * Decides who answers a modal question: a queue of prepared answers, an unattended handler, the
 * installed dialogs, or a default. Each of message(), file(), font() and colour() tries them in
 * that order and stops at the first mode that is on. In scripted mode the question becomes a
 * ModalRecord, and takeAnswer() records it and pops the next answer, so answers must be queued in
 * the order the questions will come. Everything is kept in one state object without a lock, so
 * calls belong on one thread.
 */
#include "platform/modal.h"

#include <algorithm>
#include <utility>

namespace kestrel {

namespace {

const QString kProgramTitle = QStringLiteral("Kestrel");

// One program, one thread: the scripted state is plain process-wide data.
struct ScriptState {
    bool scripted = false;
    std::deque<ModalAnswer> answers;
    std::vector<ModalRecord> asked;
    std::function<void(const ModalRecord&)> unanswered;
    Modal::UnattendedHandler unattended;
    // Borrowed, not owned.
    const ModalDialogs* dialogs = nullptr;
};

ScriptState& state()
{
    static ScriptState s;
    return s;
}

// Records the question; returns the queued answer, or nothing when the
// queue is empty (the unanswered handler has then been told).
std::optional<ModalAnswer> takeAnswer(const ModalRecord& record)
{
    ScriptState& s = state();
    // Recorded before the queue is looked at, so asked() also lists questions that found no
    // answer.
    s.asked.push_back(record);
    if (s.answers.empty()) {
        if (s.unanswered)
            s.unanswered(record);
        return std::nullopt;
    }
    ModalAnswer answer = s.answers.front();
    s.answers.pop_front();
    // The answer is already off the queue here, so one of the wrong kind is used up and the next
    // question gets the one after it. An answer without a kind fits any question: put through
    // queue() with only a button set, it cancels a file question, as its path is empty.
    if (answer.kind && *answer.kind != record.kind) {
        if (s.unanswered)
            s.unanswered(record);
        return std::nullopt;
    }
    return answer;
}

QString titleOr(const QString& title) { return title.isEmpty() ? kProgramTitle : title; }

} // namespace

std::vector<MsgResult> ModalButtonSet(MsgButtons set)
{
    switch (set) {
    case MsgButtons::Ok: return {MsgResult::Ok};
    case MsgButtons::OkCancel: return {MsgResult::Ok, MsgResult::Cancel};
    case MsgButtons::YesNo: return {MsgResult::Yes, MsgResult::No};
    case MsgButtons::YesNoCancel: return {MsgResult::Yes, MsgResult::No, MsgResult::Cancel};
    case MsgButtons::AbortRetryIgnore: return {MsgResult::Abort, MsgResult::Retry, MsgResult::Ignore};
    case MsgButtons::RetryCancel: return {MsgResult::Retry, MsgResult::Cancel};
    }
    // Reached only by a value outside the enum; the set is never empty, which front() and back()
    // on it rely on.
    return {MsgResult::Ok};
}

MsgResult ModalDefaultButton(const MessageRequest& request)
{
    const std::vector<MsgResult> set = ModalButtonSet(request.buttons);
    const int index = request.defaultButton;
    // With YesNoCancel, 1 gives No, while -1 or 3 is out of range and gives Yes.
    return (index >= 0 && index < static_cast<int>(set.size())) ? set[index] : set.front();
}

MsgResult Modal::message(QWidget* parent, const MessageRequest& given)
{
    MessageRequest request = given;
    // Filled in first, so the record, the handler and the dialog all see the same title.
    request.title = titleOr(request.title);

    if (state().scripted) {
        ModalRecord record;
        record.kind = ModalRecord::Message;
        record.message = request;
        record.title = request.title;
        const std::optional<ModalAnswer> answer = takeAnswer(record);
        if (!answer)
            return ModalDefaultButton(request);
        const std::vector<MsgResult> set = ModalButtonSet(request.buttons);
        // takeAnswer() checks only the kind, so the button is checked here: Yes queued for an
        // OkCancel box is reported and, with defaultButton 0, answered Ok.
        if (std::find(set.begin(), set.end(), answer->button) == set.end()) {
            if (state().unanswered)
                state().unanswered(record);
            return ModalDefaultButton(request);
        }
        return answer->button;
    }
    if (state().unattended)
        return state().unattended(request);

    if (state().dialogs)
        return state().dialogs->message(parent, request);
    return ModalDefaultButton(request);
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

QString Modal::file(QWidget* parent, const FileRequest& request)
{
    if (state().scripted) {
        ModalRecord record;
        record.kind = ModalRecord::File;
        record.file = request;
        record.title = request.title;
        const std::optional<ModalAnswer> answer = takeAnswer(record);
        // An empty path stands for both a cancelled dialog and a missing answer; only the
        // unanswered handler tells them apart.
        return answer ? answer->path : QString();
    }
    if (state().unattended)
        return QString();
    return state().dialogs ? state().dialogs->file(parent, request) : QString();
}

std::optional<QFont> Modal::font(QWidget* parent, const QFont& initial, const QString& title)
{
    if (state().scripted) {
        ModalRecord record;
        record.kind = ModalRecord::Font;
        // The title is recorded as given; only message() puts the program's title in place of an
        // empty one.
        record.title = title;
        const std::optional<ModalAnswer> answer = takeAnswer(record);
        return answer ? answer->font : std::nullopt;
    }
    if (state().unattended)
        return std::nullopt;
    return state().dialogs ? state().dialogs->font(parent, initial, title) : std::nullopt;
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
    return state().dialogs ? state().dialogs->colour(parent, initial, title) : std::nullopt;
}

void Modal::setUnattended(UnattendedHandler handler) { state().unattended = std::move(handler); }

void Modal::setDialogs(const ModalDialogs* dialogs) { state().dialogs = dialogs; }

void Modal::setScripted(bool on) { state().scripted = on; }
bool Modal::scripted() { return state().scripted; }
void Modal::queue(const ModalAnswer& answer) { state().answers.push_back(answer); }

void Modal::queueButton(MsgResult button)
{
    ModalAnswer answer;
    answer.button = button;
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

// This is the live list: later questions add to it and clear() empties it, so copy what must last.
const std::vector<ModalRecord>& Modal::asked() { return state().asked; }

// The mode, the handlers and the dialogs stay as they are.
void Modal::clear()
{
    state().answers.clear();
    state().asked.clear();
}

int Modal::pendingAnswers() { return static_cast<int>(state().answers.size()); }

Modal::UnansweredHandler Modal::setUnansweredHandler(UnansweredHandler handler)
{
    return std::exchange(state().unanswered, std::move(handler));
}

} // namespace kestrel
