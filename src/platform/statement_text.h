#pragma once

#include "platform/sqlite_db.h"

#include <QString>

#include <string_view>

namespace kestrel {

// These read the row the statement's last step made. Like every Statement
// call they take a lent connection back when the owning thread calls them
// (the row may have been stepped before a callback let the event loop lend
// the connection); on the helper's thread, which reads every cell through
// them, that costs a thread-id compare.

// The UTF-8 text of a result column of the current row, without a copy:
// valid until the statement steps, resets or reads the same column as
// another type. A Null gives a view whose data() is nullptr. For bulk reads
// where a QString or QByteArray per cell would cost more than the engine.
std::string_view ColumnTextView(const Statement& statement, int col);

// Such a view as a QString; a Null (data() is nullptr) gives a null QString.
inline QString QStringFromUtf8(std::string_view text)
{
    return text.data() ? QString::fromUtf8(text.data(), qsizetype(text.size())) : QString();
}

// The storage class of a result column of the current row. Read it before
// the text: reading a number as text converts it in place.
enum class StorageClass { Null, Integer, Real, Text, Blob };
StorageClass StorageClassOf(const Statement& statement, int col);

} // namespace kestrel
