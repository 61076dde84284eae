#include "import/line_reader.h"

#include "import/test_sources.h"
#include "platform/gzip_source.h"
#include "support/gzip_files.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace kestrel {
namespace {

using test::MemorySource;

struct Read {
    std::vector<QByteArray> lines;   // whole lines, byte for byte
    std::vector<bool> overlong;
    LineReader::Status last = LineReader::Status::Line;
    qint64 position = 0;
};

Read readAll(LineReader& reader)
{
    Read read;
    while ((read.last = reader.next()) == LineReader::Status::Line) {
        QByteArray whole;
        reader.copyLine([&whole](QByteArrayView piece) {
            whole.append(piece.data(), piece.size());
            return true;
        });
        read.lines.push_back(whole);
        read.overlong.push_back(reader.overlong());
        // The text is the decoded head of the line.
        EXPECT_EQ(reader.text().size(), reader.bytes().size());
    }
    read.position = reader.position();
    return read;
}

std::vector<QByteArray> L(std::initializer_list<const char*> lines)
{
    return {lines.begin(), lines.end()};
}

TEST(LineReader, SplitsAtEveryKindOfLineEnd)
{
    struct Case { const char* name; QByteArray bytes; std::vector<QByteArray> lines; };
    const Case cases[] = {
        {"empty file", "", {}},
        {"CR LF", "a\r\nb\r\n", L({"a", "b"})},
        {"LF", "a\nb\n", L({"a", "b"})},
        {"CR", "a\rb\r", L({"a", "b"})},
        {"mixed", "a\r\nb\nc\rd", L({"a", "b", "c", "d"})},
        {"no final line end", "a\r\nb", L({"a", "b"})},
        {"empty lines kept", "\r\n\r\na\r\n\r\n", L({"", "", "a", ""})},
        {"CR CR is two line ends", "a\r\rb", L({"a", "", "b"})},
        {"LF CR is two line ends", "a\n\rb", L({"a", "", "b"})},
        {"NUL bytes stay in the line", QByteArray("a\0b\r\n\0", 6), {QByteArray("a\0b", 3), QByteArray("\0", 1)}},
        {"spaces only", "   \r\n", L({"   "})},
        // Line ends are looked for a few hundred bytes at a time.
        {"ends far into long lines", QByteArray(300, 'a') + "\r" + QByteArray(600, 'b') + "\n" + QByteArray(256, 'c')
             + "\r\n" + QByteArray(255, 'd') + "\r\nx",
         {QByteArray(300, 'a'), QByteArray(600, 'b'), QByteArray(256, 'c'), QByteArray(255, 'd'), "x"}},
        {"the other line end further on", QByteArray(257, 'a') + "\n" + QByteArray(700, 'b') + "\r" + QByteArray(511, 'c')
             + "\n\r",
         {QByteArray(257, 'a'), QByteArray(700, 'b'), QByteArray(511, 'c'), ""}},
    };
    // Every chunk size puts the block edges somewhere else, in particular
    // between the CR and the LF of a CR LF.
    for (const Case& c : cases) {
        for (qsizetype chunk : {1, 2, 3, 5, 1 << 20}) {
            LineReader reader(std::make_unique<MemorySource>(c.bytes, chunk));
            const Read read = readAll(reader);
            EXPECT_EQ(read.last, LineReader::Status::End) << c.name;
            EXPECT_EQ(read.lines, c.lines) << c.name << ", chunk " << chunk;
            EXPECT_EQ(read.position, c.bytes.size()) << c.name << ", chunk " << chunk;
        }
    }
}

TEST(LineReader, DecodesWindows1252)
{
    LineReader reader(std::make_unique<MemorySource>(QByteArray("caf\xE9 \x80 \x81\r\n")));
    ASSERT_EQ(reader.next(), LineReader::Status::Line);
    EXPECT_EQ(reader.text(), QString::fromUtf16(u"caf\u00E9 \u20AC \u0081"));
    EXPECT_EQ(reader.lineNumber(), 1);
}

// A UTF-8 byte-order mark (an editor's "save as UTF-8") is not part of the
// first line, and says how the text is to be decoded. UTF-16 and UTF-32
// text cannot be read line by line as bytes at all and is an error.
TEST(LineReader, ByteOrderMarks)
{
    for (qsizetype chunk : {1, 2, 5, 1 << 20}) {
        SCOPED_TRACE(chunk);
        const QByteArray utf8 = "\xEF\xBB\xBFtype,caf\xC3\xA9\r\nx\r\n";
        LineReader reader(std::make_unique<MemorySource>(utf8, chunk));
        ASSERT_EQ(reader.next(), LineReader::Status::Line);
        EXPECT_EQ(reader.bytes(), QByteArrayView("type,caf\xC3\xA9"));
        EXPECT_EQ(reader.text(), QString::fromUtf16(u"type,caf\u00E9"));
        ASSERT_EQ(reader.next(), LineReader::Status::Line);
        EXPECT_EQ(reader.text(), "x");
        EXPECT_EQ(reader.next(), LineReader::Status::End);
        EXPECT_EQ(reader.position(), utf8.size());

        for (const QByteArray& wide : {QByteArray("\xFF\xFEt\0y\0", 6), QByteArray("\xFE\xFF\0t\0y", 6),
                                       QByteArray("\0\0\xFE\xFF\0\0\0t", 8)}) {
            LineReader refused(std::make_unique<MemorySource>(wide, chunk));
            EXPECT_EQ(refused.next(), LineReader::Status::Error);
            EXPECT_TRUE(refused.errorString().contains("Unicode")) << refused.errorString().toStdString();
        }
    }
    // The same bytes later in a file are ordinary text.
    LineReader later(std::make_unique<MemorySource>(QByteArray("a\r\n\xEF\xBB\xBF\xFF\xFE\r\n")));
    ASSERT_EQ(later.next(), LineReader::Status::Line);
    ASSERT_EQ(later.next(), LineReader::Status::Line);
    EXPECT_EQ(later.bytes(), QByteArrayView("\xEF\xBB\xBF\xFF\xFE"));
}

TEST(LineReader, OverlongLinesAreHandedOutWholeOrSkipped)
{
    const QByteArray longLine(50, 'x');
    const QByteArray bytes = "short\r\n" + longLine + "\r\n" + longLine + "\rlast";
    for (qsizetype chunk : {1, 7, 1 << 20}) {
        // Copied: the whole line comes back, however the blocks fall.
        LineReader copying(std::make_unique<MemorySource>(bytes, chunk), 8);
        const Read read = readAll(copying);
        EXPECT_EQ(read.lines, (std::vector<QByteArray>{"short", longLine, longLine, "last"})) << chunk;
        EXPECT_EQ(read.overlong, (std::vector<bool>{false, true, true, false})) << chunk;
        EXPECT_EQ(read.position, bytes.size());

        // Not copied: the reader skips the tail and goes on.
        LineReader skipping(std::make_unique<MemorySource>(bytes, chunk), 8);
        std::vector<QString> texts;
        while (skipping.next() == LineReader::Status::Line)
            texts.push_back(skipping.text());
        EXPECT_EQ(texts, (std::vector<QString>{"short", "xxxxxxxx", "xxxxxxxx", "last"})) << chunk;
    }
}

TEST(LineReader, ALineOfExactlyTheLimitIsNotOverlong)
{
    LineReader reader(std::make_unique<MemorySource>(QByteArray("12345678\r\n123456789")), 8);
    ASSERT_EQ(reader.next(), LineReader::Status::Line);
    EXPECT_FALSE(reader.overlong());
    ASSERT_EQ(reader.next(), LineReader::Status::Line);
    EXPECT_TRUE(reader.overlong());
    EXPECT_EQ(reader.next(), LineReader::Status::End);
}

TEST(LineReader, AFailingFileIsAnErrorNotAnEnd)
{
    // Fails after two whole lines and part of the third.
    auto source = std::make_unique<MemorySource>(QByteArray("a\r\nb\r\nc"), 1);
    source->failAfter(6, QStringLiteral("Input/output error"));
    LineReader reader(std::move(source));
    const Read read = readAll(reader);
    EXPECT_EQ(read.lines, L({"a", "b"}));
    EXPECT_EQ(read.last, LineReader::Status::Error);
    EXPECT_EQ(reader.errorString(), QStringLiteral("Input/output error"));
    EXPECT_EQ(reader.next(), LineReader::Status::Error);
}

TEST(LineReader, OpensFilesAndExplainsWhyNot)
{
    QTemporaryDir dir;
    QString error;
    EXPECT_EQ(OpenFileSource(dir.filePath("missing.txt"), &error), nullptr);
    EXPECT_FALSE(error.isEmpty());
    error.clear();
    EXPECT_EQ(OpenFileSource(dir.path(), &error), nullptr);
    EXPECT_EQ(error, dir.path() + " is a folder, not a file.");
    // A device is never read: /dev/zero would never end.
    EXPECT_EQ(OpenFileSource("/dev/zero", &error), nullptr);
    EXPECT_EQ(error, "/dev/zero is a device or other special file, not a file.");

    LineReader noFile(nullptr);
    EXPECT_EQ(noFile.next(), LineReader::Status::Error);
}

TEST(LineReader, AFileRemovedWhileOpenIsStillReadToItsEnd)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("ZALog.txt");
    QByteArray bytes;
    for (int i = 0; i < 3000; ++i)
        bytes += "FWIN,2003/01/02,10:00:00 GMT,1.2.3.4:1025,5.6.7.8:80,TCP\r\n";
    {
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
    }
    LineReader reader(OpenFileSource(path));
    ASSERT_EQ(reader.size(), bytes.size());
    ASSERT_EQ(reader.next(), LineReader::Status::Line);
    ASSERT_TRUE(QFile::remove(path));
    qint64 lines = 1;
    while (reader.next() == LineReader::Status::Line)
        ++lines;
    EXPECT_EQ(lines, 3000);
    EXPECT_EQ(reader.position(), bytes.size());
}

TEST(LineReader, AFileCutShortWhileOpenEndsWhereItWasCut)
{
    // The firewall may empty its log while an import reads it.
    QTemporaryDir dir;
    const QString path = dir.filePath("ZALog.txt");
    const QByteArray line = "FWIN,2003/01/02,10:00:00 GMT,1.2.3.4:1025,5.6.7.8:80,TCP\r\n";
    {
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        for (int i = 0; i < 40000; ++i)
            out.write(line);
    }
    LineReader reader(OpenFileSource(path));
    ASSERT_EQ(reader.next(), LineReader::Status::Line);
    ASSERT_TRUE(QFile::resize(path, 0));
    std::vector<QByteArray> lines;
    LineReader::Status status;
    while ((status = reader.next()) == LineReader::Status::Line)
        lines.push_back(reader.bytes().toByteArray());
    EXPECT_EQ(status, LineReader::Status::End);
    // What the first block held and not a byte more; its last line may be
    // cut off (it is read like a final line without a line end).
    ASSERT_FALSE(lines.empty());
    EXPECT_LT(lines.size(), 40000u);
    for (size_t i = 0; i + 1 < lines.size(); ++i)
        ASSERT_EQ(lines[i], line.chopped(2)) << i;
    EXPECT_TRUE(line.startsWith(lines.back()));
}

TEST(LineReader, AFileThatGrowsWhileOpenIsReadToItsNewEnd)
{
    // The firewall appends while an import reads; a log that was small when
    // it was opened is read in small blocks, every line once.
    QTemporaryDir dir;
    const QString path = dir.filePath("ZALog.txt");
    const QByteArray line = "FWIN,2003/01/02,10:00:00 GMT,1.2.3.4:1025,5.6.7.8:80,TCP\r\n";
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    out.write(line);
    LineReader reader(OpenFileSource(path));
    ASSERT_EQ(reader.next(), LineReader::Status::Line);
    for (int i = 0; i < 3000; ++i)
        out.write(line);
    qint64 lines = 1;
    while (reader.next() == LineReader::Status::Line) {
        ASSERT_EQ(reader.bytes(), line.chopped(2)) << lines;
        ++lines;
    }
    EXPECT_EQ(lines, 3001);
    EXPECT_EQ(reader.position(), 3001 * line.size());
}

} // namespace
} // namespace kestrel

namespace kestrel {
namespace {

// A run that goes on where an earlier one stopped reads the first lines
// (a header) from the top, then moves on to a line's offset; whatever the
// source (one that seeks, one read and dropped, a compressed file), the
// lines and positions are those of the whole file.
TEST(LineReader, MovesOnToWhereAnEarlierRunStopped)
{
    QByteArray text = "\xEF\xBB\xBF" "#Fields: a b\r\n";
    for (int i = 0; i < 40000; ++i)
        text += "line " + QByteArray::number(i) + "\r\n";
    text += "second caf\xC3\xA9\r\nthird\n";
    const qint64 near = text.indexOf("line 3\r\n"), second = text.indexOf("second");
    QTemporaryDir dir;
    const QString plain = dir.filePath("log"), packed = dir.filePath("log.gz");
    {
        QFile file(plain);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    ASSERT_TRUE(test::WriteGzip(packed, text));
    const std::function<std::unique_ptr<ByteSource>()> sources[] = {
        [&] { return std::make_unique<MemorySource>(text, 3); },
        [&] { return std::make_unique<MemorySource>(text); },
        [&] { return OpenFileSource(plain); },
        [&] { return OpenGzipSource(packed); },
    };
    for (const qint64 to : {near, second}) {
        for (const auto& open : sources) {
            LineReader reader(open());
            ASSERT_EQ(reader.next(), LineReader::Status::Line);
            EXPECT_EQ(reader.text(), "#Fields: a b");
            ASSERT_TRUE(reader.skipTo(to));
            ASSERT_EQ(reader.next(), LineReader::Status::Line);
            EXPECT_EQ(reader.lineStart(), to);
            if (to == second) {
                EXPECT_EQ(reader.text(), QString::fromUtf8("second caf\xC3\xA9"));
                EXPECT_TRUE(reader.terminated());
                ASSERT_EQ(reader.next(), LineReader::Status::Line);
                EXPECT_EQ(reader.text(), "third");
                EXPECT_EQ(reader.next(), LineReader::Status::End);
                EXPECT_EQ(reader.position(), text.size());
            } else {
                EXPECT_EQ(reader.text(), "line 3");
            }
        }
    }

    // Backwards or to where it stands: nothing moves.
    LineReader reader(std::make_unique<MemorySource>(text));
    ASSERT_EQ(reader.next(), LineReader::Status::Line);
    ASSERT_TRUE(reader.skipTo(3));
    ASSERT_EQ(reader.next(), LineReader::Status::Line);
    EXPECT_EQ(reader.text(), "line 0");

    // Past the end of a source that cannot seek: said, not read as empty.
    LineReader past(std::make_unique<MemorySource>(text, 1 << 16));
    EXPECT_FALSE(past.skipTo(text.size() + 10));
    EXPECT_EQ(past.next(), LineReader::Status::Error);
}

// A last line without its line end may be one its writer is still in the
// middle of.
TEST(LineReader, TellsALineEndedFromOneCutAtTheEnd)
{
    LineReader reader(std::make_unique<MemorySource>("a\r\nb\nc", 2));
    std::vector<bool> ended;
    while (reader.next() == LineReader::Status::Line)
        ended.push_back(reader.terminated());
    EXPECT_EQ(ended, (std::vector<bool>{true, true, false}));
}

} // namespace
} // namespace kestrel
