/*
 * Checks how the program's modal questions are answered, both from a script and by real message
 * boxes. In scripted mode a question takes the next queued answer and is recorded; without a
 * fitting answer it falls back to its default button or to cancelled, and a handler is told. With
 * scripting off the question goes to the installed dialogs, and a timer set beforehand presses the
 * buttons. Mode, dialogs, queue and record belong to Modal and are shared by the tests, so a test
 * that changes the mode or the dialogs has to put them back before it ends.
 */
#include "platform/modal.h"
#include "platform/modal_dialogs.h"
#include "support/test_env.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

namespace kestrel {
namespace {

// Collects the questions nobody answered, instead of failing the test, and
// puts the usual handler back afterwards.
class ExpectUnanswered {
public:
    ExpectUnanswered()
    {
        // The handler keeps a pointer to this object, so the object must stay where it was built
        // for as long as the handler is installed.
        m_previous = Modal::setUnansweredHandler([this](const ModalRecord& r) { unanswered.push_back(r); });
    }
    // A destructor's body runs before the members are destroyed, so no question can reach the
    // handler once the vector is gone.
    ~ExpectUnanswered() { Modal::setUnansweredHandler(m_previous); }
    std::vector<ModalRecord> unanswered;

private:
    Modal::UnansweredHandler m_previous;
};

TEST(Modal, ScriptedAnswersAreTakenInOrderAndQuestionsRecorded)
{
    test::TestHome home(false);
    // The four kinds of answer wait in one queue, so they must be queued in the order in which the
    // questions are asked below.
    Modal::queueButton(MsgResult::No);
    Modal::queuePath(QStringLiteral("/tmp/a.txt"));
    Modal::queueFont(QFont(QStringLiteral("Arial"), 10));
    Modal::queueColour(QColor(1, 2, 3));
    EXPECT_EQ(Modal::pendingAnswers(), 4);

    // The scripted No wins over the default, which is button 2, counted from 0: Cancel.
    EXPECT_EQ(Modal::message(nullptr, QStringLiteral("Delete?"), MsgIcon::Question, MsgButtons::YesNoCancel,
                             QStringLiteral("Delete Entry?"), 2),
              MsgResult::No);
    FileRequest open;
    open.title = QStringLiteral("Select email header file");
    open.filter = QStringLiteral("Text Files (*.txt);;All Files (*.*)");
    EXPECT_EQ(Modal::file(nullptr, open), QStringLiteral("/tmp/a.txt"));
    EXPECT_EQ(Modal::font(nullptr, QFont())->family(), QStringLiteral("Arial"));
    EXPECT_EQ(*Modal::colour(nullptr, QColor(), QStringLiteral("Pick")), QColor(1, 2, 3));
    EXPECT_EQ(Modal::pendingAnswers(), 0);

    const std::vector<ModalRecord>& asked = Modal::asked();
    ASSERT_EQ(asked.size(), 4u);
    EXPECT_EQ(asked[0].kind, ModalRecord::Message);
    EXPECT_EQ(asked[0].message.text, QStringLiteral("Delete?"));
    EXPECT_EQ(asked[0].message.title, QStringLiteral("Delete Entry?"));
    EXPECT_EQ(asked[0].message.icon, MsgIcon::Question);
    EXPECT_EQ(asked[0].message.buttons, MsgButtons::YesNoCancel);
    EXPECT_EQ(asked[0].message.defaultButton, 2);
    EXPECT_EQ(asked[1].kind, ModalRecord::File);
    EXPECT_EQ(asked[1].file.filter, open.filter);
    EXPECT_EQ(asked[1].title, open.title);
    EXPECT_EQ(asked[2].kind, ModalRecord::Font);
    EXPECT_EQ(asked[3].kind, ModalRecord::Colour);
    EXPECT_EQ(asked[3].title, QStringLiteral("Pick"));

    // The records are checked before this call because it empties them.
    Modal::clear();
    EXPECT_TRUE(Modal::asked().empty());
}

TEST(Modal, TitleDefaultsToProgramTitle)
{
    test::TestHome home(false);
    Modal::queueButton(MsgResult::Ok);
    Modal::message(nullptr, QStringLiteral("No data"), MsgIcon::Information);
    ASSERT_EQ(Modal::asked().size(), 1u);
    // The title is kept twice, in the message request and in the record itself, and the default
    // has to reach both.
    EXPECT_EQ(Modal::asked()[0].message.title, QStringLiteral("Kestrel"));
    EXPECT_EQ(Modal::asked()[0].title, QStringLiteral("Kestrel"));
}

TEST(Modal, UnansweredQuestionTakesDefaultOrCancelAndIsReported)
{
    test::TestHome home(false);
    ExpectUnanswered expect;
    // defaultButton counts from 0 in the order the set's name gives: 1 in AbortRetryIgnore is
    // Retry, 2 in YesNoCancel is Cancel.
    struct Case {
        MsgButtons buttons;
        int defaultButton;
        MsgResult expected;
    };
    const Case cases[] = {
        {MsgButtons::Ok, 0, MsgResult::Ok},
        {MsgButtons::YesNoCancel, 2, MsgResult::Cancel},
        {MsgButtons::YesNo, 1, MsgResult::No},
        {MsgButtons::AbortRetryIgnore, 1, MsgResult::Retry},
        {MsgButtons::OkCancel, 7, MsgResult::Ok},   // out of range: the first button
    };
    for (const Case& c : cases)
        EXPECT_EQ(Modal::message(nullptr, QStringLiteral("q"), MsgIcon::Question, c.buttons, QString(), c.defaultButton),
                  c.expected);
    // These three have no default button to fall back on, so unanswered means cancelled: an empty
    // path or an empty optional.
    EXPECT_TRUE(Modal::file(nullptr, FileRequest()).isEmpty());
    EXPECT_FALSE(Modal::font(nullptr, QFont()).has_value());
    EXPECT_FALSE(Modal::colour(nullptr, QColor()).has_value());
    // Five messages and three dialogs make eight. An unanswered question goes to the handler and
    // is also recorded as asked.
    EXPECT_EQ(expect.unanswered.size(), std::size(cases) + 3);
    EXPECT_EQ(Modal::asked().size(), std::size(cases) + 3);
}

TEST(Modal, MisScriptedAnswersAreReportedAndTheDefaultTaken)
{
    test::TestHome home(false);
    ExpectUnanswered expect;
    Modal::queuePath(QStringLiteral("/tmp/x"));   // meant for a file dialog
    EXPECT_EQ(Modal::message(nullptr, QStringLiteral("Sure?"), MsgIcon::Question, MsgButtons::YesNo, QString(), 1),
              MsgResult::No);
    Modal::queueButton(MsgResult::Retry);         // not a button of Yes/No
    // No default button is passed, so the fallback is the first one, Yes.
    EXPECT_EQ(Modal::message(nullptr, QStringLiteral("Sure?"), MsgIcon::Question, MsgButtons::YesNo), MsgResult::Yes);
    Modal::queueButton(MsgResult::Ok);            // meant for a message box
    // The empty path also shows that a misfit answer is used up: had /tmp/x stayed in the queue,
    // this question would have received it.
    EXPECT_TRUE(Modal::file(nullptr, FileRequest()).isEmpty());
    EXPECT_EQ(expect.unanswered.size(), 3u);
    // A plain queued answer fits any question.
    ModalAnswer any;
    any.path = QStringLiteral("/tmp/y");
    Modal::queue(any);
    EXPECT_EQ(Modal::file(nullptr, FileRequest()), QStringLiteral("/tmp/y"));
    // Still three: the plain answer was accepted, so the handler was not called again.
    EXPECT_EQ(expect.unanswered.size(), 3u);
}

// A program without windows installs no dialogs (kestrel-cli links none):
// a question nobody can be shown takes the answer Enter would have given,
// or is cancelled, and never waits.
TEST(Modal, WithoutDialogsAQuestionTakesItsDefault)
{
    test::TestHome home(false);
    // With scripting off the question would go to the dialogs, and the next line takes those away,
    // which leaves the default as the one answer possible.
    Modal::setScripted(false);
    Modal::setDialogs(nullptr);
    EXPECT_EQ(Modal::message(nullptr, QStringLiteral("Sure?"), MsgIcon::Question, MsgButtons::YesNoCancel, QString(), 1),
              MsgResult::No);
    EXPECT_EQ(Modal::message(nullptr, QStringLiteral("Done."), MsgIcon::Information), MsgResult::Ok);
    EXPECT_TRUE(Modal::file(nullptr, FileRequest()).isEmpty());
    EXPECT_FALSE(Modal::font(nullptr, QFont()).has_value());
    // The starting colour passed in is not handed back as if it had been chosen.
    EXPECT_FALSE(Modal::colour(nullptr, QColor(1, 2, 3)).has_value());
    // The dialogs must be back before the tests below, which wait for a real box to appear.
    InstallModalDialogs();
    Modal::setScripted(true);
}

// The real message box: button set, default button and the answer of the
// button pressed. The box is answered from a timer while exec() runs.
TEST(Modal, RealMessageBoxHasTheAskedButtonsAndDefault)
{
    test::TestHome home(false);
    Modal::setScripted(false);
    // In each row the button pressed differs from the default, so the expected result can come
    // from the click but not from a fallback.
    struct Case {
        MsgButtons buttons;
        int defaultButton;
        QMessageBox::StandardButton expectedDefault;
        QMessageBox::StandardButton press;
        MsgResult expected;
    };
    const Case cases[] = {
        {MsgButtons::YesNoCancel, 2, QMessageBox::Cancel, QMessageBox::Yes, MsgResult::Yes},
        {MsgButtons::YesNo, 0, QMessageBox::Yes, QMessageBox::No, MsgResult::No},
        {MsgButtons::OkCancel, 1, QMessageBox::Cancel, QMessageBox::Ok, MsgResult::Ok},
        {MsgButtons::RetryCancel, 0, QMessageBox::Retry, QMessageBox::Cancel, MsgResult::Cancel},
    };
    for (const Case& c : cases) {
        int buttonCount = 0;
        QMessageBox::StandardButton shownDefault = QMessageBox::NoButton;
        QString title;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        // Set before the call because message() does not return until the box is answered. A zero
        // timer fires once events are processed, which happens inside exec(), when the box is
        // already the active modal widget. The captured locals are still alive then.
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->objectName(), QStringLiteral("ModalMessage"));
            buttonCount = static_cast<int>(box->buttons().size());
            shownDefault = box->standardButton(box->defaultButton());
            title = box->windowTitle();
            icon = box->icon();
            // The click comes last: it ends exec(), so everything to be checked has to be read
            // from the box before it.
            box->button(c.press)->click();
        });
        EXPECT_EQ(Modal::message(nullptr, QStringLiteral("text"), MsgIcon::Exclamation, c.buttons, QString(),
                                 c.defaultButton),
                  c.expected);
        EXPECT_EQ(shownDefault, c.expectedDefault);
        EXPECT_EQ(title, QStringLiteral("Kestrel"));
        // An Exclamation icon is shown as Qt's Warning.
        EXPECT_EQ(icon, QMessageBox::Warning);
        EXPECT_GE(buttonCount, 2);
    }
    Modal::setScripted(true);
}

TEST(Modal, HelpButtonCallsBackAndLeavesTheBoxOpen)
{
    test::TestHome home(false);
    Modal::setScripted(false);
    int helped = 0;
    bool openAfterHelp = false;
    MessageRequest request;
    request.text = QStringLiteral("You have only selected a single hit for your email report");
    request.title = QStringLiteral("Warning");
    request.icon = MsgIcon::Exclamation;
    // Setting the callback is what asks for a Help button; the request names no buttons itself,
    // and the box still offers Ok.
    request.help = [&] { ++helped; };
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        box->button(QMessageBox::Help)->click();
        // Lets pending events run first, so a box that was about to close would be seen as closed
        // in the next line.
        QApplication::processEvents();
        openAfterHelp = box->isVisible();
        box->button(QMessageBox::Ok)->click();
    });
    // Help is not an answer: the call returns with the later Ok.
    EXPECT_EQ(Modal::message(nullptr, request), MsgResult::Ok);
    EXPECT_EQ(helped, 1);
    EXPECT_TRUE(openAfterHelp);
    Modal::setScripted(true);
}

} // namespace
} // namespace kestrel
