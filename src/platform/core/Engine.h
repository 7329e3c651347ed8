#pragma once

// Everything game code needs from the engine core in one include.
#include "platform/core/Component.h"
#include "platform/core/Layers.h"
#include "platform/core/Log.h"
#include "platform/core/Object.h"
#include "platform/core/Operations.h"
#include "platform/core/Random.h"
#include "platform/core/Routine.h"
#include "platform/core/Runtime.h"
#include "platform/core/Scene.h"
#include "platform/core/SceneManager.h"
#include "platform/core/SceneNode.h"
#include "platform/core/SceneObject.h"
#include "platform/core/Template.h"
#include "platform/core/Time.h"
