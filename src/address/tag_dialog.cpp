/*
 * Marks one address friendly or unfriendly through a small modal dialog and reports whether the
 * choice was stored. The free function turns away text that is not an IP address, builds the
 * dialog for one use and hands over to the member of the same name. That member loads the stored
 * tag into the radio buttons, runs the dialog and returns m_saved, which the OK handler alone can
 * set to true, so Cancel gives false.
 */
#include "address/tag_dialog.h"

#include "address/address_tags.h"
#include "core/app_state.h"
#include "core/diagnostics.h"
#include "core/dialog_script.h"
#include "core/helpers.h"
#include "core/window_host.h"
#include "core/window_position.h"
#include "platform/widget_names.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace kestrel {

frmAddIP::frmAddIP(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("frmAddIP"));
    setWindowTitle(QStringLiteral("Tag address"));
    setModal(true);

    lblIPAddress = Named(new QLabel(this), QStringLiteral("lblIPAddress"));
    lblIPAddress->setFrameShape(QFrame::Panel);
    lblIPAddress->setFrameShadow(QFrame::Sunken);
    lblIPAddress->setTextFormat(Qt::PlainText);
    lblIPAddress->setMinimumWidth(140);
    optFriendly[0] = Named(new QRadioButton(QStringLiteral("Friendly"), this), ArrayName("optFriendly", 0));
    optFriendly[1] = Named(new QRadioButton(QStringLiteral("Unfriendly"), this), ArrayName("optFriendly", 1));
    // Both radio buttons have the same parent, so Qt keeps them exclusive and checking one clears
    // the other.
    optFriendly[1]->setChecked(true);
    cmdOK = Named(new QPushButton(QStringLiteral("OK"), this), QStringLiteral("cmdOK"));
    cmdOK->setDefault(true);
    cmdCancel = Named(new QPushButton(QStringLiteral("Cancel"), this), QStringLiteral("cmdCancel"));
    // Without auto-default, Cancel does not take over from OK as the button Enter presses, even
    // when it has the focus.
    cmdCancel->setAutoDefault(false);

    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("IP Address:"), this));
    top->addWidget(lblIPAddress, 1);
    auto* choice = new QHBoxLayout;
    choice->addWidget(optFriendly[0]);
    choice->addWidget(optFriendly[1]);
    choice->addStretch(1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(choice);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(cmdOK, &QPushButton::clicked, this, &frmAddIP::cmdOK_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
}

bool frmAddIP::TagAddress(const QString& address)
{
    m_address = address;
    // Cleared on each run, so that an earlier save is not returned for an address that is then
    // cancelled.
    m_saved = false;
    lblIPAddress->setText(address);
    const std::optional<AddressTag> tag = ReadAddressTag(address);
    // An untagged row opens on the designed "Unfriendly", whatever its
    // Friendly field still holds from an earlier tag.
    const bool friendly = tag && tag->tagged && tag->friendly;
    optFriendly[friendly ? 0 : 1]->setChecked(true);
    // The size has to follow the new address text before centring, which needs the final width.
    adjustSize();
    CentreOverMainWindow(this);
    DialogScript<frmAddIP>::run(*this);
    return m_saved;
}

void frmAddIP::cmdOK_Click()
{
    try {
        m_saved = SaveAddressTag(m_address, optFriendly[0]->isChecked() ? TagKind::Friendly : TagKind::Unfriendly);
    } catch (const std::exception& e) {
        // A failed save is reported and the dialog still closes, with m_saved left false for the
        // caller.
        ReportError(QStringLiteral("TagAddress"), e);
    }
    accept();
}

bool TagAddress(const QString& address)
{
    if (!IsIPAddress(address))
        return false;
    frmAddIP dialog(DialogOwner());
    return dialog.TagAddress(address);
}

} // namespace kestrel
