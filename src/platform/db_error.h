#pragma once

#include <QString>
#include <stdexcept>

namespace kestrel {

// A failure of the database engine: the engine's number and description
// reach the caller together, the way every routine reports them.
class DbError : public std::runtime_error {
public:
    DbError(int number, const QString& description)
        : std::runtime_error(description.toStdString()), m_number(number), m_description(description) {}

    int number() const { return m_number; }
    const QString& description() const { return m_description; }

private:
    int m_number;
    QString m_description;
};

// Numbers of our own for failures that are not SQLite's. Engine failures
// carry SQLite's primary result code (1..101), never an extended one, so the
// two ranges cannot meet.
enum DbErrorNumber : int {
    ErrSyntax = 3000,          // SQL text that the dialect translation cannot read
    ErrNoCurrentRow = 3021,    // move or field access with no current row
    ErrNotUpdatable = 3027,    // add/edit on a recordset over a join or an aggregate
    ErrUpdateWithoutEdit = 3020,
    ErrFieldNotFound = 3265,
    ErrFieldNotUpdatable = 3164, // the key that the engine numbers itself
    ErrFileNotFound = 3024,
};

// SQLite's own code for a damaged file (SQLITE_CORRUPT), for damage that a
// check of the program's finds where the engine reported none, so that it
// is taken as the engine's would be (IsDamagedFileFailure).
inline constexpr int kDamagedFileError = 11;

} // namespace kestrel
