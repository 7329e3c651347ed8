/*
 * Builds the driving scene in code: managers, game controller, camera, the canvas with its driving
 * screen and dialogs, and finally the world, which is the baked city or a flat test ground. The
 * controller is created before the interface, and the builders store the widgets and objects they
 * make in its public references. Buttons call back into it through small closures that first test
 * whether it still exists. The world comes last because it moves the start point and the camera
 * and adds the respawn points. Register makes the scene known by name and lists the controller's
 * operations so that they can be called by name too.
 */
#include "content/GamePlayScene.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <tuple>

#include "ads/AdManager.h"
#include "content/AdSettings.h"
#include "content/CityContent.h"
#include "content/Looks.h"
#include "content/PlayerCars.h"
#include "content/PoliceLights.h"
#include "content/PromoBanners.h"
#include "content/Settings.h"
#include "content/TrafficEffects.h"
#include "content/TrafficTemplates.h"
#include "platform/audio/AudioClip.h"
#include "platform/audio/AudioListener.h"
#include "platform/audio/AudioSource.h"
#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/core/Operations.h"
#include "platform/input/KeyBindings.h"
#include "platform/physics/Collider.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/UIPanel.h"
#include "platform/ui/UIRect.h"
#include "platform/ui/UIText.h"
#include "platform/vehicle/CarController.h"
#include "platform/vehicle/ChaseCamera.h"
#include "platform/vehicle/OnScreenControls.h"
#include "promo/IAS_Manager.h"
#include "scene/DemoDriver.h"
#include "scene/GameManager.h"
#include "scene/WaterVolume.h"
#include "traffic/TrafficDebugView.h"
#include "traffic/TrafficLaneManager.h"

namespace pc {

namespace {

// The flat test ground: a slab whose top is at y = 0. [Units: m]
constexpr float kGroundSize = 400.0f;
constexpr float kGroundThickness = 2.0f;

// Where the car starts, the cash lies and the water begins: past the far edge of
// the ground (z > 200) the land drops into a strip of water 6 m deep, with its
// respawn points along the shore. [Units: m]
const Vector3 kStart{0.0f, 1.0f, 0.0f};
const Vector3 kWaterCenter{0.0f, -3.0f, 230.0f};
// With the centre at y = -3, a height of 6 m puts the surface level with the ground at y = 0 and
// the floor at -6. The 60 m along z run from 200 to 260, starting exactly at the ground's edge,
// 400 / 2 = 200.
const Vector3 kWaterSize{kGroundSize, 6.0f, 60.0f};
// All at z = 185, 15 m short of the edge, so a returned car stands on the ground and not over the
// water.
const Vector3 kRespawnPoints[] = {
    {-150.0f, 0.5f, 185.0f}, {-50.0f, 0.5f, 185.0f}, {50.0f, 0.5f, 185.0f}, {150.0f, 0.5f, 185.0f}};
const Vector3 kCashPoints[] = {{0.0f, 1.0f, 20.0f},
                               {0.0f, 1.0f, 40.0f},
                               {10.0f, 1.0f, 60.0f},
                               {-10.0f, 1.0f, 80.0f},
                               {20.0f, 1.0f, -30.0f}};
// For the flat ground only; the city's pickups use a constant of their own, so a change for both
// has to be made twice.
constexpr float kPickupRadius = 1.5f;
// [Units: s] length of the button click sound.
constexpr float kClickLength = 0.12f;

// ---------------------------------------------------------------------------
// Interface building blocks. The canvas is 1920 × 1080, origin lower-left, y up.

SceneObject& Widget(Scene& scene, SceneNode& parent, const char* name, Vector2 anchor, Vector2 size,
                    Vector2 offset = {}) {
  // The anchor is a fraction of the parent, (0, 0) being the lower left and (1, 1) the upper
  // right; the offset is added in canvas units. The pause button, anchored at (1, 1) with offset
  // (-30, -30), therefore sits a little in from the top right corner.
  SceneObject& obj = scene.CreateObject(name, &parent);
  obj.SetLayer(std::string_view("UI"));
  obj.AddComponent<UIRect>().SetAnchored(anchor, size, offset);
  return obj;
}

// A container stretched over its parent, shown or hidden from the start. Without a background it
// has no backdrop, which the driving screen relies on to keep the road in view.
UIPanel& Panel(Scene& scene, SceneNode& parent, const char* name, bool showing,
               std::optional<Color> background = std::nullopt) {
  SceneObject& obj = scene.CreateObject(name, &parent);
  obj.SetLayer(std::string_view("UI"));
  obj.AddComponent<UIRect>().SetStretched();
  UIPanel& panel = obj.AddComponent<UIPanel>();
  panel.background = background;
  obj.SetActive(showing);
  return panel;
}

UIText& Text(Scene& scene, SceneNode& parent, const char* name, std::string text, Vector2 anchor,
             Vector2 size, Vector2 offset = {}, int fontSize = 40) {
  UIText& label = Widget(scene, parent, name, anchor, size, offset).AddComponent<UIText>(std::move(text));
  label.fontSize = fontSize;
  return label;
}

UIImage& Gauge(Scene& scene, SceneNode& parent, const char* name, const char* sprite, Vector2 anchor,
               Vector2 size, Vector2 offset, Color tint) {
  UIImage& image = Widget(scene, parent, name, anchor, size, offset).AddComponent<UIImage>();
  image.sprite = sprite;
  image.type = ImageType::Filled;
  image.fillMethod = FillMethod::Horizontal;
  image.color = tint;
  // Gauges start full, at 1; one that should begin empty has to be set to 0 by the caller, as the
  // extra fuel gauge is.
  image.SetFillAmount(1.0f);
  return image;
}

// The colour of a button's box, by the button's name: the canvas draws the
// "button" sprite as a rounded box in this tint under the white caption.
Color ButtonTint(std::string_view name) {
  static const std::pair<std::string_view, Color> kTints[] = {
      {"Pause", {0.18f, 0.22f, 0.3f, 0.85f}},
      {"VideoIconFor2xFuel", {0.93f, 0.6f, 0.08f}},
      {"Camera", {0.13f, 0.42f, 0.72f}},
      {"Reset", {0.85f, 0.42f, 0.08f}},
      {"Siren", {0.78f, 0.12f, 0.14f}},
      {"Drift", {0.28f, 0.3f, 0.42f, 0.9f}},
      {"Simulator", {0.28f, 0.3f, 0.42f, 0.9f}},
      {"Arcade", {0.28f, 0.3f, 0.42f, 0.9f}},
      {"Resume", {0.16f, 0.58f, 0.28f}},
      {"Refuel", {0.16f, 0.58f, 0.28f}},
      {"No", {0.16f, 0.58f, 0.28f}},
      {"Home", {0.15f, 0.36f, 0.72f}},
      {"Yes", {0.75f, 0.16f, 0.16f}},
      {"Rate", {0.9f, 0.62f, 0.1f}},
  };
  // The object's name is the key, so renaming a button also changes its colour. Buttons of the
  // same name in different dialogs, such as "Home", look alike.
  for (const auto& [button, tint] : kTints)
    if (button == name) return tint;
  // Grey for a button that has no entry in the table.
  return {0.3f, 0.32f, 0.38f};
}

// A button showing `caption` that calls `call`, listed under `label` in dumps.
UIButton& Button(Scene& scene, SceneNode& parent, const char* name, const char* caption, Vector2 anchor,
                 Vector2 size, Vector2 offset, std::string label, std::function<void()> call) {
  // Box, caption and click handling share one object, so hiding or moving it affects all three
  // together.
  SceneObject& obj = Widget(scene, parent, name, anchor, size, offset);
  UIImage& box = obj.AddComponent<UIImage>();
  box.sprite = "button";
  box.color = ButtonTint(name);
  obj.AddComponent<UIText>(caption).fontSize = 36;
  UIButton& button = obj.AddComponent<UIButton>();
  button.onClick.AddListener(std::move(label), std::move(call));
  return button;
}

// Binds a button to an operation of the scene's controller.
std::function<void()> Call(GameManager& gm, void (GameManager::*op)()) {
  // The closure holds a Ref and tests it at each press, so a button that outlives the controller
  // does nothing instead of calling into a destroyed object.
  return [game = Ref<GameManager>(gm), op] {
    if (game) (game.get()->*op)();
  };
}
std::function<void()> Call(GameManager& gm, void (GameManager::*op)(const std::string&), std::string arg) {
  // The argument is kept by value, so every press passes the same text, whatever became of the
  // caller's string.
  return [game = Ref<GameManager>(gm), op, arg] {
    if (game) (game.get()->*op)(arg);
  };
}

// ---------------------------------------------------------------------------
// The driving screen and its dialogs.

void BuildDrivingScreen(Scene& scene, SceneNode& canvas, GameManager& gm) {
  constexpr Vector2 kTopLeft{0.0f, 1.0f};
  constexpr Vector2 kTopRight{1.0f, 1.0f};
  constexpr Vector2 kTop{0.5f, 1.0f};
  constexpr Vector2 kBottom{0.5f, 0.0f};
  constexpr Vector2 kLeft{0.0f, 0.5f};
  constexpr Vector2 kRight{1.0f, 0.5f};

  // Built hidden, like the dialogs; the controller gets the reference through which it can be
  // shown.
  UIPanel& hud = Panel(scene, canvas, "GamePlayPanel", false);
  SceneNode& h = hud.node();
  gm.GamePlayPanel = hud;
  gm.CashText = Text(scene, h, "CashText", "", kTopLeft, {320, 70}, {40, -30}, 48);
  gm.SpeedText = Text(scene, h, "SpeedText", "00", kBottom, {220, 90}, {0, 40}, 64);
  gm.fill_Image = Gauge(scene, h, "FuelGauge", "fuel_bar", kTop, {420, 36}, {-240, -40}, Color::green());
  gm.extraFuelFillImg =
      Gauge(scene, h, "ExtraFuelGauge", "fuel_bar", kTop, {420, 36}, {240, -40}, Color::yellow());
  // The bonus tank starts empty, whereas Gauge creates its bar full.
  gm.extraFuelFillImg->SetFillAmount(0.0f);
  gm.VideoIconFor2xFuel =
      Button(scene, h, "VideoIconFor2xFuel", "2x Fuel", kTop, {160, 80}, {520, -30},
             "GameManager.WatchRewardVideoAD", Call(gm, &GameManager::WatchRewardVideoAD));
  Button(scene, h, "Pause", "||", kTopRight, {110, 110}, {-30, -30}, "GameManager.Pause_Resume",
         Call(gm, &GameManager::Pause_Resume));
  Button(scene, h, "Camera", "Camera", kRight, {170, 90}, {-30, 220}, "GameManager.ChangeCamera",
         Call(gm, &GameManager::ChangeCamera));
  Button(scene, h, "Reset", "Reset", kRight, {170, 90}, {-30, 110}, "GameManager.ResetCar",
         Call(gm, &GameManager::ResetCar));
  Button(scene, h, "Siren", "Siren", kRight, {170, 90}, {-30, 0}, "GameManager.PoiceSirenSetting",
         Call(gm, &GameManager::PoiceSirenSetting));
  // Despite its name, this icon stands for a siren that is on: it carries the "siren_on" sprite,
  // and HudCaptions reads "ON" from its being active.
  gm.SirenOffPng = Widget(scene, h, "SirenOffPng", kRight, {60, 60}, {-220, 0}).AddComponent<UIImage>();
  gm.SirenOffPng->sprite = "siren_on";
  gm.SirenOffPng->color = Color{1.0f, 0.22f, 0.2f};
  // Each text serves as object name, caption, label and the argument of ChangeControl, so changing
  // one here also changes what the controller is asked for.
  const char* presets[] = {"Drift", "Simulator", "Arcade"};
  // The buttons stack downwards 100 units apart, at offsets 240, 140 and 40.
  for (int i = 0; i < 3; ++i)
    Button(scene, h, presets[i], presets[i], kLeft, {200, 80}, {30, 240.0f - 100.0f * i},
           std::string("GameManager.ChangeControl(") + presets[i] + ")",
           Call(gm, &GameManager::ChangeControl, presets[i]));

  // Hidden until a landing sets a record.
  UIPanel& best = Panel(scene, h, "HighScore", false);
  // Panel has stretched the box over the whole screen; this shrinks it to a small plate in the
  // corner. The UIRect is certain to exist, as Panel adds it.
  best.GetComponent<UIRect>()->SetAnchored(kTopLeft, {360, 120}, {40, -110});
  Text(scene, best.node(), "BestHeight", "0", {0.0f, 1.0f}, {360, 50}, {}, 32);
  Text(scene, best.node(), "BestJump", "0", {0.0f, 0.0f}, {360, 50}, {}, 32);
  gm.HighScore = best;
  gm.bigAirText = Text(scene, h, "bigAirText", "", {0.5f, 0.5f}, {500, 70}, {0, 260}, 48);
  gm.Jumptext = Text(scene, h, "Jumptext", "", {0.5f, 0.5f}, {500, 70}, {0, 190}, 48);

  // The touch pedals and steering; they drive the controller's current car.
  gm.onScreenControls =
      Widget(scene, h, "DrivingControls", {0.5f, 0.5f}, {1920, 1080}).AddComponent<OnScreenControls>();
}

// The driving screen's captions: units and names beside the bare read-outs, the
// siren's state in words, the key and pad button of each button, and "R" while
// the car reverses. Kept up to date by HudCaptions.
class HudCaptions : public Component {
 public:
  Ref<UIText> gear;
  Ref<UIText> sirenState;
  Ref<GameManager> game;

  // The captions are worked out anew from the current state on every call, so whatever switches
  // the siren or drives the car need not know about them.
  void LateUpdate() override {
    GameManager* gm = game.get();
    if (!gm) return;
    if (UIText* text = sirenState.get()) {
      // A missing icon counts as off. The icon's own switch is read, not whether the screen around
      // it is showing.
      const bool on = gm->SirenOffPng && gm->SirenOffPng->owner().activeSelf();
      text->text = on ? "ON" : "OFF";
      text->color = on ? Color{1.0f, 0.35f, 0.3f} : Color{0.85f, 0.85f, 0.85f};
    }
    if (UIText* text = gear.get()) {
      const OnScreenControls* controls = gm->onScreenControls.get();
      // Without controls, or while they have no car, the pointer stays null and the gear caption
      // is blank. With the brake held, a forward speed of 15 shows nothing, because the car is
      // still braking; 0.2 or -3 shows "R". Rolling backwards with no brake held shows nothing.
      const CarController* car = controls ? controls->car() : nullptr;
      // Reversing: rolling backwards under a held brake-and-reverse, or about to.
      const bool reversing = car && controls->lastInput().throttle < 0.0f && car->forwardSpeed() < 0.3f;
      text->text = reversing ? "R" : "";
    }
  }
};

// Must run after BuildDrivingScreen: the key hints are attached to buttons found by name among the
// panel's children.
void AddHudCaptions(Scene& scene, SceneNode& h, GameManager& gm) {
  constexpr Vector2 kTop{0.5f, 1.0f};
  constexpr Vector2 kBottom{0.5f, 0.0f};
  constexpr Vector2 kRight{1.0f, 0.5f};
  const Color kCaption{0.92f, 0.94f, 0.97f, 0.95f};
  UIText& unit = Text(scene, h, "SpeedUnit", "km/h", kBottom, {110, 50}, {168, 50}, 30);
  unit.alignment = TextAnchor::MiddleLeft;
  unit.color = kCaption;
  UIText& fuel = Text(scene, h, "FuelCaption", "FUEL", kTop, {110, 40}, {-512, -38}, 28);
  fuel.alignment = TextAnchor::MiddleRight;
  fuel.color = kCaption;
  UIText& extra = Text(scene, h, "ExtraFuelCaption", "BONUS", kTop, {120, 34}, {240, -82}, 24);
  extra.color = Color{1.0f, 0.92f, 0.4f, 0.95f};
  HudCaptions& captions = Widget(scene, h, "HudCaptions", {0.5f, 0.5f}, {10, 10}).AddComponent<HudCaptions>();
  // The component does nothing until this reference is set, and it skips either caption whose own
  // reference is empty.
  captions.game = Ref<GameManager>(gm);
  captions.gear = Text(scene, h, "GearText", "", kBottom, {80, 70}, {-160, 45}, 48);
  captions.sirenState = Text(scene, h, "SirenState", "OFF", kRight, {90, 40}, {-220, -48}, 24);
  // The keys of the desktop and the pad, small in a corner of their buttons.
  const std::tuple<const char*, InputAction, const char*> kHints[] = {{"Camera", InputAction::Camera, "Y"},
                                                                      {"Reset", InputAction::Reset, "X"},
                                                                      {"Siren", InputAction::Siren, "B"},
                                                                      {"Pause", InputAction::Pause, "Start"}};
  // The names must equal those given in BuildDrivingScreen. One that matches no button is passed
  // over without a message.
  for (const auto& [button, action, pad] : kHints) {
    // The new label is parented to the button, not to the panel, so the list being walked does not
    // change during the loop.
    for (SceneNode* child : h.children()) {
      if (child->owner().name() != button) continue;
      // Only the first key bound to the action is shown. If that key is named C, the camera button
      // reads "C / Y"; with no key bound, just "Y". The bindings are read once, so a later change
      // appears when the scene is next built.
      const Key key = KeyBindings::Current().keys(action)[0];
      const std::string hint = key == Key::None ? std::string(pad) : std::string(KeyName(key)) + " / " + pad;
      UIText& label = Text(scene, *child, "KeyHint", hint, {1.0f, 0.0f}, {100, 26}, {-6, 4}, 20);
      label.alignment = TextAnchor::LowerRight;
      label.color = Color{1.0f, 1.0f, 1.0f, 0.75f};
    }
  }
}

// How the on-screen pedals and arrows show, from the settings.
void ApplyTouchControlsSetting(GameManager& gm) {
  OnScreenControls* controls = gm.onScreenControls.get();
  if (!controls) return;
  const std::string& mode = Settings::Current().touchControls;
  // Any value other than "always" and "never", an empty or misspelt one included, means automatic.
  controls->visibility = mode == "always"  ? OnScreenControls::Visibility::kAlways
                         : mode == "never" ? OnScreenControls::Visibility::kNever
                                           : OnScreenControls::Visibility::kAuto;
}

void BuildDialogs(Scene& scene, SceneNode& canvas, GameManager& gm) {
  const Color kDim{0.0f, 0.0f, 0.0f, 0.6f};
  constexpr Vector2 kCentre{0.5f, 0.5f};

  // The backdrop is black at 60 percent, so the halted drive stays visible behind the dialog.
  UIPanel& pause = Panel(scene, canvas, "PausePanel", false, kDim);
  Text(scene, pause.node(), "Title", "Paused", kCentre, {600, 100}, {0, 200}, 72);
  Button(scene, pause.node(), "Resume", "Resume", kCentre, {360, 100}, {0, 40}, "GameManager.Pause_Resume",
         Call(gm, &GameManager::Pause_Resume));
  Button(scene, pause.node(), "Home", "Garage", kCentre, {360, 100}, {0, -90}, "GameManager.BackToHome",
         Call(gm, &GameManager::BackToHome));
  // The main promotion banners, one per promotion screen.
  PromoBanners::AddButtons(scene, pause.node(), false, 3, {.offset = {0, -330}});
  gm.PausePanel = pause;

  UIPanel& quit = Panel(scene, canvas, "QuitPanel", false, kDim);
  Text(scene, quit.node(), "Question", "Do you want to quit?", kCentre, {900, 100}, {0, 200}, 60);
  // The texts "Yes", "No" and "Rate" are how Quit tells the buttons apart; the scripted "Quit"
  // operation passes its argument to the same method.
  Button(scene, quit.node(), "Yes", "Yes", kCentre, {260, 100}, {-300, 0}, "GameManager.Quit(Yes)",
         Call(gm, &GameManager::Quit, "Yes"));
  Button(scene, quit.node(), "No", "No", kCentre, {260, 100}, {0, 0}, "GameManager.Quit(No)",
         Call(gm, &GameManager::Quit, "No"));
  Button(scene, quit.node(), "Rate", "Rate us", kCentre, {260, 100}, {300, 0}, "GameManager.Quit(Rate)",
         Call(gm, &GameManager::Quit, "Rate"));
  // The number of banners comes from the promotion manager's own limit, so the two stay in step.
  PromoBanners::AddButtons(scene, quit.node(), true, IAS_Manager::Backscreen_AdLimit, {.offset = {0, -260}});
  gm.QuitPanel = quit;

  // Children 2 and 3 are the controls the refill reveals.
  UIPanel& fuel = Panel(scene, canvas, "Fuel_Panel", false, kDim);
  // Children count from 0 in the order they are made here: Title, RefillGauge, Refuel, Home, Hint.
  // A new widget must go after Home, or the numbers 2 and 3 would point at other controls.
  Text(scene, fuel.node(), "Title", "Out of fuel", kCentre, {800, 100}, {0, 260}, 72);
  gm.fill_img_on_panel =
      Gauge(scene, fuel.node(), "RefillGauge", "fuel_bar", kCentre, {700, 60}, {0, 120}, Color::green());
  Button(scene, fuel.node(), "Refuel", "Refuel", kCentre, {360, 100}, {-220, -60},
         "GameManager.OnClickFuelFill", Call(gm, &GameManager::OnClickFuelFill));
  Button(scene, fuel.node(), "Home", "Garage", kCentre, {360, 100}, {220, -60}, "GameManager.BackToHome",
         Call(gm, &GameManager::BackToHome));
  Text(scene, fuel.node(), "Hint", "Watch a video on the road for an extra tank", kCentre, {1000, 60},
       {0, -220}, 32);
  gm.Fuel_Panel = fuel;

  // Unlike the dialogs, this and the black screen below are fully opaque and hide the drive
  // completely.
  UIPanel& loading = Panel(scene, canvas, "loading_advert_panel", false, Color::black());
  Text(scene, loading.node(), "Loading", "Loading...", kCentre, {600, 100}, {}, 60);
  gm.loading_advert_panel = loading;

  gm.blackScreen = Panel(scene, canvas, "blackScreen", false, Color::black());
}

// ---------------------------------------------------------------------------
// The world.

void BuildPickups(Scene& scene) {
  // Raised before use, so the objects are named Cash1 to Cash5.
  int n = 0;
  for (const Vector3& p : kCashPoints) {
    SceneObject& cash = scene.CreateObject("Cash" + std::to_string(++n));
    cash.SetTag("Pickup");
    cash.SetLayer(std::string_view("Pickup"));
    cash.node().SetPosition(p);
    SphereCollider& trigger = cash.AddComponent<SphereCollider>();
    // The same tag, layer and trigger set-up as the city's pickups, so cash on the test ground is
    // found in the same way.
    trigger.SetRadius(kPickupRadius);
    trigger.SetTrigger(true);
    Looks::AddCoin(cash, 0.6f, Color{1.0f, 0.85f, 0.1f});
  }
}

// Stands in for the city's water and respawn points when no map could be loaded, so falling in can
// be tried on the flat ground too.
void BuildWater(Scene& scene, GameManager& gm) {
  SceneObject& water = scene.CreateObject("Water");
  water.SetLayer(std::string_view("Water"));
  water.node().SetPosition(kWaterCenter);
  BoxCollider& volume = water.AddComponent<BoxCollider>();
  volume.SetSize(kWaterSize);
  volume.SetTrigger(true);
  water.AddComponent<WaterVolume>();
  const Vector3 surface{kWaterSize.x, 0.1f, kWaterSize.z};
  SceneObject& look = scene.CreateObject("WaterSurface", &water.node());
  // 3 - 0.6 = 2.4 m above the volume's centre, which is y = -0.6 in the world. The drawn water
  // thus lies a little below the rim of the ground, while the trigger reaches up to y = 0.
  look.node().SetLocalPosition({0.0f, kWaterSize.y * 0.5f - 0.6f, 0.0f});
  Looks::AddBox(look, surface, Color{0.1f, 0.3f, 0.6f, 0.8f});

  // The bed under the water, so a car that falls in comes to rest.
  SceneObject& bed = scene.CreateObject("WaterBed");
  bed.SetLayer(std::string_view("Ground"));
  // The centre lies 3 + 1 = 4 m below the water's, at y = -7. With a thickness of 2 m the bed's
  // top is at -6, exactly the bottom of the volume.
  bed.node().SetPosition(kWaterCenter - Vector3{0.0f, kWaterSize.y * 0.5f + 1.0f, 0.0f});
  bed.AddComponent<BoxCollider>().SetSize({kWaterSize.x, 2.0f, kWaterSize.z});

  int n = 0;
  for (const Vector3& p : kRespawnPoints) {
    SceneObject& point = scene.CreateObject("Respawn" + std::to_string(++n));
    point.node().SetPosition(p);
    // Listed from left to right, in the order of the table.
    gm.Respawn_Objects.emplace_back(point);
  }
}

// The baked city (assets/city.json) with its traffic network, water and respawn
// points. A map that cannot be read is logged and the drive starts on the flat
// ground instead, with no traffic network rather than a broken one.
void BuildWorld(Scene& scene, GameManager& gm, TrafficLaneManager& traffic, SceneObject& start,
                SceneObject& camera) {
  MapLoadResult loaded = LoadCityMap();
  // The start point and the camera keep the poses Build gave them, and the traffic manager is left
  // without a network.
  if (!loaded.ok) {
    Log::Error("The city could not be loaded: " + loaded.error);
    GamePlayScene::BuildGround(scene);
    BuildPickups(scene);
    BuildWater(scene, gm);
    return;
  }
  CityObjects city = BuildCity(scene, loaded.map);
  AddCityDrawDistances(camera);
  // One city means one entry, and the count beside it has to agree with the list.
  traffic.TrafficData = {city.traffic};
  traffic.MapCount = 1;
  // The mask is made from the layer's name, so road surfaces in the map must carry exactly the
  // layer "Road".
  traffic.RoadLayer = Layers::GetMask({"Road"});
  // BuildCity places plain trigger boxes and bare points; the game's own behaviour is attached to
  // them here.
  for (SceneObject* water : city.water) water->AddComponent<WaterVolume>();
  for (SceneObject* point : city.respawnPoints) gm.Respawn_Objects.emplace_back(*point);
  const Quaternion facing = Quaternion::Euler(0.0f, city.playerYaw, 0.0f);
  start.node().SetPositionAndRotation(city.playerStart, facing);
  // The offset is turned with the car's heading, so the camera starts 2 m up and 6 m behind
  // whichever way the car faces. At a yaw of 90 degrees it is moved 6 m along -x instead of -z.
  camera.node().SetPosition(city.playerStart + facing * Vector3{0.0f, 2.0f, -6.0f});
}

}  // namespace

void GamePlayScene::BuildGround(Scene& scene) {
  SceneObject& ground = scene.CreateObject("Ground");
  // The slab lies on "Road", the layer the city's roads use, and not on "Ground" like the bed
  // under the water.
  ground.SetLayer(std::string_view("Road"));
  // Lowered by half its thickness, 1 m, so that its top is at y = 0, the height the start and cash
  // points are measured from.
  ground.node().SetPosition({0.0f, -kGroundThickness * 0.5f, 0.0f});
  const Vector3 size{kGroundSize, kGroundThickness, kGroundSize};
  ground.AddComponent<BoxCollider>().SetSize(size);
  Looks::AddBox(ground, size, Color{0.25f, 0.25f, 0.27f});
}

void GamePlayScene::Build(Scene& scene) {
  // Managers the controller reaches through their static references. The advert
  // manager normally arrives from the garage and outlives scenes; this copy only
  // stays when the drive starts without one.
  ConfigureAdManager(scene.CreateObject("AdManager").AddComponent<AdManager>());
  PromoBanners::AddManager(scene);
  TrafficLaneManager& traffic = scene.CreateObject("TrafficLaneManager").AddComponent<TrafficLaneManager>();
  // The city's traffic: the five vehicle kinds with their damage effects, and the
  // player's siren, which they make way for.
  TrafficTemplates::ApplyTo(traffic);
  TrafficEffects::ApplyTo(traffic);
  // A crash knocks a vehicle off its lane and it drives itself back, unless the
  // settings choose another reaction.
  const std::string& reaction = Settings::Current().trafficActionWhenHit;
  // An unknown name yields an empty result, which is logged and replaced below, so a typing
  // mistake in the settings never stops the scene from being built.
  if (std::optional<ActionWhenHit> action = Settings::ParseActionWhenHit(reaction)) {
    traffic.TrafficActionWhenHit = *action;
  } else {
    Log::Error("Settings: unknown trafficActionWhenHit '" + reaction +
               "'; the traffic uses SmartAIDynamicallyRejoin");
    traffic.TrafficActionWhenHit = ActionWhenHit::SmartAIDynamicallyRejoin;
  }
  // F3 shows the traffic's lanes, calculation modes, blockages and ray casts.
  scene.CreateObject("TrafficDebugView").AddComponent<TrafficDebugView>();

  // The controller comes before the driving controls, so its start-up creates the
  // car before they look for it.
  SceneObject& controller = scene.CreateObject("GameManager");
  AudioSource& clicks = controller.AddComponent<AudioSource>();
  // The source serves the button clicks, so it must stay silent until a click is played.
  clicks.playOnAwake = false;
  // Created before the canvas, because the interface builders write into this object and bind
  // their buttons to it.
  GameManager& gm = controller.AddComponent<GameManager>();
  gm.click = AudioClip::Create("click", kClickLength);
  gm.PlayerCars = PlayerCars::Templates();
  gm.StorePageURL = Settings::Current().storePageUrl;
  // Only the exact text "1" turns the demo driver on; "true" or "yes" leaves it off.
  if (Settings::Current().demoDriver == "1") controller.AddComponent<DemoDriver>();

  SceneObject& start = scene.CreateObject("PositionToCreatePlayer");
  // A provisional pose for the flat ground; when the city loads, BuildWorld replaces it with the
  // map's start.
  start.node().SetPosition(kStart);
  gm.PositionToCreatePlayer = start;
  gm.ObjForTraffic = scene.CreateObject("ObjForTraffic");

  SceneObject& camera = scene.CreateObject("MainCamera");
  // 2 m above and 6 m behind the start, at (0, 3, -6). It applies to the flat ground only, as the
  // city sets its own.
  camera.node().SetPosition(kStart + Vector3{0.0f, 2.0f, -6.0f});
  Looks::AddCamera(camera);
  camera.AddComponent<AudioListener>();
  camera.AddComponent<ChaseCamera>();
  gm.MainCamera = camera;

  SceneObject& canvas = scene.CreateObject("Canvas");
  canvas.SetLayer(std::string_view("UI"));
  canvas.AddComponent<UIRect>().SetStretched();
  BuildDrivingScreen(scene, canvas.node(), gm);
  // The captions are added inside the panel just built, so they are shown and hidden together with
  // the driving screen.
  if (UIPanel* hud = gm.GamePlayPanel.get()) AddHudCaptions(scene, hud->node(), gm);
  ApplyTouchControlsSetting(gm);
  BuildDialogs(scene, canvas.node(), gm);

  // Comes last since it needs the start point and the camera to exist: with a city it moves both.
  BuildWorld(scene, gm, traffic, start, camera);
}

void GamePlayScene::Register(SceneManager& scenes) {
  // The function itself is handed over, not a finished scene, so nothing is built at this point.
  scenes.Register(kName, &GamePlayScene::Build);
  PromoBanners::RegisterOperations();
  RegisterPoliceLightOperations();
  RegisterPropOperations();

  using Op = void (GameManager::*)();
  // Operations without an argument. The text is the name a script uses and must be kept as
  // spelled, "PoiceSirenSetting" included, or existing scripts would no longer find it.
  const std::pair<const char*, Op> plain[] = {
      {"Pause_Resume", &GameManager::Pause_Resume},
      {"ChangeCamera", &GameManager::ChangeCamera},
      {"ResetCar", &GameManager::ResetCar},
      {"PoiceSirenSetting", &GameManager::PoiceSirenSetting},
      {"BackToHome", &GameManager::BackToHome},
      {"DestroyTraffic", &GameManager::DestroyTraffic},
      {"DestroyBanner", &GameManager::DestroyBanner},
      {"WatchRewardVideoAD", &GameManager::WatchRewardVideoAD},
      {"OnClickFuelFill", &GameManager::OnClickFuelFill},
      {"show_ad", &GameManager::show_ad},
      {"RewardForFuel", &GameManager::RewardForFuel},
      {"DroppedIntoWater", &GameManager::DroppedIntoWater},
  };
  // The method pointer is copied into each closure under its own name, because C++17 does not let
  // a lambda capture a structured binding directly. The copy also lets the closure outlive this
  // local table.
  for (const auto& [name, op] : plain)
    Operations::Register<GameManager>("GameManager", name,
                                      [op = op](GameManager& gm, const std::string&) { (gm.*op)(); });
  // Quit and ChangeControl stand apart from the table because they need the script's text, which
  // is passed on unchanged.
  Operations::Register<GameManager>("GameManager", "Quit",
                                    [](GameManager& gm, const std::string& arg) { gm.Quit(arg); });
  Operations::Register<GameManager>("GameManager", "ChangeControl",
                                    [](GameManager& gm, const std::string& arg) { gm.ChangeControl(arg); });
}

}  // namespace pc
