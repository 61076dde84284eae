/*
 * Looks for freshly imported log entries whose source address is tagged and not friendly, and
 * passes them to the alert window. CheckTracked drives the work: it tests the user's setting,
 * reads the current log's FirstNew mark, queries from that moment on and raises the alert only
 * when rows came back. A missing mark, a failed query and an empty result all end quietly, without
 * an alert.
 */
#include "import/tracking.h"

#include "browser/listing_query.h"
#include "browser/listing_rows.h"
#include "core/app_state.h"
#include "core/diagnostics.h"
#include "core/helpers.h"
#include "core/progress.h"
#include "core/settings.h"
#include "database/data_access.h"
#include "database/read_check.h"
#include "import/db_settings.h"
#include "import/tracking_alert.h"
#include "platform/recordset.h"

namespace kestrel {

namespace {

// A stored DATETIME value as the ISO text the listing's formatter reads.
std::string isoText(const QVariant& value, const QString& format)
{
    // The format applies to real date and time values only; a value of another type, such as text,
    // passes through as its own string.
    QString text;
    if (value.typeId() == QMetaType::QDate)
        text = value.toDate().toString(format);
    else if (value.typeId() == QMetaType::QTime)
        text = value.toTime().toString(format);
    else if (value.typeId() == QMetaType::QDateTime)
        text = value.toDateTime().toString(format);
    else
        text = value.toString();
    return text.toStdString();
}

} // namespace

bool TrackingWarningOn()
{
    return ReadSettingIn(keys::TrackingSection, QLatin1String(keys::WarnOn)) == QLatin1String("True");
}

std::optional<std::vector<TrackedEntry>> FindTrackedEntries(const QString& logTable, const QDateTime& firstNew)
{
    // The conditions on IPLookup also drop log rows that have no cache row, because NULL is not
    // True. With a mark at 14:00 on the 5th, an entry at 00:10 on the 6th passes by its date,
    // while one at 13:59 on the 5th fails both arms.
    const QString& t = logTable;
    const QString day = JetDateLiteral(firstNew.date());
    // Only the address cache is joined: the port table has no unique key on
    // Port, and a port listed twice would list an entry twice.
    const QString sql = QStringLiteral("SELECT %1.ID, %1.Date, %1.Time, %1.Source, IPLookup.DomainName FROM %1 LEFT JOIN "
                                       "IPLookup ON %1.Source = IPLookup.IPAddress WHERE (%1.Date > %2 OR (%1.Date = %2 AND "
                                       "%1.Time >= %3)) AND IPLookup.Tagged = True AND IPLookup.Friendly = False "
                                       "ORDER BY %1.Date, %1.Time, %1.ID")
                            .arg(t, day, JetTimeLiteral(firstNew.time()));
    // The tags are found through the address index: a damaged key there
    // would hide a tracked address without a word.
    RequireAddressCachesInOrder(Db().connection());
    auto rows = Db().ExecuteQuery(sql);
    if (!rows)
        return std::nullopt;
    std::vector<TrackedEntry> out;
    if (!HasRecords(rows.get()))
        return out;
    // The field numbers below follow the SELECT list. Field 0, the ID, is not copied.
    ListingTextFormat format;
    for (; !rows->eof(); rows->moveNext()) {
        TrackedEntry e;
        e.date = format.dateText(isoText(rows->field(1), QStringLiteral("yyyy-MM-dd")));
        e.time = format.timeText(isoText(rows->field(2), QStringLiteral("HH:mm:ss")));
        e.address = rows->field(3).toString();
        e.host = rows->field(4).toString();
        out.push_back(std::move(e));
    }
    return out;
}

void CheckTracked()
{
    try {
        if (!TrackingWarningOn())
            return;
        const QVariant firstNew = GetDBSetting(App().CurrentLog, QStringLiteral("FirstNew"), QVariant());
        QDateTime since = firstNew.toDateTime();
        // A mark that does not convert directly gets a second try as text in this fixed form.
        if (!since.isValid())
            since = QDateTime::fromString(firstNew.toString(), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        if (!since.isValid())
            return;
        const auto entries = FindTrackedEntries(App().CurrentLog, since);
        if (entries && !entries->empty())
            TrackAlert(*entries);
    } catch (const std::exception& e) {
        // The progress message and busy state are cleared before the error is reported, and the
        // exception does not reach the caller.
        CloseMsg();
        SetBusy(false);
        ReportError(QStringLiteral("CheckTracked"), e);
    }
}

} // namespace kestrel
