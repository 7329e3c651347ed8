#pragma once

// The interface widgets in one include.
#include "platform/render/Color.h"
#include "platform/render/Texture2D.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UIDump.h"
#include "platform/ui/UIEvent.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/UIPanel.h"
#include "platform/ui/UIRect.h"
#include "platform/ui/UIText.h"
