#pragma once

#include "platform/row_class_colours.h"

#include <array>

namespace kestrel {

// The one place a listed row's colour is decided at paint time: a row
// holds its colour group (set once, as it is added), and this maps the group
// to the user's colour for it (App().GroupColours), or to the grid's default
// when colouring is off. The colour key changes GroupColours, which counts
// up its version; the colours are re-read on the first paint after that.
class ListingPalette : public RowClassColours {
public:
    QColor rowClassColour(int rowClass) const override;
    std::uint64_t version() const override;

private:
    void refresh() const;

    mutable std::uint64_t m_seenVersion = 0;
    mutable std::array<QColor, 16> m_colours;
};

// The palette the listing's grid paints with.
ListingPalette& TheListingPalette();

} // namespace kestrel
