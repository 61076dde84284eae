#pragma once

#include <QDialog>

#include <array>

class QLabel;
class QPushButton;
class QTimer;

namespace kestrel {

class LogoStrip;

// The About box: the version, the figures of the open database
// (database/about_stats.h), the logo that wipes in, and the maker's mail
// and web links.
class frmAbout : public QDialog {
    Q_OBJECT
public:
    explicit frmAbout(QWidget* parent = nullptr);

    void lblMail_Click();
    void lblWeb_Click();

    QLabel* lblVersion = nullptr;
    // 0 log entries, 1 known ports, 2 DNS entries, 3 port data version.
    std::array<QLabel*, 4> lblProperties{};
    QLabel* lblMail = nullptr;
    QLabel* lblWeb = nullptr;
    QPushButton* cmdClose = nullptr;
    LogoStrip* picLogo = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void loadFigures();
};

// Help > About: the box, modally.
void ShowAboutBox(QWidget* parent);

} // namespace kestrel
