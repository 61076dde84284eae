/*
 * Shows the sample note only when a log is loaded and its table and saved location mark the counts
 * as sampled; otherwise clears and hides it. A null label is ignored.
 */
#include "analysis/window_controls.h"

#include "analysis/port_scans.h"
#include "core/app_state.h"
#include "database/data_access.h"
#include "import/db_settings.h"

namespace kestrel {

void UpdateSampleNote(QLabel* label)
{
    if (!label)
        return;
    const QString location = GetDBSetting(App().CurrentLog, QStringLiteral("LogLoc"), QString()).toString();
    const bool sampled = Db().LogLoaded() && TableCountsAreSampled(Db().connection(), App().CurrentLog, location);
    label->setText(sampled ? SampledCountsText() : QString());
    label->setVisible(sampled);
}

} // namespace kestrel
