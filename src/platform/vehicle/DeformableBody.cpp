/*
 * Holds a mesh as two vertex arrays paired by index, the undeformed shape and the current one.
 * SetBoxMesh generates a box and hands it to SetMesh, which fills both; Dent then moves current
 * vertices, and Restore copies the undeformed ones back. Each of these changes raises the version,
 * so code that caches the vertices can tell when to refresh.
 */
#include "platform/vehicle/DeformableBody.h"

#include <algorithm>
#include <cmath>

#include "platform/core/SceneNode.h"
#include "platform/math/Mathf.h"

namespace pc {

void DeformableBody::SetMesh(std::vector<Vector3> vertices, std::vector<int> triangles) {
  // The copy must come before the move below, which leaves the parameter without its contents.
  mOriginal = vertices;
  mVertices = std::move(vertices);
  mTriangles = std::move(triangles);
  mDeformed = false;
  ++mVersion;
}

void DeformableBody::SetBoxMesh(const Vector3& size, const Vector3& center, int cuts) {
  // Zero cuts would divide by zero in the grid coordinates below.
  cuts = std::max(cuts, 1);
  std::vector<Vector3> vertices;
  std::vector<int> triangles;
  const Vector3 half = size * 0.5f;
  // Each face: its normal and two in-face axes with u x v = -normal, so every
  // triangle winds clockwise seen from outside (left-handed). Faces keep their own edge
  // vertices; twins sit at one place and dent alike, so no seam opens.
  struct Face {
    Vector3 normal, u, v;
  };
  const Face faces[6] = {
      {Vector3::right(), Vector3::forward(), Vector3::up()},
      {Vector3::left(), Vector3::back(), Vector3::up()},
      {Vector3::up(), Vector3::right(), Vector3::forward()},
      {Vector3::down(), Vector3::right(), Vector3::back()},
      {Vector3::forward(), Vector3::left(), Vector3::up()},
      {Vector3::back(), Vector3::right(), Vector3::up()},
  };
  for (const Face& f : faces) {
    const int base = static_cast<int>(vertices.size());
    for (int j = 0; j <= cuts; ++j) {
      for (int i = 0; i <= cuts; ++i) {
        // a and b run from -1 to 1 across the face, so `unit` lies on a cube of half-size 1 that
        // `half` then stretches to the box.
        const float a = -1.0f + 2.0f * static_cast<float>(i) / static_cast<float>(cuts);
        const float b = -1.0f + 2.0f * static_cast<float>(j) / static_cast<float>(cuts);
        const Vector3 unit = f.normal + f.u * a + f.v * b;
        vertices.push_back(center + Vector3::Scale(unit, half));
      }
    }
    const int row = cuts + 1;
    for (int j = 0; j < cuts; ++j) {
      for (int i = 0; i < cuts; ++i) {
        // p + 1 is the neighbour along u and p + row the one along v. With 6 cuts a face has 7 x 7
        // = 49 vertices and 72 triangles.
        const int p = base + j * row + i;
        triangles.insert(triangles.end(), {p, p + row, p + 1, p + 1, p + row, p + row + 1});
      }
    }
  }
  SetMesh(std::move(vertices), std::move(triangles));
}

int DeformableBody::Dent(const Vector3& worldPoint, const Vector3& worldDirection, float impactSpeed) {
  if (impactSpeed < mSettings.minImpactSpeed || mVertices.empty() || mSettings.radius <= 0.0f) return 0;
  // Normalised so that the length of the caller's vector does not change the depth.
  const Vector3 direction = node().InverseTransformDirection(worldDirection).normalized();
  if (direction == Vector3::zero()) return 0;
  const Vector3 point = node().InverseTransformPoint(worldPoint);
  // With the defaults, 10 m/s gives 0.12 m, and the cap is reached at about 29 m/s.
  const float depth = std::min(impactSpeed * mSettings.depthPerSpeed, mSettings.maxDisplacement);
  const float maxSq = mSettings.maxDisplacement * mSettings.maxDisplacement;
  int moved = 0;
  for (size_t i = 0; i < mVertices.size(); ++i) {
    // Measured from where the vertex is now, so earlier dents affect which vertices a new hit
    // reaches.
    const float distance = Vector3::Distance(mVertices[i], point);
    if (distance >= mSettings.radius) continue;
    // Linear fade: 0.3 m from the contact with a 0.6 m radius, a vertex moves half the depth.
    const float falloff = 1.0f - distance / mSettings.radius;
    Vector3 offset = mVertices[i] + direction * (depth * falloff) - mOriginal[i];
    // The limit applies to the total offset from the undeformed place, not to this hit alone, so
    // repeated hits add up but stop at maxDisplacement.
    if (offset.sqrMagnitude() > maxSq) offset = offset.normalized() * mSettings.maxDisplacement;
    mVertices[i] = mOriginal[i] + offset;
    ++moved;
  }
  if (moved > 0) {
    mDeformed = true;
    ++mVersion;
  }
  return moved;
}

void DeformableBody::Restore() {
  // An undented mesh keeps its version, which spares a needless upload.
  if (!mDeformed) return;
  mVertices = mOriginal;
  mDeformed = false;
  ++mVersion;
}

float DeformableBody::maxDisplacement() const {
  float best = 0.0f;
  for (size_t i = 0; i < mVertices.size(); ++i)
    best = std::max(best, Vector3::Distance(mVertices[i], mOriginal[i]));
  return best;
}

}  // namespace pc
