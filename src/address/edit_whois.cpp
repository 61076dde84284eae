/*
 * Lets the user enter or change one WHOIS site and try its URL in the browser. Add and Edit fill
 * the two fields, show the dialog through runModal and store the result if it was not cancelled.
 * m_cancelled carries the outcome: runModal sets it before showing, and cmdOK_Click clears it once
 * the fields pass WhoisSiteProblem. Checking, testing and storing all take the URL from url(), so
 * they work on the same cleaned text.
 */
#include "address/edit_whois.h"

#include "address/web_launcher.h"
#include "address/whois_sites.h"
#include "core/diagnostics.h"
#include "core/dialog_script.h"
#include "platform/modal.h"
#include "platform/twips.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kestrel {

namespace {

// QLineEdit applies the limit to setText as well as to typing, so a longer stored name is cut when
// Edit loads it.
constexpr int MaxSiteNameLength = 50;

} // namespace

frmEditWhois::frmEditWhois(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("frmEditWhois"));
    setWindowTitle(QStringLiteral("Edit WHOIS Site"));
    setModal(true);

    txtName = new QLineEdit(this);
    txtName->setObjectName(QStringLiteral("txtName"));
    txtName->setMaxLength(MaxSiteNameLength);
    txtURL = new QPlainTextEdit(this);
    txtURL->setObjectName(QStringLiteral("txtURL"));
    // Tab moves on to the next control, as in a one-line field, instead of putting a tab character
    // into the URL.
    txtURL->setTabChangesFocus(true);
    txtURL->setFixedHeight(TwipsToPixels(735, this));
    // Sends the field's key presses through eventFilter, which drops Enter. txtURL must be
    // assigned by then, as the filter compares against it.
    txtURL->installEventFilter(this);
    auto* hint = new QLabel(QStringLiteral("Enter the url string of your favorite WHOIS site, substitute the IP "
                                           "address with [ip] in the above url text."),
                            this);
    hint->setObjectName(QStringLiteral("lblHint"));
    hint->setWordWrap(true);

    cmdTest = new QPushButton(QStringLiteral("Test"), this);
    cmdTest->setObjectName(QStringLiteral("cmdTest"));
    cmdTest->setToolTip(QStringLiteral("Test the url in your browser with IP address 198.41.0.6 (Internic)"));
    cmdTest->setAutoDefault(false);
    cmdOK = new QPushButton(QStringLiteral("OK"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setDefault(true);
    cmdCancel = new QPushButton(QStringLiteral("Cancel"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    cmdCancel->setAutoDefault(false);

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Name:"), this), 0, 0);
    grid->addWidget(txtName, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("URL:"), this), 1, 0, Qt::AlignTop);
    grid->addWidget(txtURL, 1, 1);
    grid->addWidget(hint, 2, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(cmdTest);
    buttons->addStretch(1);
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);

    connect(cmdOK, &QPushButton::clicked, this, &frmEditWhois::cmdOK_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmEditWhois::cmdCancel_Click);
    connect(cmdTest, &QPushButton::clicked, this, &frmEditWhois::cmdTest_Click);
    setFixedWidth(TwipsToPixels(5400, this));
}

QString frmEditWhois::url() const
{
    // Enter is swallowed, but a pasted text may still carry line breaks.
    QString text = txtURL->toPlainText();
    text.remove(QLatin1Char('\r'));
    text.remove(QLatin1Char('\n'));
    return text.trimmed();
}

// Opens at a fixed offset from the owner's top left corner; without a parent the window is not
// moved.
bool frmEditWhois::runModal()
{
    if (QWidget* owner = parentWidget()) {
        const QPoint corner = owner->frameGeometry().topLeft();
        move(corner.x() + TwipsToPixels(120, this), corner.y() + TwipsToPixels(2600, this));
    }
    // Set anew for each showing, because an earlier OK on the same object left it false. Whatever
    // way the window closes, it counts as cancelled unless OK got through.
    m_cancelled = true;
    DialogScript<frmEditWhois>::run(*this);
    return !m_cancelled;
}

// Starts from empty fields, whatever the last use left in them. A zero from AppendWhoisSite is
// passed on as false, the same answer as for a cancelled dialog.
bool frmEditWhois::Add()
{
    txtName->clear();
    txtURL->clear();
    if (!runModal())
        return false;
    return AppendWhoisSite(txtName->text().trimmed(), url()) != 0;
}

// Loads the name and URL from the entry under `key` and writes both back under the same key.
// Cancelling leaves the stored entry untouched, since nothing is saved before runModal has
// returned true.
bool frmEditWhois::Edit(int key)
{
    const QString entry = WhoisSiteEntry(key);
    txtName->setText(WhoisSiteName(entry));
    txtURL->setPlainText(WhoisSiteUrl(entry));
    if (!runModal())
        return false;
    SaveWhoisSite(key, txtName->text().trimmed(), url());
    return true;
}

// Checks the same trimmed name and cleaned URL that Add and Edit store afterwards. On a problem
// the window stays open with the text as typed; on success it is hidden directly, since reject()
// would mark it as cancelled.
void frmEditWhois::cmdOK_Click()
{
    const QString problem = WhoisSiteProblem(txtName->text().trimmed(), url());
    if (!problem.isEmpty()) {
        Modal::message(this, problem, MsgIcon::Exclamation, MsgButtons::Ok, QStringLiteral("Missing data"));
        return;
    }
    m_cancelled = false;
    hide();
}

void frmEditWhois::cmdCancel_Click()
{
    reject();
}

void frmEditWhois::reject()
{
    m_cancelled = true;
    QDialog::reject();
}

void frmEditWhois::closeEvent(QCloseEvent* event)
{
    m_cancelled = true;
    QDialog::closeEvent(event);
}

// Tries the URL as it stands in the field, without saving it or closing the window. An empty field
// is passed over silently, and an empty result from FillWhoisUrl is reported as a URL of the wrong
// kind.
void frmEditWhois::cmdTest_Click()
{
    const QString typed = url();
    if (typed.isEmpty())
        return;
    const QString filled = FillWhoisUrl(typed, QLatin1String(WhoisTestAddress));
    if (filled.isEmpty()) {
        Modal::message(this, QStringLiteral("The URL must be a web address beginning with http:// or https://."),
                       MsgIcon::Exclamation);
        return;
    }
    if (StartNewBrowser(filled))
        return;
    LogDiagnostic(QStringLiteral("Whois"), QStringLiteral("Couldn't open default browser"));
    Modal::message(this, QStringLiteral("Couldn't open default browser"), MsgIcon::Exclamation, MsgButtons::Ok,
                   QStringLiteral("An error has occured"));
}

// Swallows both Enter keys in the URL field. They neither break the line nor travel on to the
// dialog, where they would press the default button, OK.
bool frmEditWhois::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == txtURL && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter)
            return true;
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace kestrel
