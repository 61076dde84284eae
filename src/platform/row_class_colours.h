#pragma once

#include <QColor>

#include <cstdint>

namespace kestrel {

// The colours of row classes, for a grid whose rows are drawn by what they
// are rather than by a colour of their own (the listing draws each entry in
// its colour group's colour). A row stores only its class; the grid asks
// this object at paint time, so recolouring a class is one change here and
// a repaint, whatever the number of rows.
//
// `version()` changes whenever any colour does, so a view that keeps a
// colour knows when it is stale.
class RowClassColours {
public:
    virtual ~RowClassColours() = default;
    // The text colour of `rowClass`; invalid for the grid's default.
    virtual QColor rowClassColour(int rowClass) const = 0;
    virtual std::uint64_t version() const = 0;
};

} // namespace kestrel
