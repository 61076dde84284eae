// The help that ships with the program: every topic a window opens has its
// anchor, every link between pages leads somewhere, and no window opens the
// help at a number that is not in the topic list.
#include "core/help.h"
#include "platform/help_book.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace kestrel {
namespace {

QString shippedHelp()
{
    return QStringLiteral(KESTREL_RUNTIME_DIR "/help");
}

QString readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

TEST(ShippedHelp, EveryTopicHasItsPage)
{
    const auto book = HelpBook::load(shippedHelp());
    ASSERT_TRUE(book) << "no help at " << shippedHelp().toStdString();
    for (HelpTopic topic : kHelpTopics)
        EXPECT_TRUE(book->hasContext(int(topic))) << "help context " << int(topic);
}

TEST(ShippedHelp, LinksAndPicturesLeadToWhatExists)
{
    const QDir dir(shippedHelp());
    static const QRegularExpression ref(QStringLiteral("(?:href|src)=\"([^\":]+?)(?:#([^\"]*))?\""));
    for (const QString& name : dir.entryList({QStringLiteral("*.html")}, QDir::Files)) {
        const QString html = readAll(dir.filePath(name));
        auto refs = ref.globalMatch(html);
        while (refs.hasNext()) {
            const auto m = refs.next();
            const QString target = m.captured(1);
            ASSERT_TRUE(dir.exists(target)) << name.toStdString() << " -> " << target.toStdString();
            if (!m.captured(2).isEmpty()) {
                EXPECT_TRUE(readAll(dir.filePath(target)).contains("id=\"" + m.captured(2) + "\""))
                    << name.toStdString() << " -> " << target.toStdString() << "#" << m.captured(2).toStdString();
            }
        }
    }
}

// Help is opened at a number only through HelpTopic, so the list above is
// every number in use.
TEST(ShippedHelp, WindowsOpenTheHelpOnlyThroughTopics)
{
    QDirIterator it(QStringLiteral(KESTREL_SOURCE_DIR "/src"), {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (path.endsWith(QLatin1String("core/help.cpp")) || path.contains(QLatin1String("/platform/")))
            continue;
        EXPECT_FALSE(readAll(path).contains(QLatin1String("HelpCommand::Context"))) << path.toStdString();
    }
}

} // namespace
} // namespace kestrel
