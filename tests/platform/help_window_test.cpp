// The help viewer over a small help folder of the test's own: contents
// order, context anchors, search, back and forward.
#include "platform/desktop.h"
#include "platform/help_book.h"
#include "platform/help_window.h"
#include "support/test_env.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QTextBrowser>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

namespace kestrel {
namespace {

// Writes four small pages whose links, anchors and word counts give the expected values below. The
// word kestrel stands once in Page A and three times in Page B; import is found in Page A, inside
// imports, and in Unlisted. The contents page links b.html before a.html.
class HelpTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QDir().mkpath(home.file("help"));
        home.writeFile("help/index.html", "<html><head><title>Contents</title></head><body>"
                                          "<a href=\"b.html\">B</a> <a href=\"a.html#x\">A</a></body></html>");
        home.writeFile("help/a.html", "<html><head><title>Page A</title></head><body><p>Kestrel imports logs.</p>"
                                      "<a id=\"context-50\"></a><p>Options here.</p></body></html>");
        home.writeFile("help/b.html", "<html><head><title>Page B</title></head><body><p>The colour of kestrel groups: "
                                      "kestrel kestrel.</p><a id=\"context-60\"></a></body></html>");
        home.writeFile("help/unlisted.html", "<html><head><title>Unlisted</title></head><body>import</body></html>");
        folder = home.file("help");
    }
    // The help window can outlive the code that opened it, so it is closed here, before the next
    // test asks for one. Pending events then run so that the close can finish.
    void TearDown() override
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String("frmHelp"))
                w->close();
        QApplication::processEvents();
    }

    test::TestHome home{false};
    QString folder;
};

TEST_F(HelpTest, BookReadsOrderTitlesAnchorsAndSearches)
{
    const auto book = HelpBook::load(folder);
    ASSERT_TRUE(book);
    QStringList titles;
    for (const auto& page : book->pages())
        titles << page.title;
    // The index's links in their order, then the pages it does not link.
    EXPECT_EQ(titles, (QStringList{"Contents", "Page B", "Page A", "Unlisted"}));
    EXPECT_TRUE(book->hasContext(50));
    EXPECT_FALSE(book->hasContext(70));
    EXPECT_EQ(book->contextUrl(60).fileName(), "b.html");
    EXPECT_EQ(book->contextUrl(60).fragment(), "context-60");
    EXPECT_EQ(book->contextUrl(70).fileName(), "index.html");   // unknown: the contents

    const auto hits = book->search("KESTREL");
    ASSERT_EQ(hits.size(), 2);
    // hits[0].page is an index into pages(), not a page. Case is ignored: Page B has 3 matches,
    // Page A has 1.
    EXPECT_EQ(book->pages()[hits[0].page].title, "Page B");      // most hits first
    EXPECT_EQ(hits[0].count, 3);
    // Page A has both words and Page B only the first, so one hit remains.
    EXPECT_TRUE(book->search("kestrel options").size() == 1);   // every word
    EXPECT_TRUE(book->search("   ").isEmpty());
    EXPECT_FALSE(HelpBook::load(home.file("nothing-here")));
}

// Help asked from a dialog that waits for an answer is one of the dialog's
// windows while it is open (a modal dialog blocks all others), and stays
// open on its own after it closes.
TEST_F(HelpTest, HelpFromAModalDialogCanBeUsedBesideIt)
{
    QDialog dialog;
    dialog.setObjectName("dlgAsking");
    HelpWindow* during = nullptr;
    QWidget* parentDuring = nullptr;
    bool typedDuring = false;
    // exec() blocks, so this work is queued first and runs inside the dialog's event loop, while
    // the dialog is modal. Results go to outer variables for the checks after exec(); accept()
    // comes last because it ends that loop.
    QTimer::singleShot(0, &dialog, [&] {
        ASSERT_TRUE(ShowHelp(folder, HelpCommand::Search));
        during = OpenHelpWindow(folder);
        ASSERT_TRUE(during);
        parentDuring = during->parentWidget();
        auto* search = during->findChild<QLineEdit*>("txtSearch");
        search->setText("import");
        typedDuring = during->findChild<QListWidget*>("lstResults")->count() == 2;
        dialog.accept();
    });
    dialog.exec();
    ASSERT_TRUE(during);
    EXPECT_EQ(parentDuring, &dialog);
    EXPECT_TRUE(typedDuring);
    QApplication::processEvents();
    HelpWindow* after = OpenHelpWindow(folder);
    EXPECT_EQ(after, during);
    // A window still parented to the dialog would be destroyed with it at the end of this scope,
    // so it must have been detached.
    EXPECT_EQ(after->parentWidget(), nullptr);
    EXPECT_TRUE(after->isVisible());
    // Typing a search only fills the result list; the page shown has not changed.
    EXPECT_EQ(after->currentUrl().fileName(), "index.html");
}

TEST_F(HelpTest, WindowOpensAtTheContextAndGoesBackAndForward)
{
    ASSERT_TRUE(ShowHelp(folder, HelpCommand::Context, 50));
    auto* window = OpenHelpWindow(folder);
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->currentUrl().fileName(), "a.html");
    EXPECT_EQ(window->currentUrl().fragment(), "context-50");
    auto* contents = window->findChild<QListWidget*>("lstContents");
    ASSERT_TRUE(contents);
    // The list follows the book's page order: Contents is 0, Page B 1 and Page A 2.
    EXPECT_EQ(contents->currentRow(), 2);

    // One window: a second request shows another page in it.
    ASSERT_TRUE(ShowHelp(folder, HelpCommand::Contents));
    EXPECT_EQ(OpenHelpWindow(folder), window);
    EXPECT_EQ(window->currentUrl().fileName(), "index.html");
    auto* back = window->findChild<QToolButton*>("cmdBack");
    auto* forward = window->findChild<QToolButton*>("cmdForward");
    ASSERT_TRUE(back && forward);
    // The history is now a.html, then index.html, and the second is shown: one page lies behind
    // and none ahead.
    EXPECT_TRUE(back->isEnabled());
    EXPECT_FALSE(forward->isEnabled());
    back->click();
    EXPECT_EQ(window->currentUrl().fileName(), "a.html");
    EXPECT_TRUE(forward->isEnabled());

    ASSERT_TRUE(ShowHelp(folder, HelpCommand::Search));
    auto* search = window->findChild<QLineEdit*>("txtSearch");
    auto* results = window->findChild<QListWidget*>("lstResults");
    ASSERT_TRUE(search && results);
    search->setText("import");
    ASSERT_EQ(results->count(), 2);
    // Emits the list's signal directly instead of simulating a click. Page A and Unlisted have one
    // match each, so either may come first; the check only rules out the contents page.
    emit results->itemClicked(results->item(0));
    EXPECT_NE(window->currentUrl().fileName(), "index.html");
    search->setText("zebra");
    // The message takes up a row itself, so a count of 1 here does not mean one hit.
    ASSERT_EQ(results->count(), 1);
    EXPECT_EQ(results->item(0)->text(), "Nothing found.");
}

} // namespace
} // namespace kestrel
