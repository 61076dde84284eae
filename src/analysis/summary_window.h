#pragma once

#include "analysis/activity_summary.h"

#include <QWidget>

#include <array>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kestrel {

class ActivityGraphView;
class DatePicker;

// The "Activity Summary" window: the graph of hits per day over a range
// and the statistics of that range (activity_summary.h computes them). Not
// modal.
class frmSummary : public QWidget {
    Q_OBJECT
public:
    explicit frmSummary(QWidget* parent = nullptr);

    // Computes and draws everything for the range; two invalid dates mean
    // all data.
    void DoStats(const QDate& from, const QDate& to);
    // The day index under the pointer and the zoom, as the graph's mouse
    // events drive them (x in the graph's scale).
    void pointerAt(double scaleX);
    void zoomAt(double scaleX);

    DatePicker* dtFrom = nullptr;
    DatePicker* dtTo = nullptr;
    QPushButton* cmdCreate = nullptr;
    QPushButton* cmdFull = nullptr;
    QCheckBox* chkExclOut = nullptr;
    QComboBox* cmbScale = nullptr;
    QLineEdit* txtYAxis = nullptr;
    ActivityGraphView* picGraph = nullptr;
    QLabel* lblCreating = nullptr;
    QLabel* lblGraph = nullptr;
    QLabel* lblSample = nullptr;   // ufw's counts are a sample
    std::array<QLabel*, 5> lblStats{};
    std::array<QLabel*, 3> lblStatsExtra{};
    QPushButton* cmdClose = nullptr;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeCreatingLabel();
    qint64 manualYLimit() const;

    QDate m_rangeStart;
    QDate m_rangeEnd;
    int m_dayUnderPointer = 0;
};

// Opens the window beside the main window and draws all data, or brings the
// open one forward.
frmSummary* ShowActivitySummary(QWidget* owner);

} // namespace kestrel
