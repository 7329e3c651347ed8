#pragma once

// The box type is shared with the renderer: one definition, in math.
#include "platform/math/Bounds.h"
