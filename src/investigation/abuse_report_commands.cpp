/*
 * Runs the two commands that lead to the composer of an abuse report, one for the listing's
 * selected rows and one for the single entry of the details window. Both check their rows, take
 * the address from the current row and pass it to askBeforeComposing with their own test for a
 * known host name. When the user stops there, no window is made; otherwise a frmEmailReport on the
 * stack is filled and run by showComposer. The selection in Listing() must be right before the
 * questions, because the look-up they can start writes its name into the selected rows.
 */
#include "investigation/abuse_report_commands.h"

#include "browser/dns_lookup.h"
#include "browser/listing.h"
#include "browser/listing_host.h"
#include "browser/listing_rows.h"
#include "browser/listing_state.h"
#include "core/app_state.h"
#include "core/diagnostics.h"
#include "core/dialog_script.h"
#include "core/helpers.h"
#include "core/window_position.h"
#include "database/data_access.h"
#include "investigation/abuse_report.h"
#include "investigation/email_report_window.h"
#include "platform/flex_grid.h"
#include "platform/modal.h"

namespace kestrel {

namespace {

AddressFacts factsOf(const QString& address)
{
    // Without a loaded log, or after a failed read, the default facts come back: no tag and an
    // empty domain name. A failed read is reported but does not stop the command.
    if (!Db().LogLoaded())
        return {};
    try {
        return ReadAddressFacts(Db().connection(), address);
    } catch (const std::exception& e) {
        ReportError(QStringLiteral("ExecuteQuery"), e);
        return {};
    }
}

bool askYes(QWidget* owner, const QString& text, MsgIcon icon)
{
    // No and Cancel count alike here; only the host name question tells them apart.
    return Modal::message(owner, text, icon, MsgButtons::YesNoCancel) == MsgResult::Yes;
}

void runLookup(const QString& address)
{
    if (AbuseHooks().dnsLookup)
        AbuseHooks().dnsLookup(address);
    else
        DNSLookup(address);
}

// The questions before composing; false when the user stopped. `hostKnown`
// is asked after the tag questions, since the first two may stop it.
bool askBeforeComposing(QWidget* owner, const QString& address, const std::function<bool()>& hostKnown)
{
    const AddressFacts facts = factsOf(address);
    if (AsksFriendlyQuestion(facts) && !askYes(owner, FriendlyTagQuestionText(), MsgIcon::Question))
        return false;
    if (AsksTestingSiteQuestion(facts) && !askYes(owner, TestingSiteQuestionText(), MsgIcon::Question))
        return false;
    if (!hostKnown()) {
        // Yes looks the name up first and then goes on whatever the look-up found, No goes on
        // without a name, and any other answer stops the command.
        switch (Modal::message(owner, HostLookupQuestionText(), MsgIcon::Information, MsgButtons::YesNoCancel)) {
        case MsgResult::Yes:
            runLookup(address);
            break;
        case MsgResult::No:
            break;
        default:
            return false;
        }
    }
    return true;
}

void showComposer(frmEmailReport& window)
{
    CentreOverMainWindow(&window);
    DialogScript<frmEmailReport>::run(window);
}

} // namespace

AbuseReportHooks& AbuseHooks()
{
    static AbuseReportHooks hooks;
    return hooks;
}

void PrepareEmailReportFromGrid(QWidget* owner)
{
    const int first = Listing().SelectionFirst;
    const int last = Listing().SelectionLast;
    // Rows count from 1. With 10 rows, a selection of 3 to 11 is refused as a whole, not
    // shortened.
    if (first < 1 || last < first || last > ListingRowCount())
        return;
    const QString address = ListingCell(ListingCurrentRow(), col::Source);
    const auto hostKnown = [&address] { return !factsOf(address).domainName.isEmpty(); };
    if (!askBeforeComposing(owner, address, hostKnown))
        return;
    frmEmailReport window(owner);
    window.InsertGridText(first, last, address);
    showComposer(window);
}

void PrepareEmailReportForShownEntry(QWidget* owner)
{
    const int row = ListingCurrentRow();
    if (row < 1 || row > ListingRowCount())
        return;
    const QString address = ListingCell(row, col::Source);
    // The window shows the row's host names; an empty one is unknown.
    const auto hostKnown = [row] { return !ListingCell(row, col::SourceHost).isEmpty(); };
    Listing().SelectionFirst = row;
    Listing().SelectionLast = row;
    if (!askBeforeComposing(owner, address, hostKnown))
        return;
    // The cells are read after the questions, so a host name that the look-up has just written
    // into the row reaches the composer.
    AbuseEntry entry;
    entry.type = ListingCell(row, col::Type);
    entry.date = ListingCell(row, col::Date);
    entry.time = ListingCell(row, col::Time);
    entry.source = address;
    entry.sourcePort = ListingCell(row, col::SourcePort);
    entry.destination = ListingCell(row, col::Destination);
    entry.destPort = ListingCell(row, col::DestPort);
    entry.transport = ListingCell(row, col::Transport);
    frmEmailReport window(owner);
    window.InsertText(entry, ListingCell(row, col::SourceHost), ListingCell(row, col::DestHost));
    showComposer(window);
}

} // namespace kestrel
