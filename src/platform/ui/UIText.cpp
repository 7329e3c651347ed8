/*
 * Maps each text anchor to a string literal, which callers may keep without freeing.
 */
#include "platform/ui/UIText.h"

namespace pc {

const char* TextAnchorName(TextAnchor anchor) {
  switch (anchor) {
    case TextAnchor::UpperLeft:
      return "UpperLeft";
    case TextAnchor::UpperCenter:
      return "UpperCenter";
    case TextAnchor::UpperRight:
      return "UpperRight";
    case TextAnchor::MiddleLeft:
      return "MiddleLeft";
    case TextAnchor::MiddleCenter:
      return "MiddleCenter";
    case TextAnchor::MiddleRight:
      return "MiddleRight";
    case TextAnchor::LowerLeft:
      return "LowerLeft";
    case TextAnchor::LowerCenter:
      return "LowerCenter";
    case TextAnchor::LowerRight:
      return "LowerRight";
  }
  // Reached only by a value outside the enumerators. With no default case, compilers can still
  // warn when a new anchor is left out.
  return "?";
}

}  // namespace pc
