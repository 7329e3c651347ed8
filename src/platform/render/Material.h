#pragma once

#include <memory>
#include <string>

#include "platform/render/Color.h"
#include "platform/render/Texture2D.h"

namespace pc {

// Which shader draws a material. Transparent, Water and LaneMarking blend over
// what is behind them; Unlit ignores lights.
enum class ShaderKind { Lit, Unlit, Transparent, Water, LaneMarking };

// Surface look, shared by reference: every renderer holding the same
// std::shared_ptr<Material> changes with it. Copy it to make a variant.
class Material {
 public:
  Material() = default;
  explicit Material(std::string name_, Color color_ = Color::white(), ShaderKind shader_ = ShaderKind::Lit)
      : name(std::move(name_)), color(color_), shader(shader_) {}

  std::string name;
  Color color = Color::white();  // multiplies the texture
  // The texture once loaded; `textureName` is the asset it comes from, kept for
  // the backend to resolve when `mainTexture` is empty.
  std::shared_ptr<Texture2D> mainTexture;
  std::string textureName;
  Color emissionColor = Color::black();  // added after lighting; black = none
  ShaderKind shader = ShaderKind::Lit;
  // A roof over a stretch of road (a tunnel): what lies below the renderer's
  // bounds gets no sky or sun light, only the lamps along it.
  bool shelter = false;
};

}  // namespace pc
