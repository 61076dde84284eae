#pragma once

#include <QDialog>

#include <array>
#include <functional>

class QAction;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;

namespace kestrel {

class FlexGrid;

// "Log Entry Details": the entry at the main grid's current row, with its
// explanation, the port notes, the host names of both sides and the
// commands on them. It moves through the listing by moving the grid's
// current row. Modal; it opens through the main window's Timer2, after the
// event that asked for it has ended.
class frmDetails : public QDialog {
    Q_OBJECT
public:
    explicit frmDetails(QWidget* parent = nullptr);

    enum Side { SourceSide = 0, DestSide = 1 };

    // Fills the window from row `row` of the grid (steps 1-7 of ShowDetails).
    void fillFrom(FlexGrid& grid, int row);

    // Commands.
    void cmdFirst_Click();
    void cmdPrevious_Click();
    void cmdNext_Click();
    void cmdLast_Click();
    void cmdLookup_Click(int side);
    void cmdPortDetails_Click(int side);
    void cmdWhoisSource_Click();
    void cmdWhoisDest_Click();
    void cmdTag_Click();
    // Asks the registries for the abuse contact of a side's address (a
    // button, never on opening: it sends the address out).
    void cmdAbuse_Click(int side);
    void cmdEmailReport_Click();
    void cmdHelp_Click();
    void cmdClose_Click();
    void mnuClipCopy_Click();
    void mnuEdit_Click();

    // The hand edit of a host name: starts over the name label of a side
    // (only while that side's "Lookup" is enabled) and ends on Enter or
    // when the box loses the focus.
    void beginNameEdit(int side);
    void endNameEdit(int side);
    // The popup menu of a label: a name label (lblDNS, side 0/1) or an
    // address label (lblDetail index 3/4). Sets what "Copy" and "Edit" act
    // on; returns the menu, shown at `globalPos` unless that is null.
    QMenu* popupFor(QLabel* label, const QPoint* globalPos);

    // Applies the address cache's write rule to the address of a side and
    // writes the name label's text into the grid's current row.
    void StoreDNS(const QString& host, int side);

    // Closing: clears DetailsOpen, gives the main window back its input and
    // unloads the window.
    void done(int result) override;

    // --- controls ---
    QPushButton* cmdFirst = nullptr;
    QPushButton* cmdPrevious = nullptr;
    QPushButton* cmdNext = nullptr;
    QPushButton* cmdLast = nullptr;
    std::array<QLabel*, 6> lblDetail{};
    // The rule and whereabouts a kernel or Windows firewall entry carries;
    // hidden for an entry that has none.
    QLabel* lblRuleTitle = nullptr;
    QLabel* lblRule = nullptr;
    QLabel* lblWhereTitle = nullptr;
    QLabel* lblWhere = nullptr;
    QGroupBox* Frame1 = nullptr;
    QLabel* lblInfo1 = nullptr;
    QLabel* lblInfo = nullptr;
    QGroupBox* fraSource = nullptr;
    QGroupBox* fraDest = nullptr;
    QLabel* lblSourceIPTitle = nullptr;
    std::array<QLabel*, 2> lblPort{};
    std::array<QLabel*, 2> lblDNS{};
    std::array<QLineEdit*, 2> txtDNS{};
    std::array<QPushButton*, 2> cmdPortDetails{};
    std::array<QPushButton*, 2> cmdLookup{};
    // Country, network and the data's flags of each side's address, from the
    // location database; the abuse contact once asked for.
    std::array<QLabel*, 2> lblLocation{};
    std::array<QPushButton*, 2> cmdAbuse{};
    std::array<QLabel*, 2> lblAbuse{};
    QPushButton* cmdWhoisSource = nullptr;
    QPushButton* cmdWhoisDest = nullptr;
    QPushButton* cmdTag = nullptr;
    QLabel* lblWarning = nullptr;
    QPlainTextEdit* txtNotes = nullptr;
    QPushButton* cmdHelp = nullptr;
    QPushButton* cmdEmailReport = nullptr;
    QPushButton* cmdClose = nullptr;
    QMenu* mnuPop = nullptr;
    QAction* mnuClipCopy = nullptr;
    QAction* mnuEdit = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildTop();
    QGroupBox* buildSide(int side);
    void buildNotes();
    void buildButtons();
    void wireCommands();
    void setNameLabel(int side, const QString& text);
    void showCachedName(FlexGrid& grid, int row, int side);
    void fitAddressLabel(QLabel* label);
    void showLocation(int side);
    void applyPresentation(const QString& type);
    void navigateTo(int row, const QString& label);
    QLabel* addressLabel(int side) const { return lblDetail[side == SourceSide ? 3 : 4]; }

    // The label the popup menu or an edit was last opened on: a side 0/1
    // (name label) or an address label index 3/4.
    int m_popupTarget = 0;
    std::array<bool, 2> m_editing{};
};

// What the details window needs from outside it, installed by the program's
// start-up: the main window's Timer2, and the look-up (tests put their own
// in; empty: LookupHostName).
struct DetailsWindowHooks {
    std::function<void()> startTimer2;
    std::function<QString(const QString& address)> lookupHostName;
};
DetailsWindowHooks& DetailsHooks();

// Fills the details window (made when none is loaded) from the grid's
// current row, sets DetailsOpen and arms Timer2. When the window is open it
// is only refreshed.
void ShowDetails();
// Timer2 fired: shows the loaded window modally unless it is already open.
void OpenDetailsWindow();
// The loaded window, or null.
frmDetails* DetailsWindow();

} // namespace kestrel
