#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace kestrel {

// What the composer needs of other parts that it may not include: the main
// window's DNS look-up of the selected rows' source (it resolves, applies
// the cache rule and writes the name into the selected rows). Empty: a
// plain look-up and cache write (address/host_lookup.h).
struct AbuseReportHooks {
    std::function<void(const QString& address)> dnsLookup;
};
AbuseReportHooks& AbuseHooks();

// "Prepare Email Report" of the listing: the rows SelectionFirst ..
// SelectionLast, all of the source of the current row. Asks the questions
// (friendly tag, testing site, unknown host name), then shows the composer.
void PrepareEmailReportFromGrid(QWidget* owner);
// "Prepare email report" of the details window: the entry it shows, which
// is the listing's current row.
void PrepareEmailReportForShownEntry(QWidget* owner);

} // namespace kestrel
