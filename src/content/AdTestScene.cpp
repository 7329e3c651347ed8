/*
 * Builds a small scene for trying the advert calls by hand: a manager, a camera and a canvas that
 * holds the panel and a column of buttons. A click runs from the button's listener through a
 * stored member pointer to the panel. The buttons come from one table, so adding an operation
 * takes one more row.
 */
#include "content/AdTestScene.h"

#include <string>

#include "ads/AdManager.h"
#include "ads/AdTestPanel.h"
#include "content/AdSettings.h"
#include "content/GamePlayScene.h"
#include "platform/core/Engine.h"
#include "platform/render/Camera.h"
#include "platform/ui/UI.h"

namespace pc {

void AdTestScene::Build(Scene& scene) {
  ConfigureAdManager(scene.CreateObject("AdManager").AddComponent<AdManager>());
  SceneObject& camera = scene.CreateObject("MainCamera");
  camera.AddComponent<Camera>();

  SceneObject& canvas = scene.CreateObject("Canvas");
  canvas.SetLayer(std::string_view("UI"));
  canvas.AddComponent<UIRect>().SetStretched();
  // Created before the buttons, because each listener below keeps a reference to this panel.
  AdTestPanel& panel = canvas.AddComponent<AdTestPanel>();
  panel.sceneToLoad = GamePlayScene::kName;
  UIPanel& screen = canvas.AddComponent<UIPanel>();
  screen.background = Color(0.12f, 0.14f, 0.18f, 1.0f);

  // `name` serves twice, as the button object's name and as the end of its listener's label, such
  // as "AdTestPanel.LoadBanner".
  struct Entry {
    const char* name;
    const char* caption;
    void (AdTestPanel::*press)();
  };
  const Entry entries[] = {
      {"LoadInterstitial", "Load interstitial", &AdTestPanel::LoadInterstitial},
      {"ShowInterstitial", "Show interstitial", &AdTestPanel::ShowInterstitial},
      {"LoadBanner", "Load banner", &AdTestPanel::LoadBanner},
      {"ShowBanner", "Show banner", &AdTestPanel::ShowBanner},
      {"HideBanner", "Hide banner", &AdTestPanel::HideBanner},
      {"DestroyBanner", "Destroy banner", &AdTestPanel::DestroyBanner},
      {"ShowRewardedVideo", "Show rewarded video", &AdTestPanel::ShowRewardedVideo},
      {"LoadRewardedBasedVideo", "Load rewarded video", &AdTestPanel::LoadRewardedBasedVideo},
      {"SceneLoad", "Drive in the city", &AdTestPanel::SceneLoad},
  };
  // [Units: reference px] one column of buttons down the left of the screen.
  constexpr float kWidth = 520.0f, kHeight = 84.0f, kGap = 20.0f, kTop = 110.0f;
  // Offsets run downwards from the top left anchor, so y is negative and falls by 84 + 20 = 104 a
  // button: -110, -214, and -942 for the ninth.
  float y = -kTop;
  for (const Entry& e : entries) {
    SceneObject& o = scene.CreateObject(e.name, &canvas.node());
    o.SetLayer(std::string_view("UI"));
    o.AddComponent<UIRect>().SetAnchored({0.0f, 1.0f}, {kWidth, kHeight}, {60.0f, y});
    UIImage& box = o.AddComponent<UIImage>();
    box.sprite = "button";
    box.color = Color(0.22f, 0.42f, 0.75f, 1.0f);
    o.AddComponent<UIText>(e.caption).fontSize = 36;
    // The listener outlives this loop and the local table, so it captures the panel reference and
    // the member pointer by value. The reference is tested at each click, and without a panel the
    // click does nothing.
    o.AddComponent<UIButton>().onClick.AddListener(std::string("AdTestPanel.") + e.name,
                                                   [p = Ref<AdTestPanel>(panel), press = e.press] {
                                                     if (p) (p.get()->*press)();
                                                   });
    y -= kHeight + kGap;
  }
  SceneObject& title = scene.CreateObject("Title", &canvas.node());
  title.AddComponent<UIRect>().SetAnchored({0.0f, 1.0f}, {1000.0f, 80.0f}, {60.0f, -20.0f});
  UIText& text = title.AddComponent<UIText>("Advert test panel");
  text.fontSize = 48;
  text.alignment = TextAnchor::MiddleLeft;
}

// Hands over the build function under its name; nothing is built here.
void AdTestScene::Register(SceneManager& scenes) {
  scenes.Register(kName, &AdTestScene::Build);
}

}  // namespace pc
