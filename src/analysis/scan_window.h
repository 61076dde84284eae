#pragma once

#include "analysis/attack_scan.h"
#include "analysis/port_scans.h"

#include <QWidget>

#include <array>
#include <vector>

class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QPushButton;
class QSpinBox;

namespace kestrel {

class DatePicker;
class FlexGrid;
class ProgressDot;

// The "Scan Finder" window: the period and the five numbers of the rule,
// Analyse/Stop with the dot bar, the scans found (port_scans.h finds them)
// with the network noise apart, and for the scan selected: its entries in
// the main window, a tag for its source, an abuse report, its host name.
// Not modal.
class frmScanFinder : public QWidget {
    Q_OBJECT
public:
    explicit frmScanFinder(QWidget* parent = nullptr);
    // Saves the settings when the window goes with the main window,
    // without being closed itself.
    ~frmScanFinder() override;

    static constexpr int DotCount = 26;
    // Grid columns.
    enum Column { ColSourceKey = 0, ColIndex, ColLevel, ColKind, ColSource, ColHits, ColPorts, ColAddresses, ColFlags,
                  ColFirst, ColLast, ColExplanation, ColumnCount };

    // The run started by "Analyse".
    void ScanFinder();
    const std::vector<PortScan>& scans() const { return m_result.scans; }
    bool running() const { return m_running; }
    void Progress(qint64 x, qint64 m);
    AttackPeriod period() const { return m_period; }
    // The scan of the grid's current row, or null.
    const PortScan* selectedScan() const;

    QComboBox* cmbScope = nullptr;
    DatePicker* dtFrom = nullptr;
    DatePicker* dtTo = nullptr;
    QSpinBox* txtGap = nullptr;
    QSpinBox* txtPorts = nullptr;
    QSpinBox* txtHosts = nullptr;
    QSpinBox* txtSlowGap = nullptr;
    QSpinBox* txtSlowPorts = nullptr;
    QCheckBox* chkFriendly = nullptr;
    QPushButton* cmdAnalyse = nullptr;
    QPushButton* cmdStop = nullptr;
    QFrame* fraProgress = nullptr;
    std::array<ProgressDot*, DotCount> P1{};
    QGroupBox* fraResults = nullptr;
    FlexGrid* flxResults = nullptr;
    QLabel* lblNoise = nullptr;
    QLabel* lblSample = nullptr;
    QLabel* lblExplanation = nullptr;
    QPushButton* cmdReport = nullptr;
    QPushButton* cmdTag = nullptr;
    QPushButton* cmdAbuse = nullptr;
    QPushButton* cmdLookup = nullptr;
    QLabel* lblHost = nullptr;
    QPushButton* cmdHelp = nullptr;
    QPushButton* cmdClose = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void SetUpGrid();
    void LoadSettings();
    void saveSettings();
    void cmdAnalyse_Click();
    void fillGrid();
    void titleClicked(int col);
    void selectionChanged();
    void showEntries();
    void tagSource();
    void composeAbuseReport();
    void lookUpHost();
    void scopeChanged();
    void pickerChanged();
    ScanRules rules() const;

    AttackPeriod m_period;
    ScanResult m_result;
    bool m_settingsSaved = false;
    bool m_stop = false;
    bool m_running = false;
    bool m_closeAfterRun = false;
    int m_lastLit = 0;
    int m_lastSorted = -1;     // the column a title click last sorted ascending; -1 none
};

frmScanFinder* ShowScanFinder(QWidget* owner);

} // namespace kestrel
