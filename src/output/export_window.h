#pragma once

#include <QDialog>

#include <array>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace kestrel {

// "Export to File": the listing on display written to a delimited file in
// one of three layouts (export_format.h does the writing).
class frmExport : public QDialog {
    Q_OBJECT
public:
    explicit frmExport(QWidget* parent = nullptr);

    void cmdExport_Click();
    void cmdSaveAs_Click();
    void cmdCancel_Click();

    // Keeps the file name for the next opening in this run.
    void done(int result) override;

    std::array<QRadioButton*, 3> optDelimiter{};
    QLineEdit* txtDelimiter = nullptr;
    QComboBox* cmbFormat = nullptr;
    QCheckBox* chkHeader = nullptr;
    QLineEdit* txtFilename = nullptr;
    QPushButton* cmdSaveAs = nullptr;
    QPushButton* cmdExport = nullptr;
    QPushButton* cmdCancel = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QString delimiter() const;

    bool OverwriteConfirmed = false;
};

// File > Export > "To File (csv)": the window, modally.
void ShowExportWindow(QWidget* parent);
// File > Export > "To Clipboard": the listing with its titles as TAB-joined
// lines on the clipboard.
void ExportToClipboard();

} // namespace kestrel
