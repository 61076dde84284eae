#pragma once

#include <QDateTime>
#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace kestrel {

// The Date Fixer: shows the newest stored entry beside the last-date
// reference and sets the reference back to that entry on request.
class frmDateFix : public QDialog {
    Q_OBJECT
public:
    explicit frmDateFix(QWidget* parent = nullptr);

    // Reads the newest entry and the reference. False when the log has no
    // entries (the user has been told; there is nothing to show).
    bool load();

    void cmdSync_Click();
    void cmdInfoLog_Click();
    void cmdInfoStored_Click();

    QLabel* lblLogName;
    QLineEdit* txtLog;
    QLineEdit* txtStored;
    QPushButton* cmdInfoLog;
    QPushButton* cmdInfoStored;
    QPushButton* cmdSync;
    QPushButton* cmdCancel;

private:
    void showDates();

    QDateTime m_lastEntry;
    QDateTime m_stored;
};

// Opens the Date Fixer modally over `parent`.
void ShowDateFixer(QWidget* parent);

} // namespace kestrel
