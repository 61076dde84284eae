#pragma once

class QWidget;

namespace kestrel {

// Shows the Options dialog modally.
void ShowOptionsDialog(QWidget* parent);

} // namespace kestrel
