// Registers the pack's component classes (TRzPanel, TRzLabel, TRzProgressBar) for layouts.
#pragma once

namespace raize {
void RegisterComponentClasses();
}
