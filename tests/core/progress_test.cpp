/*
 * Checks the progress window that ShowMsg opens, Progress updates and CloseMsg destroys. These
 * functions share one frmMsg window, so a test has to call ShowMsg before Progress has an effect,
 * and the fixture closes the window afterwards so that the next test starts without one. The dots
 * are read through DotLit for their state and through paint counts for the repainting they cause.
 * Further tests check the layout in twips and where the window is centred.
 */
#include "core/progress.h"
#include "core/progress_window.h"
#include "platform/twips.h"

#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

namespace kestrel {
namespace {

// Searches the top-level widgets by object name. Hidden windows are in that list too, so a null
// result after CloseMsg means the window is gone, not just out of sight.
frmMsg* progressWindow()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == QLatin1String("frmMsg"))
            return qobject_cast<frmMsg*>(widget);
    }
    return nullptr;
}

std::vector<int> litDots()
{
    std::vector<int> lit;
    for (int i = 0; i < 26; ++i) {
        if (DotLit(i))
            lit.push_back(i);
    }
    return lit;
}

std::vector<int> range(int first, int last)
{
    std::vector<int> out;
    for (int i = first; i <= last; ++i)
        out.push_back(i);
    return out;
}

class ProgressTest : public ::testing::Test {
protected:
    void TearDown() override { CloseMsg(); }
};

TEST_F(ProgressTest, DotsFollowTheShareDone)
{
    ShowMsg(QStringLiteral("Importing log..."));
    // The expected level is value * 25 / maximum, rounded down: 500 of 1000 gives 12.5, so level
    // 12 and dots 0 to 12. Level 0 lights nothing, not even dot 0, so the first step lights two
    // dots at once.
    struct Case {
        qint64 value;
        qint64 maximum;
        std::vector<int> lit;
    };
    const Case cases[] = {
        {0, 1000, {}},
        {39, 1000, {}},               // below one step: still nothing
        {40, 1000, range(0, 1)},      // level 1 lights the first two dots
        {500, 1000, range(0, 12)},
        {1000, 1000, range(0, 25)},
        {400, 1000, range(0, 10)},    // going down turns off only above the level
        {5000, 1000, range(0, 25)},   // above the maximum counts as the maximum
        {7, 0, {}},                   // maximum 0 turns every dot off
        {3, 3, range(0, 25)},         // a small maximum still reaches the last dot
        {-5, 1000, {}},
        {999'999, 1'000'000, range(0, 24)},
        {1'000'000, 1'000'000, range(0, 25)},   // large counts light dots too
        {600'000, 1'000'000, range(0, 15)},
    };
    // The cases share one window and their order matters: 400 comes after a full row, so it shows
    // that dots 11 to 25 are turned off again.
    for (const Case& c : cases) {
        Progress(c.value, c.maximum);
        EXPECT_EQ(litDots(), c.lit) << c.value << " of " << c.maximum;
    }
}

TEST_F(ProgressTest, OnlyChangedDotsRepaint)
{
    ShowMsg(QStringLiteral("Filling listing..."));
    frmMsg* window = progressWindow();
    ASSERT_NE(window, nullptr);
    // The first paint has to be over before counting starts, or it would be taken for a repaint
    // caused by Progress.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    QApplication::processEvents();

    const auto paints = [&] {
        std::vector<int> counts;
        for (int i = 0; i < frmMsg::DotCount; ++i)
            counts.push_back(window->dot(i)->paintCount());
        return counts;
    };
    const auto repainted = [&](const std::vector<int>& before) {
        // Qt delivers repaints through the event loop, so the counts move only once pending events
        // have run.
        QApplication::processEvents();
        const std::vector<int> after = paints();
        std::vector<int> changed;
        for (int i = 0; i < frmMsg::DotCount; ++i) {
            if (after[static_cast<std::size_t>(i)] != before[static_cast<std::size_t>(i)])
                changed.push_back(i);
        }
        return changed;
    };

    std::vector<int> before = paints();
    Progress(500, 1000);
    EXPECT_EQ(repainted(before), range(0, 12));

    before = paints();
    // The highest value, 519, gives 519 * 25 / 1000 = 12.975, still level 12, so no dot may be
    // painted again.
    for (int value = 500; value < 520; ++value)   // same level, many calls
        Progress(value, 1000);
    EXPECT_EQ(repainted(before), std::vector<int>{});

    before = paints();
    Progress(600, 1000);
    EXPECT_EQ(repainted(before), range(13, 15));

    before = paints();
    Progress(400, 1000);
    // Level 15 falls to level 10, so just the five dots between them change.
    EXPECT_EQ(repainted(before), range(11, 15));
}

TEST_F(ProgressTest, HiddenOrClosedWindowIgnoresProgress)
{
    // Without a window Progress does nothing: it must not open one, and DotLit answers false.
    Progress(500, 1000);
    EXPECT_FALSE(MsgVisible());
    EXPECT_EQ(progressWindow(), nullptr);
    EXPECT_FALSE(DotLit(0));

    ShowMsg(QStringLiteral("x"));
    Progress(1000, 1000);
    progressWindow()->hide();
    // On a visible window a maximum of 0 would clear the row, so dot 25 staying lit shows that the
    // call was ignored.
    Progress(0, 0);            // hidden: the dots stay as they were
    EXPECT_TRUE(DotLit(25));
    CloseMsg();
    EXPECT_FALSE(MsgVisible());
    EXPECT_EQ(progressWindow(), nullptr);

    // Created afresh with no dot lit.
    ShowMsg(QStringLiteral("again"));
    EXPECT_TRUE(MsgVisible());
    EXPECT_EQ(litDots(), std::vector<int>{});
    Progress(0, 1000);
    EXPECT_EQ(litDots(), std::vector<int>{});
}

TEST_F(ProgressTest, WindowLayout)
{
    ShowMsg(QStringLiteral("Compacting database"));
    frmMsg* window = progressWindow();
    ASSERT_NE(window, nullptr);
    // At 96 dots per inch a pixel is 15 twips, which makes the window 216 by 57 pixels.
    EXPECT_EQ(window->size(), QSize(TwipsToPixels(3240, window), TwipsToPixels(855, window)));
    EXPECT_TRUE(window->windowFlags() & Qt::Tool);   // not in the task bar
    EXPECT_TRUE(window->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_FALSE(window->isModal());
    auto* label = window->findChild<QLabel*>(QStringLiteral("lblMsg"));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), QStringLiteral("Compacting database"));
    EXPECT_TRUE(label->alignment() & Qt::AlignHCenter);
    for (int i = 0; i < frmMsg::DotCount; ++i) {
        QWidget* dot = window->findChild<QWidget*>(QStringLiteral("P1_%1").arg(i));
        ASSERT_NE(dot, nullptr) << i;
        // Dots stand 120 twips apart. Dot 25 starts at 120 + 120 * 25 = 3120, leaving 120 twips
        // before the right edge at 3240, so a wider dot would fail the bounds check below.
        EXPECT_EQ(dot->x(), TwipsToPixels(120 + 120 * i, window));
        EXPECT_FALSE(dot->property("lit").toBool());
        EXPECT_TRUE(window->rect().contains(dot->geometry()));
    }
    ShowMsg(QStringLiteral("Second step"));   // same window, new text
    EXPECT_EQ(progressWindow(), window);
    // The label pointer found earlier is still good because the second ShowMsg reuses the window.
    EXPECT_EQ(label->text(), QStringLiteral("Second step"));
}

TEST_F(ProgressTest, CentredOverTheMainWindowOrTheScreen)
{
    ShowMsg(QStringLiteral("x"));
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // The allowance of 2 pixels takes up rounding when a width or height has no exact middle.
    EXPECT_LE((progressWindow()->geometry().center() - screen.center()).manhattanLength(), 2);
    // An open window would be reused, so it is closed to have the next one created and placed
    // afresh.
    CloseMsg();

    QWidget main;
    main.setObjectName(QStringLiteral("Main"));
    main.setGeometry(100, 80, 700, 500);
    main.show();
    ShowMsg(QStringLiteral("y"));
    EXPECT_LE((progressWindow()->geometry().center() - main.frameGeometry().center()).manhattanLength(), 2);
}

} // namespace
} // namespace kestrel
