// The Options dialog's window: its three pages and their controls. What
// the controls do lives in options_commands.cpp.
#include "shell/options_dialog.h"

#include "core/app_state.h"
#include "core/dialog_script.h"
#include "core/window_host.h"
#include "import/log_reader.h"
#include "platform/twips.h"
#include "platform/up_down.h"
#include "platform/widget_names.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace kestrel {

namespace {

// The design size is in twips, 1440 to the inch. At 96 dots per inch 15 twips make a pixel, so
// 6150 by 6015 comes to 410 by 401 pixels. fitToContents takes it as the smallest size, never as a
// limit.
constexpr int DesignWidth = 6150;   // twips
constexpr int DesignHeight = 6015;
// QLineEdit applies this limit to text set by code as well as to typed text, so it also holds for
// paths that come from the settings or a browse dialog.
constexpr int MaxPathLength = 255;


// The size is scaled from the font the label starts with, so it follows the desktop's setting: a
// 10 point font gives a 12 point heading.
QLabel* heading(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    QFont bold = label->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.2);
    label->setFont(bold);
    return label;
}

// The box belongs to `parent`, but the caller still has to place it in a layout and connect its
// signals.
QLineEdit* pathBox(const QString& name, QWidget* parent)
{
    auto* box = Named(new QLineEdit(parent), name);
    box->setMaxLength(MaxPathLength);
    return box;
}

// A push button in a QDialog is an auto-default by default and would take Enter while it has the
// focus. Turning that off leaves Enter to OK.
QPushButton* browseButton(const QString& name, QWidget* parent)
{
    auto* button = Named(new QPushButton(QStringLiteral("..."), parent), name);
    button->setToolTip(QStringLiteral("Browse"));
    button->setAutoDefault(false);
    button->setFixedWidth(TwipsToPixels(375, parent));
    return button;
}

} // namespace

// Builds every control but reads no setting: OptionLoad fills them in and must succeed before the
// dialog is shown. The pages have to exist before optOptions_Click and fitToContents run at the
// end, since the first shows and hides them and the second measures them.
frmOptions::frmOptions(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("frmOptions"));
    setWindowTitle(QStringLiteral("Options"));
    setModal(true);

    // The order here is the page index used throughout: 0 import, 1 WHOIS, 2 misc. fraOptions
    // below and the focus list in optOptions_Click must keep the same order.
    const char* pageTitles[] = {"Log Import Settings", "WHOIS Settings", "Misc Settings"};
    auto* band = new QHBoxLayout;
    band->setSpacing(0);
    for (int i = 0; i < 3; ++i) {
        optOptions[i] = Named(new QPushButton(QLatin1String(pageTitles[i]), this), ArrayName("optOptions", i));
        optOptions[i]->setCheckable(true);
        // Auto-exclusive buttons with the same parent act like radio buttons: checking one
        // unchecks the others, and clicking the checked one leaves it checked.
        optOptions[i]->setAutoExclusive(true);
        optOptions[i]->setAutoDefault(false);
        band->addWidget(optOptions[i]);
        // clicked comes from a press, not from setChecked, so optOptions_Click can check the
        // button itself without being called again. The index is captured by value because the
        // loop variable is gone by the time of the click.
        connect(optOptions[i], &QPushButton::clicked, this, [this, i] { optOptions_Click(i); });
    }

    // The braces evaluate from left to right, so the pages are also created in index order. Qt's
    // default tab order follows creation: the page buttons, the pages, then Help, OK and Cancel.
    fraOptions = {buildImportPage(), buildWhoisPage(), buildMiscPage()};
    // The three pages share one place; only the chosen one is visible.
    auto* pages = new QGridLayout;
    for (int i = 0; i < 3; ++i) {
        fraOptions[i]->setObjectName(ArrayName("fraOptions", i));
        fraOptions[i]->setFrameShape(QFrame::StyledPanel);
        // A hidden page still counts for the dialog's size, so the fullest
        // page fits whole (rather than squeezing its boxes) whichever shows.
        QSizePolicy policy = fraOptions[i]->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        fraOptions[i]->setSizePolicy(policy);
        pages->addWidget(fraOptions[i], 0, 0);
    }

    cmdHelp = Named(new QPushButton(QStringLiteral("Help"), this), QStringLiteral("cmdHelp"));
    cmdOK = Named(new QPushButton(QStringLiteral("OK"), this), QStringLiteral("cmdOK"));
    cmdCancel = Named(new QPushButton(QStringLiteral("Cancel"), this), QStringLiteral("cmdCancel"));
    // With Help and Cancel out of the auto-default set, OK stays the default button wherever the
    // focus is.
    cmdHelp->setAutoDefault(false);
    cmdCancel->setAutoDefault(false);
    cmdOK->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(cmdHelp);
    buttons->addStretch(1);
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(band);
    layout->addLayout(pages, 1);
    layout->addLayout(buttons);

    connect(cmdHelp, &QPushButton::clicked, this, &frmOptions::cmdHelp_Click);
    // OK is not wired to accept(): OptionSave calls that itself once everything is stored. A
    // location that is a folder or a device, or an exception while saving, therefore leaves the
    // dialog open.
    connect(cmdOK, &QPushButton::clicked, this, &frmOptions::cmdOK_Click);
    // cmdCancel_Click goes through the overridden reject(), as Escape and the title bar's close
    // button do, so each of these ways out puts the grid's font back.
    connect(cmdCancel, &QPushButton::clicked, this, &frmOptions::cmdCancel_Click);

    optOptions[0]->setChecked(true);
    optOptions_Click(0);
    fitToContents();
}

// Takes the larger of the designed size and what the layout asks for, in each direction, then
// corrects the height for wrapped text. With a design of 410 by 401 and a hint of 430 by 390 the
// result is 430 by 401; if the text needs 440 at that width, the height becomes 440. Run it again
// after any change to a note's text or visibility.
void frmOptions::fitToContents()
{
    // The designed size, or more while a note about the location needs the
    // room (the frame stays fixed, as designed).
    const QSize design(TwipsToPixels(DesignWidth, this), TwipsToPixels(DesignHeight, this));
    if (QLayout* l = layout()) {
        // Brings the layout up to date first; otherwise the hint could still be the one from
        // before a note was shown or hidden.
        l->activate();
        QSize want = design.expandedTo(l->sizeHint());
        // Word-wrapped labels need more height the narrower they are, so the height is asked for
        // again at the width just settled on.
        if (l->hasHeightForWidth())
            want.setHeight(std::max(want.height(), l->totalHeightForWidth(want.width())));
        // Sets minimum and maximum together, so the dialog can shrink back to the design when a
        // note goes away, and the user cannot resize it.
        setFixedSize(want);
    }
}

// Creates the import page's controls with neutral starting values. The connections to
// showLocationNotes come last because that slot uses controls from both groups, and all of them
// must exist before a signal can reach it.
QFrame* frmOptions::buildImportPage()
{
    auto* page = new QFrame(this);

    auto* location = Named(new QGroupBox(QStringLiteral("Location of ZoneAlarm log file:"), page), QStringLiteral("fraLogLoc"));
    txtLogLoc = pathBox(QStringLiteral("txtLogLoc"), location);
    // Sends the box's events through eventFilter first, which drops a typed "*".
    txtLogLoc->installEventFilter(this);
    cmdLogBrowse = browseButton(QStringLiteral("cmdLogBrowse"), location);
    auto* locationRow = new QHBoxLayout;
    locationRow->addWidget(txtLogLoc);
    locationRow->addWidget(cmdLogBrowse);
    lblLogPlaces = Named(new QLabel(QStringLiteral("Usual places:"), location), QStringLiteral("lblLogPlaces"));
    cmbLogPlaces = Named(new QComboBox(location), QStringLiteral("cmbLogPlaces"));
    // Keeps long paths in the list from setting the width of the combo box and, through the
    // layout, of the whole dialog.
    cmbLogPlaces->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    lblLogPlaces->setBuddy(cmbLogPlaces);
    auto* placesRow = new QHBoxLayout;
    placesRow->addWidget(lblLogPlaces);
    placesRow->addWidget(cmbLogPlaces, 1);
    // The format the log is read in; what its content shows unless the
    // user knows better (a log whose first lines are not yet the
    // firewall's, say).
    lblLogFormat = Named(new QLabel(QStringLiteral("Read as:"), location), QStringLiteral("lblLogFormat"));
    cmbLogFormat = Named(new QComboBox(location), QStringLiteral("cmbLogFormat"));
    // The format's name is kept as item data: OptionLoad finds the entry by it and OptionSave
    // turns it back into a format, so the visible title plays no part in what is stored. Auto has
    // to stay first, because OptionLoad falls back to index 0 when it finds no match.
    for (LogFormat format : {LogFormat::Auto, LogFormat::ZALog, LogFormat::Netfilter, LogFormat::Pfirewall})
        cmbLogFormat->addItem(LogFormatTitle(format), LogFormatName(format));
    lblLogFormat->setBuddy(cmbLogFormat);
    auto* formatRow = new QHBoxLayout;
    formatRow->addWidget(lblLogFormat);
    formatRow->addWidget(cmbLogFormat, 1);
    lblLogAccess = Named(new QLabel(location), QStringLiteral("lblLogAccess"));
    lblLogAccess->setWordWrap(true);
    // The note is made from the location typed, so it is shown as plain text; a label left to
    // guess could take angle brackets in it for markup.
    lblLogAccess->setTextFormat(Qt::PlainText);
    // Hidden while there is nothing to say, so that it takes no row in the layout.
    // showLocationNotes shows it together with its text.
    lblLogAccess->setVisible(false);
    auto* locationLayout = new QVBoxLayout(location);
    locationLayout->addLayout(locationRow);
    locationLayout->addLayout(placesRow);
    locationLayout->addLayout(formatRow);
    locationLayout->addWidget(lblLogAccess);

    auto* importing = Named(new QGroupBox(QStringLiteral("Importing Options"), page), QStringLiteral("fraImporting"));
    chkEmptyLog = Named(new QCheckBox(QStringLiteral("Clear entries from ZAlog during import"), importing),
                        QStringLiteral("chkEmptyLog"));
    auto* note = Named(new QLabel(QStringLiteral("(Speeds up subsequent imports and keeps the ZAlog file from "
                                                 "growing too large)"),
                                  importing),
                       QStringLiteral("lblEmptyLogNote"));
    note->setWordWrap(true);
    note->setIndent(TwipsToPixels(300, this));
    chkAutoImport = Named(new QCheckBox(QStringLiteral("Automatically import new log data on program startup"), importing),
                          QStringLiteral("chkAutoImport"));
    chkFollowLog = Named(new QCheckBox(QStringLiteral("Import new entries as they are logged"), importing),
                         QStringLiteral("chkFollowLog"));
    chkFollowLog->setToolTip(QStringLiteral("Watches the log (or waits on the journal) and imports each new entry within "
                                            "moments, quietly, as the timed import does."));
    // The check box carries the "Auto update every" text, so a click on the
    // words ticks it as a click on the box does.
    chkAutoUpdate = Named(new QCheckBox(QStringLiteral("Auto update every"), importing), QStringLiteral("chkAutoUpdate"));
    lblTimer = Named(new QLabel(QStringLiteral("5"), importing), QStringLiteral("lblTimer"));
    lblTimer->setFrameShape(QFrame::Panel);
    lblTimer->setFrameShadow(QFrame::Sunken);
    lblTimer->setAlignment(Qt::AlignCenter);
    lblTimer->setFixedWidth(TwipsToPixels(375, this));
    udTimer = Named(new UpDown(importing), QStringLiteral("udTimer"));
    // A starting state only: OptionLoad sets the range and the value again from the log's stored
    // interval, and may widen the range for it.
    udTimer->setRange(1, 99);
    udTimer->setValue(5);
    // OptionSave reads the interval from lblTimer's text, not from udTimer, so the label has to go
    // on showing the spinner's value.
    udTimer->setBuddy(lblTimer);
    // Stepping the interval turns the timed import on. Connected after the setValue above, so the
    // starting 5 does not tick the box; OptionLoad blocks the signal for the same reason.
    connect(udTimer, &UpDown::changed, this, [this] { chkAutoUpdate->setChecked(true); });
    auto* timerRow = new QHBoxLayout;
    timerRow->addWidget(chkAutoUpdate);
    timerRow->addWidget(lblTimer);
    timerRow->addWidget(udTimer);
    timerRow->addWidget(new QLabel(QStringLiteral("minutes"), importing));
    timerRow->addStretch(1);
    auto* importingLayout = new QVBoxLayout(importing);
    importingLayout->addWidget(chkEmptyLog);
    importingLayout->addWidget(note);
    lblEmptyLogNotApplied = Named(new QLabel(importing), QStringLiteral("lblEmptyLogNotApplied"));
    lblEmptyLogNotApplied->setWordWrap(true);
    lblEmptyLogNotApplied->setIndent(TwipsToPixels(300, this));
    lblEmptyLogNotApplied->setVisible(false);
    importingLayout->addWidget(lblEmptyLogNotApplied);
    importingLayout->addWidget(chkAutoImport);
    importingLayout->addWidget(chkFollowLog);
    importingLayout->addLayout(timerRow);

    auto* layout = new QVBoxLayout(page);
    layout->addWidget(heading(QStringLiteral("Log Import Settings"), page));
    layout->addWidget(location);
    layout->addWidget(importing);
    layout->addStretch(1);
    connect(cmdLogBrowse, &QPushButton::clicked, this, &frmOptions::cmdLogBrowse_Click);
    // activated is sent for a choice by the user, not for setCurrentIndex. showLocationNotes can
    // thus select the place that matches the typed text without this slot rewriting the box and
    // moving the focus.
    connect(cmbLogPlaces, &QComboBox::activated, this, &frmOptions::cmbLogPlaces_Click);
    // textChanged is sent for setText too, so a path from the browse button, the usual places or
    // OptionLoad refreshes the notes just as typing does.
    connect(txtLogLoc, &QLineEdit::textChanged, this, &frmOptions::showLocationNotes);
    connect(chkEmptyLog, &QCheckBox::toggled, this, &frmOptions::showLocationNotes);
    return page;
}

// Builds the choice between a web site and an external program. The two radio buttons exclude each
// other because they share the group box as parent, and using the controls of either side selects
// its button through the slots connected at the end.
QFrame* frmOptions::buildWhoisPage()
{
    auto* page = new QFrame(this);
    auto* lookup = Named(new QGroupBox(QStringLiteral("WHOIS lookup"), page), QStringLiteral("fraWhois"));
    optWhoisSite = Named(new QRadioButton(QStringLiteral("Use internet web site"), lookup), QStringLiteral("optWhoisSite"));
    cmbWhoisSite = Named(new QComboBox(lookup), QStringLiteral("cmbWhoisSite"));
    cmbWhoisSite->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    cmdEditSite = Named(new QPushButton(QStringLiteral("Edit Site"), lookup), QStringLiteral("cmdEditSite"));
    cmdAddSite = Named(new QPushButton(QStringLiteral("Add Site"), lookup), QStringLiteral("cmdAddSite"));
    optWhoisApp = Named(new QRadioButton(QStringLiteral("Use external application"), lookup), QStringLiteral("optWhoisApp"));
    txtWhoisApp = pathBox(QStringLiteral("txtWhoisApp"), lookup);
    cmdAppBrowse = browseButton(QStringLiteral("cmdAppBrowse"), lookup);
    for (QPushButton* b : {cmdEditSite, cmdAddSite})
        b->setAutoDefault(false);
    auto* note = Named(new QLabel(QStringLiteral("Enter the path and filename of the external application you wish "
                                                 "to use for the lookup."),
                                  lookup),
                       QStringLiteral("lblWhoisAppNote"));
    note->setWordWrap(true);

    auto* siteRow = new QHBoxLayout;
    siteRow->addWidget(cmbWhoisSite, 1);
    siteRow->addWidget(cmdEditSite);
    siteRow->addWidget(cmdAddSite);
    auto* appRow = new QHBoxLayout;
    appRow->addWidget(txtWhoisApp, 1);
    appRow->addWidget(cmdAppBrowse);
    auto* lookupLayout = new QVBoxLayout(lookup);
    lookupLayout->addWidget(optWhoisSite);
    lookupLayout->addLayout(siteRow);
    lookupLayout->addSpacing(TwipsToPixels(120, this));
    lookupLayout->addWidget(optWhoisApp);
    lookupLayout->addLayout(appRow);
    lookupLayout->addWidget(note);

    auto* layout = new QVBoxLayout(page);
    layout->addWidget(heading(QStringLiteral("WHOIS Settings"), page));
    layout->addWidget(lookup);
    layout->addStretch(1);

    optWhoisSite->setChecked(true);
    // activated leaves out changes made by code, so LoadWhoisSites can refill the list without
    // switching the choice to the web site.
    connect(cmbWhoisSite, &QComboBox::activated, this, &frmOptions::cmbWhoisSite_Click);
    // Unlike the combo box's signal, this one is also sent when OptionLoad sets a stored path,
    // which selects the external application. OptionLoad therefore has to set the radio buttons
    // after the path.
    connect(txtWhoisApp, &QLineEdit::textChanged, this, &frmOptions::txtWhoisApp_Change);
    connect(cmdEditSite, &QPushButton::clicked, this, &frmOptions::cmdEditSite_Click);
    connect(cmdAddSite, &QPushButton::clicked, this, &frmOptions::cmdAddSite_Click);
    connect(cmdAppBrowse, &QPushButton::clicked, this, &frmOptions::cmdAppBrowse_Click);
    return page;
}

QFrame* frmOptions::buildMiscPage()
{
    auto* page = new QFrame(this);
    auto* listing = Named(new QGroupBox(QStringLiteral("Log Listing"), page), QStringLiteral("fraListing"));
    chkColourKey = Named(new QCheckBox(QStringLiteral("Disable colouring."), listing), QStringLiteral("chkColourKey"));
    chkSeverity = Named(new QCheckBox(QStringLiteral("Show Severity column."), listing), QStringLiteral("chkSeverity"));
    // The far side's country and network, from the location database named
    // below.
    chkCountry = Named(new QCheckBox(QStringLiteral("Show Country column."), listing), QStringLiteral("chkCountry"));
    chkNetwork = Named(new QCheckBox(QStringLiteral("Show Network column."), listing), QStringLiteral("chkNetwork"));
    const QString farSideTip = QStringLiteral("The country and network (AS) of the address on the far side: the destination "
                                            "of an outgoing entry, the source of any other");
    chkCountry->setToolTip(farSideTip);
    chkNetwork->setToolTip(farSideTip);
    // Set Font changes the grid at once, not at OK; reject() undoes it.
    cmdFont = Named(new QPushButton(QStringLiteral("Set Font"), listing), QStringLiteral("cmdFont"));
    cmdFont->setAutoDefault(false);
    auto* listingLayout = new QGridLayout(listing);
    listingLayout->addWidget(chkColourKey, 0, 0);
    listingLayout->addWidget(chkSeverity, 1, 0);
    listingLayout->addWidget(chkCountry, 2, 0);
    listingLayout->addWidget(chkNetwork, 2, 1);
    listingLayout->addWidget(cmdFont, 0, 1, 2, 1, Qt::AlignRight | Qt::AlignVCenter);

    auto* headers = Named(new QGroupBox(QStringLiteral("Email Report  Header File Locations"), page),
                          QStringLiteral("fraHeaders"));
    auto* headerLayout = new QGridLayout(headers);
    // OptionLoad and OptionSave index these boxes up to defaults::EmailPresets, so the loop must
    // create at least that many. The index counts from 0 and the label from 1: index 0 is "Preset
    // 1:".
    for (int i = 0; i < 4; ++i) {
        txtHeaderLocation[i] = pathBox(ArrayName("txtHeaderLocation", i), headers);
        cmdHeaderBrowse[i] = browseButton(ArrayName("cmdHeaderBrowse", i), headers);
        headerLayout->addWidget(new QLabel(QStringLiteral("Preset %1:").arg(i + 1), headers), i, 0);
        headerLayout->addWidget(txtHeaderLocation[i], i, 1);
        headerLayout->addWidget(cmdHeaderBrowse[i], i, 2);
        connect(cmdHeaderBrowse[i], &QPushButton::clicked, this, [this, i] { cmdHeaderBrowse_Click(i); });
    }

    auto* location = Named(new QGroupBox(QStringLiteral("Countries and networks"), page), QStringLiteral("fraLocationDb"));
    auto* locationLayout = new QGridLayout(location);
    txtLocationDb = pathBox(QStringLiteral("txtLocationDb"), location);
    txtLocationDb->setToolTip(QStringLiteral("The location database (libloc's) that gives each address its country and "
                                             "network, read on this machine only"));
    cmdLocationDbBrowse = browseButton(QStringLiteral("cmdLocationDbBrowse"), location);
    lblLocationDb = Named(new QLabel(location), QStringLiteral("lblLocationDb"));
    lblLocationDb->setWordWrap(true);
    lblLocationDb->setTextFormat(Qt::PlainText);
    locationLayout->addWidget(new QLabel(QStringLiteral("Location database:"), location), 0, 0);
    locationLayout->addWidget(txtLocationDb, 0, 1);
    locationLayout->addWidget(cmdLocationDbBrowse, 0, 2);
    // The note spans all three columns. OptionLoad fills it, then passes its new size up through
    // the hidden page before fitting the dialog.
    locationLayout->addWidget(lblLocationDb, 1, 0, 1, 3);
    connect(cmdLocationDbBrowse, &QPushButton::clicked, this, &frmOptions::cmdLocationDbBrowse_Click);

    cmdDateSync = Named(new QPushButton(QStringLiteral("Date Sync"), page), QStringLiteral("cmdDateSync"));
    cmdDateSync->setAutoDefault(false);
    // OptionLoad shows the button only when App().DiagMode is set.
    cmdDateSync->setVisible(false);
    auto* syncRow = new QHBoxLayout;
    syncRow->addStretch(1);
    syncRow->addWidget(cmdDateSync);

    auto* layout = new QVBoxLayout(page);
    layout->addWidget(heading(QStringLiteral("Misc Settings"), page));
    layout->addWidget(listing);
    layout->addWidget(headers);
    layout->addWidget(location);
    layout->addLayout(syncRow);
    layout->addStretch(1);
    connect(cmdFont, &QPushButton::clicked, this, &frmOptions::cmdFont_Click);
    connect(cmdDateSync, &QPushButton::clicked, this, &frmOptions::cmdDateSync_Click);
    return page;
}

// Names the widget whose font "Set Font" changes; null is allowed and turns that command and its
// undo into no-ops. The font is noted here as well as at the end of OptionLoad, so reject() has
// one to restore even before a load has finished.
void frmOptions::setGridWidget(QWidget* grid)
{
    m_grid = grid;
    if (m_grid)
        m_gridFontAtLoad = m_grid->font();
}

// Used by the page buttons, the constructor, ShowOptionsDialog and OptionSave, which returns to
// page 0 when it refuses the location. An index outside 0 to 2 leaves the current page as it is.
void frmOptions::optOptions_Click(int index)
{
    if (index < 0 || index > 2)
        return;
    m_page = index;
    // A click has already checked the button, but the other callers have not; the auto-exclusive
    // group then unchecks the previous one.
    optOptions[index]->setChecked(true);
    for (int i = 0; i < 3; ++i)
        fraOptions[i]->setVisible(i == index);
    // One control per page, in page order. The focus is given after the page has been made
    // visible.
    QWidget* focus[] = {txtLogLoc, cmbWhoisSite, chkColourKey};
    focus[index]->setFocus();
}

// Returning true consumes the key press before the line edit sees it. Comparing the text produced,
// not a key code, catches "*" on any keyboard layout and on the number pad.
bool frmOptions::eventFilter(QObject* watched, QEvent* event)
{
    // A "*" cannot be part of the log's path: the key is ignored.
    if (watched == txtLogLoc && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->text() == QLatin1String("*"))
        return true;
    return QDialog::eventFilter(watched, event);
}

void frmOptions::centreOverMain()
{
    // The registered dialog owner comes first and the parent is the fallback; with neither, the
    // dialog stays where it is.
    QWidget* owner = DialogOwner() ? DialogOwner() : parentWidget();
    if (!owner)
        return;
    const QRect over = owner->frameGeometry();
    // For an owner frame of 800 by 600 at (100, 100) the centre is (499, 399); a dialog frame of
    // 410 by 401 then goes to (294, 199).
    move(over.center() - QPoint(frameGeometry().width() / 2, frameGeometry().height() / 2));
}

// The order matters: the grid is set before OptionLoad, which notes its font for Cancel, and the
// page is chosen after loading. If loading fails, OptionLoad has reported it and the dialog is
// never shown.
void ShowOptionsDialog(QWidget* parent, int page)
{
    frmOptions window(parent);
    // The grid is found by its object name, so "flxLog" must match the name given in the main
    // window. If nothing is found, the grid is null and Set Font does nothing.
    if (QWidget* main = DialogOwner())
        window.setGridWidget(main->findChild<QWidget*>(QStringLiteral("flxLog")));
    if (!window.OptionLoad())
        return;
    // An unknown page number leaves the import page chosen by the constructor.
    window.optOptions_Click(page);
    DialogScript<frmOptions>::run(window);
}

} // namespace kestrel
