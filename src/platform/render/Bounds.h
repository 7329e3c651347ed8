#pragma once

// The box type is shared with physics: one definition, in math.
#include "platform/math/Bounds.h"
