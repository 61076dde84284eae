#pragma once

// The help viewer: a window of its own beside the program, not modal, with
// the contents, back and forward, and a search over every page. It reads
// the help folder itself; no browser is needed.

#include "platform/desktop.h"
#include "platform/help_book.h"

#include <QWidget>

class QLineEdit;
class QListWidget;
class QTabWidget;
class QTextBrowser;
class QToolButton;

namespace kestrel {

class HelpWindow : public QWidget {
    Q_OBJECT
public:
    explicit HelpWindow(HelpBook book, QWidget* parent = nullptr);

    void showUrl(const QUrl& url);
    void showSearch();
    const HelpBook& book() const { return m_book; }
    QUrl currentUrl() const;

private:
    void runSearch();
    void pageShown(const QUrl& url);

    HelpBook m_book;
    QTextBrowser* m_page;
    QListWidget* m_contents;
    QListWidget* m_results;
    QLineEdit* m_search;
    QTabWidget* m_tabs;
    QToolButton* m_back;
    QToolButton* m_forward;
};

// The help window over the pages of a help folder, at its contents, its
// search or a context number (HelpUrl). A folder without index.html gives
// an exclamation message through Modal naming the file, and false; so does
// a program without windows.
bool ShowHelp(const QString& helpFolder, HelpCommand command, int context = 0);

// The one help window, made (or re-read) for `folder` when needed. Null
// when there is no widget application or the folder has no help.
HelpWindow* OpenHelpWindow(const QString& folder);
// Makes the help window usable while `modal` (a dialog waiting for an
// answer) is open: a modal dialog blocks every window but its own, so help
// becomes one of the dialog's windows until the dialog goes, then stands
// on its own again where it was, still open.
void KeepHelpUsableBeside(HelpWindow* help, QWidget* modal);

} // namespace kestrel
