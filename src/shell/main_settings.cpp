// The main window's settings: what it restores at start and saves at close.
#include "browser/listing_state.h"
#include "shell/main_window.h"

#include "browser/listing.h"
#include "browser/listing_rows.h"
#include "browser/listing_settings.h"
#include "core/app_state.h"
#include "core/diagnostics.h"
#include "core/settings.h"
#include "core/window_position.h"
#include "import/db_settings.h"
#include "platform/date_picker.h"
#include "platform/flex_grid.h"
#include "platform/twips.h"
#include "platform/up_down.h"

#include <QApplication>
#include <QDate>
#include <QGroupBox>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QStringList>

#include <algorithm>

namespace kestrel {

namespace {

// The desktop's palette is dark when its text background is: the groups'
// defaults then are the light set (a choice of the user's stands).
ColourDefaults defaultsForPalette()
{
    return QApplication::palette().color(QPalette::Base).lightness() < 128 ? ColourDefaults::Dark : ColourDefaults::Light;
}

void resetColourGroups()
{
    AppState& app = App();
    app.GroupNames = DefaultGroupNames();
    app.GroupColours.resetToDefaults(defaultsForPalette());
}

} // namespace

// Run again after New and Select Database, to bring the title, the status text and the import
// location in line with the current log. The reads go in order: if Client throws, the description
// is kept while client and location stay empty, and the empty location also replaces the one in
// App().
void Main::LoadDBSettings()
{
    const QString& log = App().CurrentLog;
    QString desc, client, location;
    try {
        desc = GetDBSetting(log, QStringLiteral("LogDesc"), QString()).toString();
        client = GetDBSetting(log, QStringLiteral("Client"), QString()).toString();
        location = GetDBSetting(log, QStringLiteral("LogLoc"), QString()).toString();
    } catch (const std::exception&) {
        // A log without its Settings row shows empty texts.
    }
    // Both texts go in with one arg() call, so a "%1" inside a description is shown as it is and
    // not taken for a placeholder.
    setWindowTitle(QStringLiteral("Kestrel Analyser V%1  [%2]").arg(AppVersionText(), desc));
    lblStatus[0]->setText(QLatin1Char(' ') + client);
    App().LogLocation = location;
}

void Main::LoadSettings()
{
    AppState& app = App();
    LogStep(QStringLiteral("LoadSettings"), QStringLiteral("Get window settings"));
    const QString top = ReadSetting(keys::MainWinTop);
    if (!top.isEmpty())
        move(TwipsToPixels(int(Val(ReadSetting(keys::MainWinLeft))), this), TwipsToPixels(int(Val(top)), this));
    const int height = int(Val(ReadSetting(keys::MainWinHeight)));
    const int width = int(Val(ReadSetting(keys::MainWinWidth)));
    app.WinHeight = height > 0 ? height : defaults::MainWinHeight;
    app.WinWidth = width > 0 ? width : defaults::MainWinWidth;
    resize(TwipsToPixels(app.WinWidth, this), TwipsToPixels(app.WinHeight, this));
    // A place saved on a larger or less scaled screen is brought back onto
    // this one, and a size larger than it is fitted.
    KeepOnScreen(this);

    LogStep(QStringLiteral("LoadSettings"), QStringLiteral("Get colour settings"));
    ApplyColourSettings();

    LogStep(QStringLiteral("LoadSettings"), QStringLiteral("Get sorting settings"));
    const SavedListing saved = ReadSavedListing(QDate::currentDate());
    Listing().SortDescending = saved.sortDescending;
    Listing().SortColumn = saved.sortColumn;

    // The pickers always hold a range ready (the month so far unless a
    // specified range was saved); only a saved choice selects one.
    dtFrom->setDate(saved.from);
    dtTo->setDate(saved.to);
    if (!ReadSetting(keys::Range).isEmpty()) {
        const int choice = static_cast<int>(saved.range);
        optDateRange[choice]->setChecked(true);
        if (saved.range == DateRange::Specified) {
            dtFrom->setEnabled(true);
            dtTo->setEnabled(true);
            cmdRefresh[0]->setEnabled(true);
        }
        if (saved.range == DateRange::LastDays) {
            adjDays->setValue(saved.days);
            cmdRefresh[1]->setEnabled(true);
        }
    }

    // The report panel's pickers: the month so far.
    const QDate today = QDate::currentDate();
    if (auto* from = fraReport->findChild<DatePicker*>(QStringLiteral("dtReportFrom")))
        from->setDate(QDate(today.year(), today.month(), 1));
    if (auto* to = fraReport->findChild<DatePicker*>(QStringLiteral("dtReportTo")))
        to->setDate(today);

    ApplyColouringSetting();

    QFont font = flxLog->font();
    LoadFont(font, keys::LogFont);
    flxLog->setFont(font);
}

void Main::FitFirstRunSize()
{
    if (int(Val(ReadSetting(keys::MainWinWidth))) <= 0) {
        // The grid's columns, its scroll bar and frame, the window's margins.
        const int grid = ListingColumnsWidthPixels() + flxLog->verticalScrollBar()->sizeHint().width()
            + 2 * flxLog->frameWidth();
        const int margins = width() - flxLog->width() > 0 && flxLog->isVisible() ? width() - flxLog->width() : 24;
        int wanted = std::max(width(), grid + margins);
        if (const QScreen* screen = this->screen())
            wanted = std::min(wanted, screen->availableGeometry().width() - 12);
        if (wanted > width()) {
            resize(wanted, height());
            App().WinWidth = PixelsToTwips(wanted, this);
        }
    }
    KeepOnScreen(this);
}

void Main::ApplyColourSettings()
{
    AppState& app = App();
    resetColourGroups();
    for (int i = 0; i < kColourGroupCount; ++i) {
        const QString stored = ReadSetting((QString::fromLatin1(keys::ColourN) + QString::number(i)).toLatin1().constData());
        if (!stored.isEmpty())
            app.GroupColours.set(size_t(i), quint32(Val(stored)));
        QPalette p = lblColour[i]->palette();
        p.setColor(QPalette::WindowText, WinColour(app.GroupColours[size_t(i)]));
        lblColour[i]->setPalette(p);
    }

    const QString bg = ReadSetting(keys::BGColour);
    const QColor background = bg.isEmpty() ? QApplication::palette().color(QPalette::Base) : WinColour(quint32(Val(bg)));
    flxLog->setBackColour(background);
    QPalette shape = shpBG->palette();
    shape.setColor(QPalette::Window, background);
    shpBG->setPalette(shape);
}

void Main::ApplyColouringSetting()
{
    // The stored number works the other way round: 0 switches colouring on, and other values
    // switch it off.
    const bool on = Val(ReadSetting(keys::Colour, QString::fromLatin1(defaults::Colour))) == 0;
    App().ColouringOn = on;
    for (QLabel* label : lblColour)
        label->setEnabled(on);
    ColourLog();
}

void Main::SaveSettings()
{
    const AppState& app = App();
    const int choice = DateRangeChoice();
    if (!isMinimized() && !isMaximized() && !isFullScreen()) {
        WriteSetting(keys::MainWinTop, QString::number(PixelsToTwips(y(), this)));
        WriteSetting(keys::MainWinLeft, QString::number(PixelsToTwips(x(), this)));
        WriteSetting(keys::MainWinHeight, QString::number(app.WinHeight));
        WriteSetting(keys::MainWinWidth, QString::number(app.WinWidth));
    }
    WriteSetting(keys::Descend, Listing().SortDescending ? QStringLiteral("True") : QStringLiteral("False"));
    WriteSetting(keys::Sort, QString::number(Listing().SortColumn));
    WriteSetting(keys::Range, QString::number(choice));
    if (choice == 2) {
        WriteSetting(keys::Start, dtFrom->date().toString(Qt::ISODate));
        WriteSetting(keys::End, dtTo->date().toString(Qt::ISODate));
    }
    if (choice == 3)
        WriteSetting(keys::Days, lblDays->text());

    // Up to the last column shown; an optional column switched off before
    // it is saved as 0, which the next start reads as its default width.
    const int lastCol = std::min(ListingColumnsSetting().count() - 1, flxLog->cols() - 1);
    QStringList widths;
    for (int c = 2; c <= lastCol; ++c)
        widths << QString::number(flxLog->colWidth(c));
    if (!widths.isEmpty())
        WriteSetting(keys::ColWidths, widths.join(QLatin1Char(',')));

    WriteSetting(keys::LogName, app.CurrentLog);
    SaveFont(flxLog->font(), keys::LogFont);
    LogStep(QStringLiteral("Main unload"), QStringLiteral("Kestrel closing"));
}

} // namespace kestrel
