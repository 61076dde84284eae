/*
 * Hands the displayed listing to an exporter row by row, with the row count taken at construction.
 */
#include "output/listing_export_rows.h"

#include "browser/listing.h"

namespace kestrel {

ListingExportRows::ListingExportRows()
    : m_columns(ListingColumnCount())
    , m_rows(ListingHasEntries() ? ListingRowCount() : 0)
{
}

ListingColumns ListingExportRows::columns() const { return ListingShownColumns(); }

QString ListingExportRows::title(int column) const
{
    return ListingCell(0, column);
}

bool ListingExportRows::next(std::string_view& row)
{
    // Data rows start at 1, so an empty listing ends at once: 1 > 0.
    if (m_next > m_rows)
        return false;
    row = ListingRowText(m_next++);
    return true;
}

} // namespace kestrel
