#include "browser/listing_palette.h"

#include "core/app_state.h"

namespace kestrel {

std::uint64_t ListingPalette::version() const
{
    // Switching colouring off or on changes every row's colour too.
    const AppState& app = App();
    return app.GroupColours.version() * 2 + (app.ColouringOn ? 1 : 0);
}

void ListingPalette::refresh() const
{
    const std::uint64_t now = version();
    if (now == m_seenVersion)
        return;
    const AppState& app = App();
    for (std::size_t i = 0; i < m_colours.size(); ++i)
        m_colours[i] = app.ColouringOn ? WinColour(app.GroupColours[i]) : QColor();
    m_seenVersion = now;
}

QColor ListingPalette::rowClassColour(int rowClass) const
{
    refresh();
    // Rows hold slots 0-15; anything else is drawn as Unknown.
    if (rowClass < 0 || rowClass >= kColourSlotCount)
        rowClass = ColourGroupNumber(ColourGroup::Unknown);
    return m_colours[std::size_t(rowClass)];
}

ListingPalette& TheListingPalette()
{
    static ListingPalette palette;
    return palette;
}

} // namespace kestrel
