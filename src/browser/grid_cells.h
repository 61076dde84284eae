#pragma once

#include "platform/flex_grid.h"

#include <string_view>

namespace kestrel {

// A data cell's stored text without a QString: for loops over many rows
// (colouring, copying, comparing a selection), where one allocation per
// cell would be the whole cost. `row` counts as the grid does (1 = first
// data row) and must exist.
inline std::string_view CellView(const FlexGrid& grid, int row, int col)
{
    return grid.gridModel()->store().cell(FlexGrid::storeRowOf(row), col);
}

} // namespace kestrel
