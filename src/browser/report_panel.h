#pragma once

#include "browser/listing_query.h"

#include <QWidget>

#include <array>

class QButtonGroup;
class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QFrame;

namespace kestrel {

class DatePicker;

// The report panel that fills the main window's fraReport: four pages of
// criteria behind the page buttons, and "Create" / "Reset". Controls carry
// the names the routines use; arrays are named "<name>_<index>".
class ReportPanel : public QWidget {
    Q_OBJECT
public:
    explicit ReportPanel(QWidget* parent = nullptr);

    enum Page { PortsPage = 0, AddressesPage = 1, DateTimePage = 2, MiscPage = 3 };
    // Shows one page, hides the others and puts the focus on its first box.
    void selectPage(int page);
    int currentPage() const;

    // Clears every criterion; the report dates and the group choice of the
    // Misc page keep their values.
    void ResetReportSettings();
    // What the boxes ask for now.
    ReportCriteria criteria() const;

    std::array<QPushButton*, 4> optReport{};
    std::array<QFrame*, 4> fraReports{};
    QCheckBox* chkSourcePort = nullptr;
    QLineEdit* txtSourcePort = nullptr;
    QCheckBox* chkDestPort = nullptr;
    QLineEdit* txtDestPort = nullptr;
    QCheckBox* chkSourceIP = nullptr;
    QLineEdit* txtSourceIP = nullptr;
    QCheckBox* chkDestIP = nullptr;
    QLineEdit* txtDestIP = nullptr;
    QCheckBox* chkFriendly = nullptr;
    QCheckBox* chkCountry = nullptr;
    QLineEdit* txtCountry = nullptr;
    QCheckBox* chkDateRange = nullptr;
    DatePicker* dtReportFrom = nullptr;
    DatePicker* dtReportTo = nullptr;
    QCheckBox* chkTime = nullptr;
    QLineEdit* txtReportFrom = nullptr;
    QLineEdit* txtReportTo = nullptr;
    std::array<QRadioButton*, 2> optShowGroup{};
    std::array<QRadioButton*, 8> optShowInOut{};
    QPushButton* cmdCreate = nullptr;
    QPushButton* cmdReset = nullptr;

private:
    void buildPortsPage(QFrame* page);
    void buildAddressesPage(QFrame* page);
    void buildDateTimePage(QFrame* page);
    void buildMiscPage(QFrame* page);
    void onReportDateChanged();
    void onTimeChanged();

    QStackedWidget* m_pages = nullptr;
};

// The panel inside the main window, or null.
ReportPanel* FindReportPanel();

// A report from one value, as the grid's popup menu and the other windows
// make it: the main window switches to "Report", the criteria are cleared,
// the value goes into its box on its page (which ticks it), the report runs
// and "Create" takes the focus. Empty members set nothing.
struct OneValueReport {
    int page = ReportPanel::PortsPage;
    QString sourceIP;
    QString destIP;
    QString sourcePort;
    QString destPort;
    QString country;   // codes as the Country box takes them (Addresses page)
    bool dateRange = false;
    QDate dateFrom;
    QDate dateTo;
    QString timeFrom;
    QString timeTo;
};
void ReportFromValues(const OneValueReport& request);
// The common case: criterion "sourceip", "sourceport", "destip",
// "destport" or "country" and its value; any other criterion sets nothing.
void ReportFromValue(const QString& criterion, const QString& value);

// The four "Create Report" entries of the grid's popup menu: the criterion
// comes from the cell of the selection's end row.
void BuildReport(const QString& criterion);
// Clears the criteria of the report panel (the windows that make a report
// call it before setting their own value).
void ResetReportSettings();

} // namespace kestrel
