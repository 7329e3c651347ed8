#include "platform/anim/TwoBoneIK.h"

#include <algorithm>
#include <cmath>

#include "platform/core/SceneNode.h"

namespace pc {

namespace {

constexpr float kTiny = 1e-5f;
// How far short of full stretch and full fold the solve stops, so the bend
// plane stays defined. [Units: m]
constexpr float kSlack = 1e-4f;

// Any unit vector at a right angle to `dir`.
Vector3 AnyPerpendicular(const Vector3& dir) {
  Vector3 p = Vector3::Cross(dir, Vector3::up());
  if (p.sqrMagnitude() < kTiny) p = Vector3::Cross(dir, Vector3::right());
  return p.normalized();
}

}  // namespace

Vector3 TwoBoneIK::MiddleJoint(const Vector3& root, float upperLength, float lowerLength,
                               const Vector3& target, const Vector3& bendHint, Vector3& reached) {
  Vector3 toTarget = target - root;
  float distance = toTarget.magnitude();
  Vector3 dir = distance > kTiny ? toTarget / distance : AnyPerpendicular(bendHint);
  const float longest = upperLength + lowerLength - kSlack;
  const float shortest = std::fabs(upperLength - lowerLength) + kSlack;
  distance = std::clamp(distance, std::min(shortest, longest), longest);
  reached = root + dir * distance;

  // The bend: the hint without its part along the line to the target.
  Vector3 bend = bendHint - dir * Vector3::Dot(bendHint, dir);
  bend = bend.sqrMagnitude() > kTiny * kTiny ? bend.normalized() : AnyPerpendicular(dir);

  // Law of cosines at the root.
  float cosRoot = (upperLength * upperLength + distance * distance - lowerLength * lowerLength) /
                  (2.0f * upperLength * distance);
  cosRoot = std::clamp(cosRoot, -1.0f, 1.0f);
  float sinRoot = std::sqrt(std::max(0.0f, 1.0f - cosRoot * cosRoot));
  return root + dir * (upperLength * cosRoot) + bend * (upperLength * sinRoot);
}

bool TwoBoneIK::Solve(const IKChain& chain, const Vector3& target, const Vector3& bendHint) {
  if (!chain.upper || !chain.lower || !chain.end) return false;
  const Vector3 a = chain.upper->position();
  const Vector3 b = chain.lower->position();
  const Vector3 c = chain.end->position();
  const float upperLength = Vector3::Distance(a, b);
  const float lowerLength = Vector3::Distance(b, c);
  if (upperLength < kTiny || lowerLength < kTiny) return false;

  Vector3 reached;
  const Vector3 middle = MiddleJoint(a, upperLength, lowerLength, target, bendHint, reached);

  // Swing the upper segment onto the new elbow, then the lower onto the target.
  chain.upper->SetRotation(Quaternion::FromToRotation(b - a, middle - a) * chain.upper->rotation());
  const Vector3 newMiddle = chain.lower->position();
  const Vector3 newEnd = chain.end->position();
  chain.lower->SetRotation(Quaternion::FromToRotation(newEnd - newMiddle, reached - newMiddle) *
                           chain.lower->rotation());
  return true;
}

}  // namespace pc
