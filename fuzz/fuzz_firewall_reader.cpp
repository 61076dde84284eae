// The kernel firewall and Windows Firewall readers over any bytes: every
// line that is not blank comes out once (an entry, a problem line identical
// byte for byte to the file's, or a line passed over), every entry is one
// the log table can take, and the reader reaches the end.
#include "fuzz_support.h"
#include "core/ip_address.h"
#include "import/log_reading.h"
#include "import/netfilter_reader.h"
#include "import/pfirewall_reader.h"
#include "import/test_sources.h"

using namespace kestrel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    // The first byte chooses the reader and how the file arrives.
    const bool pfirewall = data[0] & 0x80;
    const qsizetype chunk = 1 + (data[0] & 0x3F);
    const QByteArray file(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));

    LineReader lines(std::make_unique<test::MemorySource>(file, chunk), 512);
    LogReaderOptions options;
    options.fileChanged = QDate(2024, 2, 10);
    std::unique_ptr<LogReader> reader;
    if (pfirewall)
        reader = std::make_unique<PfirewallReader>(lines);
    else
        reader = std::make_unique<NetfilterReader>(lines, options);
    const test::ReaderRun run = test::RunReader(*reader);
    if (TextMarkOf(file) == TextMark::Wide) {
        // UTF-16 or UTF-32 text is refused whole, before any line.
        fuzz::Check(run.last == LogReader::Next::ReadFailed && run.outcomes.isEmpty(), QStringLiteral("wide text was read"));
        return 0;
    }
    fuzz::Check(run.last == LogReader::Next::End, QStringLiteral("the reader did not reach the end"));

    // The lines by a rule of our own: CR LF, CR or LF ends a line; a UTF-8
    // mark at the start belongs to no line.
    std::vector<QByteArray> expected;
    bool repeats = false;
    const bool utf8 = file.startsWith("\xEF\xBB\xBF");
    const QByteArray text = utf8 ? file.sliced(3) : file;
    for (const QByteArray& line : test::SplitLines(text)) {
        // In UTF-8 text a mark at the start of a line is dropped as it is
        // decoded, so a line of nothing else is blank.
        const QByteArray content = utf8 && line.startsWith("\xEF\xBB\xBF") ? line.sliced(3) : line;
        if (content.count(' ') == content.size())
            continue;
        expected.push_back(line);
        repeats = repeats || line.contains("message repeated ");
    }
    qsizetype entries = 0, problems = 0;
    size_t at = 0;
    for (const QString& outcome : run.outcomes) {
        if (!outcome.startsWith(QStringLiteral("problem: "))) {
            ++entries;
            // Type to destination port hold no '|'; a transport, rule or
            // detail may, so those are only held to their width.
            const QStringList f = outcome.split(u'|');
            fuzz::Check(f.size() >= 11 && QDate::fromString(f[1], QStringLiteral("yyyy-MM-dd")).isValid()
                            && QTime::fromString(f[2], QStringLiteral("HH:mm:ss")).isValid(),
                        QStringLiteral("an entry without a date and time: ") + outcome);
            fuzz::Check(ShortIPAddress(f[4]) == f[4] && ShortIPAddress(f[6]) == f[6],
                        QStringLiteral("an address not in its stored form: ") + outcome);
            for (qsizetype i = 8; i < f.size(); ++i)
                fuzz::Check(f[i].size() <= kMaxTextField, QStringLiteral("a text too long to store: ") + outcome);
            continue;
        }
        ++problems;
        const QByteArray bytes = outcome.sliced(9).toLatin1();
        while (at < expected.size() && expected[at] != bytes)
            ++at;
        fuzz::Check(at < expected.size(), QStringLiteral("a problem line that is no line of the file, or out of order"));
        ++at;
    }
    const qsizetype accounted = entries + problems + run.passedOver;
    const qsizetype lineCount = qsizetype(expected.size());
    if (pfirewall) {
        // Comment lines and lost-event rows are neither; never more.
        fuzz::Check(accounted <= lineCount && run.passedOver == 0,
                    QStringLiteral("%1 outcomes of %2 lines").arg(accounted).arg(lineCount));
    } else if (repeats) {
        fuzz::Check(problems + run.passedOver <= lineCount, QStringLiteral("more lines set aside than there are"));
    } else {
        fuzz::Check(accounted == lineCount, QStringLiteral("%1 outcomes of %2 lines").arg(accounted).arg(lineCount));
    }
    return 0;
}
