#pragma once

#include <QDialog>

#include <array>

class QCheckBox;
class QLabel;
class QPushButton;
class QRadioButton;

namespace kestrel {

class DatePicker;

// `frmPurge`, "Purge Database": which entries to remove (every entry up to a
// date, or the entries on display) and whether to archive them first. It
// lives in the listing's subsystem because the display mode is the
// listing's own query and rows; the work is database/purge.h.
//
// The dialog is hidden, not closed, by Purge Now and Cancel, so opening it
// again shows the choices left in it; a completed purge closes it.
class frmPurge : public QDialog {
    Q_OBJECT
public:
    explicit frmPurge(QWidget* parent = nullptr);

    // Shows the dialog modally; true only after a Yes to the confirmation.
    bool PurgeDB();

    void cmdPurge_Click();
    void cmdCancel_Click();

    std::array<QRadioButton*, 2> optPurge{};
    DatePicker* dtPurge = nullptr;
    QLabel* Label1 = nullptr;
    QCheckBox* chkArchive = nullptr;
    QPushButton* cmdPurge = nullptr;
    QPushButton* cmdCancel = nullptr;

private:
    bool m_confirmed = false;
};

// The Tools menu's "Purge Database...": the dialog, the archive, the
// delete, the compaction, the message and the listing filled again.
void PurgeDatabaseCommand(QWidget* owner);

// The confirmation asked by Purge Now, for the log of this description.
QString PurgeQuestion(const QString& description);

} // namespace kestrel
