#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace kestrel {

// `frmNewDB`: the description of a new database (create mode) or a new
// description for an existing one (rename mode, used by frmOpenDB). The
// description box drops *, ' and " whether typed or pasted and holds 250
// characters; the work is log_tables.h.
class frmNewDB : public QDialog {
    Q_OBJECT
public:
    enum class Mode { Create, Rename };

    explicit frmNewDB(QWidget* parent = nullptr);

    // Create mode: shows the dialog modally; on "Create" makes the table,
    // which becomes CurrentLog. True when a database was created.
    bool Create();
    // Rename mode: shows the dialog with `oldDescription`; gives back the
    // new description, empty when the user cancelled.
    QString Rename(const QString& oldDescription);

    Mode mode() const { return m_mode; }

    void cmdAction_Click();
    void cmdCancel_Click();

    QLabel* Label2 = nullptr;
    QLineEdit* txtDesc = nullptr;
    QPushButton* cmdAction = nullptr;
    QPushButton* cmdCancel = nullptr;

private:
    void txtDesc_Edited(const QString& text);
    void centreOverMain();
    // Shows the refusal when the description cannot be used.
    bool descriptionAccepted();

    Mode m_mode = Mode::Create;
    bool m_created = false;
};

} // namespace kestrel
