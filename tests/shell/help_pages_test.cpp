// The help pages name the controls of the windows they describe: every
// caption a page marks as a control (<b class="control">) is the caption of
// a control of one of its windows, so a renamed check box or a page written
// from memory is caught.
#include "address/dns_lookup_window.h"
#include "address/tag_dialog.h"
#include "address/tagged_window.h"
#include "analysis/analysis_window.h"
#include "analysis/attack_window.h"
#include "analysis/summary_window.h"
#include "browser/window_fixture.h"
#include "investigation/details_window.h"
#include "investigation/email_report_window.h"
#include "output/export_window.h"
#include "output/print_window.h"
#include "platform/flex_grid.h"
#include "shell/main_window.h"
#include "shell/options_dialog.h"
#include "support/qt_text.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QRegularExpression>
#include <QSet>
#include <QTabWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace kestrel {
namespace {

// A caption as the user reads it: without its access-key marks and a final
// colon or full stop, spaces made single.
QString readable(QString text)
{
    // A doubled "&" stands for a real ampersand, so it is set aside as \x01 while the single marks
    // are removed. "Save && &Close:" becomes "Save \x01 Close:", then "Save & Close:", and ends as
    // "Save & Close".
    text.replace(s("&&"), s("\x01"));
    text.remove(u'&');
    text.replace(u'\x01', u'&');
    text = text.simplified();
    // Only one final mark goes, so "Import..." becomes "Import..". That does no harm to the
    // comparison, as captions and page texts both pass through here.
    if (text.endsWith(u':') || text.endsWith(u'.'))
        text.chop(1);
    return text.trimmed();
}

// Adds to the set it is given, so the captions of several windows can be gathered by calling it
// once for each.
void collectCaptions(const QWidget& window, QSet<QString>& captions)
{
    captions.insert(readable(window.windowTitle()));
    // findChildren looks at every depth and ignores visibility, so controls on a tab that isn't
    // showing are found as well.
    for (const QAbstractButton* button : window.findChildren<QAbstractButton*>())
        captions.insert(readable(button->text()));
    for (const QLabel* label : window.findChildren<QLabel*>())
        captions.insert(readable(label->text()));
    for (const QGroupBox* box : window.findChildren<QGroupBox*>())
        captions.insert(readable(box->title()));
    for (const QTabWidget* tabs : window.findChildren<QTabWidget*>())
        for (int i = 0; i < tabs->count(); ++i)
            captions.insert(readable(tabs->tabText(i)));
    // The entries of a list count as captions too, so a page may mark a choice and not just the
    // box that offers it.
    for (const QComboBox* combo : window.findChildren<QComboBox*>())
        for (int i = 0; i < combo->count(); ++i)
            captions.insert(readable(combo->itemText(i)));
    for (const QAction* action : window.findChildren<QAction*>())
        captions.insert(readable(action->text()));
}

// Reads the page from the source tree, not from an installed copy. A page that can't be opened
// fails the test here and then yields an empty list, so the remaining pages are still checked.
QStringList markedControls(const QString& page)
{
    QFile file(QStringLiteral(KESTREL_SOURCE_DIR "/data/help/") + page);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << page.toStdString();
    const QString html = QString::fromUtf8(file.readAll());
    // The caption may hold no "<", so a marked text with another tag inside it is not matched and
    // goes unchecked.
    static const QRegularExpression marked(s("<b class=\"control\">([^<]*)</b>"));
    QStringList out;
    for (auto m = marked.globalMatch(html); m.hasNext();)
        out << readable(m.next().captured(1).replace(s("&amp;"), s("&")).replace(s("&gt;"), s(">")));
    return out;
}

class HelpPages : public test::BrowserWindowTest {};

TEST_F(HelpPages, EveryControlAPageNamesHasThatCaption)
{
    using Factory = std::function<std::unique_ptr<QWidget>()>;
    // Windows are listed as factories, so each is built only when its page's turn comes. A caption
    // may come from any window listed for the page: dns-lookup.html may name controls of
    // frmDNSLookup or frmDetails.
    const struct {
        const char* page;
        std::vector<Factory> windows;   // empty: the main window
    } pages[] = {
        {"main-window.html", {}},
        {"reports.html", {}},
        {"ip-port-analysis.html", {[] { return std::make_unique<frmAnalysis>(); }}},
        {"attack-analyser.html", {[] { return std::make_unique<frmActivityAnalyser>(); }}},
        {"activity-summary.html", {[] { return std::make_unique<frmSummary>(); }}},
        {"options.html", {[] { return std::make_unique<frmOptions>(); }}},
        {"importing.html", {[] { return std::make_unique<frmOptions>(); }}},
        {"whois.html", {[] { return std::make_unique<frmOptions>(); }}},
        {"details.html", {[] { return std::make_unique<frmDetails>(); }}},
        {"dns-lookup.html", {[] { return std::make_unique<frmDNSLookup>(); }, [] { return std::make_unique<frmDetails>(); }}},
        {"tagging.html", {[] { return std::make_unique<frmTagged>(); }, [] { return std::make_unique<frmAddIP>(); },
                          [] { return std::make_unique<frmDetails>(); },
                          [] { return std::make_unique<frmOptions>(); }}},
        {"abuse-report.html", {[] { return std::make_unique<frmEmailReport>(); }}},
        {"export-print.html", {[] { return std::make_unique<frmExport>(); },
                               [this] { return std::make_unique<frmPrint>(grid()); }}},
    };
    // Counts the marked captions over all pages. If the pattern stopped matching, the inner loop
    // would never run and each page would pass unexamined.
    int named = 0;
    for (const auto& page : pages) {
        SCOPED_TRACE(page.page);
        // The set starts empty for each page, so a caption found only in another page's window
        // does not count.
        QSet<QString> captions;
        if (page.windows.empty())
            collectCaptions(main(), captions);
        // The window made here lives until the end of the statement. That is long enough, because
        // the set keeps its own strings and no pointers to the controls.
        for (const Factory& make : page.windows)
            collectCaptions(*make(), captions);
        for (const QString& control : markedControls(QLatin1String(page.page))) {
            ++named;
            // A missing caption does not stop the loop, so one run names each wrong caption
            // together with its page.
            EXPECT_TRUE(captions.contains(control)) << "no control captioned \"" << control.toStdString() << "\"";
        }
    }
    EXPECT_GT(named, 0) << "no page marks its controls";
}

} // namespace
} // namespace kestrel
