#pragma once

// A real database and real log files in a temporary program folder, for
// tests that run whole imports.

#include "import/log_files.h"
#include "platform/modal.h"
#include "support/qt_text.h"
#include "support/test_env.h"

#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

namespace kestrel::test {

// Stored rows as one text each, field by field:
// "Type|Date|Time|Source|SourcePort|Destination|DestPort|Transport|GMT|SourceDouble|DestDouble"
// with NULL for a missing value.
QStringList StoredRows(const QString& table = QStringLiteral("Kestrel"));
// Only "Type|Date|Time|Source" per row, in ID order.
QStringList StoredKeys(const QString& table = QStringLiteral("Kestrel"));
// A field of the Settings row of Kestrel as stored text ("" for NULL).
QString StoredSetting(const QString& field);
void StoreSetting(const QString& field, const QVariant& value);

// The disk's file operations, with a firewall that may hold the log: the
// first `busyRenames` renames answer "in use".
class ScriptedFiles : public LogFiles {
public:
    int busyRenames = 0;
    int renames = 0;
    // When set, opening a file gives this instead (path -> source or null).
    std::function<std::unique_ptr<ByteSource>(const QString& path, QString* error)> opener;

    Rename rename(const QString& from, const QString& to, QString* error) override;
    std::unique_ptr<ByteSource> open(const QString& path, QString* error) override;
};

class ImportFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The log file ZALog.txt (or another name) in the program folder.
    QString writeLog(const QByteArray& bytes, const QString& name = QStringLiteral("ZALog.txt"));
    QByteArray readFile(const QString& path) const;

    // DoImport as the Import command calls it, answering `answers` message
    // boxes with OK (-1: however many come, up to four); returns the texts of
    // the boxes shown.
    QStringList importLog(const QString& path, int answers = 0, bool timed = false, bool fillIfNoLog = false,
                          bool alternate = false, bool mayEmpty = true);

    void setEmptyLog(bool on);

    TestHome home;
    ScriptedFiles files;
};

// A line of a log: FWIN from 1.2.3.4 at the given time of 2003-01-02.
QByteArray Entry(const char* time, const char* source = "1.2.3.4:1025", const char* date = "2003/01/02");

inline const QByteArray kColumns = "type,date,time,source,destination,transport\r\n";

} // namespace kestrel::test
