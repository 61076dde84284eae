#pragma once

#include "analysis/hit_counts.h"

#include <QWidget>

#include <functional>

class QCheckBox;
class QLabel;
class QPushButton;

namespace kestrel {

class FlexGrid;

// The "Analysis" window: hits of the whole current log counted per source
// address, destination address or destination port (hit_counts.h does the
// counting), and a report on the main window from any counted value. Not
// modal; it lives beside the main window until closed.
class frmAnalysis : public QWidget {
    Q_OBJECT
public:
    explicit frmAnalysis(QWidget* parent = nullptr);
    // Saves the settings when the window goes with the main window,
    // without being closed itself.
    ~frmAnalysis() override;

    // 0 before the first button, else the HitCountKind shown, or
    // kCountries / kNetworks.
    int kind() const { return m_kind; }
    static constexpr int kCountries = 4;
    static constexpr int kNetworks = 5;
    // Runs one analysis as its button does.
    void runAnalysis(HitCountKind kind);
    // Hits per country or per network (AS) of the far addresses, placed by
    // the location database.
    void runLocationAnalysis(int kind);

    QPushButton* cmdAddress = nullptr;
    QPushButton* cmdPort = nullptr;
    QPushButton* cmdDestAddress = nullptr;
    QPushButton* cmdCountry = nullptr;
    QPushButton* cmdNetwork = nullptr;
    QCheckBox* chkOneHit = nullptr;
    FlexGrid* flxAnal = nullptr;
    QLabel* lblSample = nullptr;   // ufw's counts are a sample
    QPushButton* cmdHelp = nullptr;
    QPushButton* cmdClose = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    using RowSink = std::function<void(const QByteArray& rowText)>;
    // Empties the grid under these titles and fills it from `produce`,
    // which hands each row's text to the sink it is given.
    void fillGrid(int kind, const QString& valueTitle, const QString& detailTitle,
                  const std::function<void(const RowSink&)>& produce);
    void setUpGrid();
    void titleClicked(int col);
    void rowDoubleClicked(int row);
    bool hasIPv6Rows() const;
    void saveSettings();
    // Countries and networks show a short code and long names: their own
    // widths while they are shown, the address and port kinds' (the user's,
    // saved on close) put back after.
    void useLocationWidths(const std::vector<QString>& codes, const std::vector<QString>& names);
    void useValueWidths();
    bool m_settingsSaved = false;
    std::vector<int> m_valueWidths;   // columns 1-3 while a location kind is shown; else empty

    int m_kind = 0;
    int m_lastAscending = -1;   // the title column last sorted ascending
};

// Opens the window beside the main window, or brings the open one forward.
frmAnalysis* ShowAnalysisWindow(QWidget* owner);

} // namespace kestrel
