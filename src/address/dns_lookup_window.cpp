/*
 * Runs the mass reverse look-up from a modal window and shows how it goes. A click on Start leads
 * through cmdStart_Click to DNSLookup, which passes the window itself to RunBulkLookup as the
 * listener; the run reports through phaseStarted and addressHandled, and keepAlive lets events in
 * and hands back m_stop. The run thus sits inside a click handler, so Stop, Escape and the close
 * box just set flags while it lasts. When it has ended, DNSLookup reports the counts, unlocks the
 * buttons and carries out a postponed close.
 */
#include "address/dns_lookup_window.h"

#include "address/dns_updated_window.h"
#include "address/host_lookup.h"
#include "core/app_state.h"
#include "core/diagnostics.h"
#include "core/dialog_script.h"
#include "core/helpers.h"
#include "core/window_helpers.h"
#include "core/help.h"
#include "core/status_line.h"
#include "core/window_host.h"
#include "platform/twips.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace kestrel {

namespace {

const QString RunLabel = QStringLiteral("Mass DNS Lookup");

// Kept as a function because the text is set twice: when the window is built, and at the start of
// each run, which may find a notice about unanswered addresses in its place.
QString DnsLookupInfoText()
{
    return QStringLiteral("Select whether or not to include previously unresolved addresses in the "
                          "lookup then click start.\n\nClick Help for more information.");
}

QLabel* ValueLabel(QWidget* parent, const char* name)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    // Names come from outside: never read as markup.
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    return label;
}

} // namespace

frmDNSLookup::frmDNSLookup(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("frmDNSLookup"));
    setWindowTitle(QStringLiteral("DNS Lookup"));
    setModal(true);

    lblInfo = new QLabel(DnsLookupInfoText(), this);
    lblInfo->setObjectName(QStringLiteral("lblInfo"));
    lblInfo->setFrameShape(QFrame::Box);
    lblInfo->setAlignment(Qt::AlignCenter);
    lblInfo->setWordWrap(true);
    lblInfo->setMargin(TwipsToPixels(60, this));

    lblStatus = ValueLabel(this, "lblStatus");
    // Two lines: the step and the address.
    lblStatus->setMinimumHeight(2 * fontMetrics().lineSpacing());
    lblStatus->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Wide enough for the longest step of a big log, so no count is cut.
    lblStatus->setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("Looking up destination address 999,999 of 999,999:")));
    lblAddress = ValueLabel(this, "lblAddress");
    lblHost = ValueLabel(this, "lblHost");
    lblFound = ValueLabel(this, "lblFound");
    lblNotFound = ValueLabel(this, "lblNotFound");
    prgLookup = new QProgressBar(this);
    prgLookup->setObjectName(QStringLiteral("prgLookup"));
    // A range of 0 to 0 would turn a QProgressBar into a moving busy bar, so the idle bar gets 0
    // to 1 and stands at 0.
    prgLookup->setRange(0, 1);
    prgLookup->setValue(0);
    prgLookup->setTextVisible(true);

    chkRetest = new QCheckBox(QStringLiteral("Retest previously unresolved addresses"), this);
    chkRetest->setObjectName(QStringLiteral("chkRetest"));

    cmdStart = new QPushButton(QStringLiteral("Start"), this);
    cmdStart->setObjectName(QStringLiteral("cmdStart"));
    cmdStart->setDefault(true);
    cmdCancel = new QPushButton(QStringLiteral("Stop"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    cmdCancel->setEnabled(false);
    // With autoDefault off on the other buttons, Enter stays with Start even when one of them was
    // the last to be used.
    cmdCancel->setAutoDefault(false);
    cmdHelp = new QPushButton(QStringLiteral("Help"), this);
    cmdHelp->setObjectName(QStringLiteral("cmdHelp"));
    cmdHelp->setAutoDefault(false);
    cmdClose = new QPushButton(QStringLiteral("Close"), this);
    cmdClose->setObjectName(QStringLiteral("cmdClose"));
    cmdClose->setAutoDefault(false);

    auto* grid = new QGridLayout;
    const std::pair<const char*, QLabel*> rows[] = {
        {"Progress:", lblStatus}, {"Last Address:", lblAddress}, {"Last Host:", lblHost},
        {"Resolved:", lblFound},  {"Unresolved:", lblNotFound},
    };
    int r = 0;
    for (const auto& [caption, value] : rows) {
        grid->addWidget(new QLabel(QLatin1String(caption), this), r, 0, Qt::AlignTop);
        grid->addWidget(value, r, 1);
        ++r;
    }
    // The loop leaves r at 5, the first row below the captions, and the bar spans both columns
    // there.
    grid->addWidget(prgLookup, r, 0, 1, 2);
    grid->setColumnStretch(1, 1);

    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {cmdStart, cmdCancel, cmdHelp, cmdClose})
        buttons->addWidget(b);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblInfo);
    layout->addLayout(grid);
    layout->addWidget(chkRetest);
    layout->addLayout(buttons);

    connect(cmdStart, &QPushButton::clicked, this, &frmDNSLookup::cmdStart_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmDNSLookup::cmdCancel_Click);
    connect(cmdHelp, &QPushButton::clicked, this, &frmDNSLookup::cmdHelp_Click);
    connect(cmdClose, &QPushButton::clicked, this, &frmDNSLookup::cmdClose_Click);

    // Measured last, when the layout and the label minimums are in place. 5400 twips are 3.75
    // inches (360 pixels at 96 dots per inch); a larger font can ask for more, and then the size
    // hint wins.
    setFixedWidth(std::max(TwipsToPixels(5400, this), sizeHint().width()));
    setFixedHeight(sizeHint().height());
}

frmDNSLookup::~frmDNSLookup() = default;

// Centres on the parent, or on DialogOwner() when there is none; with neither, the window stays
// where it is. An owner 1000 wide at left 200 puts a dialog 400 wide at 200 + 300 = 500.
void frmDNSLookup::centreOverOwner()
{
    QWidget* owner = parentWidget() ? parentWidget() : DialogOwner();
    if (!owner)
        return;
    const QRect o = owner->frameGeometry();
    move(o.left() + (o.width() - frameGeometry().width()) / 2, o.top() + (o.height() - frameGeometry().height()) / 2);
}

// The result comes from m_resolvedSomething, which DNSLookup sets after a run that resolved
// something. A later run that finds nothing does not take it back, so several runs in one showing
// add up.
bool frmDNSLookup::Display()
{
    centreOverOwner();
    DialogScript<frmDNSLookup>::run(*this);
    return m_resolvedSomething;
}

// Switches the flag and the controls together. The retest box is locked as well, since its state
// is read once, when the run starts.
void frmDNSLookup::setRunning(bool on)
{
    m_running = on;
    cmdCancel->setEnabled(on);
    cmdClose->setEnabled(!on);
    chkRetest->setEnabled(!on);
    cmdStart->setEnabled(!on);
}

void frmDNSLookup::cmdStart_Click()
{
    if (m_running)
        return;
    setRunning(true);
    // Cleared before the run begins: a stop left over from the last run would otherwise end this
    // one at its first keepAlive.
    m_stop = false;
    DNSLookup();
}

// Sets the flag and returns at once; the run learns of it when keepAlive, whose event processing
// delivered this click, returns m_stop.
void frmDNSLookup::cmdCancel_Click()
{
    m_stop = true;
}

void frmDNSLookup::cmdHelp_Click()
{
    ShowHelpTopic(HelpTopic::DnsLookup);
}

// Does nothing during a run, unlike Escape and the close box, which stop the run and close the
// window afterwards.
void frmDNSLookup::cmdClose_Click()
{
    if (m_running)
        return;
    hide();
}

// QDialog calls this for Escape. Hiding the window in mid-run would end the modal showing while
// DNSLookup is still on the stack, so the wish to close is noted in m_closeAfterRun and met at the
// end of DNSLookup.
void frmDNSLookup::reject()
{
    if (m_running) {
        m_stop = true;
        m_closeAfterRun = true;
        return;
    }
    QDialog::reject();
}

void frmDNSLookup::closeEvent(QCloseEvent* event)
{
    if (m_running) {
        // The run ends first (within one time-out); the window closes then.
        m_stop = true;
        m_closeAfterRun = true;
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

// Starts the bar afresh for each phase. A phase with no addresses gets the range 0 to 1, because 0
// to 0 would show a busy bar.
void frmDNSLookup::phaseStarted(LookupPhase, int total)
{
    prgLookup->setRange(0, std::max(1, total));
    prgLookup->setValue(0);
}

// Shows one finished step, with the address on the second line of the status label. Whether a
// server answered is asked before the host is looked at: silence is shown as "No answer", while
// "Not Found" means that a reply came without a name.
void frmDNSLookup::addressHandled(const BulkLookupStep& step)
{
    const QString side = step.phase == LookupPhase::Source ? QStringLiteral("Looking up source address ")
                                                           : QStringLiteral("Looking up destination address ");
    lblStatus->setText(side + QString::number(step.index) + QStringLiteral(" of ") + QString::number(step.total)
                       + QStringLiteral(":\n") + step.address);
    prgLookup->setValue(step.index);
    lblFound->setText(QString::number(step.resolved));
    lblNotFound->setText(QString::number(step.unresolved));
    lblAddress->setText(step.address);
    if (!step.answered)
        lblHost->setText(QStringLiteral("No answer"));
    else
        lblHost->setText(step.host == NotAvailableHost ? QStringLiteral("Not Found") : step.host);
}

bool frmDNSLookup::keepAlive()
{
    // XXX: re-enters the event loop inside the run (the busy state keeps other commands out); time slices would not.
    QCoreApplication::processEvents();
    // Read after the events were processed, so a click on Stop delivered just now already counts
    // in this call.
    return m_stop;
}

// Returns when the run is over, however it ended. The order at the end matters: first the texts,
// then the controls back to idle, then the boxes that wait for the user, and the postponed close
// last.
void frmDNSLookup::DNSLookup()
{
    BulkLookupOptions options;
    options.retest = chkRetest->isChecked();
    // A notice of the last run's unanswered addresses is not this run's.
    lblInfo->setText(DnsLookupInfoText());
    lblFound->setText(QStringLiteral("0"));
    lblNotFound->setText(QStringLiteral("0"));

    BulkLookupResult result;
    {
        // keepAlive lets events through for Stop and the close box: the
        // busy state (which shows the wait cursor) keeps the listing's fill
        // steps and the timed import out of the run.
        const BusyBeside busy(this);
        // The window is its own listener. The inner block ends the busy state as soon as the run
        // returns, before the messages and boxes below.
        result = RunBulkLookup(App().CurrentLog, options, *this);
    }
    // After a stop or a failure the label keeps the last step, which shows how far the run got.
    if (!result.stopped && result.failure.isEmpty())
        lblStatus->setText(QStringLiteral("Finished"));
    // When no server answered, the counts would say nothing about the addresses, so the servers
    // asked are named instead. A failure without that condition leaves the status line alone and
    // is reported further down.
    if (result.noServerAnswered) {
        ShowStatusLine(NoDnsServerAnsweredText(result.serversAsked));
    } else if (result.failure.isEmpty()) {
        // The unresolved count includes the unanswered ones, so they are taken out here and listed
        // apart: 10 unresolved with 3 unanswered gives 7 without a name and 3 not answered.
        QString counts = CountedText(result.resolved, QStringLiteral("name"), QStringLiteral("names"))
            + QStringLiteral(" found, ") + CountText(result.unresolved - result.unanswered) + QStringLiteral(" without a name");
        if (result.unanswered > 0)
            counts += QStringLiteral(", ") + CountText(result.unanswered) + QStringLiteral(" not answered");
        ShowStatusLine((result.stopped ? QStringLiteral("Look-up stopped: ") : QStringLiteral("Look-up finished: ")) + counts);
    }
    // Said in the window too (the status line is behind it), where the
    // run's instructions were.
    if (!result.noServerAnswered && result.unanswered > 0 && result.failure.isEmpty())
        lblInfo->setText(NotAnsweredText(result.unanswered));
    // Counts for stopped and failed runs too: the names found up to then make the listing worth
    // refilling.
    if (result.resolved > 0)
        m_resolvedSomething = true;
    setRunning(false);

    if (!result.failure.isEmpty())
        ReportError(RunLabel, result.failure);
    // Uses the retest choice held in options since the start, as the box itself is enabled again
    // by now.
    if (options.retest && !result.updated.empty()) {
        frmDNSUpdated updated(this);
        updated.Updated(result.updated);
    }
    // Done last because the "Updated Hosts" window has this one as its parent. The flag is cleared
    // so that a later run does not close the window unasked.
    if (m_closeAfterRun) {
        m_closeAfterRun = false;
        hide();
    }
}

} // namespace kestrel
