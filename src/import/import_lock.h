#pragma once

// The import lock lives with the database file it guards, so that the
// database's own upkeep (compaction, repair) can hold it too.
#include "database/import_lock.h"
