#pragma once

#include <array>

class QFrame;
class QLabel;
class QWidget;

namespace kestrel {

class ListingHost;

// The controls of the colour key, handed over by the window that shows it.
struct ColourKeyControls {
    QWidget* frame = nullptr;                 // the key's frame (the picker opens under it)
    std::array<QLabel*, 8> groupLabels{};     // one per colour group, 0-7
    QFrame* background = nullptr;             // the panel showing the grid's background
    QLabel* backgroundLabel = nullptr;        // takes the clicks on that panel
};

// The colour key: a click on a group name picks that group's text colour, a
// click on the panel around the names picks the listing's background. Both
// are saved at once.
void ConnectColourKey(ListingHost& host, const ColourKeyControls& key);
void ColourKeyLabelClicked(ListingHost& host, const ColourKeyControls& key, int group);
void ColourKeyBackgroundClicked(ListingHost& host, const ColourKeyControls& key);

} // namespace kestrel
