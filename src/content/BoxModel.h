#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/math/Vector3.h"
#include "platform/render/Color.h"
#include "platform/render/Mesh.h"
#include "platform/render/MeshBuilder.h"

namespace pc {

// A model put together from coloured boxes and cylinders in one mesh, so a car
// body with its cabin, windows, bumpers and lamps costs one draw call per
// material slot instead of one per part. Each part's colour goes into the
// vertex colours, which the renderer multiplies with the slot's material
// colour: parts in slot 0 are usually white and take the paint of the
// material, parts in the other slots carry their own colour over a white
// material. Sizes in metres, in the model's own space.
class BoxModel {
 public:
  // A box of full size `size` around `center`. `taperFront` and `taperRear`
  // move the front (+z) and rear (-z) edges of its top face inwards, which
  // makes a sloped windscreen or bonnet. [Limit: each >= 0, together < size.z]
  void Box(const Vector3& center, const Vector3& size, Color color, int slot = 0, float taperFront = 0.0f,
           float taperRear = 0.0f);
  // A capped cylinder along `axis` around `center`. [Limit: segments >= 3]
  void Cylinder(const Vector3& center, float radius, float length, Axis axis, Color color, int slot = 0,
                int segments = 16);

  bool empty() const { return mParts.empty(); }
  // The mesh, one submesh per slot from 0 to the highest slot used.
  std::shared_ptr<Mesh> Build(std::string name) const;

 private:
  struct Part {
    MeshData shape;  // already placed and coloured
    int slot = 0;
  };
  std::vector<Part> mParts;
};

}  // namespace pc
