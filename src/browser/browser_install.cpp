#include "browser/browser_install.h"

#include "browser/colour_key.h"
#include "browser/grid_commands.h"
#include "browser/listing.h"
#include "browser/report_panel.h"
#include "platform/date_picker.h"
#include "platform/flex_grid.h"
#include "core/app_state.h"
#include "core/helpers.h"
#include "shell/main_window.h"

#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace kestrel {

namespace {

void dateRangeSelected(Main& m, int choice)
{
    const bool specified = choice == 2;
    m.dtFrom->setEnabled(specified);
    m.dtTo->setEnabled(specified);
    m.cmdRefresh[0]->setEnabled(specified);
    m.cmdRefresh[1]->setEnabled(choice == 3);
    // The two ranges with their own values wait for "Set".
    if (choice <= 1)
        FillLog(false);
}

void connectDateRange(Main& m)
{
    Main* window = &m;
    for (int i = 0; i < 4; ++i) {
        QObject::connect(m.optDateRange[i], &QRadioButton::toggled, window, [window, i](bool on) {
            // At start the saved choice is put back, not made.
            if (on && !App().StartingUp)
                dateRangeSelected(*window, i);
        });
    }
    for (int i = 0; i < 2; ++i) {
        QObject::connect(m.cmdRefresh[i], &QPushButton::clicked, window, [window, i] {
            window->optDateRange[i + 2]->setChecked(true);
            FillLog(false);
        });
    }
    const auto keepOrder = [window] {
        if (window->dtTo->date() < window->dtFrom->date())
            window->dtTo->setDate(window->dtFrom->date());
    };
    QObject::connect(m.dtFrom, &QDateEdit::dateChanged, window, keepOrder);
    QObject::connect(m.dtTo, &QDateEdit::dateChanged, window, keepOrder);
}

void connectModes(Main& m, ReportPanel* panel)
{
    Main* window = &m;
    QObject::connect(m.optMode[1], &QPushButton::clicked, window, [window, panel] {
        window->Frame1->setEnabled(false);
        panel->selectPage(ReportPanel::PortsPage);
    });
    QObject::connect(m.optMode[0], &QPushButton::clicked, window, [window] {
        window->Frame1->setEnabled(true);
        if (App().ReportActive) {
            YieldEvents(1);
            FillLog(false);
        }
        window->flxLog->setFocus();
    });
}

} // namespace

void InstallBrowser(Main& m)
{
    auto* layout = new QVBoxLayout(m.fraReport);
    layout->setContentsMargins(2, 2, 2, 2);
    auto* panel = new ReportPanel(m.fraReport);
    layout->addWidget(panel);

    // The listing's default widths in twips were made for an 8-point font;
    // at the system's larger default an address no longer fits its column.
    // A font the user chose (restored later from the settings) still wins.
    QFont font = m.flxLog->font();
    font.setPointSize(8);
    m.flxLog->setFont(font);

    connectDateRange(m);
    connectModes(m, panel);
    ConnectGridCommands(m);
    ConnectColourKey(m);
}

} // namespace kestrel
