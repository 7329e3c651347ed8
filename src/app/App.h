#pragma once

#include "app/AppOptions.h"

namespace pc {

// Sets up the engine for one run (data folder, store, seed, scenes), runs the
// frame loop until the options or the game say stop, and returns the exit status.
int RunApp(const AppOptions& options);

}  // namespace pc
