// Interim: the Options dialog arrives with the log import.
#include "shell/options_dialog.h"

namespace kestrel {

void ShowOptionsDialog(QWidget*) {}

} // namespace kestrel
