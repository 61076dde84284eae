#pragma once

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace kestrel {

// The dialog `frmAlternateLog`: imports any file in the firewall's format
// (a copy from another machine, an older log) as an alternate log, every
// entry whatever its date. The update timer is held while it is open.
class frmAlternateLog : public QDialog {
    Q_OBJECT
public:
    explicit frmAlternateLog(QWidget* parent = nullptr);

    // Stops the update timer (remembering to restart it), fills the box
    // with the last alternate log and the delete box with EmptyLog.
    void Load();

    void cmdBrowse_Click();
    void cmdImport_Click();
    void cmdCancel_Click();

    // Every way of closing: the timer resumes when Load stopped it.
    void done(int result) override;

    QLineEdit* txtAlternate = nullptr;
    QPushButton* cmdBrowse = nullptr;
    QCheckBox* chkDelete = nullptr;
    QPushButton* cmdImport = nullptr;
    QPushButton* cmdCancel = nullptr;

private:
    void centreOverMain();

    bool m_restartTimer = false;
    bool m_browsing = false;
};

// The "Import Alternate ZA log" command: the dialog, modally.
void ShowAlternateLogDialog(QWidget* parent);

// Where the browse dialog starts for what the box holds: a drive ("D:") or
// a folder ending in a separator gets the firewall's file name; an empty
// box starts at the current log's file.
QString AlternateBrowseStart(const QString& typed, const QString& logLocation);

} // namespace kestrel
