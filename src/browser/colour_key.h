#pragma once

namespace kestrel {

class Main;

// The colour key of the main window: a click on a group name picks that
// group's text colour, a click on the panel around the names picks the
// listing's background. Both are saved at once.
void ConnectColourKey(Main& main);
void ColourKeyLabelClicked(Main& main, int group);
void ColourKeyBackgroundClicked(Main& main);

} // namespace kestrel
