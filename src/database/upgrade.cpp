// Interim: the upgrade from earlier versions arrives later; a current file
// never reaches these.
#include "database/upgrade.h"

#include "database/data_access.h"

namespace kestrel {

void CheckPreviousVersion(const QString&) {}
void FillIPDoubles() {}
void MigrateSettings() {}

void BringSchemaUpToDate()
{
    CDataAccess& db = Db();
    if (!db.FieldExists(QStringLiteral("IPLookup"), QStringLiteral("Tagged")))
        db.AddTrackingFields();
    if (!db.FieldExists(QStringLiteral("Kestrel"), QStringLiteral("SourceDouble"))) {
        db.AddIPDouble();
        db.AddSettingsTable();
        FillIPDoubles();
        MigrateSettings();
    }
}

} // namespace kestrel
