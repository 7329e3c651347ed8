#pragma once

#include "platform/render/gl/internal/GlMatrix.h"

namespace pc {
class MeshRenderer;
}

namespace pc::gl {

// Where a renderer's mesh is drawn: its node's world pose, turned and sprung as
// the wheel it sits on when a node at or above it carries a wheel draw pose,
// then moved to the pose between steps of the body it rides on when the
// nearest body draw pose above it interpolates (see NodeDrawPose).
Mat4 DrawnModelMatrix(const MeshRenderer& renderer);

}  // namespace pc::gl
