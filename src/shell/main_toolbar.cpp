// The main window's toolbar: the commands used most, with the desktop
// theme's icons (our own where the theme has none) and each shortcut in its
// tool tip.
#include "shell/main_window.h"

#include "browser/grid_commands.h"
#include "browser/listing.h"
#include "platform/flex_grid.h"

#include <QAction>
#include <QApplication>
#include <QIcon>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QToolBar>

namespace kestrel {

namespace {

// The theme's icon of that name, else the style's own picture: a desktop
// without an icon theme (or one that lacks the name) still shows one.
QIcon themedIcon(const char* name, QStyle::StandardPixmap fallback)
{
    return QIcon::fromTheme(QLatin1String(name), QApplication::style()->standardIcon(fallback));
}

// "Import ZoneAlarm Log (F2)": what the button does and its key, as the
// desktop writes keys.
QString tipWithShortcut(const QString& text, const QKeySequence& key)
{
    QString plain = text;
    plain.remove(QLatin1Char('&'));
    return key.isEmpty() ? plain : plain + QStringLiteral(" (") + key.toString(QKeySequence::NativeText) + QLatin1Char(')');
}

QAction* toolAction(QToolBar* bar, const char* name, const QString& text, const QIcon& icon, const QKeySequence& key = {})
{
    auto* a = new QAction(icon, text, bar);
    a->setObjectName(QLatin1String(name));
    a->setToolTip(tipWithShortcut(text, key));
    bar->addAction(a);
    return a;
}

void addShared(QToolBar* bar, QAction* action, const QIcon& icon)
{
    action->setIcon(icon);
    action->setToolTip(tipWithShortcut(action->text(), action->shortcut()));
    bar->addAction(action);
}

} // namespace

void Main::buildToolBar()
{
    tlbMain = new QToolBar(QStringLiteral("Toolbar"), this);
    tlbMain->setObjectName(QStringLiteral("tlbMain"));
    tlbMain->setMovable(false);
    tlbMain->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    addToolBar(Qt::TopToolBarArea, tlbMain);

    // Short words on the buttons; the menus keep their captions.
    mnuImport->setIconText(QStringLiteral("Import"));
    mnuDNSLookup->setIconText(QStringLiteral("Look up"));
    mnuAnalysis->setIconText(QStringLiteral("Analyses"));
    mnuPrint->setIconText(QStringLiteral("Print"));
    addShared(tlbMain, mnuImport, themedIcon("document-import", QStyle::SP_DialogOpenButton));
    tbAllEntries = toolAction(tlbMain, "tbAllEntries", QStringLiteral("All Entries"),
                              themedIcon("view-list-details", QStyle::SP_FileDialogListView));
    connect(tbAllEntries, &QAction::triggered, this, [this] {
        if (!optMode[0]->isChecked())
            optMode[0]->click();
        optDateRange[1]->click();
    });
    tbReport = toolAction(tlbMain, "tbReport", QStringLiteral("Report"), themedIcon("view-filter", QStyle::SP_FileDialogContentsView));
    connect(tbReport, &QAction::triggered, this, [this] { optMode[1]->click(); });
    tbDetails = toolAction(tlbMain, "tbDetails", QStringLiteral("Details"),
                           themedIcon("document-properties", QStyle::SP_FileDialogInfoView));
    // The grid opens them with Enter or a double-click.
    tbDetails->setToolTip(QStringLiteral("Details of the selected entry (Enter)"));
    connect(tbDetails, &QAction::triggered, this, [this] {
        if (ListingHasEntries())
            GridOpenDetails(*this, flxLog->row());
    });
    tlbMain->addSeparator();
    addShared(tlbMain, mnuDNSLookup, themedIcon("edit-find", QStyle::SP_DriveNetIcon));
    addShared(tlbMain, mnuAnalysis, themedIcon("office-chart-bar", QStyle::SP_FileDialogDetailedView));
    tlbMain->addSeparator();
    tbExport = toolAction(tlbMain, "tbExport", QStringLiteral("Export"), themedIcon("document-export", QStyle::SP_DialogSaveButton));
    tbExport->setEnabled(mnuExport->isEnabled());
    connect(tbExport, &QAction::triggered, mnuExportFile, &QAction::trigger);
    addShared(tlbMain, mnuPrint, themedIcon("document-print", QStyle::SP_FileIcon));

    // The menus show the same pictures.
    mnuExport->setIcon(tbExport->icon());
    mnuOptions->setIcon(themedIcon("configure", QStyle::SP_FileDialogDetailedView));
    mnuExit->setIcon(themedIcon("application-exit", QStyle::SP_DialogCloseButton));
    mnuContents->setIcon(themedIcon("help-contents", QStyle::SP_DialogHelpButton));
    mnuAbout->setIcon(themedIcon("help-about", QStyle::SP_MessageBoxInformation));
}

} // namespace kestrel
