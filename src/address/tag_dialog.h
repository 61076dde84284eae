#pragma once

#include <QDialog>

#include <array>

class QLabel;
class QPushButton;
class QRadioButton;

namespace kestrel {

// "Tag address": marks one address friendly or unfriendly. Opened for the
// source address of a grid row, of the details window, or of a row of the
// tagged list.
class frmAddIP : public QDialog {
    Q_OBJECT
public:
    explicit frmAddIP(QWidget* parent = nullptr);

    // Shows the address with its present tag (a tagged row's choice, else
    // "Unfriendly") and runs the dialog modally; true when "OK" saved it.
    bool TagAddress(const QString& address);

    void cmdOK_Click();
    const QString& address() const { return m_address; }

    QLabel* lblIPAddress = nullptr;
    std::array<QRadioButton*, 2> optFriendly{};   // 0 "Friendly", 1 "Unfriendly"
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;

private:
    QString m_address;
    bool m_saved = false;
};

// The tag command of the grid, the details window and the tagged list: a
// text that is not an IPv4 or IPv6 address (an application path, an empty cell)
// does nothing. True when a tag was saved.
bool TagAddress(const QString& address);

} // namespace kestrel
