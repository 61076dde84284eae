#pragma once

#include "address/bulk_lookup.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;

namespace kestrel {

// "DNS Lookup": the look-up of every address of the current log that has no
// host name yet (optionally also those that failed before), with its
// progress, counts and a Stop button. The work is RunBulkLookup; this window
// only shows it.
class frmDNSLookup : public QDialog, private BulkLookupListener {
    Q_OBJECT
public:
    explicit frmDNSLookup(QWidget* parent = nullptr);
    ~frmDNSLookup() override;

    // Shows the window modally until the user closes it; true when any run
    // of this showing resolved at least one address (the listing is then
    // worth refilling).
    bool Display();

    void cmdStart_Click();
    void cmdCancel_Click();
    void cmdHelp_Click();
    void cmdClose_Click();

    // The run itself, over the current log with the retest box as it is.
    void DNSLookup();

    bool running() const { return m_running; }

    QLabel* lblInfo;
    QLabel* lblStatus;
    QLabel* lblAddress;
    QLabel* lblHost;
    QLabel* lblFound;
    QLabel* lblNotFound;
    // The share of the phase's addresses handled, beside the counts.
    QProgressBar* prgLookup;
    QCheckBox* chkRetest;
    QPushButton* cmdStart;
    QPushButton* cmdCancel;
    QPushButton* cmdHelp;
    QPushButton* cmdClose;

    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void phaseStarted(LookupPhase phase, int total) override;
    void addressHandled(const BulkLookupStep& step) override;
    bool keepAlive() override;
    void setRunning(bool on);
    void centreOverOwner();

    bool m_stop = false;
    bool m_resolvedSomething = false;
    bool m_running = false;
    // The close box or Escape during a run: stop, then close.
    bool m_closeAfterRun = false;
};

} // namespace kestrel
