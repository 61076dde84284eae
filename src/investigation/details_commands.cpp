// The details window's commands: filling it from the grid, navigation,
// look-ups and hand-edited names, port notes, WHOIS, tag, report, closing.
#include "investigation/details_window.h"

#include "address/abuse_contact.h"
#include "address/address_location.h"
#include "address/host_lookup.h"
#include "address/tag_dialog.h"
#include "address/whois_lookup.h"
#include "browser/grid_commands.h"
#include "browser/listing_host.h"
#include "browser/listing_rows.h"
#include "browser/listing_state.h"
#include "core/app_state.h"
#include "core/dialog_script.h"
#include "core/ip_address.h"
#include "core/help.h"
#include "core/diagnostics.h"
#include "core/helpers.h"
#include "core/settings.h"
#include "core/window_host.h"
#include "database/data_access.h"
#include "investigation/entry_details.h"
#include "platform/flex_grid.h"
#include "platform/jet_sql.h"
#include "platform/recordset.h"

#include <QApplication>
#include <QClipboard>
#include <QGroupBox>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>

namespace kestrel {

namespace {

// An address label this long holds an application path: its tool tip shows
// all of it.
constexpr int LongAddressLength = 27;
// Two wordings of the same fact: the window shows "No data found" where the grid holds "N/A".
// setNameLabel translates one way, StoreDNS and endNameEdit the other.
const QString kNoData = QStringLiteral("No data found");
const QString kNA = QStringLiteral("N/A");

// The one details window, or null. The QPointer turns null by itself when the window is deleted
// along with its parent; done() also clears it by hand, because the deletion there comes later.
QPointer<frmDetails>& loaded()
{
    static QPointer<frmDetails> window;
    return window;
}

// Null while there is no listing host, so callers test the result before use.
FlexGrid* listingGrid()
{
    ListingHost* host = CurrentListingHost();
    return host ? &host->listingGrid() : nullptr;
}

int hostColumn(int side)
{
    return side == frmDetails::SourceSide ? col::SourceHost : col::DestHost;
}

// Failures of ShowDetails and the navigation buttons are shown, not logged.
void reportUnlogged(const QString& label, const std::exception& e)
{
    ReportOptions options;
    options.writeLog = false;
    ReportError(label, e, options);
}

// Shows the wait cursor and disables the window for as long as the object lives. The destructor
// undoes both, also when a look-up throws. The QPointer covers a window deleted during the wait.
class WaitState {
public:
    explicit WaitState(QWidget* window)
        : m_window(window)
    {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        m_window->setEnabled(false);
    }
    ~WaitState()
    {
        if (m_window)
            m_window->setEnabled(true);
        QApplication::restoreOverrideCursor();
    }
    // Override cursors form a stack in Qt, so each one set needs exactly one restore; a copy would
    // restore a second time.
    WaitState(const WaitState&) = delete;
    WaitState& operator=(const WaitState&) = delete;

private:
    QPointer<QWidget> m_window;
};

} // namespace

DetailsWindowHooks& DetailsHooks()
{
    static DetailsWindowHooks hooks;
    return hooks;
}

frmDetails* DetailsWindow()
{
    return loaded();
}

// Fills the window from the grid's current row and creates it first if needed, but does not show
// it: OpenDetailsWindow does that. While the window is open, navigation calls this again and the
// same window gets the new entry.
void ShowDetails()
{
    try {
        FlexGrid* grid = listingGrid();
        if (!grid)
            return;
        frmDetails* window = loaded();
        if (!window) {
            window = new frmDetails(DialogOwner());
            loaded() = window;
        }
        window->fillFrom(*grid, grid->row());
        App().DetailsOpen = true;
        if (DetailsHooks().startTimer2)
            DetailsHooks().startTimer2();
    } catch (const std::exception& e) {
        reportUnlogged(QStringLiteral("ShowDetails"), e);
    }
}

void OpenDetailsWindow()
{
    // Does nothing before ShowDetails has made a window, or while that window is already visible,
    // so a dialog that is running is not run a second time.
    QPointer<frmDetails> window = loaded();
    if (!window || window->isVisible())
        return;
    DialogScript<frmDetails>::run(*window);
}

// Connects the controls to their commands. The constructor calls it last, since every widget and
// menu action used here must exist by then.
void frmDetails::wireCommands()
{
    connect(cmdFirst, &QPushButton::clicked, this, &frmDetails::cmdFirst_Click);
    connect(cmdPrevious, &QPushButton::clicked, this, &frmDetails::cmdPrevious_Click);
    connect(cmdNext, &QPushButton::clicked, this, &frmDetails::cmdNext_Click);
    connect(cmdLast, &QPushButton::clicked, this, &frmDetails::cmdLast_Click);
    // The lambdas capture the side by value, because the loop variable is gone by the time a
    // button is clicked. The event filters bring in the double click on a name label, for which
    // QLabel has no signal, and the keys and focus changes of the edit box.
    for (int side : {SourceSide, DestSide}) {
        connect(cmdLookup[size_t(side)], &QPushButton::clicked, this, [this, side] { cmdLookup_Click(side); });
        connect(cmdPortDetails[size_t(side)], &QPushButton::clicked, this, [this, side] { cmdPortDetails_Click(side); });
        connect(cmdAbuse[size_t(side)], &QPushButton::clicked, this, [this, side] { cmdAbuse_Click(side); });
        lblDNS[size_t(side)]->installEventFilter(this);
        txtDNS[size_t(side)]->installEventFilter(this);
    }
    connect(cmdWhoisSource, &QPushButton::clicked, this, &frmDetails::cmdWhoisSource_Click);
    connect(cmdWhoisDest, &QPushButton::clicked, this, &frmDetails::cmdWhoisDest_Click);
    connect(cmdTag, &QPushButton::clicked, this, &frmDetails::cmdTag_Click);
    connect(cmdEmailReport, &QPushButton::clicked, this, &frmDetails::cmdEmailReport_Click);
    connect(cmdHelp, &QPushButton::clicked, this, &frmDetails::cmdHelp_Click);
    connect(cmdClose, &QPushButton::clicked, this, &frmDetails::cmdClose_Click);
    connect(mnuClipCopy, &QAction::triggered, this, &frmDetails::mnuClipCopy_Click);
    connect(mnuEdit, &QAction::triggered, this, &frmDetails::mnuEdit_Click);
    // The two name labels and the two address labels share one menu; popupFor decides for each
    // label whether Edit appears in it.
    for (QLabel* label : {lblDNS[0], lblDNS[1], lblDetail[3], lblDetail[4]}) {
        label->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(label, &QWidget::customContextMenuRequested, this, [this, label](const QPoint& pos) {
            const QPoint global = label->mapToGlobal(pos);
            popupFor(label, &global);
        });
    }
}

// Puts the entry of one grid row into the window. The labels come first, because the cached names,
// locations and font fitting below read the addresses back from them and not from the grid. An
// exception from here ends in ShowDetails, which reports it.
void frmDetails::fillFrom(FlexGrid& grid, int row)
{
    txtNotes->clear();
    lblWarning->clear();
    // Pairs each label with its grid column. Among the detail labels, 3 is the source address and
    // 4 the destination address; the ports have an array of their own, indexed by side.
    const struct {
        QLabel* label;
        int column;
    } cells[] = {{lblDetail[0], col::Type},   {lblDetail[1], col::Date},       {lblDetail[2], col::Time},
                 {lblDetail[5], col::Transport}, {lblDetail[3], col::Source},  {lblPort[0], col::SourcePort},
                 {lblDetail[4], col::Destination}, {lblPort[1], col::DestPort}};
    for (const auto& cell : cells)
        cell.label->setText(grid.textMatrix(row, cell.column));
    const EntryOrigin origin = EntryOriginOf(App().CurrentLog, grid.textMatrix(row, col::ID).toLongLong());
    lblRule->setText(origin.rule);
    lblWhere->setText(origin.detail);
    // The four labels appear or vanish together: one text, rule or place, is enough to show them
    // all.
    const bool hasOrigin = !origin.rule.isEmpty() || !origin.detail.isEmpty();
    for (QLabel* label : {lblRuleTitle, lblRule, lblWhereTitle, lblWhere})
        label->setVisible(hasOrigin);

    const QString source = lblDetail[3]->text();
    lblDetail[3]->setToolTip(source.size() >= LongAddressLength ? source : QString());
    lblDetail[4]->setToolTip(QString());
    fitAddressLabel(lblDetail[3]);
    fitAddressLabel(lblDetail[4]);

    showCachedName(grid, row, SourceSide);
    showCachedName(grid, row, DestSide);
    showLocation(SourceSide);
    showLocation(DestSide);

    // Switched on before applyPresentation, which leaves everything as it is for a type it does
    // not know. Without this, destination buttons disabled for the entry before would stay
    // disabled.
    cmdLookup[1]->setEnabled(true);
    cmdPortDetails[1]->setEnabled(true);
    cmdWhoisDest->setEnabled(true);
    applyPresentation(lblDetail[0]->text());

    // rows() counts the heading row too. With rows() at 11 the last entry is row 10, and 10 + 1
    // equals 11, so Next goes off; Previous goes off at row 1.
    cmdNext->setEnabled(row + 1 != grid.rows());
    cmdPrevious->setEnabled(row != 1);
}

// An IPv6 address is up to 39 characters, more than the window's fixed
// width gives the box: its text gets a smaller font until it fits whole
// (an address cut short is a different address), down to two thirds of
// the window's own.
void frmDetails::fitAddressLabel(QLabel* label)
{
    // The label has its real width only after the layout has run, which it may not have done
    // before the window is first shown.
    if (layout())
        layout()->activate();
    // Starts from the window's font and not the label's own, so a label made small for a long
    // address grows back for the next short one.
    QFont font = this->font();
    if (font.pointSizeF() <= 0)
        return;  // a pixel-sized font: left as it is
    // The size falls in half points while it is above this limit, so the last step can end a
    // little below it. From 9 points the limit is 6 and the loop stops at 6; from 10 points the
    // limit is about 6.67, and the step from 7 ends at 6.5.
    const qreal smallest = font.pointSizeF() * 2 / 3;
    const int room = label->contentsRect().width() - 2 * label->margin() - 4;
    while (font.pointSizeF() > smallest && QFontMetrics(font).horizontalAdvance(label->text()) > room)
        font.setPointSizeF(font.pointSizeF() - 0.5);
    label->setFont(font);
    // Still too wide (a large system font): the whole address is the tip.
    if (QFontMetrics(font).horizontalAdvance(label->text()) > room)
        label->setToolTip(label->text());
}

// Shows the name that the address cache holds for one side, or an empty label when it has no row
// for the address. No network look-up happens here, so moving through the entries does not wait
// for one.
void frmDetails::showCachedName(FlexGrid& grid, int row, int side)
{
    const QString address = addressLabel(side)->text();
    auto cached = Db().ExecuteQuery(QStringLiteral("SELECT DomainName FROM IPLookup WHERE IPAddress = ") + SqlQuote(address));
    if (!HasRecords(cached.get())) {
        setNameLabel(side, QString());
        return;
    }
    const QString name = cached->field(0).toString();
    setNameLabel(side, name);
    // Only an empty grid cell is filled: a name already in the row stays, even if the cache has
    // another.
    if (grid.textMatrix(row, hostColumn(side)).isEmpty())
        grid.setTextMatrix(row, hostColumn(side), name);
}

void frmDetails::showLocation(int side)
{
    const QString address = addressLabel(side)->text();
    const std::optional<AddressLocation> where = Locations().find(address);
    lblLocation[size_t(side)]->setText(where ? SingleLine(LocationLine(*where)) : QString());
    // The answer shown belongs to the address of the entry before, and a new one is fetched only
    // on request.
    lblAbuse[size_t(side)]->clear();
    // Only a public address has a registry to ask.
    const std::optional<IPAddress> parsed = ParseIPAddress(address);
    // An application path in place of an address does not parse, so it switches the button off
    // just as a private address does.
    cmdAbuse[size_t(side)]->setEnabled(parsed && IsGlobalAddress(*parsed));
}

void frmDetails::cmdAbuse_Click(int side)
{
    LogStep(QStringLiteral("AbuseContact"), addressLabel(side)->text());
    // Declared outside the inner block, so that the busy state and the wait cursor end before the
    // answer is put into the labels.
    AbuseContactResult result;
    {
        BusyScope busy;
        WaitState wait(this);
        result = FindAbuseContact(addressLabel(side)->text());
    }
    QString text;
    if (result.outcome == AbuseContactResult::Outcome::Found) {
        text = QStringLiteral("Abuse reports: %1").arg(result.contact.email);
        if (!result.contact.networkName.isEmpty())
            text += QStringLiteral(" (%1)").arg(result.contact.networkName);
    } else {
        text = result.message;
    }
    // The label holds a single line; the tool tip carries the registry's details. After a failed
    // request the tip is emptied, so that the details of an earlier answer do not stay behind.
    lblAbuse[size_t(side)]->setText(SingleLine(text));
    lblAbuse[size_t(side)]->setToolTip(result.outcome == AbuseContactResult::Outcome::Found ? RdapNetworkText(result.contact)
                                                                                          : QString());
}

void frmDetails::setNameLabel(int side, const QString& text)
{
    // The window never shows "N/A" as a name.
    lblDNS[size_t(side)]->setText(text == kNA ? kNoData : SingleLine(text));
}

// Adapts captions, buttons and the information text to the entry's type. A type without a
// presentation returns early and changes nothing, which is why fillFrom sets the destination
// buttons beforehand.
void frmDetails::applyPresentation(const QString& type)
{
    const std::optional<EntryPresentation> p = PresentationOf(type);
    if (!p)
        return;
    fraDest->setTitle(p->destCaption);
    fraSource->setTitle(p->sourceCaption);
    lblSourceIPTitle->setText(p->sourceIPTitle);
    cmdLookup[0]->setEnabled(p->sourceLookupAndDetails);
    cmdPortDetails[0]->setEnabled(p->sourceLookupAndDetails);
    cmdWhoisSource->setEnabled(p->sourceWhois);
    cmdEmailReport->setEnabled(p->emailReportAndTag);
    cmdTag->setEnabled(p->emailReportAndTag);
    for (QPushButton* b : {cmdLookup[1], cmdPortDetails[1], cmdWhoisDest})
        b->setEnabled(p->destButtons);
    lblInfo1->setText(p->infoTitle);
    lblInfo->setText(p->infoText);
}

// Every navigation button ends here. Rows outside 1 to rows() - 1 are ignored: in a listing with
// only its heading row, rows() is 1, so First asks for row 1 and Last for row 0, and neither
// moves.
void frmDetails::navigateTo(int row, const QString& label)
{
    try {
        FlexGrid* grid = listingGrid();
        if (!grid || row < 1 || row >= grid->rows())
            return;
        // The grid's row moves first, because ShowDetails fills the window from the current row.
        // It also keeps the listing on the entry shown, on which StoreDNS and the report command
        // rely.
        grid->setRow(row);
        ShowDetails();
    } catch (const std::exception& e) {
        reportUnlogged(label, e);
    }
}

void frmDetails::cmdFirst_Click()
{
    navigateTo(1, QStringLiteral("DetailFirst"));
}

void frmDetails::cmdPrevious_Click()
{
    if (FlexGrid* grid = listingGrid())
        navigateTo(grid->row() - 1, QStringLiteral("DetailPrevious"));
}

void frmDetails::cmdNext_Click()
{
    if (FlexGrid* grid = listingGrid())
        navigateTo(grid->row() + 1, QStringLiteral("DetailNext"));
}

void frmDetails::cmdLast_Click()
{
    if (FlexGrid* grid = listingGrid())
        navigateTo(grid->rows() - 1, QStringLiteral("DetailLast"));
}

void frmDetails::cmdLookup_Click(int side)
{
    const QString label = QStringLiteral("DNSLookUp");
    LogStep(label, QStringLiteral("DNS lookup"));
    try {
        // Lives inside the try block, so the window is enabled again and the cursor restored
        // before a caught error is reported.
        WaitState wait(this);
        const QString address = addressLabel(side)->text();
        QString host;
        // Localhost and link-local IPv6 addresses get fixed answers without a query. For the rest,
        // a hook takes the place of the real look-up when one is set.
        if (IsLocalhostAddress(address))
            host = LocalhostName;
        else if (IsLinkLocalIPv6(address))
            host = NotAvailableHost;
        else if (DetailsHooks().lookupHostName)
            host = DetailsHooks().lookupHostName(address);
        else
            host = LookupHostName(address);
        // The label must be set before StoreDNS, which copies the label's text into the grid.
        setNameLabel(side, host);
        StoreDNS(host, side);
    } catch (const std::exception& e) {
        ReportError(label, e);
    }
}

// Keeps a name in two places: the address cache gets `host` as passed, the grid row gets what the
// label shows. Callers therefore set the label first, and they also catch what this throws.
void frmDetails::StoreDNS(const QString& host, int side)
{
    const QString label = QStringLiteral("StoreDNS");
    const QString address = addressLabel(side)->text();
    LogStep(label, QStringLiteral("Store DNS data"));
    // Only an address gets a cache row: an application path or an empty
    // destination has no name to keep.
    if (IsIPAddress(address) && WriteHostToCache(address, host) == CacheWrite::Written)
        LogStep(label, QStringLiteral("Store DNS data"));
    FlexGrid* grid = listingGrid();
    // The cache is already written at this point; only the update of the row is skipped when the
    // grid has no entry selected.
    if (!grid || grid->row() < 1 || grid->row() >= grid->rows())
        return;
    // The label's wording for a missing name goes back to "N/A", the form the grid uses.
    const QString shown = lblDNS[size_t(side)]->text();
    grid->setTextMatrix(grid->row(), hostColumn(side), shown == kNoData ? kNA : shown);
}

// Port notes are fetched only when asked for: fillFrom empties the box and the warning for each
// entry, and this fills them for the port of the chosen side.
void frmDetails::cmdPortDetails_Click(int side)
{
    const QString label = QStringLiteral("Import");
    try {
        const int port = int(Val(lblPort[size_t(side)]->text()));
        LogStep(label, QStringLiteral("Lookup port details"));
        const std::optional<PortNotes> notes = PortNotesOf(port);
        if (!notes)
            return;
        LogStep(label, QStringLiteral("Output port details"));
        txtNotes->setPlainText(notes->notes);
        lblWarning->setText(notes->warning);
    } catch (const std::exception& e) {
        ReportError(label, e);
    }
}

void frmDetails::cmdWhoisSource_Click()
{
    WHOIS(lblDetail[3]->text(), this);
}

void frmDetails::cmdWhoisDest_Click()
{
    WHOIS(lblDetail[4]->text(), this);
}

void frmDetails::cmdTag_Click()
{
    const QString source = lblDetail[3]->text();
    // The source can be an application path, and only an address can carry a tag.
    if (IsIPAddress(source))
        TagAddress(source);
}

// Reaches the composer through a hook and does nothing while none is set. The grid's current row
// is the entry shown, since navigation moves the row before it refills the window.
void frmDetails::cmdEmailReport_Click()
{
    FlexGrid* grid = listingGrid();
    if (!grid || !GridHooks().prepareEmailReport)
        return;
    // The composer reports the selection; here that is the entry shown.
    Listing().SelectionFirst = grid->row();
    Listing().SelectionLast = grid->row();
    GridHooks().prepareEmailReport();
}

void frmDetails::cmdHelp_Click()
{
    ShowHelpTopic(HelpTopic::Details);
}

void frmDetails::cmdClose_Click()
{
    // In a QDialog reject() leads to done(), as Escape and the title bar's close button do, so the
    // clean-up there runs for each of them.
    reject();
}

// Prepares the menu for a label and remembers the label for the menu's commands. With a null
// position the menu is returned without being opened; a label that has no menu gives null.
QMenu* frmDetails::popupFor(QLabel* label, const QPoint* globalPos)
{
    bool canEdit = false;
    if (label == lblDNS[0] || label == lblDNS[1]) {
        // The target is either a side, for a name label, or 3 or 4, the index of an address label
        // in lblDetail. The numbers do not overlap, so one field is enough for both kinds.
        m_popupTarget = label == lblDNS[0] ? SourceSide : DestSide;
        // A name can be edited only where it can be looked up, so the Lookup button's state
        // decides for both.
        canEdit = cmdLookup[size_t(m_popupTarget)]->isEnabled();
    } else if (label == lblDetail[3] || label == lblDetail[4]) {
        m_popupTarget = label == lblDetail[3] ? 3 : 4;
    } else {
        return nullptr;
    }
    mnuEdit->setVisible(canEdit);
    if (globalPos)
        mnuPop->popup(*globalPos);
    return mnuPop;
}

void frmDetails::mnuClipCopy_Click()
{
    // Takes the label's full text, including the part that is cut off on screen.
    QLabel* label = m_popupTarget == 3 || m_popupTarget == 4 ? lblDetail[size_t(m_popupTarget)]
                                                             : lblDNS[size_t(m_popupTarget)];
    QClipboard* clipboard = QApplication::clipboard();
    clipboard->clear();
    clipboard->setText(label->text());
}

void frmDetails::mnuEdit_Click()
{
    // The address targets 3 and 4 are not sides and must not be used as an index into the edit
    // boxes.
    if (m_popupTarget == SourceSide || m_popupTarget == DestSide)
        beginNameEdit(m_popupTarget);
}

void frmDetails::beginNameEdit(int side)
{
    // Tested again here, because a double click on the label comes straight to this method and not
    // through the menu.
    if (!cmdLookup[size_t(side)]->isEnabled())
        return;
    m_popupTarget = side;
    QLineEdit* box = txtDNS[size_t(side)];
    box->setText(lblDNS[size_t(side)]->text());
    box->selectAll();
    box->show();
    // The box shares its place with the name label and has to be on top of it to be seen.
    box->raise();
    box->setFocus();
    m_editing[size_t(side)] = true;
}

void frmDetails::endNameEdit(int side)
{
    // Enter ends the edit and then moves the focus, which ends it again:
    // the flag lets only the first end store the text.
    if (!m_editing[size_t(side)])
        return;
    // Cleared before hide(), because hiding a box that has the focus makes it lose the focus, and
    // the event filter then calls this method again.
    m_editing[size_t(side)] = false;
    QLineEdit* box = txtDNS[size_t(side)];
    const QString text = box->text();
    box->hide();
    // An emptied box leaves the old name standing in the label, the cache and the grid.
    if (text.isEmpty())
        return;
    // Label first, then StoreDNS, in the same order as after a look-up.
    setNameLabel(side, text);
    try {
        // The window's own wording for a failed look-up is not a name: kept
        // unchanged it stands for "N/A", as everywhere else.
        StoreDNS(text == kNoData ? kNA : text, side);
    } catch (const std::exception& e) {
        ReportError(QStringLiteral("StoreDNS"), e);
    }
}

// Handles the double click that starts an edit and the two ways of ending one, Enter and loss of
// focus. Returning true uses the event up; a loss of focus is still passed on, because the edit
// box needs it for itself.
bool frmDetails::eventFilter(QObject* watched, QEvent* event)
{
    for (int side : {SourceSide, DestSide}) {
        if (watched == lblDNS[size_t(side)] && event->type() == QEvent::MouseButtonDblClick) {
            beginNameEdit(side);
            return true;
        }
        if (watched != txtDNS[size_t(side)])
            continue;
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                endNameEdit(side);
                // Moving the focus away sends the box a FocusOut, which ends in endNameEdit once
                // more and finds the flag already cleared.
                cmdClose->setFocus();
                return true;
            }
        } else if (event->type() == QEvent::FocusOut) {
            endNameEdit(side);
        }
    }
    return QDialog::eventFilter(watched, event);
}

// The common end of the dialog. An edit still open is stored first, while the grid's current row
// is still the entry it belongs to; then the main window gets its input and the focus back.
void frmDetails::done(int result)
{
    for (int side : {SourceSide, DestSide})
        endNameEdit(side);
    App().DetailsOpen = false;
    if (WindowHost* host = Host())
        host->setInputEnabled(true);
    if (FlexGrid* grid = listingGrid())
        grid->setFocus();
    // Cleared at once, because deleteLater leaves the object alive until the event loop runs
    // again. A ShowDetails in between would otherwise fill a window that is about to disappear.
    if (loaded() == this)
        loaded() = nullptr;
    QDialog::done(result);
    // Unloaded: the next ShowDetails starts from the designed state.
    deleteLater();
}

} // namespace kestrel
