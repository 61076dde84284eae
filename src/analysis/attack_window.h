#pragma once

#include "analysis/attack_scan.h"

#include <QWidget>

#include <array>
#include <vector>

class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QPushButton;

namespace kestrel {

class DatePicker;
class FlexGrid;
class ProgressDot;
class UpDown;

// The "Attack Analyser" window: the settings of a run, Analyse/Stop with the
// dot bar, and the blocks found (attack_scan.h finds them). Not modal.
class frmActivityAnalyser : public QWidget {
    Q_OBJECT
public:
    explicit frmActivityAnalyser(QWidget* parent = nullptr);
    // Saves the settings when the window goes with the main window,
    // without being closed itself.
    ~frmActivityAnalyser() override;

    static constexpr int DotCount = 26;

    // The run started by "Analyse".
    void AttackScan();
    // The blocks of the last run, in the order the grid's column 2 counts.
    const std::vector<AttackBlock>& blocks() const { return m_blocks; }
    bool running() const { return m_running; }
    // Advances the dot bar (x of m).
    void Progress(qint64 x, qint64 m);
    // The period the last "Analyse" used.
    AttackPeriod period() const { return m_period; }

    QComboBox* cmbScope = nullptr;
    DatePicker* dtFrom = nullptr;
    DatePicker* dtTo = nullptr;
    std::array<QCheckBox*, 6> chkGroup{};
    QCheckBox* chkFriendly = nullptr;
    QLabel* lblHits = nullptr;
    UpDown* UpDown1 = nullptr;
    QLabel* lblTimeframe = nullptr;
    UpDown* UpDown2 = nullptr;
    QPushButton* cmdAnalyse = nullptr;
    QPushButton* cmdStop = nullptr;
    QFrame* fraProgress = nullptr;
    std::array<ProgressDot*, DotCount> P1{};
    QGroupBox* fraResults = nullptr;
    FlexGrid* flxResults = nullptr;
    QLabel* lblSample = nullptr;   // ufw's counts are a sample
    QPushButton* cmdHelp = nullptr;
    QPushButton* cmdClose = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void SetUpGrid();
    void LoadSettings();
    void saveSettings();
    bool m_settingsSaved = false;
    void cmdAnalyse_Click();
    void showNoResults();
    void titleClicked(int col);
    static QString sourceSortText(const AttackBlock& b);
    void rowDoubleClicked(int row);
    void scopeChanged();
    void pickerChanged();

    AttackPeriod m_period;
    std::vector<AttackBlock> m_blocks;
    bool m_stop = false;
    bool m_running = false;
    bool m_closeAfterRun = false;
    int m_lastLit = 0;
    int m_lastSorted = 0;      // the column a title click last sorted ascending; 0 none
};

frmActivityAnalyser* ShowAttackAnalyser(QWidget* owner);

} // namespace kestrel
