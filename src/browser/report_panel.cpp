/*
 * Builds the form in which a user sets up a report, and lets other windows fill that same form and
 * run it. The constructor makes four pages in a stack, and signal connections keep the check boxes
 * in step with the fields beside them. criteria() copies the controls into a ReportCriteria and
 * changes nothing. The free functions at the end reach the panel through the current listing host:
 * ReportFromValue and BuildReport turn one value into a request, and ReportFromValues clears the
 * form, fills it and calls CreateReport, as the Create button does. The clearing has to come
 * before the filling, because the check boxes react only to text that changes.
 */
#include "browser/report_panel.h"

#include "browser/listing.h"
#include "browser/listing_host.h"
#include "browser/listing_rows.h"
#include "core/app_state.h"
#include "core/helpers.h"
#include "platform/date_picker.h"
#include "platform/flex_grid.h"
#include "platform/widget_names.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace kestrel {

namespace {

constexpr int kAddressBoxLength = 45;

// The name becomes the object name through Named, and the limit holds for typed, pasted and
// program-set text alike, since QLineEdit cuts whatever is longer.
QLineEdit* textBox(QWidget* parent, const char* name, const char* tip, int maxLength)
{
    auto* box = Named(new QLineEdit(parent), QLatin1String(name));
    box->setToolTip(QLatin1String(tip));
    box->setMaxLength(maxLength);
    return box;
}

// A box whose text ticks its check box while it holds text.
void tickWhileFilled(QLineEdit* box, QCheckBox* check)
{
    // textChanged also fires for setText and clear, so a value set by a program ticks the box just
    // as typing does, and emptying the field unticks it. It does not fire when the new text equals
    // the old one. The check box is the context object, so the connection ends with it.
    QObject::connect(box, &QLineEdit::textChanged, check, [check](const QString& text) { check->setChecked(!text.isEmpty()); });
}

} // namespace

ReportPanel::ReportPanel(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("ReportPanel"));
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(4, 2, 4, 2);
    outer->setSpacing(8);

    auto* left = new QVBoxLayout;
    left->setSpacing(2);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(0);
    // A button group is exclusive by default, so one page button is down at a time. The ids given
    // below are the page numbers that idClicked hands to selectPage.
    auto* pageGroup = new QButtonGroup(this);
    // The doubled ampersand shows as a single one; alone it would mark a keyboard shortcut.
    const char* captions[] = {"Ports", "Addresses", "Date && Time", "Misc"};
    const char* tips[] = {"Set port number filter", "Set IP Address filter", "Set date range to display", nullptr};
    for (int i = 0; i < 4; ++i) {
        optReport[i] = Named(new QPushButton(QLatin1String(captions[i]), this), ArrayName("optReport", i));
        optReport[i]->setCheckable(true);
        optReport[i]->setFocusPolicy(Qt::TabFocus);
        if (tips[i])
            optReport[i]->setToolTip(QLatin1String(tips[i]));
        pageGroup->addButton(optReport[i], i);
        buttons->addWidget(optReport[i]);
    }
    buttons->addStretch(1);
    left->addLayout(buttons);

    m_pages = new QStackedWidget(this);
    // The frames are added in index order, so button id, stack index and Page value are the same
    // number: 2 is the Date && Time page in all three. A new page has to keep the three in step.
    for (int i = 0; i < 4; ++i) {
        fraReports[i] = Named(new QFrame(m_pages), ArrayName("fraReports", i));
        fraReports[i]->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
        m_pages->addWidget(fraReports[i]);
    }
    buildPortsPage(fraReports[0]);
    buildAddressesPage(fraReports[1]);
    buildDateTimePage(fraReports[2]);
    buildMiscPage(fraReports[3]);
    left->addWidget(m_pages);
    outer->addLayout(left, 1);

    auto* commands = new QVBoxLayout;
    commands->setSpacing(4);
    cmdCreate = Named(new QPushButton(QStringLiteral("Create"), this), QStringLiteral("cmdCreate"));
    cmdCreate->setToolTip(QStringLiteral("Display all entries that meet all set criteria."));
    cmdReset = Named(new QPushButton(QStringLiteral("Reset"), this), QStringLiteral("cmdReset"));
    cmdReset->setToolTip(QStringLiteral("Clear all the report settings."));
    commands->addStretch(1);
    commands->addWidget(cmdCreate);
    commands->addWidget(cmdReset);
    commands->addStretch(1);
    outer->addLayout(commands);

    // setChecked does not emit idClicked, so the stack is set by hand too. Going through
    // selectPage would also move the focus while the panel is still being built.
    optReport[0]->setChecked(true);
    m_pages->setCurrentIndex(0);
    connect(pageGroup, &QButtonGroup::idClicked, this, &ReportPanel::selectPage);
    // CreateReport is given no criteria, so the controls must hold them before the call. The focus
    // returns to Create afterwards, ready for another run.
    connect(cmdCreate, &QPushButton::clicked, this, [this] {
        CreateReport(false);
        cmdCreate->setFocus();
    });
    connect(cmdReset, &QPushButton::clicked, this, &ReportPanel::ResetReportSettings);
}

void ReportPanel::buildPortsPage(QFrame* page)
{
    auto* grid = new QGridLayout(page);
    grid->setVerticalSpacing(2);
    chkSourcePort = Named(new QCheckBox(QStringLiteral("Source Port:"), page), QStringLiteral("chkSourcePort"));
    txtSourcePort = textBox(page, "txtSourcePort", "Enter Source port number you want displayed", 10);
    chkDestPort = Named(new QCheckBox(QStringLiteral("Destination Port:"), page), QStringLiteral("chkDestPort"));
    txtDestPort = textBox(page, "txtDestPort", "Enter Destination port number you want displayed", 10);
    // Digits only, typed or pasted; the query builder checks again, since a
    // text set by a program passes no validator.
    for (QLineEdit* box : {txtSourcePort, txtDestPort})
        box->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), box));
    // Connected while both fields are empty, so the check boxes start unticked and agree with
    // them.
    tickWhileFilled(txtSourcePort, chkSourcePort);
    tickWhileFilled(txtDestPort, chkDestPort);
    grid->addWidget(chkSourcePort, 0, 0);
    grid->addWidget(txtSourcePort, 0, 1);
    grid->addWidget(chkDestPort, 1, 0);
    grid->addWidget(txtDestPort, 1, 1);
    grid->setColumnStretch(2, 1);
}

void ReportPanel::buildAddressesPage(QFrame* page)
{
    auto* grid = new QGridLayout(page);
    grid->setVerticalSpacing(2);
    chkSourceIP = Named(new QCheckBox(QStringLiteral("Source IP Address:"), page), QStringLiteral("chkSourceIP"));
    // Room for the longest IPv6 text (an IPv4-mapped one, 45 characters).
    txtSourceIP = textBox(page, "txtSourceIP", "Set source IP address to display, wildcards are valid", kAddressBoxLength);
    chkDestIP = Named(new QCheckBox(QStringLiteral("Destination IP Address:"), page), QStringLiteral("chkDestIP"));
    txtDestIP = textBox(page, "txtDestIP", "Set destination IP address to display, wildcards are valid", kAddressBoxLength);
    // Wide enough to show a whole IPv6 address as the listing stores it.
    for (QLineEdit* box : {txtSourceIP, txtDestIP})
        box->setMinimumWidth(box->fontMetrics().horizontalAdvance(QStringLiteral("2001:db8:85a3:1234:5678:8a2e:370:7334")) + 12);
    // Has no field beside it, so nothing ticks it but the user; ResetReportSettings must untick it
    // by name.
    chkFriendly = Named(new QCheckBox(QStringLiteral("Exclude Friendly"), page), QStringLiteral("chkFriendly"));
    chkCountry = Named(new QCheckBox(QStringLiteral("Country:"), page), QStringLiteral("chkCountry"));
    chkCountry->setToolTip(QStringLiteral("Only entries whose far address (the destination of outgoing entries, the source of "
                                          "the others) is in these countries"));
    // A two-letter code with its comma and blank takes four characters, so the limit of 200 leaves
    // room for 50 codes.
    txtCountry = textBox(page, "txtCountry",
                         "Two-letter country codes separated by commas or blanks (DE, NL), or a country's name; "
                         "\"unknown\" for addresses the location data does not place",
                         200);
    txtCountry->setPlaceholderText(QStringLiteral("DE, NL"));
    txtCountry->setMinimumWidth(txtCountry->fontMetrics().horizontalAdvance(QStringLiteral("DE, NL, US, GB")) + 12);
    tickWhileFilled(txtSourceIP, chkSourceIP);
    tickWhileFilled(txtDestIP, chkDestIP);
    tickWhileFilled(txtCountry, chkCountry);
    grid->addWidget(chkSourceIP, 0, 0);
    grid->addWidget(txtSourceIP, 0, 1);
    // Spans two columns to sit above both the Country check box and its field.
    grid->addWidget(chkFriendly, 0, 2, 1, 2);
    grid->addWidget(chkDestIP, 1, 0);
    grid->addWidget(txtDestIP, 1, 1);
    grid->addWidget(chkCountry, 1, 2);
    grid->addWidget(txtCountry, 1, 3);
    grid->setColumnStretch(4, 1);
}

void ReportPanel::buildDateTimePage(QFrame* page)
{
    auto* grid = new QGridLayout(page);
    grid->setVerticalSpacing(2);
    chkDateRange = Named(new QCheckBox(QStringLiteral("Date Range:"), page), QStringLiteral("chkDateRange"));
    dtReportFrom = Named(new DatePicker(page), QStringLiteral("dtReportFrom"));
    dtReportFrom->setToolTip(QStringLiteral("Start date"));
    dtReportTo = Named(new DatePicker(page), QStringLiteral("dtReportTo"));
    dtReportTo->setToolTip(QStringLiteral("End date"));
    // The range starts as the current month so far: on 17 May it is 1 May to 17 May. The day is
    // read once, so both dates come from the same day even around midnight.
    const QDate today = QDate::currentDate();
    dtReportFrom->setDate(QDate(today.year(), today.month(), 1));
    dtReportTo->setDate(today);
    chkTime = Named(new QCheckBox(QStringLiteral("Time Range:"), page), QStringLiteral("chkTime"));
    txtReportFrom = textBox(page, "txtReportFrom", "Enter start time in 24Hr format", 8);
    txtReportTo = textBox(page, "txtReportTo", "Enter end time in 24Hr format", 8);
    for (QLineEdit* box : {txtReportFrom, txtReportTo}) {
        // Limits the characters, not the form: a half-typed "12:" has to be accepted while the
        // user is still typing. Whether the text is a time is left to ParseReportTime.
        box->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9:]*")), box));
        connect(box, &QLineEdit::textChanged, this, &ReportPanel::onTimeChanged);
        // When the user leaves the field or presses Return, a text that parses is rewritten in
        // full as HH:mm:ss, which just fits the limit of 8 characters. Text that does not parse
        // stays as typed. setText does not emit editingFinished, so times put in by
        // ReportFromValues keep the form they came in.
        connect(box, &QLineEdit::editingFinished, box, [box] {
            if (const auto time = ParseReportTime(box->text()))
                box->setText(time->toString(QStringLiteral("HH:mm:ss")));
        });
    }
    // Connected after the starting dates are set; otherwise setting them could tick Date Range
    // before the user has chosen anything.
    connect(dtReportFrom, &QDateEdit::dateChanged, this, &ReportPanel::onReportDateChanged);
    connect(dtReportTo, &QDateEdit::dateChanged, this, &ReportPanel::onReportDateChanged);

    grid->addWidget(chkDateRange, 0, 0);
    grid->addWidget(dtReportFrom, 0, 1);
    grid->addWidget(Named(new QLabel(QStringLiteral("To"), page), QStringLiteral("lblDateTo")), 0, 2);
    grid->addWidget(dtReportTo, 0, 3);
    grid->addWidget(chkTime, 1, 0);
    grid->addWidget(txtReportFrom, 1, 1);
    grid->addWidget(Named(new QLabel(QStringLiteral("To"), page), QStringLiteral("lblTimeTo")), 1, 2);
    grid->addWidget(txtReportTo, 1, 3);
    grid->setColumnStretch(4, 1);
}

void ReportPanel::buildMiscPage(QFrame* page)
{
    auto* grid = new QGridLayout(page);
    grid->setVerticalSpacing(0);
    grid->setHorizontalSpacing(10);
    // All ten radio buttons share one parent, and Qt would treat them as a single exclusive set.
    // The two button groups let the scope and the group be chosen independently.
    auto* showGroup = new QButtonGroup(page);
    optShowGroup[0] = Named(new QRadioButton(QStringLiteral("Show results from all the groups"), page), ArrayName("optShowGroup", 0));
    optShowGroup[1] = Named(new QRadioButton(QStringLiteral("Show results only from selected group:-"), page), ArrayName("optShowGroup", 1));
    showGroup->addButton(optShowGroup[0], 0);
    showGroup->addButton(optShowGroup[1], 1);
    optShowGroup[0]->setChecked(true);
    grid->addWidget(optShowGroup[0], 0, 0, 1, 4);
    grid->addWidget(optShowGroup[1], 1, 0, 1, 4);

    auto* groups = new QButtonGroup(page);
    // The position in this list is the number criteria() stores as the group, so Scan is 4 and
    // Trojan is 5. Reordering the names changes which entries a report asks for.
    const char* names[] = {"Unknown", "Harmless", "Attack", "DoS", "Scan", "Trojan", "Outgoing", "Allowed"};
    for (int i = 0; i < 8; ++i) {
        optShowInOut[i] = Named(new QRadioButton(QLatin1String(names[i]), page), ArrayName("optShowInOut", i));
        // Disabled to match the starting choice of all groups. The toggled handlers below are
        // connected after that choice is made, so they do not do it here.
        optShowInOut[i]->setEnabled(false);
        groups->addButton(optShowInOut[i], i);
        // Four buttons to a row under the two scope options: button 5 goes to row 3, column 1.
        grid->addWidget(optShowInOut[i], 2 + i / 4, i % 4);
    }
    optShowInOut[0]->setChecked(true);
    grid->setColumnStretch(4, 1);

    // Both scope buttons emit toggled on a change, one with false and one with true. Acting on
    // true alone makes one handler run per switch.
    connect(optShowGroup[0], &QRadioButton::toggled, this, [this](bool on) {
        if (!on)
            return;
        for (QRadioButton* b : optShowInOut)
            b->setEnabled(false);
    });
    // While the group filter is on, one group is always chosen.
    connect(optShowGroup[1], &QRadioButton::toggled, this, [this](bool on) {
        if (!on)
            return;
        for (QRadioButton* b : optShowInOut)
            b->setEnabled(true);
        // Turning the group filter on starts at Unknown again, whatever was chosen the last time
        // it was on. Clicking the option while it is already on emits no toggled, so a choice made
        // since then stays.
        optShowInOut[0]->setChecked(true);
    });
}

// Runs when either date changes, ticks Date Range and keeps the end from lying before the start.
// With a start of 10 May, an end set to 3 May becomes 10 May. Moving the end calls this slot once
// more, and that call finds the dates equal and stops there.
void ReportPanel::onReportDateChanged()
{
    // At start the saved state is being put back, not chosen.
    if (App().StartingUp)
        return;
    chkDateRange->setChecked(true);
    if (dtReportTo->date() < dtReportFrom->date())
        dtReportTo->setDate(dtReportFrom->date());
}

// The time range needs both ends, so one filled field leaves the box unticked and emptying either
// one unticks it. Any edit works the tick out again, which overrides one set by hand.
void ReportPanel::onTimeChanged()
{
    chkTime->setChecked(!txtReportFrom->text().isEmpty() && !txtReportTo->text().isEmpty());
}

// Serves both the page buttons and ReportFromValues. A number outside 0 to 3 is ignored, which
// protects the array access below. setChecked does not emit idClicked, so the call does not come
// back here.
void ReportPanel::selectPage(int page)
{
    if (page < 0 || page > 3)
        return;
    optReport[page]->setChecked(true);
    m_pages->setCurrentIndex(page);
    QWidget* first = nullptr;
    switch (page) {
    case PortsPage:
        first = chkSourcePort;
        break;
    case AddressesPage:
        first = chkSourceIP;
        break;
    case DateTimePage:
        first = chkDateRange;
        break;
    default:
        // The Misc page has no check box to start from, so the focus goes to whichever scope
        // option is on.
        first = optShowGroup[1]->isChecked() ? optShowGroup[1] : optShowGroup[0];
        break;
    }
    first->setFocus();
}

// The stack index, which equals the Page value of the page shown.
int ReportPanel::currentPage() const
{
    return m_pages->currentIndex();
}

void ReportPanel::ResetReportSettings()
{
    // Clearing the texts would not be enough: Exclude Friendly and Date Range have no text, and a
    // box ticked beside an empty field gets no textChanged to untick it.
    for (QCheckBox* c : {chkSourcePort, chkDestPort, chkSourceIP, chkDestIP, chkCountry, chkFriendly, chkDateRange, chkTime})
        c->setChecked(false);
    for (QLineEdit* t : {txtSourcePort, txtDestPort, txtSourceIP, txtDestIP, txtCountry, txtReportFrom, txtReportTo})
        t->clear();
    // If the group filter was on, this also disables the eight group buttons through the toggled
    // handler.
    optShowGroup[0]->setChecked(true);
}

// Texts and dates are copied whether or not their box is ticked, so a reader of the result has to
// look at the flag first. Times and ports are passed on as text, unparsed.
ReportCriteria ReportPanel::criteria() const
{
    ReportCriteria c;
    c.dateRange = chkDateRange->isChecked();
    c.dateFrom = dtReportFrom->date();
    c.dateTo = dtReportTo->date();
    c.timeRange = chkTime->isChecked();
    c.timeFrom = txtReportFrom->text();
    c.timeTo = txtReportTo->text();
    c.sourcePort = chkSourcePort->isChecked();
    c.sourcePortText = txtSourcePort->text();
    c.destPort = chkDestPort->isChecked();
    c.destPortText = txtDestPort->text();
    c.sourceIP = chkSourceIP->isChecked();
    c.sourceIPText = txtSourceIP->text();
    c.destIP = chkDestIP->isChecked();
    c.destIPText = txtDestIP->text();
    c.country = chkCountry->isChecked();
    c.countryText = txtCountry->text();
    c.excludeFriendly = chkFriendly->isChecked();
    // One group button stays checked even while the eight are disabled, so the scope option has to
    // be tested first. With all groups chosen, the group member keeps the default of
    // ReportCriteria.
    if (optShowGroup[1]->isChecked()) {
        for (int i = 0; i < int(optShowInOut.size()); ++i)
            if (optShowInOut[i]->isChecked())
                c.group = i;
    }
    return c;
}

// Null when there is no listing host, so callers test the result before using it.
ReportPanel* FindReportPanel()
{
    ListingHost* host = CurrentListingHost();
    return host ? host->reportPanel() : nullptr;
}

// Without a panel this does nothing, so a window can call it without checking first.
void ResetReportSettings()
{
    if (ReportPanel* panel = FindReportPanel())
        panel->ResetReportSettings();
}

// Sets the form up as a user would and then runs it. Without a host or a panel it returns before
// anything is switched or cleared.
void ReportFromValues(const OneValueReport& request)
{
    ListingHost* host = CurrentListingHost();
    ReportPanel* panel = FindReportPanel();
    if (!host || !panel)
        return;
    host->showReportMode();
    YieldEvents(1);
    // Clears first so that no earlier criterion narrows the report, and so that the texts below
    // count as changes. If a field already held "80" with its box unticked by hand, setting "80"
    // again would emit no textChanged and leave it unticked.
    panel->ResetReportSettings();
    panel->selectPage(request.page);
    // Each box ticks its own check box as its text arrives.
    if (!request.sourceIP.isEmpty())
        panel->txtSourceIP->setText(request.sourceIP);
    if (!request.destIP.isEmpty())
        panel->txtDestIP->setText(request.destIP);
    if (!request.sourcePort.isEmpty())
        panel->txtSourcePort->setText(request.sourcePort);
    if (!request.destPort.isEmpty())
        panel->txtDestPort->setText(request.destPort);
    if (!request.country.isEmpty())
        panel->txtCountry->setText(request.country);
    if (request.dateRange) {
        // The start has to be set before the end. With a start of 1 June still in place, an end of
        // 31 January would be pushed up to 1 June by onReportDateChanged and the wanted end would
        // be lost.
        panel->dtReportFrom->setDate(request.dateFrom);
        panel->dtReportTo->setDate(request.dateTo);
        // Ticked explicitly, because dates equal to those already shown emit no dateChanged.
        panel->chkDateRange->setChecked(true);
    }
    // The Time Range box is ticked once both times are in; a request with just one of them runs
    // without a time limit.
    if (!request.timeFrom.isEmpty())
        panel->txtReportFrom->setText(request.timeFrom);
    if (!request.timeTo.isEmpty())
        panel->txtReportTo->setText(request.timeTo);
    CreateReport(false);
    panel->cmdCreate->setFocus();
}

// Maps the criterion to a page and one member of the request. The words are compared exactly, in
// lower case. An empty value leaves its field empty, so the page opens but the report runs without
// that limit.
void ReportFromValue(const QString& criterion, const QString& value)
{
    OneValueReport request;
    if (criterion == QLatin1String("sourceip")) {
        request.page = ReportPanel::AddressesPage;
        request.sourceIP = value;
    } else if (criterion == QLatin1String("sourceport")) {
        request.page = ReportPanel::PortsPage;
        request.sourcePort = value;
    } else if (criterion == QLatin1String("destip")) {
        request.page = ReportPanel::AddressesPage;
        request.destIP = value;
    } else if (criterion == QLatin1String("destport")) {
        request.page = ReportPanel::PortsPage;
        request.destPort = value;
    } else if (criterion == QLatin1String("country")) {
        request.page = ReportPanel::AddressesPage;
        request.country = value;
    } else {
        // An unknown criterion still switches, clears and runs: the report
        // of no criterion lists every entry.
        request.page = ReportPanel::PortsPage;
    }
    ReportFromValues(request);
}

void BuildReport(const QString& criterion)
{
    ListingHost* host = CurrentListingHost();
    if (!host)
        return;
    // Stays -1 for a criterion that has no column here; the value is then empty and the report
    // runs without a limit.
    int column = -1;
    if (criterion == QLatin1String("sourceip"))
        column = col::Source;
    else if (criterion == QLatin1String("sourceport"))
        column = col::SourcePort;
    else if (criterion == QLatin1String("destip"))
        column = col::Destination;
    else if (criterion == QLatin1String("destport"))
        column = col::DestPort;
    const FlexGrid& grid = host->listingGrid();
    // The cell is read into its own string before the mode switches and the report runs, so the
    // value does not depend on what those steps do to the grid.
    const QString value = column >= 0 ? grid.textMatrix(grid.rowSel(), column) : QString();
    ReportFromValue(criterion, value);
}

} // namespace kestrel
