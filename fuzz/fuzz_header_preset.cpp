// The composer's reading of a header preset file, through a real file: a
// file over the size limit or with a NUL byte gives the built-in header
// with a reason; any other file is used, every line ending in CR LF, and
// no byte lost: written back in Windows-1252 with its line ends (CR LF, CR
// or LF) made CR LF, the text is the file's bytes made so too.
//
// The first byte's low bit makes the file the rest repeated past the size
// limit (libFuzzer's inputs stay far smaller than the limit).
#include "fuzz_support.h"
#include "import/win1252.h"
#include "investigation/abuse_report.h"

#include <QFile>
#include <QTemporaryDir>

using namespace kestrel;

namespace {

// Line ends made CR LF, and a last line without one given one.
QByteArray normalised(const QByteArray& bytes)
{
    QByteArray out;
    qsizetype start = 0;
    while (start < bytes.size()) {
        qsizetype end = start;
        while (end < bytes.size() && bytes[end] != '\r' && bytes[end] != '\n')
            ++end;
        out += bytes.mid(start, end - start) + "\r\n";
        if (end + 1 < bytes.size() && bytes[end] == '\r' && bytes[end + 1] == '\n')
            ++end;
        start = end + 1;
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    fuzz::EnsureApplication();
    static QTemporaryDir dir(QFile::exists(QStringLiteral("/dev/shm")) ? QStringLiteral("/dev/shm/kestrel-fuzz-XXXXXX")
                                                                        : QString());
    fuzz::Check(dir.isValid(), QStringLiteral("no scratch folder"));
    const QString path = dir.filePath(QStringLiteral("header.txt"));

    QByteArray bytes(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    if ((data[0] & 1) && !bytes.isEmpty())
        bytes = bytes.repeated(int(kMaxHeaderFileBytes / bytes.size()) + 1);
    {
        QFile file(path);
        fuzz::Check(file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size(),
                    QStringLiteral("the file could not be written"));
    }

    const HeaderFileText read = ReadHeaderFile(path);
    if (bytes.size() > kMaxHeaderFileBytes || bytes.contains('\0')) {
        fuzz::Check(!read.used && !read.problem.isEmpty(), QStringLiteral("a file over the limit or not text was used"));
        return 0;
    }
    fuzz::Check(read.used && read.problem.isEmpty(), QStringLiteral("a text file was refused: ") + read.problem);
    bool exact = false;
    const QByteArray back = EncodeWindows1252(read.text, &exact);
    fuzz::Check(exact, QStringLiteral("the text holds a character the file cannot have held"));
    fuzz::Check(back == normalised(bytes), QStringLiteral("the text is not the file's"));
    for (qsizetype i = 0; i < read.text.size(); ++i) {
        const QChar c = read.text[i];
        if (c == u'\r')
            fuzz::Check(i + 1 < read.text.size() && read.text[i + 1] == u'\n', QStringLiteral("a CR alone"));
        if (c == u'\n')
            fuzz::Check(i > 0 && read.text[i - 1] == u'\r', QStringLiteral("an LF alone"));
    }
    fuzz::Check(read.text.isEmpty() || read.text.endsWith(QLatin1String("\r\n")), QStringLiteral("no line end last"));
    return 0;
}
