// The date and time reading of log fields and command-line options: any
// text either gives nothing or a valid value that reads back the same when
// written in the form it was read from.
#include "browser/listing_query.h"
#include "cli/cli_listing.h"
#include "fuzz_support.h"
#include "import/log_format.h"

using namespace kestrel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::EnsureApplication();
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));

    for (const DateOrder order : {DateOrder::DayMonthYear, DateOrder::MonthDayYear, DateOrder::YearMonthDay}) {
        if (const auto date = ReadLogDate(text, order)) {
            fuzz::Check(date->isValid(), QStringLiteral("an invalid log date: ") + text);
            // The firewall writes yyyy/mm/dd; that form always reads back.
            const QString written = date->toString(QStringLiteral("yyyy/MM/dd"));
            const auto again = ReadLogDate(written, order);
            fuzz::Check(again && *again == *date, QStringLiteral("log date does not read back: ") + written);
        }
    }
    if (const auto time = ReadLogTime(text)) {
        fuzz::Check(time->isValid(), QStringLiteral("an invalid log time: ") + text);
        const auto again = ReadLogTime(time->toString(QStringLiteral("HH:mm:ss")));
        fuzz::Check(again && *again == *time, QStringLiteral("log time does not read back"));
    }
    if (const auto date = ReadCliDate(text)) {
        fuzz::Check(date->isValid() && date->toString(QStringLiteral("yyyy-MM-dd")) == text,
                    QStringLiteral("option date is not the text: ") + text);
    }
    if (const auto time = ParseReportTime(text))
        fuzz::Check(time->isValid(), QStringLiteral("an invalid report time: ") + text);
    return 0;
}
