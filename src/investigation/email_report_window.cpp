/*
 * Builds an abuse report from log entries and lets the user read, edit, copy or mail it.
 * InsertGridText and InsertText each gather a summary and a list of entries, turn them into m_body
 * through setBody, and then call SetupHeaders, which fills the header list and composes the text
 * shown in txtMsg. One of the two has to run before the window is shown, because showing it starts
 * the registry look-up for m_address and, for a single entry, a warning. The mailbox that look-up
 * finds is kept in m_contact, on which the address and mail buttons depend. Copying and mailing
 * both read txtMsg, so edits made by hand are included.
 */
#include "investigation/email_report_window.h"

#include "address/abuse_contact.h"
#include "browser/listing.h"
#include "browser/listing_rows.h"
#include "core/app_state.h"
#include "core/diagnostics.h"
#include "core/file_dialogs.h"
#include "core/help.h"
#include "core/helpers.h"
#include "core/settings.h"
#include "database/data_access.h"
#include "platform/desktop.h"
#include "platform/modal.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace kestrel {

namespace {

// The index counts from 0 while the list captions count from 1: the item "Preset 1" has its file
// name stored under the key ending in 0.
QString presetKey(int i)
{
    return QString::fromLatin1(keys::PresetN) + QString::number(i);
}

// The cache's host name of an address; empty when unknown or unreadable
// (a note is not worth a failure).
QString cachedHost(const QString& address)
{
    // Without a loaded log the database is not asked at all, so the report simply carries no host
    // name.
    if (!Db().LogLoaded() || address.isEmpty())
        return QString();
    try {
        return ReadAddressFacts(Db().connection(), address).domainName;
    } catch (const std::exception&) {
        return QString();
    }
}

// Takes the port as the text of a grid cell. Like the host name, the port type is an extra: a
// failed query gives an empty string and the report is still composed.
QString portType(const QString& cell)
{
    if (!Db().LogLoaded())
        return QString();
    try {
        return PortTypeOf(Db().connection(), cell);
    } catch (const std::exception&) {
        return QString();
    }
}

// The firewall that logged the grid row's entry; empty when unknown.
QString firewallOfRow(int row)
{
    // A row below 1 counts as no entry, so a grid without a usable current row gives an empty name
    // instead of a query for a meaningless ID.
    if (!Db().LogLoaded() || row < 1)
        return QString();
    try {
        return StoredEntryFirewall(Db().connection(), App().CurrentLog, ListingCell(row, col::ID).toLongLong());
    } catch (const std::exception&) {
        return QString();
    }
}

// Copies one grid row into an entry. The cells are taken as the grid shows them; only the UTC time
// comes from the stored log, found by the row's ID, and it keeps its initial value when no log is
// loaded or the read fails.
AbuseEntry entryOfRow(int row)
{
    AbuseEntry e;
    e.type = ListingCell(row, col::Type);
    e.date = ListingCell(row, col::Date);
    e.time = ListingCell(row, col::Time);
    e.source = ListingCell(row, col::Source);
    e.sourcePort = ListingCell(row, col::SourcePort);
    e.destination = ListingCell(row, col::Destination);
    e.destPort = ListingCell(row, col::DestPort);
    e.transport = ListingCell(row, col::Transport);
    if (Db().LogLoaded()) {
        try {
            e.utc = StoredEntryUtc(Db().connection(), App().CurrentLog, ListingCell(row, col::ID).toLongLong());
        } catch (const std::exception&) {
            // The firewall's own time stands alone.
        }
    }
    return e;
}

} // namespace

frmEmailReport::frmEmailReport(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("frmEmailReport"));
    setWindowTitle(QStringLiteral("Email report"));
    setModal(true);

    lblExplain = new QLabel(
        QStringLiteral("Below is the compiled message to be sent to the offender's ISP. Simply copy the message to the "
                       "clipboard, start a new email message in your email client, and past the text into the email "
                       "mesage body.  You should be able to find out who to send the email to from a WHOIS lookup of "
                       "the ip address (usually ")
            + ReadSettingOrDefault(keys::EmailSection, QString::fromLatin1(keys::AbuseMailboxExample)) + QLatin1Char(')'),
        this);
    lblExplain->setObjectName(QStringLiteral("lblExplain"));
    lblExplain->setWordWrap(true);
    lblCaution = new QLabel(QStringLiteral("Before sending any abuse reports please try to make certain that the alleged "
                                           "attack really is a serious threat against you. Firing off abuse reports "
                                           "without consideration can, and will, result in them not being taken seriously."),
                            this);
    lblCaution->setObjectName(QStringLiteral("lblCaution"));
    lblCaution->setWordWrap(true);
    QFont bold = lblCaution->font();
    bold.setBold(true);
    lblCaution->setFont(bold);

    txtMsg = new QPlainTextEdit(this);
    txtMsg->setObjectName(QStringLiteral("txtMsg"));
    txtMsg->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Without wrapping, each line break seen in the box is a real one that also goes into the
    // copied message.
    txtMsg->setLineWrapMode(QPlainTextEdit::NoWrap);

    cmbHeader = new QComboBox(this);
    cmbHeader->setObjectName(QStringLiteral("cmbHeader"));
    cmdCopy = new QPushButton(QStringLiteral("Copy message to clipboard"), this);
    cmdCopy->setObjectName(QStringLiteral("cmdCopy"));
    cmdClose = new QPushButton(QStringLiteral("Close"), this);
    cmdClose->setObjectName(QStringLiteral("cmdClose"));
    // Push buttons in a dialog are auto-default unless told otherwise. The close, address and mail
    // buttons give that up, so cmdCopy is the one that Enter can trigger from elsewhere in the
    // window.
    cmdClose->setAutoDefault(false);

    lblContact = new QLabel(this);
    lblContact->setObjectName(QStringLiteral("lblContact"));
    // The label shows text that comes from a registry's answer. As plain text, any markup in it is
    // displayed literally and not interpreted.
    lblContact->setTextFormat(Qt::PlainText);
    lblContact->setWordWrap(true);
    lblContact->setTextInteractionFlags(Qt::TextSelectableByMouse);
    cmdCopyAddress = new QPushButton(QStringLiteral("Copy address"), this);
    cmdCopyAddress->setObjectName(QStringLiteral("cmdCopyAddress"));
    cmdCopyAddress->setAutoDefault(false);
    // Both address buttons start disabled because there is no mailbox yet; FindContact enables
    // them once m_contact is filled.
    cmdCopyAddress->setEnabled(false);
    cmdMail = new QPushButton(QStringLiteral("Open in mail program"), this);
    cmdMail->setObjectName(QStringLiteral("cmdMail"));
    cmdMail->setAutoDefault(false);
    cmdMail->setEnabled(false);
    auto* contact = new QHBoxLayout;
    contact->addWidget(lblContact, 1);
    contact->addWidget(cmdCopyAddress);
    contact->addWidget(cmdMail);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(new QLabel(QStringLiteral("Header"), this));
    bottom->addWidget(cmbHeader, 1);
    bottom->addStretch(1);
    bottom->addWidget(cmdCopy);
    bottom->addWidget(cmdClose);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblExplain);
    layout->addWidget(lblCaution);
    layout->addLayout(contact);
    layout->addWidget(txtMsg, 1);
    layout->addLayout(bottom);
    resize(640, 520);

    // The activated signal is sent for the user's choices only, not for setCurrentIndex, which is
    // why SetupHeaders calls the handler itself. It is also sent when the current item is picked
    // again, so "Choose File" can be used twice in a row.
    connect(cmbHeader, &QComboBox::activated, this, &frmEmailReport::cmbHeader_Click);
    connect(cmdCopy, &QPushButton::clicked, this, &frmEmailReport::cmdCopy_Click);
    connect(cmdClose, &QPushButton::clicked, this, &frmEmailReport::cmdClose_Click);
    connect(cmdCopyAddress, &QPushButton::clicked, this, &frmEmailReport::cmdCopyAddress_Click);
    connect(cmdMail, &QPushButton::clicked, this, &frmEmailReport::cmdMail_Click);
}

// Asks for the abuse mailbox of m_address and shows either the contact or the reason there is
// none. The asked flag is set first, so showing the window again does not repeat the request, even
// when the address is empty or the look-up found nothing.
void frmEmailReport::FindContact()
{
    m_contactAsked = true;
    if (m_address.isEmpty())
        return;
    lblContact->setText(QStringLiteral("Asking the registry of %1 for its abuse contact...").arg(m_address));
    AbuseContactResult result;
    {
        // Busy while it waits: the look-up runs the event loop, and neither a
        // timed import nor a second command may start in the middle.
        BusyScope busy;
        // The event loop keeps running during the look-up, so the whole window is disabled to stop
        // its buttons and header list from being used before the result is in.
        setEnabled(false);
        result = FindAbuseContact(m_address);
        setEnabled(true);
    }
    if (result.outcome == AbuseContactResult::Outcome::Found) {
        m_contact = result.contact.email;
        // The mailbox starts a line of its own: wrapped beside the buttons, a
        // mailbox such as network-abuse@… would be broken at its hyphen.
        QString text = QStringLiteral("Abuse reports for %1 go to:\n%2").arg(m_address, m_contact);
        if (!result.contact.networkName.isEmpty())
            text += QStringLiteral(" (%1)").arg(result.contact.networkName);
        lblContact->setText(text);
        lblContact->setToolTip(RdapNetworkText(result.contact));
    } else {
        lblContact->setText(result.message);
        lblContact->setToolTip(QString());
    }
    // The buttons follow the mailbox and not the outcome, so they can be used only when there is
    // an address to copy or to write to.
    cmdCopyAddress->setEnabled(!m_contact.isEmpty());
    cmdMail->setEnabled(!m_contact.isEmpty());
}

void frmEmailReport::cmdCopyAddress_Click()
{
    QGuiApplication::clipboard()->setText(m_contact);
}

// Builds the link from the box as it stands, including edits by hand. With no mailbox the link is
// empty, which cmdMail_Click takes as nothing to do.
QString frmEmailReport::MailLink() const
{
    if (m_contact.isEmpty())
        return QString();
    QString text = txtMsg->toPlainText();
    // Line breaks in a mailto body are written as CR LF, so each line feed of the box ends up as
    // %0D%0A in the link.
    text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    const QString subject = QStringLiteral("Unauthorised connection attempts from %1").arg(m_address);
    // Every reserved character of the subject and the message is encoded,
    // so neither can add a header or a recipient to the link.
    return QStringLiteral("mailto:") + QString::fromLatin1(QUrl::toPercentEncoding(m_contact, "@"))
        + QStringLiteral("?subject=") + QString::fromLatin1(QUrl::toPercentEncoding(subject))
        + QStringLiteral("&body=") + QString::fromLatin1(QUrl::toPercentEncoding(text));
}

void frmEmailReport::cmdMail_Click()
{
    const QString link = MailLink();
    // An empty link ends quietly; the message appears only when there was a link and the desktop
    // could not open it.
    if (!link.isEmpty() && !OpenDocument(link))
        Modal::message(this, QStringLiteral("No mail program could be opened. Copy the address and the message instead."),
                       MsgIcon::Exclamation);
}

// Stores the composed body and whether it covers one entry, which showEvent reads later. The box
// is not touched here: SetupHeaders has to follow, or txtMsg keeps the earlier message.
void frmEmailReport::setBody(const AbuseSummary& summary, const std::vector<AbuseEntry>& entries)
{
    m_single = summary.single;
    m_body = ComposeAbuseBody(summary, entries, ReadSettingOrDefault(keys::Section, QString::fromLatin1(keys::HomePage)));
}

// Composes the report from a block of grid rows. Both ends are included, so first 4 and last 6
// give three entries, and first equal to last makes a single-entry report.
void frmEmailReport::InsertGridText(int first, int last, const QString& address)
{
    const int current = ListingCurrentRow();
    AbuseSummary summary;
    summary.single = first == last;
    // The summary describes the current row, which need not be the first row of the block. Its
    // source is then replaced by the address being reported, so the summary, the entries and the
    // registry look-up all name the same one.
    summary.entry = entryOfRow(current);
    summary.entry.source = address;
    summary.sourceHost = cachedHost(address);
    summary.destHost = cachedHost(summary.entry.destination);
    // The port type describes one destination port, so it is looked up only when the report has a
    // single entry.
    if (summary.single)
        summary.destPortType = portType(summary.entry.destPort);
    m_address = address;
    summary.firewall = firewallOfRow(current);
    std::vector<AbuseEntry> entries;
    for (int row = first; row <= last; ++row) {
        AbuseEntry e = entryOfRow(row);
        e.source = address;
        entries.push_back(std::move(e));
    }
    setBody(summary, entries);
    SetupHeaders();
}

// Composes a single-entry report from values the caller already has. The host names are used as
// passed and are not read from the cache, so the report agrees with what the calling window shows.
void frmEmailReport::InsertText(const AbuseEntry& entry, const QString& sourceHost, const QString& destHost)
{
    AbuseSummary summary;
    summary.single = true;
    summary.entry = entry;
    summary.sourceHost = sourceHost;
    summary.destHost = destHost;
    summary.destPortType = portType(entry.destPort);
    // The entry carries no firewall name, so this is read from the grid's current row. The
    // caller's entry must therefore be the one on that row.
    summary.firewall = firewallOfRow(ListingCurrentRow());
    m_address = entry.source;
    setBody(summary, {entry});
    SetupHeaders();
}

// Rebuilds the list in the order the constants and cmbHeader_Click rely on: 0 is the default, 1 to
// 4 are the presets, 5 is the file choice. It needs m_body to be set, since it ends by composing
// the message.
void frmEmailReport::SetupHeaders()
{
    cmbHeader->clear();
    cmbHeader->addItem(QStringLiteral("Default"));
    for (int i = 0; i < int(m_presets.size()); ++i) {
        // An unset preset stays in the list marked N/A, so the positions do not shift. Choosing it
        // gives the built-in header.
        m_presets[std::size_t(i)] = ReadSettingIn(keys::EmailSection, presetKey(i));
        QString caption = QStringLiteral("Preset %1").arg(i + 1);
        if (m_presets[std::size_t(i)].isEmpty())
            caption += QStringLiteral(" N/A");
        cmbHeader->addItem(caption);
    }
    cmbHeader->addItem(QStringLiteral("Choose File"));
    const QString last = ReadSettingIn(keys::EmailSection, QString::fromLatin1(keys::EmailLast));
    bool ok = false;
    int index = last.trimmed().toInt(&ok);
    // A missing or non-numeric setting falls back to the default, as does a number outside 0 to 4.
    // A stored "3" selects "Preset 3", while "5" is refused because restoring it would open a file
    // dialog unasked.
    if (!ok || index < kDefaultItem || index >= kChooseFileItem)
        index = kDefaultItem;
    cmbHeader->setCurrentIndex(index);
    cmbHeader_Click(index);
}

// Composes the message anew from the chosen header and m_body. It starts with the built-in header,
// which stays in place whenever no file is named or the file cannot be used.
void frmEmailReport::cmbHeader_Click(int index)
{
    QString header = BuiltInAbuseHeader();
    QString headerFile;
    if (index == kChooseFileItem) {
        // The file dialog runs while this call is still active. A second activation in that time
        // returns at once, so a second dialog is not opened and the message stays as it is.
        if (m_choosingFile)
            return;
        m_choosingFile = true;
        headerFile = GetFileName(this, FileDialogMode::Open, QStringLiteral("Select email header file"), QString(),
                                 {{QStringLiteral("Text Files"), QStringLiteral("*.txt")},
                                  {QStringLiteral("All Files"), QStringLiteral("*.*")}});
        m_choosingFile = false;
    } else if (index > kDefaultItem && index < kChooseFileItem) {
        // List positions 1 to 4 map to array elements 0 to 3, so item 3 reads m_presets[2].
        headerFile = m_presets[std::size_t(index - 1)];
    }
    if (!headerFile.isEmpty()) {
        const HeaderFileText read = ReadHeaderFile(headerFile);
        if (read.used)
            header = read.text;
        else if (!read.problem.isEmpty())
            Modal::message(this, read.problem, MsgIcon::Information);
    }
    // The box keeps its lines with line feeds; the copy puts CR LF back.
    QString text = ComposeAbuseMessage(header, m_body);
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    // This replaces the whole text, so edits made by hand are lost when another header is chosen.
    txtMsg->setPlainText(text);
}

void frmEmailReport::cmdCopy_Click()
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    // The box shows line feeds; the mail client gets the CR LF it expects.
    QString text = txtMsg->toPlainText();
    text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    clipboard->setText(text);
}

void frmEmailReport::cmdClose_Click()
{
    reject();
}

// Remembers the header choice on the way out. The Close button gets here through reject, as do
// Escape and the title bar's close button.
void frmEmailReport::done(int result)
{
    const int index = cmbHeader->currentIndex();
    // The file choice is not stored, so after using it the next window starts with the item saved
    // before. An index of -1, meaning no selection, is left out as well.
    if (index >= kDefaultItem && index < kChooseFileItem)
        WriteSettingIn(keys::EmailSection, QString::fromLatin1(keys::EmailLast), QString::number(index));
    QDialog::done(result);
}

void frmEmailReport::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The zero timer lets this event finish first, so the look-up, which blocks the window while
    // it waits, starts from the event loop and not from inside the show event.
    if (!m_contactAsked)
        QTimer::singleShot(0, this, &frmEmailReport::FindContact);
    if (m_single && !m_warned) {
        // Set before the message opens, so a further show event while it is up does not bring up a
        // second warning.
        m_warned = true;
        showSingleHitWarning();
    }
}

void frmEmailReport::showSingleHitWarning()
{
    MessageRequest warning;
    warning.text = SingleHitWarningText();
    warning.title = QStringLiteral("Warning");
    warning.icon = MsgIcon::Exclamation;
    warning.buttons = MsgButtons::Ok;
    warning.help = [] { ShowHelpTopic(HelpTopic::SingleHitWarning); };
    Modal::message(this, warning);
}

} // namespace kestrel
