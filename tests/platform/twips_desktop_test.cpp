/*
 * Checks the conversion between twips and pixels, then the desktop services that open help and
 * documents, start programs and name the temporary folder. The DesktopTest cases put recording
 * hooks in place of the desktop, so each URL handed over can be examined afterwards. The plain
 * Desktop cases set no hooks: there StartProgram runs a real shell, whose output file is the
 * evidence.
 */
#include "platform/desktop.h"
#include "platform/help_window.h"
#include "platform/modal.h"
#include "platform/twips.h"
#include "support/test_env.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QThread>
#include <QWidget>

#include <gtest/gtest.h>

namespace kestrel {
namespace {

TEST(Twips, FifteenToThePixelAtNinetySixDpiAndScaledOtherwise)
{
    const int dpi = qRound(QGuiApplication::primaryScreen()->logicalDotsPerInchX());
    // There are 1440 twips to an inch, so 96 dpi gives 15 twips to the pixel and 120 dpi gives 12.
    const int perPixel = qRound(1440.0 / dpi);
    EXPECT_EQ(TwipsPerPixel(), perPixel);
    QWidget widget;
    EXPECT_EQ(TwipsPerPixel(&widget), perPixel);
    if (dpi == 96) {
        struct Case {
            int twips;
            int pixels;
        };
        // Values between pixels go to the nearest one: 7 / 15 is 0.47 and gives 0, while 8 / 15 is
        // 0.53 and gives 1.
        const Case cases[] = {{0, 0}, {1440, 96}, {3240, 216}, {855, 57}, {7, 0}, {8, 1}, {-15, -1}, {1605, 107}};
        for (const Case& c : cases)
            EXPECT_EQ(TwipsToPixels(c.twips), c.pixels) << c.twips;
    }
    EXPECT_EQ(PixelsToTwips(57), 57 * perPixel);
}

class DesktopTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        DesktopHooks hooks;
        // Returning true plays a desktop that accepted the URL, which is what lets OpenDocument
        // report success.
        hooks.openUrl = [this](const QUrl& url) {
            opened.push_back(url);
            return true;
        };
        hooks.startProgram = [this](const QString& program, const QStringList& arguments) {
            started.push_back(QStringList{program} + arguments);
            return true;
        };
        SetDesktopHooks(hooks);
    }
    // The hooks capture this fixture, so they must be taken out before it is destroyed.
    void TearDown() override { SetDesktopHooks({}); }

    test::TestHome home{false};
    std::vector<QUrl> opened;
    std::vector<QStringList> started;
};

TEST_F(DesktopTest, MissingHelpSaysSoAndOpensNothing)
{
    // The answer has to be queued before ShowHelp puts up its message.
    Modal::queueButton(MsgResult::Ok);
    EXPECT_FALSE(ShowHelp(home.folder(), HelpCommand::Contents));
    EXPECT_TRUE(opened.empty());
    ASSERT_EQ(Modal::asked().size(), 1u);
    EXPECT_EQ(Modal::asked()[0].message.icon, MsgIcon::Exclamation);
    EXPECT_TRUE(Modal::asked()[0].message.text.contains(QStringLiteral("index.html")));
}

TEST_F(DesktopTest, DocumentPathsBecomeFileUrlsAndUrlsStayUrls)
{
    // Read as URL text, the "#" would begin a fragment and cut the name short, so the path must be
    // converted as a file name.
    const QString odd = home.file(QStringLiteral("report #1 (copy).txt"));
    EXPECT_TRUE(OpenDocument(odd));
    EXPECT_TRUE(OpenDocument(QStringLiteral("http://whois.example.net/?q=1.2.3.4")));
    EXPECT_TRUE(OpenDocument(QStringLiteral("mailto:abuse@example.net")));
    // Blank text is refused before the hook is reached, hence three URLs from four calls.
    EXPECT_FALSE(OpenDocument(QStringLiteral("  ")));
    ASSERT_EQ(opened.size(), 3u);
    EXPECT_TRUE(opened[0].isLocalFile());
    EXPECT_EQ(opened[0].toLocalFile(), odd);
    EXPECT_EQ(opened[1].toString(), QStringLiteral("http://whois.example.net/?q=1.2.3.4"));
    EXPECT_EQ(opened[2].scheme(), QStringLiteral("mailto"));
}

TEST(Desktop, ProgramArgumentsArriveWhole)
{
    test::TestHome home(false);
    const QString out = home.file(QStringLiteral("args.txt"));
    // Each argument must reach the program as one, shell characters and all.
    const QStringList arguments{QStringLiteral("-c"), QStringLiteral("printf '%s\\n' \"$@\" > \"$0\""), out,
                                QStringLiteral("1.2.3.4; rm -rf x"), QStringLiteral("a b"), QStringLiteral("$(id)")};
    // After -c and its script, sh takes the next argument as $0, here the output path, and the
    // other three as "$@", which printf writes one to a line.
    ASSERT_TRUE(StartProgram(QStringLiteral("/bin/sh"), arguments));
    QElapsedTimer clock;
    clock.start();
    QByteArray text;
    // The file may be missing or half written when first looked at, so it is read again until its
    // three line ends are there or five seconds have passed.
    while (clock.elapsed() < 5000) {
        QFile in(out);
        if (in.open(QIODevice::ReadOnly)) {
            text = in.readAll();
            if (text.count('\n') == 3)
                break;
        }
        QThread::msleep(20);
    }
    EXPECT_EQ(text, QByteArray("1.2.3.4; rm -rf x\na b\n$(id)\n"));
    EXPECT_FALSE(StartProgram(QStringLiteral("/nonexistent/whois-client"), {}));
    EXPECT_FALSE(StartProgram(QString(), {}));
}

TEST(Desktop, TempFolderEndsInASeparatorAndExists)
{
    const QString folder = TempFolder();
    EXPECT_TRUE(folder.endsWith(QLatin1Char('/')));
    EXPECT_TRUE(QDir(folder).exists());
}

} // namespace
} // namespace kestrel
