/*
 * Shows the real Qt dialogs for messages, files, fonts and colours and turns their outcome into
 * the plain results Modal returns. InstallModalDialogs() hands Modal one shared object, and each
 * call on it builds a dialog, blocks until the user is done and returns the choice. Cancelling
 * gives an empty path or nullopt, while a message box gives one of the buttons in its set.
 */
#include "platform/modal_dialogs.h"

#include "platform/modal.h"

#include <QColorDialog>
#include <QFileDialog>
#include <QFontDialog>
#include <QMessageBox>
#include <QPushButton>

#include <algorithm>

namespace kestrel {

namespace {

// Each result has its own Qt button, which lets message() find the result again from the button
// pressed.
QMessageBox::StandardButton standardOf(MsgResult result)
{
    switch (result) {
    case MsgResult::Ok: return QMessageBox::Ok;
    case MsgResult::Cancel: return QMessageBox::Cancel;
    case MsgResult::Yes: return QMessageBox::Yes;
    case MsgResult::No: return QMessageBox::No;
    case MsgResult::Abort: return QMessageBox::Abort;
    case MsgResult::Retry: return QMessageBox::Retry;
    case MsgResult::Ignore: return QMessageBox::Ignore;
    }
    return QMessageBox::Ok;
}

QMessageBox::Icon iconOf(MsgIcon icon)
{
    switch (icon) {
    case MsgIcon::None: return QMessageBox::NoIcon;
    case MsgIcon::Information: return QMessageBox::Information;
    case MsgIcon::Exclamation: return QMessageBox::Warning;
    case MsgIcon::Critical: return QMessageBox::Critical;
    case MsgIcon::Question: return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}

class QtDialogs final : public ModalDialogs {
public:
    MsgResult message(QWidget* parent, const MessageRequest& request) const override
    {
        QMessageBox box(iconOf(request.icon), request.title, request.text, QMessageBox::NoButton, parent);
        box.setObjectName(QStringLiteral("ModalMessage"));
        const std::vector<MsgResult> set = ModalButtonSet(request.buttons);
        for (MsgResult result : set)
            box.addButton(standardOf(result));
        // Qt looks for the default and escape buttons among those already added, so the buttons
        // must be in the box first.
        box.setDefaultButton(standardOf(ModalDefaultButton(request)));
        // Escape means Cancel when the set has one, else the last button, as a
        // message box of this program always answers something.
        const bool hasCancel = std::find(set.begin(), set.end(), MsgResult::Cancel) != set.end();
        box.setEscapeButton(standardOf(hasCancel ? MsgResult::Cancel : set.back()));
        if (request.help) {
            // A Help role button would close the box; this one only opens help.
            QPushButton* help = box.addButton(QMessageBox::Help);
            // addButton() has just wired the click to the box, so the disconnect must come after
            // it and before the new connection, which it would also remove.
            help->disconnect();
            // The reference capture holds because exec() below returns before request goes out of
            // scope.
            QObject::connect(help, &QPushButton::clicked, &box, [&request] { request.help(); });
        }
        const auto pressed = static_cast<QMessageBox::StandardButton>(box.exec());
        for (MsgResult result : set) {
            if (standardOf(result) == pressed)
                return result;
        }
        // When no button of the set matches, the answer is the one Escape gives.
        return hasCancel ? MsgResult::Cancel : set.back();
    }

    QString file(QWidget* parent, const FileRequest& request) const override
    {
        QFileDialog dialog(parent, request.title, request.directory, request.filter);
        dialog.setObjectName(QStringLiteral("ModalFileDialog"));
        switch (request.kind) {
        case FileRequest::Open:
            // The file must exist; there is no read-only box to hide in Qt.
            dialog.setAcceptMode(QFileDialog::AcceptOpen);
            dialog.setFileMode(QFileDialog::ExistingFile);
            break;
        case FileRequest::Save:
            // Asks before overwriting unless told otherwise.
            dialog.setAcceptMode(QFileDialog::AcceptSave);
            dialog.setFileMode(QFileDialog::AnyFile);
            break;
        case FileRequest::Folder:
            dialog.setFileMode(QFileDialog::Directory);
            dialog.setOption(QFileDialog::ShowDirsOnly, true);
            break;
        }
        if (!request.defaultSuffix.isEmpty())
            dialog.setDefaultSuffix(request.defaultSuffix);
        if (dialog.exec() != QDialog::Accepted)
            return QString();
        // value(0) gives an empty string for an empty list, so that reads as cancelled.
        return dialog.selectedFiles().value(0);
    }

    std::optional<QFont> font(QWidget* parent, const QFont& initial, const QString& title) const override
    {
        bool ok = false;
        // On cancel getFont() returns the initial font, so only ok tells a choice from a cancel.
        const QFont chosen = QFontDialog::getFont(&ok, initial, parent, title);
        return ok ? std::optional<QFont>(chosen) : std::nullopt;
    }

    std::optional<QColor> colour(QWidget* parent, const QColor& initial, const QString& title) const override
    {
        // A cancelled colour dialog returns an invalid colour.
        const QColor chosen = QColorDialog::getColor(initial, parent, title);
        return chosen.isValid() ? std::optional<QColor>(chosen) : std::nullopt;
    }
};

} // namespace

void InstallModalDialogs()
{
    // Modal keeps only the pointer, so the object is static and lives until the program ends; a
    // second call installs the same one.
    static const QtDialogs dialogs;
    Modal::setDialogs(&dialogs);
}

} // namespace kestrel
