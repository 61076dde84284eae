/*
 * Lists addresses and their new names in a two-column grid whose frame is built once by the
 * constructor. Updated then fills the rows, places the window and only afterwards starts the modal
 * run, so the list is complete when it appears.
 */
#include "address/dns_updated_window.h"

#include "core/dialog_script.h"
#include "platform/flex_grid.h"
#include "platform/twips.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kestrel {

namespace {

// In twips. The window width is computed from the same two values, so a wider column widens the
// window too.
constexpr int AddressColumnTwips = 1350;
constexpr int HostColumnTwips = 3000;

} // namespace

frmDNSUpdated::frmDNSUpdated(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("frmDNSUpdated"));
    setWindowTitle(QStringLiteral("Updated Hosts"));
    setModal(true);

    auto* note = new QLabel(QStringLiteral("The following, retested, IP addresses were successfully resolved during "
                                           "the DNS lookup:"),
                            this);
    note->setObjectName(QStringLiteral("lblInfo"));
    note->setWordWrap(true);

    flxDNS = new FlexGrid(this);
    flxDNS->setObjectName(QStringLiteral("flxDNS"));
    flxDNS->setCols(2);
    flxDNS->setRows(1);
    flxDNS->setTextMatrix(0, 0, QStringLiteral("Address"));
    flxDNS->setTextMatrix(0, 1, QStringLiteral("Host"));
    flxDNS->setColWidth(0, AddressColumnTwips);
    flxDNS->setColWidth(1, HostColumnTwips);
    flxDNS->setColAlignment(0, Qt::AlignLeft | Qt::AlignVCenter);
    flxDNS->setColAlignment(1, Qt::AlignLeft | Qt::AlignVCenter);

    cmdClose = new QPushButton(QStringLiteral("Close"), this);
    cmdClose->setObjectName(QStringLiteral("cmdClose"));
    cmdClose->setDefault(true);
    // There is nothing to confirm, so Close takes the same path as Escape.
    connect(cmdClose, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdClose);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(note);
    layout->addWidget(flxDNS, 1);
    layout->addLayout(buttons);
    // Wide enough for both columns at the grid's font.
    const int columns = int((AddressColumnTwips + HostColumnTwips) * flxDNS->columnScale());
    // At a column scale of 1 the width is 1350 + 3000 + 900 = 5250 twips; at 1.5 it is 6525 + 900
    // = 7425, as the extra 900 does not scale.
    setFixedSize(TwipsToPixels(columns + 900, this), TwipsToPixels(4200, this));
}

void frmDNSUpdated::Updated(const std::vector<UpdatedHost>& hosts)
{
    // Row 0 is the header, so three hosts need four rows and entry i goes to row i + 1. An empty
    // list leaves the header alone.
    flxDNS->setRows(int(hosts.size()) + 1);
    for (size_t i = 0; i < hosts.size(); ++i) {
        flxDNS->setTextMatrix(int(i) + 1, 0, hosts[i].address);
        flxDNS->setTextMatrix(int(i) + 1, 1, hosts[i].host);
    }
    // The size was fixed in the constructor, so it can be used for centring before the window is
    // shown. Without a parent the position is not set.
    if (QWidget* owner = parentWidget()) {
        const QRect o = owner->frameGeometry();
        move(o.left() + (o.width() - width()) / 2, o.top() + (o.height() - height()) / 2);
    }
    DialogScript<frmDNSUpdated>::run(*this);
}

} // namespace kestrel
