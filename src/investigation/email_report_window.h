#pragma once

#include "investigation/abuse_report.h"

#include <QDialog>

#include <array>

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace kestrel {

// "Email report": the composed abuse report for review, a choice of
// greeting and a button that copies the text to the clipboard. The program
// sends no mail.
class frmEmailReport : public QDialog {
    Q_OBJECT
public:
    explicit frmEmailReport(QWidget* parent = nullptr);

    // The body from listing rows first .. last (grid rows), all of source
    // `address`; the summary describes the grid's current row.
    void InsertGridText(int first, int last, const QString& address);
    // The single-entry body of one entry shown elsewhere (the details
    // window), with the host names that window shows.
    void InsertText(const AbuseEntry& entry, const QString& sourceHost, const QString& destHost);
    // Fills the header list and chooses the item used last, which builds the
    // message.
    void SetupHeaders();

    void cmbHeader_Click(int index);
    void cmdCopy_Click();
    void cmdClose_Click();
    // The abuse contact of the reported address, asked of its registry when
    // the window shows (the user is about to report that address).
    void FindContact();
    void cmdCopyAddress_Click();
    void cmdMail_Click();
    // The mailto: link "Open in mail program" opens: To, Subject, the message.
    QString MailLink() const;

    bool singleEntry() const { return m_single; }

    QLabel* lblExplain = nullptr;
    QLabel* lblCaution = nullptr;
    QPlainTextEdit* txtMsg = nullptr;
    QComboBox* cmbHeader = nullptr;
    QPushButton* cmdCopy = nullptr;
    QPushButton* cmdClose = nullptr;
    QLabel* lblContact = nullptr;
    QPushButton* cmdCopyAddress = nullptr;
    QPushButton* cmdMail = nullptr;

    // List positions of cmbHeader.
    static constexpr int kDefaultItem = 0;
    static constexpr int kChooseFileItem = 5;

    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void setBody(const AbuseSummary& summary, const std::vector<AbuseEntry>& entries);
    void showSingleHitWarning();

    QString m_body;
    QString m_address;       // the reported source
    QString m_contact;       // its abuse mailbox, once found
    bool m_contactAsked = false;
    std::array<QString, 4> m_presets;
    bool m_single = false;
    bool m_choosingFile = false;
    bool m_warned = false;
};

} // namespace kestrel
