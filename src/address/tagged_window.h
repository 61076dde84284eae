#pragma once

#include <QDialog>

class QCheckBox;
class QLabel;
class QPushButton;

namespace kestrel {

class FlexGrid;

// "Tagged addresses": every tagged address in numeric order with its host
// name and F/U, Edit (the tag dialog) and Remove, and the switch of the
// tracking alert (Tracking/WarnOn). Modal; position kept in
// TaggedWinTop/TaggedWinLeft.
class frmTagged : public QDialog {
    Q_OBJECT
public:
    explicit frmTagged(QWidget* parent = nullptr);

    // Fills the list from the database (the window's load).
    void FillList();

    void flxTagged_Click();
    void flxTagged_DblClick();
    void cmdEdit_Click();
    void cmdRemove_Click();
    // Asks the registries for the abuse contacts of the selected rows.
    void cmdContacts_Click();
    void cmdHelp_Click();
    void cmdClose_Click();

    // "Close" and Esc keep the warning switch; the close box does not.
    void reject() override;
    void done(int result) override;

    FlexGrid* flxTagged = nullptr;
    QLabel* lblKey = nullptr;
    QPushButton* cmdEdit = nullptr;
    QPushButton* cmdRemove = nullptr;
    QPushButton* cmdContacts = nullptr;
    QPushButton* cmdHelp = nullptr;
    QPushButton* cmdClose = nullptr;
    QCheckBox* chkWarnUnfriendly = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void layOutGrid();
    void setRowButtons(bool on);
    void showCellTip(int row, int col);
    bool m_closeBox = false;
};

// The main menu's "Tagged Addresses" (F7): the list, modally.
void ShowTaggedAddresses();

} // namespace kestrel
