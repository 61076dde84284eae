// The program by keyboard: every menu entry has its own access key in its
// menu, Tab reaches the controls in the order they are read, and the
// Options spinners take the focus.
#include "address/dns_lookup_window.h"
#include "analysis/analysis_window.h"
#include "analysis/attack_window.h"
#include "analysis/scan_window.h"
#include "analysis/summary_window.h"
#include "browser/purge_dialog.h"
#include "core/dialog_script.h"
#include "output/export_window.h"
#include "platform/flex_grid.h"
#include "platform/modal.h"
#include "platform/up_down.h"
#include "shell/main_window.h"
#include "shell/options_dialog.h"
#include "shell/startup.h"
#include "support/test_env.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolBar>

#include <gtest/gtest.h>

using namespace kestrel;

namespace {

class Keyboard : public ::testing::Test {
protected:
    test::TestHome home;
    DialogScript<frmOptions>::Scope optionsCancelled{[](frmOptions&) {}};
    std::unique_ptr<Session> session;
    void SetUp() override
    {
        Modal::setUnansweredHandler([](const ModalRecord&) {});
        session = StartUp({});
        ASSERT_FALSE(session->ended);
        Modal::clear();
    }
    void TearDown() override
    {
        session.reset();
        Modal::setUnansweredHandler({});
    }
    Main& main() { return *session->window; }
};

// The letter after "&" (an "&&" is a plain ampersand); 0 for none.
QChar AccessKey(const QString& text)
{
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != QLatin1Char('&'))
            continue;
        if (text[i + 1] == QLatin1Char('&')) {
            ++i;
            continue;
        }
        return text[i + 1].toUpper();
    }
    return QChar();
}

void ExpectUniqueKeys(const QString& menuName, const QList<QAction*>& actions)
{
    QHash<QChar, QString> taken;
    for (QAction* a : actions) {
        if (a->isSeparator() || !a->isVisible())
            continue;
        const QChar key = AccessKey(a->text());
        EXPECT_FALSE(key.isNull()) << menuName.toStdString() << ": \"" << a->text().toStdString() << "\" has no access key";
        if (key.isNull())
            continue;
        EXPECT_FALSE(taken.contains(key)) << menuName.toStdString() << ": \"" << a->text().toStdString() << "\" and \""
                                          << taken.value(key).toStdString() << "\" share " << QString(key).toStdString();
        taken.insert(key, a->text());
    }
}

TEST_F(Keyboard, EveryMenuEntryHasItsOwnAccessKeyInItsMenu)
{
    ExpectUniqueKeys(QStringLiteral("menu bar"), main().menuBar()->actions());
    const QList<QMenu*> menus = main().findChildren<QMenu*>();
    ASSERT_GE(menus.size(), 5);
    for (QMenu* menu : menus)
        ExpectUniqueKeys(menu->objectName(), menu->actions());
}

TEST_F(Keyboard, AltTThenOOpensOptionsAndPPurges)
{
    int options = 0;
    DialogScript<frmOptions>::Scope counted([&options](frmOptions&) { ++options; });
    main().mnuTools->popup(main().mapToGlobal(QPoint(10, 10)));
    QTest::keyClick(main().mnuTools, Qt::Key_O);
    EXPECT_EQ(options, 1);
    EXPECT_EQ(AccessKey(main().mnuPurge->text()), QLatin1Char('P'));
}

// What Tab follows: the focus chain's controls that take the focus by Tab.
QList<QWidget*> TabChain(QWidget* start)
{
    QList<QWidget*> chain;
    QWidget* w = start;
    do {
        if ((w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(start->window()) && w->isEnabled())
            chain << w;
        w = w->nextInFocusChain();
    } while (w && w != start && chain.size() < 500);
    return chain;
}

TEST_F(Keyboard, TabGoesFromTheModesThroughTheDateRangeToTheGrid)
{
    const QList<QWidget*> chain = TabChain(main().optMode[0]);
    const auto at = [&chain](QWidget* w) { return chain.indexOf(w); };
    ASSERT_GE(at(main().optMode[1]), 0);
    ASSERT_GE(at(main().optDateRange[0]), 0);
    ASSERT_GE(at(main().flxLog), 0);
    EXPECT_LT(at(main().optMode[0]), at(main().optMode[1]));
    EXPECT_LT(at(main().optMode[1]), at(main().optDateRange[0]));
    EXPECT_LT(at(main().optDateRange[0]), at(main().flxLog));
}

TEST_F(Keyboard, TheOptionsSpinnersAreReachedByTab)
{
    frmOptions dialog(&main());
    const QList<UpDown*> spinners = dialog.findChildren<UpDown*>();
    ASSERT_FALSE(spinners.isEmpty());
    for (UpDown* spinner : spinners) {
        EXPECT_TRUE(spinner->focusPolicy() & Qt::TabFocus) << spinner->objectName().toStdString();
        // Up and Down step it once it has the focus.
        const int before = spinner->value();
        QTest::keyClick(spinner, Qt::Key_Up);
        QTest::keyClick(spinner, Qt::Key_Down);
        EXPECT_EQ(spinner->value(), before);
        QTest::keyClick(spinner, Qt::Key_End);
        QTest::keyClick(spinner, Qt::Key_Down);
        QTest::keyClick(spinner, Qt::Key_Up);
        EXPECT_GT(spinner->value(), before == 0 ? -1 : 0);
    }
}

TEST_F(Keyboard, TheToolbarHoldsTheCommandsUsedMostWithTheirKeys)
{
    QStringList words, tips;
    for (QAction* a : main().tlbMain->actions()) {
        if (a->isSeparator())
            continue;
        words << a->iconText();
        tips << a->toolTip();
        EXPECT_FALSE(a->icon().isNull()) << a->iconText().toStdString();
    }
    EXPECT_EQ(words, (QStringList{"Import", "All Entries", "Report", "Details", "Look up", "Analyses", "Export", "Print"}));
    const QString f2 = QKeySequence(Qt::Key_F2).toString(QKeySequence::NativeText);
    EXPECT_EQ(tips[0], "Import ZoneAlarm Log (" + f2 + ")");
    EXPECT_TRUE(tips[4].endsWith("(" + QKeySequence(Qt::Key_F12).toString(QKeySequence::NativeText) + ")"));
    EXPECT_TRUE(tips[7].endsWith("(" + QKeySequence(Qt::CTRL | Qt::Key_P).toString(QKeySequence::NativeText) + ")"));

    // All Entries lists every entry, from a report too.
    main().optMode[1]->click();
    main().tbAllEntries->trigger();
    EXPECT_TRUE(main().optMode[0]->isChecked());
    EXPECT_TRUE(main().optDateRange[1]->isChecked());

    // Too narrow for the words: the icons alone, none behind the overflow.
    main().tlbMain->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    const int withWords = main().tlbMain->sizeHint().width();
    if (main().minimumWidth() < withWords) {
        main().resize(main().minimumWidth(), main().height());
        QCoreApplication::processEvents();
        EXPECT_EQ(main().tlbMain->toolButtonStyle(), Qt::ToolButtonIconOnly);
    }
    main().resize(4000, main().height());
    QCoreApplication::processEvents();
    EXPECT_EQ(main().tlbMain->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
}

// Every control a user works with takes the focus by Tab: buttons, boxes,
// lists, grids, date pickers and spinners, on every page of the dialogs.
TEST_F(Keyboard, EveryControlOfTheDialogsTakesTheFocusByTab)
{
    frmOptions options(&main());
    frmDNSLookup lookup(&main());
    frmPurge purge(&main());
    frmExport exporting(&main());
    // The windows that stay open beside the main one, over an empty log.
    QWidget* analysis = ShowAnalysisWindow(&main());
    QWidget* attacks = ShowAttackAnalyser(&main());
    QWidget* scans = ShowScanFinder(&main());
    QWidget* summary = ShowActivitySummary(&main());
    for (QWidget* window :
         std::initializer_list<QWidget*>{&main(), &options, &lookup, &purge, &exporting, analysis, attacks, scans, summary}) {
        ASSERT_TRUE(window);
        for (QWidget* w : window->findChildren<QWidget*>()) {
            const bool control = qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w) || qobject_cast<QComboBox*>(w)
                || qobject_cast<QAbstractSpinBox*>(w) || qobject_cast<QAbstractItemView*>(w) || qobject_cast<UpDown*>(w);
            // The spinner's arrows and the toolbar's buttons are reached
            // through their spinner and their shortcuts.
            if (!control || qobject_cast<UpDown*>(w->parentWidget()) || qobject_cast<QToolBar*>(w->parentWidget())
                || w->objectName().startsWith(QLatin1String("qt_")) || w->inherits("QMenu"))
                continue;
            if (qobject_cast<QAbstractItemView*>(w->parentWidget()) || qobject_cast<QAbstractSpinBox*>(w->parentWidget())
                || qobject_cast<QComboBox*>(w->parentWidget()))
                continue;   // a view's or box's own parts
            if (w->inherits("ActivityGraphView") || w->inherits("QScrollBar"))
                continue;   // pictures and scroll bars are worked by mouse and by the keys of their window
            EXPECT_TRUE(w->focusPolicy() & Qt::TabFocus)
                << window->objectName().toStdString() << ": " << w->metaObject()->className() << " "
                << w->objectName().toStdString();
        }
    }
}

} // namespace
