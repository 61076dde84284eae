#pragma once

#include <QDialog>

#include <vector>

class QListWidget;
class QPushButton;

namespace kestrel {

struct LogTableInfo;

// `frmOpenDB`, "Select Database": the databases by description; Open makes
// one current, Rename and Delete change the list (never the current log).
class frmOpenDB : public QDialog {
    Q_OBJECT
public:
    explicit frmOpenDB(QWidget* parent = nullptr);

    // Makes the log table of `description` current (CurrentLog).
    void OpenDB(const QString& description);

    void cmdOpen_Click();
    void cmdRename_Click();
    void cmdDelete_Click();
    void cmdCancel_Click();

    QListWidget* listDatabases = nullptr;
    QPushButton* cmdOpen = nullptr;
    QPushButton* cmdRename = nullptr;
    QPushButton* cmdDelete = nullptr;
    QPushButton* cmdCancel = nullptr;

private:
    void fillList();
    QString selectedDescription() const;
    // After a rename or delete the list is read again and Cancel reads "Close".
    void listChanged();
};

// Shows frmOpenDB modally over `parent`.
void ShowSelectDatabase(QWidget* parent);

} // namespace kestrel
