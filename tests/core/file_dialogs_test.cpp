/*
 * Checks how file and font choices are asked for and how the answers are cleaned up before a
 * caller gets them. Answers are queued in the shared Modal layer first, then GetFileName or
 * ChooseGridFont runs and takes them in order, and the requests it made are read back from
 * Modal::asked(). The tests cover the filter text, the starting path, the default extension, the
 * length limit and what a cancelled dialog leaves behind.
 */
#include "core/file_dialogs.h"
#include "platform/modal.h"
#include "support/qt_text.h"
#include "support/test_env.h"

#include <QDir>
#include <QFont>

#include <gtest/gtest.h>

using namespace kestrel;

namespace {

const std::vector<FileFilter> kTextAndAll = {{s("Text Files"), s("*.txt")}, {s("All Files"), s("*.*")}};

} // namespace

TEST(QtFileFilter, ConvertsTheTypeList)
{
    // The pattern *.* becomes *, which also matches names without a dot. Semicolons between
    // patterns become spaces, entries are joined by two semicolons, and an empty list gives empty
    // text.
    const struct {
        std::vector<FileFilter> filters;
        const char* expected;
    } cases[] = {
        {kTextAndAll, "Text Files (*.txt);;All Files (*)"},
        // A description that already names its patterns is not doubled.
        {{{s("Text Files (*.txt)"), s("*.txt")}, {s("All Files (*.*)"), s("*.*")}}, "Text Files (*.txt);;All Files (*)"},
        {{{s("Logs"), s("*.txt;*.log")}}, "Logs (*.txt *.log)"},
        {{}, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QtFileFilter(c.filters).toStdString(), std::string(c.expected));
}

TEST(GetFileName, AsksThroughTheModalLayer)
{
    test::TestHome home;
    // The answer has to be waiting before the call, because GetFileName asks while it runs.
    Modal::queuePath(home.file("chosen.txt"));
    const QString chosen = GetFileName(nullptr, FileDialogMode::Open, s("Select email header file"), s("start.txt"),
                                       kTextAndAll, home.folder());
    EXPECT_EQ(chosen, QDir::toNativeSeparators(home.file("chosen.txt")));
    ASSERT_EQ(Modal::asked().size(), 1u);
    const ModalRecord& asked = Modal::asked()[0];
    EXPECT_EQ(asked.kind, ModalRecord::File);
    EXPECT_EQ(asked.file.kind, FileRequest::Open);
    EXPECT_EQ(asked.file.title, s("Select email header file"));
    // The bare name start.txt is joined to the initial folder, and the request carries the result
    // in its directory field. Cleaning both sides keeps the spelling of the path out of the
    // comparison.
    EXPECT_EQ(QDir::cleanPath(asked.file.directory), QDir::cleanPath(home.file("start.txt")));
    EXPECT_EQ(asked.file.filter, s("Text Files (*.txt);;All Files (*)"));

    // A full initial path is used as it is; cancelling gives nothing.
    Modal::clear();
    // An empty path plays the part of a cancelled dialog.
    Modal::queuePath(QString());
    EXPECT_TRUE(GetFileName(nullptr, FileDialogMode::Save, s("t"), s("/elsewhere/x.txt"), kTextAndAll, home.folder()).isEmpty());
    ASSERT_EQ(Modal::asked().size(), 1u);
    EXPECT_EQ(Modal::asked()[0].file.kind, FileRequest::Save);
    EXPECT_EQ(Modal::asked()[0].file.directory, s("/elsewhere/x.txt"));
}

TEST(GetFileName, DefaultExtension)
{
    test::TestHome home;
    // The Open cases below depend on these two files being on disk: only.txt has the extension and
    // bare has none.
    home.writeFile("only.txt", "x");
    home.writeFile("bare", "x");
    // Save adds the extension to a name that has none, so out becomes out.txt and out.csv stays.
    // Open adds it just where that finds a file; none matches nothing either way and comes back
    // unchanged.
    const struct {
        FileDialogMode mode;
        const char* answer;
        const char* expected;
    } cases[] = {
        {FileDialogMode::Save, "out", "out.txt"},
        {FileDialogMode::Save, "out.csv", "out.csv"},
        {FileDialogMode::Open, "only", "only.txt"},   // only the name with it exists
        {FileDialogMode::Open, "bare", "bare"},       // the bare name exists
        {FileDialogMode::Open, "none", "none"},
    };
    for (const auto& c : cases) {
        Modal::queuePath(home.file(s(c.answer)));
        const QString chosen = GetFileName(nullptr, c.mode, s("t"), QString(), kTextAndAll, QString(), s("txt"));
        EXPECT_EQ(chosen, QDir::toNativeSeparators(home.file(s(c.expected)))) << c.answer;
        // The records pile up over the loop, so the latest request is the last one.
        EXPECT_EQ(Modal::asked().back().file.defaultSuffix, s("txt"));
    }
}

TEST(GetFileName, RefusesAPathTooLongToKeep)
{
    test::TestHome home;
    // The file name alone has 260 + 4 = 264 characters, so the path passes 255 wherever the home
    // folder lies.
    const QString longPath = home.file(QString(260, QLatin1Char('a')) + s(".txt"));
    Modal::queuePath(longPath);
    // The second answer is for the message box that follows the file dialog.
    Modal::queueButton(MsgResult::Ok);
    EXPECT_TRUE(GetFileName(nullptr, FileDialogMode::Save, s("t"), QString(), kTextAndAll).isEmpty());
    ASSERT_EQ(Modal::asked().size(), 2u);
    EXPECT_EQ(Modal::asked()[1].kind, ModalRecord::Message);
    EXPECT_TRUE(Modal::asked()[1].message.text.contains(s("longer than 255")));
}

TEST(ChooseGridFont, TakesTheChosenFontOnOk)
{
    test::TestHome home;
    QFont font(s("Serif"));
    font.setPointSize(8);

    QFont chosen(s("Mono"));
    // 10.6 tells rounding from cutting off: rounding gives the 11 expected below, cutting off
    // would give 10.
    chosen.setPointSizeF(10.6);
    chosen.setWeight(QFont::Bold);
    chosen.setItalic(true);
    chosen.setUnderline(true);
    ModalAnswer answer;
    answer.font = chosen;
    Modal::queue(answer);
    ASSERT_TRUE(ChooseGridFont(font));
    EXPECT_EQ(font.family(), s("Mono"));
    EXPECT_EQ(font.pointSize(), 11);   // whole points
    EXPECT_TRUE(font.bold());
    EXPECT_TRUE(font.italic());
    EXPECT_TRUE(font.underline());
    EXPECT_FALSE(font.strikeOut());

    // Semi-bold is below the bold line.
    chosen.setWeight(QFont::DemiBold);
    // QFont::bold() is true for weights above Medium, DemiBold included, so copying the chosen
    // weight would fail here. The font was also left bold by the first choice, so the call has to
    // clear it.
    answer.font = chosen;
    Modal::queue(answer);
    ASSERT_TRUE(ChooseGridFont(font));
    EXPECT_FALSE(font.bold());

    // Cancel leaves the font alone.
    const QFont before = font;
    Modal::queue(ModalAnswer{});
    EXPECT_FALSE(ChooseGridFont(font));
    EXPECT_EQ(font, before);
}
