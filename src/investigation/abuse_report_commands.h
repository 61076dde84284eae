#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace kestrel {

// The look-up the composer asks for, for the selected rows' source. Empty:
// the main window's DNSLookup (browser/dns_lookup.h), which resolves,
// applies the cache rule and writes the name into the selected rows; tests
// put their own here.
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
