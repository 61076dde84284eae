/*
 * Checks the byte source that unpacks gzip data. Files are written to a temporary folder, opened
 * with OpenGzipSource() and read by drain(), whose result is compared with the original text. A
 * read gives a positive count, 0 at the end or a negative value on failure, and drain() turns that
 * into bytes plus an error. Besides sound files the tests cover cut and damaged ones, paths that
 * are not regular files, seeking, and telling gzip data by its first bytes.
 */
#include "platform/gzip_source.h"

#include "support/gzip_files.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace kestrel {
namespace {

// On failure bytes keeps what arrived before it, so a test can check the good part of a broken
// file.
struct Drained {
    QByteArray bytes;
    bool failed = false;
    QString error;
};

// Everything a source gives, `chunk` bytes at a time.
Drained drain(ByteSource& source, qint64 chunk = 1000)
{
    Drained d;
    QByteArray buffer(chunk, Qt::Uninitialized);
    for (;;) {
        const qint64 n = source.read(buffer.data(), chunk);
        if (n < 0) {
            d.failed = true;
            d.error = source.errorString();
            return d;
        }
        if (n == 0)
            return d;
        d.bytes.append(buffer.constData(), n);
    }
}

// Each line has its own SPT value, so lost or repeated lines cannot go unnoticed in a comparison.
QByteArray lines(int count)
{
    QByteArray text;
    for (int i = 0; i < count; ++i)
        text += "Jan  3 08:57:18 host kernel: [UFW BLOCK] IN=eth0 SRC=192.0.2." + QByteArray::number(i % 250)
            + " DST=198.51.100.7 PROTO=TCP SPT=" + QByteArray::number(1024 + i) + " DPT=22\n";
    return text;
}

class GzipSourceTest : public ::testing::Test {
protected:
    QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
    QTemporaryDir dir;
};

TEST_F(GzipSourceTest, ReadsTheTextAsGunzipGivesIt)
{
    const QByteArray big = lines(30000);   // well over a mebibyte of text
    struct Case {
        const char* name;
        // An initializer_list only points at its elements. They live as long as the cases array,
        // so a copied Case must not outlive it.
        std::initializer_list<QByteArray> members;
        QByteArray text;
    };
    const Case cases[] = {
        {"one member", {"a\nb\n"}, "a\nb\n"},
        {"no text", {""}, ""},
        {"members one after another", {"first\n", "second\n", "third"}, "first\nsecond\nthird"},
        {"many blocks", {big}, big},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = path("log.gz");
        ASSERT_TRUE(test::WriteGzip(file, c.members));
        QString error;
        const std::unique_ptr<ByteSource> source = OpenGzipSource(file, &error);
        ASSERT_TRUE(source) << error.toStdString();
        // The full length is unknown without unpacking, because a gzip trailer gives only its own
        // member's length. In the three-member case the text has 18 bytes and the guess is 5.
        EXPECT_EQ(source->size(), -1);
        // The last member's length, for progress only.
        EXPECT_EQ(source->sizeGuess(), qint64((c.members.end() - 1)->size()));
        const Drained d = drain(*source, 4096);
        EXPECT_FALSE(d.failed) << d.error.toStdString();
        EXPECT_EQ(d.bytes, c.text);
    }
}

// What logrotate's gzip leaves, not only what zlib writes.
TEST_F(GzipSourceTest, ReadsWhatTheGzipProgramWrites)
{
    const QByteArray text = lines(2000);
    QFile plain(path("ufw.log.2"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.write(text);
    plain.close();
    QProcess gzip;
    // gzip replaces ufw.log.2 with ufw.log.2.gz, which is the name opened below.
    gzip.start(QStringLiteral("gzip"), {QStringLiteral("-9"), plain.fileName()});
    ASSERT_TRUE(gzip.waitForFinished(10000));
    ASSERT_EQ(gzip.exitCode(), 0);
    const std::unique_ptr<ByteSource> source = OpenGzipSource(path("ufw.log.2.gz"));
    ASSERT_TRUE(source);
    EXPECT_EQ(drain(*source).bytes, text);
}

TEST_F(GzipSourceTest, ACutOrDamagedFileReadsUpToTheDamageThenFails)
{
    const QByteArray text = lines(5000);
    const QByteArray whole = test::Gzipped(text);
    QByteArray flipped = whole;
    // XOR with a non-zero value is certain to change each of the 16 bytes.
    for (qsizetype i = whole.size() / 2; i < whole.size() / 2 + 16; ++i)
        flipped[i] = char(flipped[i] ^ 0x5A);
    struct Case {
        const char* name;
        QByteArray bytes;
        const char* says;
        bool cut;
    };
    // Dropping the last 4 bytes removes the length stored in the trailer but no compressed text,
    // so the read must fail even if every line has arrived.
    const Case cases[] = {
        {"cut in the middle", whole.left(whole.size() / 2), "is cut short", true},
        {"trailer missing", whole.left(whole.size() - 4), "is cut short", true},
        {"bytes flipped", flipped, "is damaged", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile file(path("cut.gz"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.bytes);
        file.close();
        const std::unique_ptr<ByteSource> source = OpenGzipSource(file.fileName());
        ASSERT_TRUE(source);
        const Drained d = drain(*source);
        EXPECT_TRUE(d.failed);
        EXPECT_TRUE(d.error.contains(file.fileName() + QStringLiteral(" ") + QLatin1String(c.says))) << d.error.toStdString();
        // What came before a cut is the text's own beginning. (Flipped bits
        // may decode as other bytes before the check at the end finds them.)
        if (c.cut) {
            EXPECT_TRUE(text.startsWith(d.bytes));
        }
        // And it stays failed.
        char byte = 0;
        // Not 0, which a caller would take for a proper end of the file.
        EXPECT_EQ(source->read(&byte, 1), -1);
    }
}

TEST_F(GzipSourceTest, OnlyARegularFileIsOpened)
{
    QString error;
    EXPECT_FALSE(OpenGzipSource(path("missing.gz"), &error));
    EXPECT_EQ(error, QStringLiteral("No such file or directory"));

    // A pipe would block the import until someone writes into it.
    const QString fifo = path("pipe.gz");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // Opening a FIFO for reading normally waits for a writer, so its type must be found out
    // without such an open, or this call would hang.
    EXPECT_FALSE(OpenGzipSource(fifo, &error));
    EXPECT_EQ(error, fifo + QStringLiteral(" is not a regular file."));
    EXPECT_FALSE(OpenGzipSource(dir.path(), &error));
    EXPECT_EQ(error, dir.path() + QStringLiteral(" is not a regular file."));
}

TEST_F(GzipSourceTest, SeeksIntoTheText)
{
    const QByteArray text = lines(3000);
    ASSERT_TRUE(test::WriteGzip(path("log.gz"), text));
    const std::unique_ptr<ByteSource> source = OpenGzipSource(path("log.gz"));
    ASSERT_TRUE(source);
    // The offset counts unpacked bytes. Gzip data has no index, so getting there means unpacking
    // what lies before it; the drain then gives the last 12345 bytes.
    const qint64 at = text.size() - 12345;
    ASSERT_TRUE(source->seekTo(at));
    EXPECT_EQ(drain(*source).bytes, text.mid(at));
}

TEST(GzipMagic, TellsAGzipFileByItsFirstTwoBytes)
{
    EXPECT_TRUE(LooksGzipped(test::Gzipped("x")));
    // One matching byte is not enough: 1F must be followed by 8B.
    EXPECT_FALSE(LooksGzipped("\x1F"));
    EXPECT_FALSE(LooksGzipped("Jan  3 08:57:18 host kernel:"));
    EXPECT_FALSE(LooksGzipped(""));
}

} // namespace
} // namespace kestrel
