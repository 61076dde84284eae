// The hostile files of tests/data/logs, end to end through DoImport: every
// line is stored as read, set aside byte for byte, or the whole file is
// refused; nothing crashes and nothing is lost, emptying or not.
#include "import/import_fixture.h"
#include "import/log_reading.h"
#include "import/test_sources.h"

#include "core/app_state.h"
#include "database/data_access.h"
#include "import/importer.h"

#include <QFile>

namespace kestrel {
namespace {

using test::StoredRows;

// The order matters: the value indexes the table of expected messages in the test, so a new
// enumerator needs its text at the same position there.
enum class Told { Nothing, NoDelimiter, NonStandard, Problems };

class HostileImport : public test::ImportFixture {};

TEST_F(HostileImport, EveryLineIsStoredSetAsideOrTheFileRefused)
{
    struct Case {
        const char* file;
        Told told;
        int rows;
        // Some line reads as an entry. An emptying run removes nothing else
        // (a file named as the log by mistake): it stays as it is.
        bool entryLines = true;
    };
    const Case cases[] = {
        {"empty.txt", Told::NoDelimiter, 0, false},
        {"blank_lines.txt", Told::NoDelimiter, 0, false},
        {"binary_garbage.bin", Told::Problems, 0, false},
        {"garbage_middle.txt", Told::Problems, 4},
        {"nul_bytes.txt", Told::Problems, 2},
        {"only_spaces.txt", Told::Problems, 1},
        {"bad_dates.txt", Told::Problems, 1},
        {"non_utf8.txt", Told::Problems, 1},
        {"long_source.txt", Told::Nothing, 1},
        {"seven_fields.txt", Told::NonStandard, 0},
        {"seven_fields_later.txt", Told::Nothing, 2},
        {"delimiter_switch.txt", Told::Nothing, 4},
        {"repeated_headers.txt", Told::Problems, 1},
    };
    for (bool emptying : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.file) + (emptying ? ", emptying" : ""));
            Db().connection().exec("DELETE FROM Kestrel");
            const QString path = home.file("ZALog.txt");
            QFile::remove(ProblemFilePath(path));
            QFile::remove(TempLogPath(path));
            setEmptyLog(emptying);

            QFile data(test::TestDataFile(QStringLiteral("logs/") + c.file));
            ASSERT_TRUE(data.open(QIODevice::ReadOnly));
            const QByteArray bytes = data.readAll();
            writeLog(bytes);
            // What the reader makes of the file on its own.
            LineReader lines(std::make_unique<test::MemorySource>(bytes));
            const test::LogRead read = test::ReadLog(lines, SystemDateOrder());

            if (emptying && !c.entryLines) {
                const QStringList shown = importLog(path, 1);
                ASSERT_EQ(shown.size(), 1);
                EXPECT_TRUE(shown[0].startsWith("The file " + path + " holds no firewall log entries.")) << shown[0].toStdString();
                EXPECT_TRUE(StoredRows().isEmpty());
                EXPECT_EQ(readFile(path), bytes);
                EXPECT_FALSE(QFile::exists(TempLogPath(path)));
                EXPECT_FALSE(QFile::exists(ProblemFilePath(path)));
                continue;
            }
            const bool refused = c.told == Told::NoDelimiter || c.told == Told::NonStandard;
            const QStringList shown = importLog(path, c.told == Told::Nothing ? 0 : 1);
            const char* expected[] = {nullptr, "Unable to determine log file delimiter.",
                                      "This doesn't appear to be a standard ZALog file.", "Some entries were not imported"};
            if (c.told == Told::Nothing) {
                EXPECT_TRUE(shown.isEmpty());
            } else {
                ASSERT_EQ(shown.size(), 1);
                EXPECT_TRUE(shown[0].startsWith(expected[int(c.told)])) << shown[0].toStdString();
            }

            const QStringList rows = StoredRows();
            ASSERT_EQ(rows.size(), c.rows);
            ASSERT_EQ(size_t(rows.size()), refused ? 0 : read.entries.size());
            for (qsizetype i = 0; i < rows.size(); ++i) {
                const LogEntry& e = read.entries[size_t(i)];
                const QStringList fields = rows[i].split(u'|');
                EXPECT_EQ(fields[0], e.type);
                EXPECT_EQ(fields[3], e.source);
                EXPECT_EQ(fields[5], e.destination);
                EXPECT_EQ(fields[7], e.transport);
            }

            QByteArray problems;
            if (!refused)
                for (const QByteArray& line : read.problemLines)
                    problems += line + "\r\n";
            EXPECT_EQ(QFile::exists(ProblemFilePath(path)), !problems.isEmpty());
            EXPECT_EQ(readFile(ProblemFilePath(path)), problems);

            // Emptying: a refused log stays whole under the temporary name
            // for the next run; an imported one is gone.
            EXPECT_EQ(QFile::exists(path), !emptying);
            EXPECT_EQ(QFile::exists(TempLogPath(path)), emptying && refused);
            if (emptying && refused) {
                EXPECT_EQ(readFile(TempLogPath(path)), bytes);
            }
        }
    }
}

} // namespace
} // namespace kestrel
