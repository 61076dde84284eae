// kestrel-cli starts as a command-line tool should: it is linked without the
// window libraries, whose loading was most of a short command's time, and
// without libloc (libcrypto under it), which its module brings in when a
// command places an address.
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>

#include <gtest/gtest.h>

namespace {

QStringList neededLibraries(const QString& program)
{
    QProcess readelf;
    readelf.start(QStringLiteral("readelf"), {QStringLiteral("--dynamic"), program});
    if (!readelf.waitForFinished(30000) || readelf.exitCode() != 0)
        return {};
    QStringList needed;
    static const QRegularExpression line(QStringLiteral(R"(\(NEEDED\)\s+Shared library: \[([^\]]+)\])"));
    for (const QString& text : QString::fromUtf8(readelf.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch match = line.match(text);
        if (match.hasMatch())
            needed << match.captured(1);
    }
    return needed;
}

TEST(CliLibraries, LinksNoWindowLibraries)
{
    const QStringList needed = neededLibraries(QStringLiteral(KESTREL_CLI_PATH));
    ASSERT_TRUE(needed.contains(QStringLiteral("libQt6Core.so.6"))) << needed.join(QLatin1Char(' ')).toStdString();
    for (const QString& library : needed) {
        EXPECT_FALSE(library.startsWith(QStringLiteral("libQt6Widgets"))) << library.toStdString();
        EXPECT_FALSE(library.startsWith(QStringLiteral("libQt6PrintSupport"))) << library.toStdString();
        EXPECT_FALSE(library.startsWith(QStringLiteral("libloc"))) << library.toStdString();
        EXPECT_FALSE(library.startsWith(QStringLiteral("libcrypto"))) << library.toStdString();
    }
}

} // namespace
