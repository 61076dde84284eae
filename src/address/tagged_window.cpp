/*
 * Lists the tagged addresses in a grid and lets the user edit or remove a tag, ask registries for
 * abuse contacts and switch the import warning. The constructor builds the window, measures the
 * grid, restores position and switch, and calls FillList, so the list is ready before the window
 * runs. The grid itself is the working state: handlers take the current row and read the address
 * back from its first column, where an empty cell means there is nothing to act on. Every way of
 * closing passes through reject() and done(), which store the switch and the position.
 */
#include "address/tagged_window.h"

#include "address/abuse_contact.h"
#include "address/address_location.h"
#include "address/address_tags.h"
#include "address/tag_dialog.h"
#include "core/app_state.h"
#include "core/diagnostics.h"
#include "core/dialog_script.h"
#include "core/help.h"
#include "core/helpers.h"
#include "core/settings.h"
#include "core/window_host.h"
#include "core/window_position.h"
#include "platform/flex_grid.h"
#include "platform/modal.h"
#include "platform/twips.h"
#include "platform/widget_names.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

namespace kestrel {

namespace {

// These numbers are also the indexes into the columns table in layOutGrid, so a new column needs
// an entry in both, in the same order.
enum Column { AddressCol = 0, HostCol = 1, TagCol = 2, CountryCol = 3, AbuseCol = 4, ColumnCount = 5 };

// Turns the outcome of a contact look-up into the text of its cell. NotSent gives an empty text,
// so such a row looks the same as one never asked.
QString contactText(const AbuseContactResult& result)
{
    switch (result.outcome) {
    case AbuseContactResult::Outcome::Found:
        return result.contact.email;
    case AbuseContactResult::Outcome::NoContact:
        return QStringLiteral("none named");
    case AbuseContactResult::Outcome::NotFound:
        return QStringLiteral("unknown to the registry");
    // Said in the row as well as in the message, so that a row asked and
    // failed is not mistaken for one never asked (those stay empty).
    case AbuseContactResult::Outcome::RateLimited:
        return QStringLiteral("registry asked to wait");
    case AbuseContactResult::Outcome::Failed:
        return result.unanswered ? QStringLiteral("no answer") : QStringLiteral("no usable answer");
    case AbuseContactResult::Outcome::NotSent:
        return QString();
    }
    return QString();
}

// Fills one row from the tag and from what is already held about the address. FillList uses it for
// the whole list and cmdEdit_Click to refresh a single row; a missing location or contact leaves
// its cell empty.
void writeRow(FlexGrid& grid, int row, const TaggedAddress& tagged)
{
    grid.setTextMatrix(row, AddressCol, tagged.address);
    grid.setTextMatrix(row, HostCol, tagged.host);
    grid.setTextMatrix(row, TagCol, TagLetter(tagged.friendly));
    const std::optional<AddressLocation> where = Locations().find(tagged.address);
    grid.setTextMatrix(row, CountryCol, where ? where->countryCode : QString());
    // Only what is kept: the list sends nothing out until asked.
    const std::optional<AbuseContactResult> kept = KeptAbuseContact(tagged.address);
    grid.setTextMatrix(row, AbuseCol, kept ? contactText(*kept) : QString());
}

} // namespace

frmTagged::frmTagged(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("frmTagged"));
    setWindowTitle(QStringLiteral("Tagged addresses"));
    setModal(true);

    flxTagged = Named(new FlexGrid(this), QStringLiteral("flxTagged"));
    flxTagged->setMouseTracking(true);
    lblKey = Named(new QLabel(QStringLiteral("F - Friendly\r\nU - Unfriendly"), this), QStringLiteral("lblKey"));
    cmdEdit = Named(new QPushButton(QStringLiteral("Edit"), this), QStringLiteral("cmdEdit"));
    cmdRemove = Named(new QPushButton(QStringLiteral("Remove"), this), QStringLiteral("cmdRemove"));
    cmdContacts = Named(new QPushButton(QStringLiteral("Abuse contacts"), this), QStringLiteral("cmdContacts"));
    cmdContacts->setToolTip(QStringLiteral("Ask the registries where abuse reports for the selected addresses go"));
    cmdHelp = Named(new QPushButton(QStringLiteral("Help"), this), QStringLiteral("cmdHelp"));
    cmdClose = Named(new QPushButton(QStringLiteral("Close"), this), QStringLiteral("cmdClose"));
    // With auto-default off and no default button set, Enter presses none of these, so it cannot
    // remove a tag or close the window by accident.
    for (QPushButton* b : {cmdEdit, cmdRemove, cmdContacts, cmdHelp, cmdClose})
        b->setAutoDefault(false);
    chkWarnUnfriendly = Named(new QCheckBox(QStringLiteral("Warn when an Unfriendly address appears during import"), this),
                              QStringLiteral("chkWarnUnfriendly"));

    // The columns must have their widths before the sum below is taken. FillList lays the grid out
    // again later with the same widths, so the fixed size still fits.
    layOutGrid();
    // Wide enough for the three columns as the grid draws them (a larger
    // font widens them) and the vertical scroll bar.
    int gridWidth = 2 * flxTagged->frameWidth() + flxTagged->verticalScrollBar()->sizeHint().width();
    // Adds the drawn pixel widths of all five columns, which may differ from the twips asked for.
    for (int c = 0; c < ColumnCount; ++c)
        gridWidth += flxTagged->columnWidth(c);
    flxTagged->setFixedSize(gridWidth, TwipsToPixels(2800, this));
    // The fixed width already holds every column, and a horizontal bar would only take height from
    // the rows.
    flxTagged->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    auto* side = new QVBoxLayout;
    side->addWidget(lblKey);
    side->addSpacing(8);
    side->addWidget(cmdEdit);
    side->addWidget(cmdRemove);
    side->addWidget(cmdContacts);
    side->addStretch(1);
    side->addWidget(cmdHelp);
    side->addWidget(cmdClose);
    auto* top = new QHBoxLayout;
    top->addWidget(flxTagged);
    top->addLayout(side);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(chkWarnUnfriendly);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // The clicked cell is not passed on: the handlers ask the grid for its current row, so they
    // can also be called directly.
    connect(flxTagged, &FlexGrid::cellClicked, this, [this] { flxTagged_Click(); });
    connect(flxTagged, &FlexGrid::cellDoubleClicked, this, [this] { flxTagged_DblClick(); });
    connect(flxTagged, &FlexGrid::mouseMovedOver, this, &frmTagged::showCellTip);
    connect(cmdEdit, &QPushButton::clicked, this, &frmTagged::cmdEdit_Click);
    connect(cmdRemove, &QPushButton::clicked, this, &frmTagged::cmdRemove_Click);
    connect(cmdContacts, &QPushButton::clicked, this, &frmTagged::cmdContacts_Click);
    connect(cmdHelp, &QPushButton::clicked, this, &frmTagged::cmdHelp_Click);
    connect(cmdClose, &QPushButton::clicked, this, &frmTagged::cmdClose_Click);

    PlaceAtSavedPosition(this, keys::TaggedWinTop, keys::TaggedWinLeft);
    // Only the exact text "True" checks the box; any other stored text leaves it clear.
    chkWarnUnfriendly->setChecked(ReadSettingIn(keys::TrackingSection, QLatin1String(keys::WarnOn)) == QLatin1String("True"));
    FillList();
}

// Resets the grid to its header and one blank row, which is how an empty list looks, and switches
// Edit and Remove off because no address is chosen yet.
void frmTagged::layOutGrid()
{
    flxTagged->clearRows();
    flxTagged->setCols(ColumnCount);
    flxTagged->setRows(2);
    // Widths are in twips and the order is that of the Column enum.
    const struct {
        const char* title;
        int twips;
        Qt::Alignment align;
    } columns[] = {{"Address", 1800, Qt::AlignLeft},   {"Host", 2070, Qt::AlignLeft},
                   {"F/U", 600, Qt::AlignHCenter},     {"Country", 800, Qt::AlignHCenter},
                   {"Abuse contact", 2400, Qt::AlignLeft}};
    for (int c = 0; c < ColumnCount; ++c) {
        flxTagged->setTextMatrix(0, c, QString::fromLatin1(columns[c].title));
        flxTagged->setColWidth(c, columns[c].twips);
        flxTagged->setColAlignment(c, columns[c].align | Qt::AlignVCenter);
    }
    setRowButtons(false);
}

void frmTagged::FillList()
{
    layOutGrid();
    const auto tagged = TaggedAddresses();
    // With no list to show, the blank row from layOutGrid stays.
    if (!tagged || tagged->empty())
        return;
    // One row more than there are addresses, for the header: three addresses make four rows, and
    // address i goes to row i + 1.
    flxTagged->setRows(int(tagged->size()) + 1);
    for (int i = 0; i < int(tagged->size()); ++i)
        writeRow(*flxTagged, i + 1, (*tagged)[size_t(i)]);
}

// Asks for the contact of each selected row in turn, writes each answer into its cell and shows at
// most one message at the end.
void frmTagged::cmdContacts_Click()
{
    // The selection can run upwards, so the smaller end comes first, and the header is kept out.
    // With row 5 and rowSel 2, first is 2 and last is 5, which makes four requests.
    const int first = std::max(1, std::min(flxTagged->row(), flxTagged->rowSel()));
    const int last = std::min(flxTagged->rows() - 1, std::max(flxTagged->row(), flxTagged->rowSel()));
    if (flxTagged->textMatrix(first, AddressCol).isEmpty())
        return;
    QStringList problems;
    int notAsked = 0;
    {
        BusyScope busy;
        // The window takes no input during the requests, so the user cannot edit or remove a row
        // while the loop still counts on first and last.
        setEnabled(false);
        // One request at a time. A registry that asks to wait stops the
        // rest, and so does a service that does not answer at all: each of
        // the others would hold the list for the whole time-out.
        for (int r = first; r <= last; ++r) {
            const AbuseContactResult result = FindAbuseContact(flxTagged->textMatrix(r, AddressCol));
            // Written after each answer, so the rows already asked keep their result when the loop
            // stops early.
            flxTagged->setTextMatrix(r, AbuseCol, contactText(result));
            // NoContact and NotFound are proper answers and shown in the row only. A failure that
            // did bring an answer is noted, but the loop goes on to the next address.
            if (result.outcome == AbuseContactResult::Outcome::RateLimited
                || result.outcome == AbuseContactResult::Outcome::Failed) {
                problems << result.message;
                if (result.outcome == AbuseContactResult::Outcome::RateLimited || result.unanswered) {
                    // Counts the rows after this one: stopping at row 3 with last at 6 leaves rows
                    // 4, 5 and 6, so 3.
                    notAsked = last - r;
                    break;
                }
            }
        }
        setEnabled(true);
    }
    if (!problems.isEmpty()) {
        // Only the first problem is put into words; later ones can be seen in their own rows.
        QString text = problems.first();
        if (notAsked > 0)
            text += notAsked == 1 ? QStringLiteral("\n\nThe other selected address was not asked.")
                                  : QStringLiteral("\n\nThe other %1 selected addresses were not asked.").arg(notAsked);
        Modal::message(this, text, MsgIcon::Exclamation);
    }
}

// Covers only the buttons that need a single current row. "Abuse contacts" stays enabled and
// checks the selection itself.
void frmTagged::setRowButtons(bool on)
{
    cmdEdit->setEnabled(on);
    cmdRemove->setEnabled(on);
}

void frmTagged::flxTagged_Click()
{
    const int r = flxTagged->row();
    // The header and a row without an address switch both buttons off.
    setRowButtons(r >= 1 && !flxTagged->textMatrix(r, AddressCol).isEmpty());
}

void frmTagged::flxTagged_DblClick()
{
    // Brings the buttons up to date first, so that a double click on the header or a blank row
    // opens nothing.
    flxTagged_Click();
    if (cmdEdit->isEnabled())
        cmdEdit_Click();
}

void frmTagged::cmdEdit_Click()
{
    const int r = flxTagged->row();
    const QString address = flxTagged->textMatrix(r, AddressCol);
    if (r < 1 || address.isEmpty())
        return;
    TagAddress(address);
    // Read again whether or not the dialog saved: after Cancel the row is rewritten from the
    // stored tag, and if no tagged row comes back the grid is left alone.
    if (const auto row = TaggedAddressRow(address))
        writeRow(*flxTagged, r, *row);
}

void frmTagged::cmdRemove_Click()
{
    const int r = flxTagged->row();
    const QString address = flxTagged->textMatrix(r, AddressCol);
    if (r < 1 || address.isEmpty())
        return;
    // The stored tag goes first. If that fails, the error is reported and the row stays, so the
    // list still shows what is stored.
    try {
        RemoveAddressTag(address);
    } catch (const std::exception& e) {
        ReportError(QStringLiteral("cmdRemove"), e);
        return;
    }
    if (flxTagged->rows() <= 2) {
        for (int c = 0; c < 3; ++c)
            flxTagged->setTextMatrix(1, c, QString());
        setRowButtons(false);
    } else {
        flxTagged->removeItem(r);
        // Another row may be current now, so the buttons are set again from what it holds.
        flxTagged_Click();
    }
    flxTagged->setFocus();
}

void frmTagged::cmdHelp_Click()
{
    ShowHelpTopic(HelpTopic::TaggedAddresses);
}

void frmTagged::cmdClose_Click()
{
    reject();
}

// Reached by the Close button, by Esc and, through QDialog::closeEvent, by the close box.
// m_closeBox tells the last one apart, and then the switch is not written.
void frmTagged::reject()
{
    if (!m_closeBox)
        WriteSettingIn(keys::TrackingSection, QLatin1String(keys::WarnOn),
                       chkWarnUnfriendly->isChecked() ? QStringLiteral("True") : QStringLiteral("False"));
    QDialog::reject();
}

void frmTagged::done(int result)
{
    // Taken before the base class hides the window, and placed here because reject() also ends in
    // done().
    SaveWindowPosition(this, keys::TaggedWinTop, keys::TaggedWinLeft);
    QDialog::done(result);
}

// QDialog::closeEvent calls reject() before it returns, so the flag is set around that call alone
// and cleared for a later Close or Esc.
void frmTagged::closeEvent(QCloseEvent* event)
{
    m_closeBox = true;
    QDialog::closeEvent(event);
    m_closeBox = false;
}

void frmTagged::showCellTip(int row, int col)
{
    QString tip;
    if (row >= 1 && col == CountryCol) {
        // The code alone says little: the country's name and the network
        // (kept per address by Locations(), no search on each move).
        if (const std::optional<AddressLocation> where = Locations().find(flxTagged->textMatrix(row, AddressCol)))
            tip = LocationLine(*where);
    } else if (row >= 1 && col >= 0 && col < flxTagged->cols()) {
        // Other cells get a tip only when their text does not fit: a text 120 pixels wide in a
        // column of 124 counts as 126 and is shown in full.
        const QString text = flxTagged->textMatrix(row, col);
        // A little room for the cell's margins.
        if (flxTagged->fontMetrics().horizontalAdvance(text) + 6 > flxTagged->columnWidth(col))
            tip = text;
    }
    // Set on every call, also when empty, so the tip of the cell just left does not linger.
    flxTagged->setToolTipText(tip);
}

void ShowTaggedAddresses()
{
    frmTagged window(DialogOwner());
    DialogScript<frmTagged>::run(window);
}

} // namespace kestrel
