// The details window's controls and their layout; its commands are in
// details_commands.cpp.
#include "investigation/details_window.h"

#include "core/app_state.h"
#include "core/window_position.h"
#include "platform/twips.h"
#include "platform/widget_names.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <algorithm>

namespace kestrel {

namespace {

// In twips, 1440 to the inch. At 96 dots per inch one pixel is 15 twips, which makes the window
// 497 by 492 pixels before the fonts ask for more.
constexpr int WindowWidth = 7455;
constexpr int WindowHeight = 7380;
constexpr int MaxNameLength = 255;

// A label showing a value from the log or the cache: plain text whatever
// it holds (a host name may look like markup), sunken like a read-only box,
// and never wider than its place (a 255-character name is cut, its tool
// tip or Copy gives the whole).
QLabel* valueLabel(const QString& name, QWidget* parent)
{
    auto* label = Named(new QLabel(parent), name);
    label->setTextFormat(Qt::PlainText);
    label->setFrameShape(QFrame::Panel);
    label->setFrameShadow(QFrame::Sunken);
    // Ignored keeps the width of the text out of the layout, and so out of the size hint from
    // which the window takes its fixed size. The height does not depend on the text either, so an
    // empty label is as tall as a filled one.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    label->setMinimumHeight(label->fontMetrics().height() + 6);
    return label;
}

QPushButton* button(const QString& name, const QString& caption, const QString& tip, QWidget* parent)
{
    auto* b = Named(new QPushButton(caption, parent), name);
    // Buttons in a QDialog are auto-default unless told otherwise, and Enter pressed in another
    // control could then click one of them.
    b->setAutoDefault(false);
    if (!tip.isEmpty())
        b->setToolTip(tip);
    return b;
}

} // namespace

// Builds the window without an entry; fillFrom supplies the data later. The build methods create
// the widgets, the rest of the constructor places them, and the size is fixed only once everything
// is in the layout.
frmDetails::frmDetails(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("frmDetails"));
    setWindowTitle(QStringLiteral("Log Entry Details"));
    setModal(true);

    auto* layout = new QVBoxLayout(this);
    // Has to run before buildSide, which takes the two address labels made here and moves them
    // into its frames.
    buildTop();
    fraSource = buildSide(SourceSide);
    fraDest = buildSide(DestSide);
    buildNotes();
    buildButtons();

    auto* nav = new QHBoxLayout;
    for (QPushButton* b : {cmdFirst, cmdPrevious, cmdNext, cmdLast})
        nav->addWidget(b);
    nav->addStretch(1);
    layout->addLayout(nav);

    auto* facts = new QGridLayout;
    const char* titles[] = {"Type:", "Date:", "Time:", "Transport:"};
    // The label for each title, by position: the fourth title, "Transport:", goes with
    // lblDetail[5]. Labels 3 and 4 are missing here because they hold the addresses and sit in the
    // side frames.
    const int indexes[] = {0, 1, 2, 5};
    for (int i = 0; i < 4; ++i) {
        // Two pairs to a row, with the value to the right of its title. For i = 3 the row is 3 / 2
        // = 1 and the title's column (3 % 2) * 2 = 2, so the value goes to column 3.
        facts->addWidget(new QLabel(QString::fromLatin1(titles[i]), this), i / 2, (i % 2) * 2);
        facts->addWidget(lblDetail[size_t(indexes[i])], i / 2, (i % 2) * 2 + 1);
    }
    lblRuleTitle = Named(new QLabel(QStringLiteral("Rule:"), this), QStringLiteral("lblRuleTitle"));
    lblRule = valueLabel(QStringLiteral("lblRule"), this);
    lblWhereTitle = Named(new QLabel(QStringLiteral("Where:"), this), QStringLiteral("lblWhereTitle"));
    lblWhere = valueLabel(QStringLiteral("lblWhere"), this);
    // These two labels have no copy menu, so their text can be selected with the mouse.
    for (QLabel* label : {lblRule, lblWhere})
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // This third row is filled for each entry, and fillFrom hides all four labels when the entry
    // has neither a rule nor a place.
    facts->addWidget(lblRuleTitle, 2, 0);
    facts->addWidget(lblRule, 2, 1);
    facts->addWidget(lblWhereTitle, 2, 2);
    facts->addWidget(lblWhere, 2, 3);
    facts->setColumnStretch(1, 1);
    facts->setColumnStretch(3, 1);
    layout->addLayout(facts);
    layout->addWidget(Frame1);
    auto* sides = new QHBoxLayout;
    sides->addWidget(fraSource, 1);
    sides->addWidget(fraDest, 1);
    layout->addLayout(sides);

    auto* notesTitle = new QHBoxLayout;
    notesTitle->addWidget(new QLabel(QStringLiteral("Port Details:"), this));
    notesTitle->addWidget(lblWarning, 1);
    layout->addLayout(notesTitle);
    // The only part of the main layout with a stretch factor, so the notes box takes the height
    // that the other parts leave over.
    layout->addWidget(txtNotes, 1);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(cmdHelp);
    bottom->addStretch(1);
    bottom->addWidget(cmdEmailReport);
    bottom->addWidget(cmdClose);
    layout->addLayout(bottom);

    // One menu serves the name and address labels of both sides. Edit starts hidden, and popupFor
    // shows it only for a name that may be changed.
    mnuPop = new QMenu(this);
    mnuPop->setObjectName(QStringLiteral("mnuPop"));
    mnuClipCopy = mnuPop->addAction(QStringLiteral("Copy"));
    mnuClipCopy->setObjectName(QStringLiteral("mnuClipCopy"));
    mnuEdit = mnuPop->addAction(QStringLiteral("Edit"));
    mnuEdit->setObjectName(QStringLiteral("mnuEdit"));
    mnuEdit->setVisible(false);

    // The designed size, or what this system's fonts need when more.
    setFixedSize(QSize(TwipsToPixels(WindowWidth, this), TwipsToPixels(WindowHeight, this)).expandedTo(sizeHint()));
    // Beside the main window when the screen has room: the listing's rows
    // the entry comes from stay in view.
    PlaceBesideMainWindow(this);
    // Comes last, because it connects widgets and menu actions from all the steps above.
    wireCommands();
}

void frmDetails::buildTop()
{
    cmdFirst = button(QStringLiteral("cmdFirst"), QStringLiteral("First"), QStringLiteral("Show first entry from log"), this);
    cmdPrevious = button(QStringLiteral("cmdPrevious"), QStringLiteral("Previous"),
                         QStringLiteral("Show previous entry from log"), this);
    cmdNext = button(QStringLiteral("cmdNext"), QStringLiteral("Next"), QStringLiteral("Show next entry from log"), this);
    cmdLast = button(QStringLiteral("cmdLast"), QStringLiteral("Last"), QStringLiteral("Show last entry from log"), this);
    // All six value labels start as children of the window; numbers 3 and 4 move into the source
    // and destination frames in buildSide.
    for (int i = 0; i < 6; ++i)
        lblDetail[size_t(i)] = valueLabel(ArrayName("lblDetail", i), this);

    Frame1 = Named(new QGroupBox(QStringLiteral("Info"), this), QStringLiteral("Frame1"));
    lblInfo1 = Named(new QLabel(Frame1), QStringLiteral("lblInfo1"));
    QFont bold = lblInfo1->font();
    bold.setBold(true);
    lblInfo1->setFont(bold);
    lblInfo = Named(new QLabel(Frame1), QStringLiteral("lblInfo"));
    lblInfo->setWordWrap(true);
    // Keeps room for three lines from the start. The window's size is fixed before any entry
    // supplies its text, so the empty label's own height would be too little.
    lblInfo->setMinimumHeight(lblInfo->fontMetrics().lineSpacing() * 3);
    auto* info = new QVBoxLayout(Frame1);
    info->addWidget(lblInfo1);
    info->addWidget(lblInfo);
}

// Builds the frame for one side and stores its controls in the arrays at that side's index, so
// that one command method can serve both sides. The caller places the returned frame, which the
// window owns as its parent. Only the source frame has a Tag button and a title that the code
// keeps for later changes.
QGroupBox* frmDetails::buildSide(int side)
{
    const bool source = side == SourceSide;
    auto* frame = Named(new QGroupBox(source ? QStringLiteral("Source") : QStringLiteral("Destination"), this),
                        source ? QStringLiteral("fraSource") : QStringLiteral("fraDest"));
    auto* ipTitle = new QLabel(QStringLiteral("IP Address:"), frame);
    // The caption changes with the entry ("Application:" for a program):
    // room for the longest, so none loses its last letters.
    ipTitle->setMinimumWidth(std::max(ipTitle->fontMetrics().horizontalAdvance(QStringLiteral("Application:")),
                                      ipTitle->fontMetrics().horizontalAdvance(QStringLiteral("IP Address:")))
                             + 2);
    // applyPresentation changes the source title with the type of the entry; the destination's
    // title stays as it is, so no pointer to it is kept.
    if (source)
        lblSourceIPTitle = Named(ipTitle, QStringLiteral("lblSourceIPTitle"));
    QLabel* address = lblDetail[source ? 3 : 4];
    // Taken over from the window, since it is laid out inside this frame.
    address->setParent(frame);
    lblPort[size_t(side)] = valueLabel(ArrayName("lblPort", side), frame);
    // Room for the highest port number. The label's size policy ignores its text, so without a
    // minimum the layout could squeeze the number.
    lblPort[size_t(side)]->setMinimumWidth(lblPort[size_t(side)]->fontMetrics().horizontalAdvance(QStringLiteral("65535")) + 8);
    lblDNS[size_t(side)] = valueLabel(ArrayName("lblDNS", side), frame);
    txtDNS[size_t(side)] = Named(new QLineEdit(frame), ArrayName("txtDNS", side));
    // Limits what can be typed as a name; names that come from the cache or a look-up do not pass
    // through this box.
    txtDNS[size_t(side)]->setMaxLength(MaxNameLength);
    // The edit box lies over the name label and shows only during an edit.
    auto* nameStack = new QStackedLayout;
    // The default mode shows only one widget of the stack at a time. With StackAll the label stays
    // visible and the box can be shown or hidden on its own.
    nameStack->setStackingMode(QStackedLayout::StackAll);
    nameStack->addWidget(txtDNS[size_t(side)]);
    nameStack->addWidget(lblDNS[size_t(side)]);
    // Hidden explicitly, so that the box does not appear together with the window; beginNameEdit
    // shows it.
    txtDNS[size_t(side)]->hide();

    const QString detailsTip = QStringLiteral("Show data on this port number");
    const QString lookupTip = QStringLiteral("Lookup the DNS entry (must be connected to internet)");
    const QString whoisTip =
        QStringLiteral("Opens a new browser window to query this IP address on the your selected WHOIS site");
    cmdPortDetails[size_t(side)] = button(ArrayName("cmdPortDetails", side), QStringLiteral("Details"), detailsTip, frame);
    cmdLookup[size_t(side)] = button(ArrayName("cmdLookup", side), QStringLiteral("Lookup"), lookupTip, frame);
    QPushButton* whois = button(source ? QStringLiteral("cmdWhoisSource") : QStringLiteral("cmdWhoisDest"),
                                QStringLiteral("WHOIS"), whoisTip, frame);
    (source ? cmdWhoisSource : cmdWhoisDest) = whois;

    auto* grid = new QGridLayout(frame);
    lblLocation[size_t(side)] = valueLabel(ArrayName("lblLocation", side), frame);
    // With wrapping on, a long location can use more than one line within the label's height.
    lblLocation[size_t(side)]->setWordWrap(true);
    cmdAbuse[size_t(side)] = button(ArrayName("cmdAbuse", side), QStringLiteral("Abuse contact"),
                                    QStringLiteral("Ask the address's registry where abuse reports go (sends the address "
                                                   "to the registry)"),
                                    frame);
    lblAbuse[size_t(side)] = valueLabel(ArrayName("lblAbuse", side), frame);
    lblAbuse[size_t(side)]->setWordWrap(true);
    // The address for reports can be selected and copied with the mouse, as this label has no
    // menu.
    lblAbuse[size_t(side)]->setTextInteractionFlags(Qt::TextSelectableByMouse);

    // Three columns: title, value and button. The location, the name, the row of buttons and the
    // abuse answer span all three, and the middle column takes the spare width.
    grid->addWidget(ipTitle, 0, 0);
    grid->addWidget(address, 0, 1, 1, 2);
    grid->addWidget(lblLocation[size_t(side)], 1, 0, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("Port:"), frame), 2, 0);
    grid->addWidget(lblPort[size_t(side)], 2, 1);
    grid->addWidget(cmdPortDetails[size_t(side)], 2, 2);
    grid->addWidget(new QLabel(QStringLiteral("Domain Lookup:"), frame), 3, 0, 1, 3);
    grid->addLayout(nameStack, 4, 0, 1, 3);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(cmdLookup[size_t(side)]);
    buttons->addWidget(whois);
    // Tagging applies to the source address only, so the destination frame has no such button.
    if (source) {
        cmdTag = button(QStringLiteral("cmdTag"), QStringLiteral("Tag"), QString(), frame);
        buttons->addWidget(cmdTag);
    }
    buttons->addWidget(cmdAbuse[size_t(side)]);
    // The stretch keeps the buttons together at the left at their own width.
    buttons->addStretch(1);
    grid->addLayout(buttons, 5, 0, 1, 3);
    grid->addWidget(lblAbuse[size_t(side)], 6, 0, 1, 3);
    grid->setColumnStretch(1, 1);
    return frame;
}

// Creates the area that the port Details buttons of both sides share: a warning in red beside the
// title and the notes below it. Both stay empty until one of those buttons is clicked.
void frmDetails::buildNotes()
{
    lblWarning = Named(new QLabel(this), QStringLiteral("lblWarning"));
    // The warning is shown as it is written, so characters that look like markup are not
    // interpreted.
    lblWarning->setTextFormat(Qt::PlainText);
    QPalette red = lblWarning->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    lblWarning->setPalette(red);
    txtNotes = Named(new QPlainTextEdit(this), QStringLiteral("txtNotes"));
    txtNotes->setReadOnly(true);
    // A scroll bar that is always there keeps the text width constant, so lines break at the same
    // place for short and long notes.
    txtNotes->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    txtNotes->setToolTip(QStringLiteral("Click on one of the 'Details' buttons for information on a port"));
}

// Makes only the buttons of the bottom row; the constructor places them, with Help apart on the
// left.
void frmDetails::buildButtons()
{
    cmdHelp = button(QStringLiteral("cmdHelp"), QStringLiteral("Help"), QString(), this);
    cmdEmailReport = button(QStringLiteral("cmdEmailReport"), QStringLiteral("Prepare email report"), QString(), this);
    cmdClose = button(QStringLiteral("cmdClose"), QStringLiteral("Close"), QStringLiteral("Close detail window"), this);
}

} // namespace kestrel
