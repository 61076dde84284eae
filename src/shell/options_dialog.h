#pragma once

#include <QDialog>
#include <QFont>

#include <array>

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace kestrel {

class UpDown;

// The Options dialog `frmOptions`: three pages chosen by the push-style
// buttons optOptions_0-2 ("Log Import Settings", "WHOIS Settings", "Misc
// Settings"). It edits the current log's import settings (its Settings row)
// and the user's settings of the store. Members of a control array are
// named "<name>_<index>" as objectName (fraOptions_1, txtHeaderLocation_3).
class frmOptions : public QDialog {
    Q_OBJECT
public:
    explicit frmOptions(QWidget* parent = nullptr);

    // The widget whose font is the listing grid's font: "Set Font" changes
    // it at once, Cancel puts it back.
    void setGridWidget(QWidget* grid);

    // Fills every control from the settings ("OptionLoad"). False when the
    // settings could not be read (already reported).
    bool OptionLoad();
    // Saves every control ("OptionSave") and closes the dialog. False when
    // saving failed (reported); the dialog then stays open.
    bool OptionSave();
    // The WHOIS site list from the store into cmbWhoisSite.
    void LoadWhoisSites();

    // Commands.
    void optOptions_Click(int index);
    void cmdLogBrowse_Click();
    void cmdHeaderBrowse_Click(int index);
    void cmdAppBrowse_Click();
    void cmdLocationDbBrowse_Click();
    void cmdFont_Click();
    void cmdHelp_Click();
    void cmdOK_Click();
    void cmdCancel_Click();
    void cmdDateSync_Click();
    void cmdEditSite_Click();
    void cmdAddSite_Click();
    void cmbWhoisSite_Click();
    void txtWhoisApp_Change();
    void cmbLogPlaces_Click(int index);
    // The notes about the location: whether it can be read, whether
    // emptying applies to it.
    void showLocationNotes();

    // Cancel, Escape and the close box: the grid font goes back to what it
    // was when the dialog opened.
    void reject() override;

    int currentPage() const { return m_page; }

    // --- controls ---
    std::array<QPushButton*, 3> optOptions{};
    std::array<QFrame*, 3> fraOptions{};
    // Page 0
    QLineEdit* txtLogLoc = nullptr;
    QPushButton* cmdLogBrowse = nullptr;
    // The usual places of this machine's firewall logs (hidden when there is
    // none); choosing one fills txtLogLoc.
    QLabel* lblLogPlaces = nullptr;
    QComboBox* cmbLogPlaces = nullptr;
    QLabel* lblLogFormat = nullptr;
    QComboBox* cmbLogFormat = nullptr;
    // Why the log in txtLogLoc cannot be read, when it cannot.
    QLabel* lblLogAccess = nullptr;
    QCheckBox* chkEmptyLog = nullptr;
    // Shown while chkEmptyLog is ticked for a log another program writes
    // and rotates, which is read without emptying.
    QLabel* lblEmptyLogNotApplied = nullptr;
    QCheckBox* chkAutoImport = nullptr;
    QCheckBox* chkFollowLog = nullptr;
    QCheckBox* chkAutoUpdate = nullptr;   // its text is the "Auto update every" label
    QLabel* lblTimer = nullptr;
    UpDown* udTimer = nullptr;
    // Page 1
    QRadioButton* optWhoisSite = nullptr;
    QComboBox* cmbWhoisSite = nullptr;
    QPushButton* cmdEditSite = nullptr;
    QPushButton* cmdAddSite = nullptr;
    QRadioButton* optWhoisApp = nullptr;
    QLineEdit* txtWhoisApp = nullptr;
    QPushButton* cmdAppBrowse = nullptr;
    // Page 2
    QCheckBox* chkColourKey = nullptr;
    QCheckBox* chkSeverity = nullptr;
    QCheckBox* chkCountry = nullptr;
    QCheckBox* chkNetwork = nullptr;
    QPushButton* cmdFont = nullptr;
    std::array<QLineEdit*, 4> txtHeaderLocation{};
    std::array<QPushButton*, 4> cmdHeaderBrowse{};
    QPushButton* cmdDateSync = nullptr;
    // Where countries and networks come from (libloc's database file), and
    // what keeps it from being read.
    QLineEdit* txtLocationDb = nullptr;
    QPushButton* cmdLocationDbBrowse = nullptr;
    QLabel* lblLocationDb = nullptr;
    // Below the pages
    QPushButton* cmdHelp = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QFrame* buildImportPage();
    QFrame* buildWhoisPage();
    QFrame* buildMiscPage();
    void centreOverMain();
    void fitToContents();

    QWidget* m_grid = nullptr;
    QFont m_gridFontAtLoad;
    int m_page = 0;
    bool m_browsing = false;
    // The auto-update settings as loaded: the timer is re-armed only when
    // OK changes them, so an unchanged dialog does not restart the count.
    int m_loadedAutoUpdate = 0;
    int m_loadedInterval = 0;
};

// Shows the Options dialog modally over `parent` at `page` (0 import, 1
// WHOIS, 2 misc); the start-up asks for the log location on page 0.
void ShowOptionsDialog(QWidget* parent, int page = 0);

} // namespace kestrel
