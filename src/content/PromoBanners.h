#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/math/Vector3.h"

namespace pc {

class IAS_Handler;
class IAS_Manager;
class Scene;
class SceneNode;

// The cross-promotion pieces of a scene: the promotion manager with the build
// settings, and rows of banner buttons on a panel. Any scene builder adds them
// the same way:
//
//   PromoBanners::AddManager(scene);
//   PromoBanners::AddButtons(scene, pausePanel.node(), false, 3, {.offset = {0, -330}});
//   PromoBanners::AddButtons(scene, quitPanel.node(), true, 3, {.offset = {0, -260}});
class PromoBanners {
 public:
  // A row of banner buttons, centred at `offset` from `anchor` of the panel, on
  // the 1920 × 1080 canvas. [Units: reference px]
  struct Row {
    Vector2 anchor{0.5f, 0.5f};
    Vector2 offset{0.0f, 0.0f};
    Vector2 size{400.0f, 200.0f};
    float spacing = 40.0f;
  };

  // The object "IAS_Manager" with its component: feed addresses, the game's
  // package id and the publisher's prefixes from Settings::Current().
  static IAS_Manager& AddManager(Scene& scene);

  // `count` buttons showing banners 1..count of the main set (or the backscreen
  // set), named "MainBanner1" ... ("BackscreenBanner1" ...), each pressing
  // IAS_Handler.FncBtnPress.
  static std::vector<IAS_Handler*> AddButtons(Scene& scene, SceneNode& panel, bool backscreen, int count,
                                              const Row& row);

  // A feed address from the settings: "file:" and a relative path is a file of the
  // assets folder ($PC_ASSET_DIR, else the source tree's assets/); anything else
  // is used as it is.
  static std::string ResolveFeedURL(std::string_view setting);

  // The manager's operations by name ("IAS_Manager.ResetMainBanners" ...).
  static void RegisterOperations();
};

}  // namespace pc
