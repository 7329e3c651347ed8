/*
 * Builds the matrix a mesh is drawn with, starting from its node's world pose. One walk up the
 * parents finds the nearest wheel pose and the nearest body pose. The wheel correction comes
 * first, against the poses the nodes hold now; the body correction then moves that result, wheel
 * motion included, to the pose for the current time. The nodes themselves are only read.
 */
#include "platform/render/gl/internal/GlDrawPose.h"

#include <algorithm>

#include "platform/core/SceneNode.h"
#include "platform/core/Time.h"
#include "platform/render/MeshRenderer.h"

namespace pc::gl {

Mat4 DrawnModelMatrix(const MeshRenderer& renderer) {
  const SceneNode& n = renderer.node();
  Mat4 model = Mat4::TRS(n.position(), n.rotation(), n.lossyScale());

  const SceneNode* wheelNode = nullptr;
  const SceneNode* bodyNode = nullptr;
  for (const SceneNode* p = &n; p && !(wheelNode && bodyNode); p = p->parent()) {
    const NodeDrawPose* pose = p->drawPose();
    if (!pose) continue;
    if (!wheelNode && pose->wheel) wheelNode = p;
    if (!bodyNode && pose->body) bodyNode = p;
  }
  if (wheelNode) {
    const NodeDrawPose& w = *wheelNode->drawPose();
    const Quaternion q = wheelNode->rotation();
    const Vector3 position = wheelNode->TransformPoint(w.wheelCenter) - (q * Vector3::up()) * w.wheelDrop;
    const Quaternion rotation = q * Quaternion::Euler(w.wheelSpinDegrees, w.wheelSteerDegrees, 0.0f);
    // The inverse takes the mesh into the wheel node's frame and the new pose puts it back. Both
    // use unit scale because `model` already carries the scale.
    model = Mat4::TRS(position, rotation, Vector3::one()) *
            Mat4::TRS(wheelNode->position(), q, Vector3::one()).Inverse() * model;
  }
  if (!bodyNode) return model;
  const NodeDrawPose& b = *bodyNode->drawPose();
  if (b.blend == NodeDrawPose::Blend::None) return model;
  // With a stepLength of 0.02, a time 0.005 past stepTime gives 0.25; the clamp holds the end pose
  // when the next step is late.
  const float alpha = std::clamp(static_cast<float>((Time::time() - b.stepTime) / b.stepLength), 0.0f, 1.0f);
  Vector3 drawPos;
  Quaternion drawRot;
  if (b.blend == NodeDrawPose::Blend::Extrapolate) {
    drawPos = b.stepPosition + b.velocity * (alpha * b.stepLength);
    const Vector3 turn = b.angularVelocity * (alpha * b.stepLength);
    const float angle = turn.magnitude();
    // A near-zero turn has no usable axis to divide out; the factor converts radians to degrees.
    drawRot = angle < 1e-6f ? b.stepRotation
                            : Quaternion::AngleAxis(angle * 57.2957795f, turn / angle) * b.stepRotation;
  } else {
    drawPos = Vector3::LerpUnclamped(b.previousPosition, b.stepPosition, alpha);
    drawRot = Quaternion::Slerp(b.previousRotation, b.stepRotation, alpha);
  }
  // The node holds the last step; game code may have moved it since.
  const Vector3 stepPos = bodyNode->position();
  const Quaternion stepRot = bodyNode->rotation();
  if (stepPos == drawPos && stepRot == drawRot) return model;
  const Mat4 toBody = Mat4::TRS(stepPos, stepRot, Vector3::one()).Inverse();
  return Mat4::TRS(drawPos, drawRot, Vector3::one()) * toBody * model;
}

}  // namespace pc::gl
