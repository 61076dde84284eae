/*
 * Shows the pages of a help folder in one window with contents, search and history, and keeps that
 * window usable while a modal dialog waits. ShowHelp checks for the index page, gets the window
 * from OpenHelpWindow and hands it an address through showUrl. The contents list and the search
 * results use showUrl too, while links, Back and Forward move inside the text browser; either way
 * its sourceChanged signal leads to pageShown, which updates the marked row and the title. Under a
 * modal dialog KeepHelpUsableBeside makes help the dialog's child, and a HelpLoan undoes that
 * before the dialog can delete it.
 */
#include "platform/help_window.h"

#include "platform/modal.h"

#include <QApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QSplitter>
#include <QTabWidget>
#include <QTextBrowser>
#include <QToolButton>
#include <QVBoxLayout>

namespace kestrel {

namespace {

// The icon comes from the parent's style, so parent must not be null.
QToolButton* toolButton(const char* name, const QString& text, QStyle::StandardPixmap icon, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setText(text);
    button->setIcon(parent->style()->standardIcon(icon));
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setAutoRaise(true);
    return button;
}

} // namespace

HelpWindow::HelpWindow(HelpBook book, QWidget* parent) : QWidget(parent, Qt::Window), m_book(std::move(book))
{
    setObjectName(QStringLiteral("frmHelp"));
    setWindowTitle(QStringLiteral("Kestrel Analyser Help"));
    setAttribute(Qt::WA_DeleteOnClose);

    m_back = toolButton("cmdBack", QStringLiteral("Back"), QStyle::SP_ArrowBack, this);
    m_forward = toolButton("cmdForward", QStringLiteral("Forward"), QStyle::SP_ArrowForward, this);
    auto* home = toolButton("cmdContents", QStringLiteral("Contents"), QStyle::SP_DirHomeIcon, this);

    m_page = new QTextBrowser(this);
    m_page->setObjectName(QStringLiteral("txtPage"));
    m_page->setOpenExternalLinks(true);   // web addresses go to the browser
    m_page->setSearchPaths({m_book.folder()});

    m_contents = new QListWidget(this);
    m_contents->setObjectName(QStringLiteral("lstContents"));
    // Rows are added in the order of pages(), so a row number is also the page index that urlOf
    // takes; sorting this list would open the wrong pages.
    for (const HelpBook::Page& page : m_book.pages())
        m_contents->addItem(page.title);

    auto* searchPane = new QWidget(this);
    m_search = new QLineEdit(searchPane);
    m_search->setObjectName(QStringLiteral("txtSearch"));
    m_search->setPlaceholderText(QStringLiteral("Words to find"));
    m_search->setClearButtonEnabled(true);
    m_results = new QListWidget(searchPane);
    m_results->setObjectName(QStringLiteral("lstResults"));
    m_results->setWordWrap(true);
    auto* searchLayout = new QVBoxLayout(searchPane);
    searchLayout->setContentsMargins(0, 0, 0, 0);
    searchLayout->addWidget(m_search);
    searchLayout->addWidget(m_results);

    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("tabHelp"));
    m_tabs->addTab(m_contents, QStringLiteral("Contents"));
    m_tabs->addTab(searchPane, QStringLiteral("Search"));

    auto* splitter = new QSplitter(this);
    splitter->addWidget(m_tabs);
    splitter->addWidget(m_page);
    // Only the page has a stretch factor, so it takes the extra width when the window grows.
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({230, 670});

    auto* bar = new QHBoxLayout;
    bar->addWidget(m_back);
    bar->addWidget(m_forward);
    bar->addWidget(home);
    bar->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(splitter, 1);
    resize(900, 620);

    // There is no history yet; the browser's two availability signals switch the buttons from here
    // on.
    m_back->setEnabled(false);
    m_forward->setEnabled(false);
    connect(m_back, &QToolButton::clicked, m_page, &QTextBrowser::backward);
    connect(m_forward, &QToolButton::clicked, m_page, &QTextBrowser::forward);
    connect(home, &QToolButton::clicked, this, [this] { showUrl(m_book.urlOf(0)); });
    connect(m_page, &QTextBrowser::backwardAvailable, m_back, &QToolButton::setEnabled);
    connect(m_page, &QTextBrowser::forwardAvailable, m_forward, &QToolButton::setEnabled);
    connect(m_page, &QTextBrowser::sourceChanged, this, &HelpWindow::pageShown);
    connect(m_contents, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
        showUrl(m_book.urlOf(m_contents->row(item)));
    });
    connect(m_contents, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        showUrl(m_book.urlOf(m_contents->row(item)));
    });
    connect(m_search, &QLineEdit::returnPressed, this, &HelpWindow::runSearch);
    // Searches again on each change of the text, so emptying the field also empties the results.
    connect(m_search, &QLineEdit::textChanged, this, &HelpWindow::runSearch);
    auto openResult = [this](QListWidgetItem* item) {
        const int page = item->data(Qt::UserRole).toInt();
        showUrl(m_book.urlOf(page));
        // Marks the first search word only: "  open   port" simplifies to "open port", whose
        // section 0 is "open".
        m_page->find(m_search->text().simplified().section(QLatin1Char(' '), 0, 0));
    };
    connect(m_results, &QListWidget::itemActivated, this, openResult);
    connect(m_results, &QListWidget::itemClicked, this, openResult);
}

void HelpWindow::showUrl(const QUrl& url)
{
    // The comparison ignores the fragment, so going from options.html to options.html#context-12
    // counts as staying on the page and scrolls to the anchor.
    if (m_page->source().matches(url, QUrl::RemoveFragment) && !url.fragment().isEmpty())
        m_page->scrollToAnchor(url.fragment());
    m_page->setSource(url);
}

void HelpWindow::showSearch()
{
    // Tab 1 is the search pane, by the order of the addTab calls in the constructor. The old words
    // end up selected, so typing replaces them.
    m_tabs->setCurrentIndex(1);
    m_search->setFocus();
    m_search->selectAll();
}

QUrl HelpWindow::currentUrl() const
{
    return m_page->source();
}

void HelpWindow::runSearch()
{
    m_results->clear();
    for (const HelpBook::SearchHit& hit : m_book.search(m_search->text())) {
        // The list owns the item from its construction, and the next clear() deletes it. Results
        // do not stand in page order, so each item carries its page index for openResult.
        auto* item = new QListWidgetItem(m_book.pages()[hit.page].title + QStringLiteral("\n  ") + hit.excerpt, m_results);
        item->setData(Qt::UserRole, hit.page);
    }
    // Blank text leaves the list empty, as nothing was asked for yet.
    if (m_results->count() == 0 && !m_search->text().trimmed().isEmpty())
        m_results->addItem(QStringLiteral("Nothing found."));
}

void HelpWindow::pageShown(const QUrl& url)
{
    // fileName() leaves out the fragment, so options.html#context-12 still marks the row of
    // options.html. A page that is not in the book leaves the marked row as it was.
    const QString file = url.fileName();
    for (int i = 0; i < m_book.pages().size(); ++i) {
        if (m_book.pages()[i].file == file) {
            // The row only follows the page here, so the list must not announce the change as if
            // the user had made it.
            const QSignalBlocker quiet(m_contents);
            m_contents->setCurrentRow(i);
            break;
        }
    }
    setWindowTitle(m_page->documentTitle() + QStringLiteral(" - Kestrel Analyser Help"));
}

HelpWindow* OpenHelpWindow(const QString& folder)
{
    // Becomes null by itself once the window, which deletes itself on closing, is gone; the next
    // call then makes a new one.
    static QPointer<HelpWindow> window;
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return nullptr;
    if (window && window->book().folder() == QDir(folder).absolutePath())
        return window;
    // Loaded before the old window is closed, so a folder without help leaves the open window
    // standing.
    auto book = HelpBook::load(folder);
    if (!book)
        return nullptr;
    if (window)
        window->close();
    window = new HelpWindow(std::move(*book));
    return window;
}

namespace {

// Watches the dialog help was lent to; when it hides or goes, help is
// taken back before the dialog's children are.
class HelpLoan : public QObject {
public:
    // As a child of the dialog the loan lives no longer than it, and its destructor covers a
    // dialog that is deleted without a hide or close event reaching the filter.
    HelpLoan(HelpWindow* help, QWidget* modal) : QObject(modal), m_help(help), m_modal(modal) { modal->installEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_modal && (event->type() == QEvent::Hide || event->type() == QEvent::Close))
            giveBack();
        // The loan only watches: the dialog still gets the event.
        return false;
    }
    ~HelpLoan() override { giveBack(); }

private:
    void giveBack()
    {
        // There is nothing to return when help was deleted, was given back already or now belongs
        // to another dialog. This also lets several loans exist on one dialog: the first to act
        // returns help, and the others find a different parent.
        if (!m_help || m_help->parentWidget() != m_modal)
            return;
        // Place and visibility are read first because setParent hides the window and may move it.
        const QRect place = m_help->geometry();
        const bool shown = m_help->isVisible();
        m_help->setParent(nullptr, Qt::Window);
        m_help->setGeometry(place);
        if (shown)
            m_help->show();
        m_help = nullptr;
    }

    QPointer<HelpWindow> m_help;
    QWidget* m_modal;
};

} // namespace

void KeepHelpUsableBeside(HelpWindow* help, QWidget* modal)
{
    if (!help || !modal)
        return;
    const QRect place = help->geometry();
    // A window neither shown nor moved has no place worth keeping, so its first position is left
    // to the window system.
    const bool placed = help->testAttribute(Qt::WA_Moved) || help->isVisible();
    // The loan first: a dialog deleted while still shown deletes its
    // children in order, and the loan gives help back before help's turn.
    new HelpLoan(help, modal);
    // This hides help, even if it was open; the caller has to show it again, as ShowHelp does.
    help->setParent(modal, Qt::Window);
    if (placed)
        help->setGeometry(place);
}

bool ShowHelp(const QString& helpFolder, HelpCommand command, int context)
{
    const QString index = HelpIndexPath(helpFolder);
    if (!QFileInfo(index).isFile()) {
        Modal::message(nullptr, QStringLiteral("The help file could not be found:\n%1").arg(QDir::toNativeSeparators(index)),
                       MsgIcon::Exclamation);
        return false;
    }
    HelpWindow* window = OpenHelpWindow(helpFolder);
    if (!window)
        return false;
    // The search command also loads the contents page, so that there is a page beside the search
    // pane.
    window->showUrl(command == HelpCommand::Context ? window->book().contextUrl(context) : window->book().urlOf(0));
    if (command == HelpCommand::Search)
        window->showSearch();
    // Asked from a dialog that waits for an answer: help must be readable
    // beside it, which only its own child windows are.
    if (QWidget* modal = QApplication::activeModalWidget(); modal && modal != window && !window->isAncestorOf(modal))
        KeepHelpUsableBeside(window, modal);
    window->show();
    window->raise();
    window->activateWindow();
    return true;
}

} // namespace kestrel
