#pragma once

// Everything game code needs from the renderer in one include.
#include "platform/render/Bounds.h"
#include "platform/render/Camera.h"
#include "platform/render/Color.h"
#include "platform/render/DebugDraw.h"
#include "platform/render/Graphics.h"
#include "platform/render/LensFlare.h"
#include "platform/render/Material.h"
#include "platform/render/Mesh.h"
#include "platform/render/MeshBuilder.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/ParticleSystem.h"
#include "platform/render/RenderSystem.h"
#include "platform/render/Texture2D.h"
