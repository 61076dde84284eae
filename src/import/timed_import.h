#pragma once

namespace kestrel {

// Arms the one-minute timer from the current log's settings.
void SetUpdateTimer();
// One tick of the timer: counts down and imports when due.
void UpdateTimerTick();

} // namespace kestrel
