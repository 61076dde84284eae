#pragma once

#include <QDialog>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace kestrel {

// "Edit WHOIS Site": the name and URL of one site of the WHOIS list, with a
// test of the URL in the browser. Opened over the Options dialog.
class frmEditWhois : public QDialog {
    Q_OBJECT
public:
    explicit frmEditWhois(QWidget* parent = nullptr);

    // Lets the user enter a new site and appends it to the list; true when
    // one was saved.
    bool Add();
    // Lets the user change the site under `key`; true when it was saved.
    bool Edit(int key);

    void cmdOK_Click();
    void cmdTest_Click();
    void cmdCancel_Click();
    // True from the moment the window is made until OK succeeds.
    bool cancelled() const { return m_cancelled; }

    void reject() override;

    QLineEdit* txtName;
    QPlainTextEdit* txtURL;
    QPushButton* cmdTest;
    QPushButton* cmdOK;
    QPushButton* cmdCancel;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    bool runModal();
    QString url() const;

    bool m_cancelled = true;
};

} // namespace kestrel
