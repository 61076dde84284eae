#pragma once

#include "output/export_format.h"

namespace kestrel {

// The listing on display in the main window (browser/listing.h): exactly
// what the user sees, in the order on display.
class ListingExportRows : public ExportRows {
public:
    ListingExportRows();
    int columnCount() const override { return m_columns; }
    ListingColumns columns() const override;
    // The data rows, all of them (not only those still to come).
    int rowCount() const { return m_rows; }
    QString title(int column) const override;
    bool next(std::string_view& row) override;

private:
    int m_columns = 0;
    int m_rows = 0;
    int m_next = 1;
};

} // namespace kestrel
