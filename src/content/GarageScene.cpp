/*
 * Builds the menu and garage scene in code and publishes the menu controller's operations by name.
 * Build creates the controller early, then the showroom, the display cars, the cameras and the
 * canvas, storing a reference to each part the controller needs in its fields. The controller has
 * to exist before the panels, because each button binds one of its member functions while it is
 * being made. At run time control flows the other way: a click or a shortcut key calls into the
 * controller. Register runs apart from Build, giving the scene manager the builder and listing the
 * controller's operations so that they can also be called by name.
 */
#include "content/GarageScene.h"

#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "ads/AdManager.h"
#include "content/AdSettings.h"
#include "content/CarTable.h"
#include "content/Looks.h"
#include "content/PlayerCars.h"
#include "content/PromoBanners.h"
#include "content/Settings.h"
#include "menu/MainMenu_handler.h"
#include "platform/anim/TextAnimation.h"
#include "platform/audio/AudioClip.h"
#include "platform/audio/AudioListener.h"
#include "platform/audio/AudioSource.h"
#include "platform/core/Engine.h"
#include "platform/core/Operations.h"
#include "platform/input/Input.h"
#include "platform/render/Camera.h"
#include "platform/render/LensFlare.h"
#include "platform/render/Material.h"
#include "platform/render/MeshBuilder.h"
#include "platform/render/MeshRenderer.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/UIPanel.h"
#include "platform/ui/UIRect.h"
#include "platform/ui/UIText.h"
#include "promo/IAS_Manager.h"

namespace pc {

namespace {

// [Units: s] length of the button click sound.
constexpr float kClickLength = 0.12f;
// [Units: deg/s] how fast the turntable turns the car on show.
constexpr float kTurntableSpeed = 12.0f;

// Turns its object about the vertical axis on the game clock.
class Turntable : public Component {
 public:
  // At the default of 12 degrees per second a full turn takes 30 seconds.
  float degreesPerSecond = kTurntableSpeed;
  // Scaling the step by the frame time keeps the speed independent of the frame rate: at 60 frames
  // per second the default gives 0.2 degrees a frame. Only the local rotation changes, so objects
  // parented to this node turn with it.
  void Update() override {
    node().SetLocalRotation(node().localRotation() *
                            Quaternion::Euler(0.0f, degreesPerSecond * Time::deltaTime(), 0.0f));
  }
};

// Keyboard shortcuts of the desktop build for the menu's controls: Enter plays,
// G opens the garage, the arrow keys step through the cars. The back key stays
// with the controller.
class MenuKeys : public Component {
 public:
  // The controller is looked up on this component's own object every frame, so both must sit on
  // the same object; without a controller the keys do nothing.
  void Update() override {
    MainMenu_handler* m = GetComponent<MainMenu_handler>();
    if (!m) return;
    // The menu panel can still be showing beneath the quit question, so both are tested; otherwise
    // Enter would start the game while the question is open. A panel reference that was never set
    // counts as not showing.
    const bool menu =
        m->MainMenu_Panel && m->MainMenu_Panel->showing() && !(m->Quit_panel && m->Quit_panel->showing());
    // Both states are read before any key is handled, so a G press that opens the garage does not
    // let an arrow key act on it in the same frame.
    const bool garage = m->GaragePanel && m->GaragePanel->showing();
    if (menu && Input::GetKeyDown(Key::Enter)) m->OnClick_Play();
    if (menu && Input::GetKeyDown(Key::G)) m->MenuToGarage();
    if (garage && Input::GetKeyDown(Key::RightArrow)) m->Next();
    if (garage && Input::GetKeyDown(Key::LeftArrow)) m->Previous();
  }
};

// ---------------------------------------------------------------------------
// Interface building blocks. The canvas is 1920 × 1080, origin lower-left, y up.

constexpr Vector2 kCentre{0.5f, 0.5f};
// Anchors are fractions of the parent's rectangle with y up, so the top edge is y = 1. Offsets are
// added from there, which is why items anchored to the top use a negative y to move down into
// view.
constexpr Vector2 kTopLeft{0.0f, 1.0f};
constexpr Vector2 kTopRight{1.0f, 1.0f};
constexpr Vector2 kBottom{0.5f, 0.0f};
constexpr Vector2 kLeft{0.0f, 0.5f};
constexpr Vector2 kRight{1.0f, 0.5f};

const Color kBlue{0.15f, 0.36f, 0.72f};
const Color kGreen{0.16f, 0.58f, 0.28f};
const Color kRed{0.75f, 0.16f, 0.16f};
const Color kOrange{0.93f, 0.6f, 0.08f};
const Color kGrey{0.28f, 0.3f, 0.38f, 0.92f};
// The alpha of 0.6 leaves the screen behind a dialog visible but darkened.
const Color kDim{0.0f, 0.0f, 0.0f, 0.6f};

SceneObject& Widget(Scene& scene, SceneNode& parent, const char* name, Vector2 anchor, Vector2 size,
                    Vector2 offset = {}) {
  // The rectangle is placed relative to the parent, so a widget made under a button moves and
  // hides with that button. Nothing is drawn until the caller adds an image or a text to the
  // returned object.
  SceneObject& obj = scene.CreateObject(name, &parent);
  obj.SetLayer(std::string_view("UI"));
  obj.AddComponent<UIRect>().SetAnchored(anchor, size, offset);
  return obj;
}

UIPanel& Panel(Scene& scene, SceneNode& parent, const char* name, bool showing,
               std::optional<Color> background = std::nullopt) {
  SceneObject& obj = scene.CreateObject(name, &parent);
  obj.SetLayer(std::string_view("UI"));
  // A panel fills its parent by default; a caller that wants a smaller box sets the rectangle
  // again afterwards, as the message box does.
  obj.AddComponent<UIRect>().SetStretched();
  UIPanel& panel = obj.AddComponent<UIPanel>();
  panel.background = background;
  // The active state is set last, once the panel's own components are in place. Callers go on
  // adding children to a hidden panel, and these appear when it is activated.
  obj.SetActive(showing);
  return panel;
}

UIText& Text(Scene& scene, SceneNode& parent, const char* name, std::string text, Vector2 anchor,
             Vector2 size, Vector2 offset = {}, int fontSize = 40) {
  // The label is returned so that the caller can set its alignment or store it in the controller.
  // Labels whose text is only known at run time are created with an empty string.
  UIText& label = Widget(scene, parent, name, anchor, size, offset).AddComponent<UIText>(std::move(text));
  label.fontSize = fontSize;
  return label;
}

using Op = void (MainMenu_handler::*)();

// Wraps a member function as a click handler. The closure holds a Ref rather than a plain
// reference and tests it at the moment of the click, so a click that comes after the controller is
// gone does nothing.
std::function<void()> Call(MainMenu_handler& menu, Op op) {
  return [handler = Ref<MainMenu_handler>(menu), op] {
    if (handler) (handler.get()->*op)();
  };
}

// A button showing `caption` that calls the controller's operation `op`, listed
// as "MainMenu_handler.<operation>" in dumps.
UIButton& Button(Scene& scene, SceneNode& parent, const char* name, const char* caption, Vector2 anchor,
                 Vector2 size, Vector2 offset, Color tint, MainMenu_handler& menu, const char* operation,
                 Op op) {
  SceneObject& obj = Widget(scene, parent, name, anchor, size, offset);
  UIImage& box = obj.AddComponent<UIImage>();
  box.sprite = "button";
  box.color = tint;
  // The caption sits on the same object as the image and the button, so all three share one
  // rectangle.
  obj.AddComponent<UIText>(caption).fontSize = 36;
  UIButton& button = obj.AddComponent<UIButton>();
  // The listed name comes from `operation` and the call from `op`. The compiler cannot check that
  // the two agree, so change them together.
  button.onClick.AddListener(std::string("MainMenu_handler.") + operation, Call(menu, op));
  return button;
}

// ---------------------------------------------------------------------------
// The panels.

void BuildMenu(Scene& scene, SceneNode& canvas, MainMenu_handler& m) {
  UIPanel& menu = Panel(scene, canvas, "MainMenu_Panel", false);
  SceneNode& n = menu.node();
  Text(scene, n, "Title", "PATROL CITY", kTopLeft, {900, 120}, {60, -60}, 96).alignment =
      TextAnchor::MiddleLeft;
  Button(scene, n, "Play", "Play", kLeft, {420, 130}, {60, 150}, kGreen, m, "OnClick_Play",
         &MainMenu_handler::OnClick_Play);
  Button(scene, n, "Garage", "Garage", kLeft, {420, 100}, {60, 10}, kBlue, m, "MenuToGarage",
         &MainMenu_handler::MenuToGarage);
  Button(scene, n, "RateUs", "Rate us", kLeft, {200, 90}, {60, -110}, kOrange, m, "Rate_us",
         &MainMenu_handler::Rate_us);
  Button(scene, n, "MoreGames", "More games", kLeft, {200, 90}, {280, -110}, kGrey, m, "MoreGames",
         &MainMenu_handler::MoreGames);
  Button(scene, n, "Quit", "Quit", kLeft, {200, 90}, {60, -220}, kRed, m, "Quit", &MainMenu_handler::Quit);
  // The button is kept in a variable because the lamp below is created as its child.
  UIButton& sound = Button(scene, n, "Sound", "Sound", kLeft, {200, 90}, {280, -220}, kGrey, m,
                           "SoundSetting", &MainMenu_handler::SoundSetting);
  // The switch's "on" mark: a green lamp in the button's corner.
  UIImage& on =
      Widget(scene, sound.node(), "SoundOn", {1.0f, 1.0f}, {30, 30}, {-12, -12}).AddComponent<UIImage>();
  on.sprite = "button";
  on.color = Color{0.3f, 0.95f, 0.35f};
  m.SoundOn = on;
  // The publisher's other games, beside the menu's buttons.
  PromoBanners::AddButtons(scene, n, false, 3,
                           {.anchor = {0.7f, 0.0f}, .offset = {0, 95}, .size = {240, 120}});
  m.MainMenu_Panel = menu;
}

// Whatever depends on the car on show is left empty or at zero here and handed to the controller
// through its fields.
void BuildGarage(Scene& scene, SceneNode& canvas, MainMenu_handler& m) {
  UIPanel& garage = Panel(scene, canvas, "GaragePanel", false);
  SceneNode& n = garage.node();
  Text(scene, n, "Title", "GARAGE", kTopLeft, {600, 100}, {60, -60}, 80).alignment = TextAnchor::MiddleLeft;
  m.CarName = Text(scene, n, "CarName", "", Vector2{0.5f, 1.0f}, {900, 80}, {0, -160}, 56);
  Button(scene, n, "Previous", "<", kLeft, {130, 160}, {40, 0}, kGrey, m, "Previous",
         &MainMenu_handler::Previous);
  Button(scene, n, "Next", ">", kRight, {130, 160}, {-40, 0}, kGrey, m, "Next", &MainMenu_handler::Next);
  // This button and the select button below have the same anchor, size and offset, so they cover
  // the same spot and only one of them should be visible at a time.
  m.buy_button = Button(scene, n, "buy_button", "Unlock", kBottom, {420, 110}, {-240, 60}, kOrange, m,
                        "Purchase_vehical", &MainMenu_handler::Purchase_vehical);
  m.car_select_button = Button(scene, n, "car_select_button", "Select", kBottom, {420, 110}, {-240, 60},
                               kGreen, m, "Select_vehicle", &MainMenu_handler::Select_vehicle);
  // The video button mirrors the pair on the left: centres 480 apart with widths of 420 leave a
  // gap of 60.
  UIButton& video = Button(scene, n, "VideoAdBtn", "Watch a video", kBottom, {420, 110}, {240, 60}, kBlue, m,
                           "WatchRewardVideoAD", &MainMenu_handler::WatchRewardVideoAD);
  m.VideoAdBtn = video;
  // The video goal and progress ride on the video control, so they hide with it.
  m.VideosToWatch = Text(scene, video.node(), "VideosToWatch", "", {0.5f, 1.0f}, {900, 44}, {0, 130}, 30);
  // The track and the fill share one rectangle, so the track shows wherever the fill does not
  // reach. Any change to size or offset has to be made to both.
  UIImage& track =
      Widget(scene, video.node(), "VideosTrack", {0.5f, 1.0f}, {420, 26}, {0, 40}).AddComponent<UIImage>();
  track.color = Color{0.1f, 0.1f, 0.12f, 0.8f};
  UIImage& fill =
      Widget(scene, video.node(), "VideosFillImg", {0.5f, 1.0f}, {420, 26}, {0, 40}).AddComponent<UIImage>();
  // A filled image draws only a fraction of its width: with an amount of 0.6, 252 of the 420 units
  // are covered.
  fill.type = ImageType::Filled;
  fill.fillMethod = FillMethod::Horizontal;
  fill.color = Color{0.3f, 0.85f, 0.35f};
  fill.SetFillAmount(0.0f);
  m.VideosFillImg = fill;
  m.VideosWatched = Text(scene, video.node(), "VideosWatched", "", {0.5f, 1.0f}, {300, 40}, {0, 84}, 30);
  Button(scene, n, "Back", "Back", kTopRight, {200, 90}, {-40, -40}, kGrey, m, "GarageToMenu",
         &MainMenu_handler::GarageToMenu);

  // The rating offer for car 1; hidden when the scene starts.
  UIPanel& rate = Panel(scene, n, "rate_to_unlock", false, kDim);
  Text(scene, rate.node(), "Offer", "Rate the game to unlock this car", kCentre, {900, 80}, {0, 100}, 48);
  Button(scene, rate.node(), "RateToUnlock", "Rate us", kCentre, {360, 100}, {0, -40}, kOrange, m,
         "Rate_game_to_unlock_bike", &MainMenu_handler::Rate_game_to_unlock_bike);
  m.rate_to_unlock = rate;
  m.GaragePanel = garage;
}

// These panels are children of the canvas, not of the menu or the garage, so each can be shown
// whichever of those two is active.
void BuildDialogs(Scene& scene, SceneNode& canvas, MainMenu_handler& m) {
  // The message box; its child 0 types the message out.
  UIPanel& box = Panel(scene, canvas, "InstructionText", false);
  // Replaces the stretched rectangle from Panel with a strip near the top of the screen.
  box.GetComponent<UIRect>()->SetAnchored(Vector2{0.5f, 1.0f}, {1100, 90}, {0, -260});
  box.background = Color{0.05f, 0.06f, 0.1f, 0.82f};
  // This has to stay the first child made under the box; one created before it would take index 0.
  SceneObject& line = Widget(scene, box.node(), "Message", kCentre, {1060, 80});
  line.AddComponent<UIText>().fontSize = 40;
  line.AddComponent<TextAnimation>();
  m.InstructionText = box;

  UIPanel& quit = Panel(scene, canvas, "Quit_panel", false, kDim);
  Text(scene, quit.node(), "Question", "Do you want to quit?", kCentre, {900, 100}, {0, 160}, 60);
  Button(scene, quit.node(), "Yes", "Yes", kCentre, {260, 100}, {-160, 0}, kRed, m, "Quit_Yes",
         &MainMenu_handler::Quit_Yes);
  // "No" calls the same operation as the menu's Quit button, so Quit has to work both with the
  // question closed and with it open.
  Button(scene, quit.node(), "No", "No", kCentre, {260, 100}, {160, 0}, kGreen, m, "Quit",
         &MainMenu_handler::Quit);
  // As children of the quit panel, these banners are visible only while the question is.
  PromoBanners::AddButtons(scene, quit.node(), true, IAS_Manager::Backscreen_AdLimit, {.offset = {0, -260}});
  m.Quit_panel = quit;

  // The background is opaque, unlike the dimmed dialogs, so nothing of the scene shows behind the
  // advert's loading text.
  UIPanel& advert = Panel(scene, canvas, "loading_advert_panel", false, Color::black());
  Text(scene, advert.node(), "Loading", "Loading...", kCentre, {600, 100}, {}, 60);
  m.loading_advert_panel = advert;

  UIPanel& loading = Panel(scene, canvas, "Laoding_panel", false, Color{0.04f, 0.05f, 0.08f, 1.0f});
  Text(scene, loading.node(), "Loading", "Loading the city...", kCentre, {900, 100}, {}, 64);
  m.Laoding_panel = loading;

  // The one panel created showing; it covers the scene until it is hidden, while the rest wait
  // inactive.
  UIPanel& start = Panel(scene, canvas, "startpanel", true, Color{0.04f, 0.05f, 0.08f, 1.0f});
  Text(scene, start.node(), "Title", "PATROL CITY", kCentre, {1200, 160}, {0, 60}, 120);
  Text(scene, start.node(), "Subtitle", "Police patrol driving", kCentre, {900, 70}, {0, -60}, 44);
  m.startpanel = start;
}

// ---------------------------------------------------------------------------
// The showroom.

MeshRenderer& Slab(Scene& scene, const char* name, const Vector3& centre, const Vector3& size, Color color,
                   Color emission = Color::black()) {
  // Every slab gets a material of its own, named like the object, so recolouring one leaves the
  // others unchanged. The default black emission means no glow. The renderer is returned so that
  // the caller can turn its shadow off.
  SceneObject& obj = scene.CreateObject(name);
  obj.node().SetPosition(centre);
  auto paint = std::make_shared<Material>(name, color);
  paint->emissionColor = emission;
  return obj.AddComponent<MeshRenderer>(MeshBuilder::Box(size), paint);
}

// The floor, three walls with lamp strips along their tops, and the turntable
// with its lit rim in the middle; returns the turntable's node, which carries
// the display cars.
SceneNode& BuildShowroom(Scene& scene) {
  const Color lamp{1.0f, 0.97f, 0.9f};
  // Positions are centres, so a slab 0.1 thick at y = -0.05 has its top exactly at y = 0, the
  // level the rest of the room is measured from.
  Slab(scene, "Floor", {0.0f, -0.05f, 0.0f}, {30.0f, 0.1f, 30.0f}, Color{0.34f, 0.35f, 0.38f});
  // Walls 6 high are centred at y = 3 and so stand on the floor. The side towards positive z has
  // no wall, and the main camera looks in from there.
  Slab(scene, "BackWall", {0.0f, 3.0f, -9.0f}, {30.0f, 6.0f, 0.3f}, Color{0.78f, 0.8f, 0.84f});
  Slab(scene, "LeftWall", {-9.0f, 3.0f, 0.0f}, {0.3f, 6.0f, 30.0f}, Color{0.7f, 0.73f, 0.78f});
  Slab(scene, "RightWall", {9.0f, 3.0f, 0.0f}, {0.3f, 6.0f, 30.0f}, Color{0.7f, 0.73f, 0.78f});
  // A blue band with a yellow line along the walls, the force's colours.
  Slab(scene, "BackBand", {0.0f, 1.6f, -8.83f}, {30.0f, 0.5f, 0.05f}, Color{0.05f, 0.2f, 0.6f});
  // The wall's inner face is at z = -8.85. A strip 0.05 deep centred at -8.83 spans -8.855 to
  // -8.805, so its back is buried in the wall and its front stands clear, which avoids flicker
  // between coinciding faces.
  Slab(scene, "BackLine", {0.0f, 1.3f, -8.83f}, {30.0f, 0.08f, 0.05f}, Color{0.95f, 0.85f, 0.05f});
  Slab(scene, "LeftBand", {-8.83f, 1.6f, 0.0f}, {0.05f, 0.5f, 30.0f}, Color{0.05f, 0.2f, 0.6f});
  Slab(scene, "LeftLine", {-8.83f, 1.3f, 0.0f}, {0.05f, 0.08f, 30.0f}, Color{0.95f, 0.85f, 0.05f});
  // The strip glows through its emission colour and casts no shadow.
  Slab(scene, "BackLamp", {0.0f, 5.3f, -8.8f}, {24.0f, 0.14f, 0.06f}, Color::white(), lamp).castShadows =
      false;
  Slab(scene, "LeftLamp", {-8.8f, 5.3f, 0.0f}, {0.06f, 0.14f, 24.0f}, Color::white(), lamp).castShadows =
      false;

  SceneObject& rim = scene.CreateObject("TurntableRim");
  auto glow = std::make_shared<Material>("TurntableRim", Color{0.6f, 0.75f, 1.0f});
  glow->emissionColor = Color{0.25f, 0.4f, 0.8f};
  // The rim's radius of 3.55 against the disc's 3.4 leaves a lit ring 0.15 wide. It spans y = 0 to
  // 0.03 while the disc reaches 0.05, so the disc stands slightly above it.
  rim.AddComponent<MeshRenderer>(MeshBuilder::Cylinder(3.55f, 0.03f, 64, Axis::Y), glow).castShadows = false;
  rim.node().SetPosition({0.0f, 0.015f, 0.0f});

  SceneObject& table = scene.CreateObject("Turntable");
  // This node has no mesh; it is the pivot at the room's centre, and the disc and the display cars
  // hang from it so that one rotation turns them all.
  table.node().SetPosition(Vector3::zero());
  auto disc = std::make_shared<Material>("Turntable", Color{0.16f, 0.17f, 0.2f});
  SceneObject& top = scene.CreateObject("TurntableTop", &table.node());
  top.node().SetLocalPosition({0.0f, 0.03f, 0.0f});
  top.AddComponent<MeshRenderer>(MeshBuilder::Cylinder(3.4f, 0.04f, 64, Axis::Y), disc);
  table.AddComponent<Turntable>();
  return table.node();
}

}  // namespace

// Makes one offer for each table entry, in table order and with none left out, so an offer's index
// equals its entry's index. The values are given by position and must follow the field order of
// GarageCar.
std::vector<GarageCar> GarageScene::Offers() {
  std::vector<GarageCar> offers;
  for (const CarTableEntry& e : CarTable::Entries())
    offers.push_back({e.kind, e.price, e.videoGoal, e.unlockKey, e.lockMessage});
  return offers;
}

// The controller's fields are filled piece by piece as the parts are made, so it is complete only
// when this function returns.
void GarageScene::Build(Scene& scene) {
  // The advert manager made here outlives the scene and serves the city too.
  ConfigureAdManager(scene.CreateObject("AdManager").AddComponent<AdManager>());
  PromoBanners::AddManager(scene);

  SceneObject& controller = scene.CreateObject("MainMenu_handler");
  AudioSource& clicks = controller.AddComponent<AudioSource>();
  // Keeps the source silent when the scene loads.
  clicks.playOnAwake = false;
  MainMenu_handler& menu = controller.AddComponent<MainMenu_handler>();
  menu.button_sound = AudioClip::Create("click", kClickLength);
  menu.StorePageURL = Settings::Current().storePageUrl;
  menu.DeveloperPageURL = Settings::Current().developerPageUrl;
  menu.carOffers = Offers();
  controller.AddComponent<MenuKeys>();

  SceneNode& turntable = BuildShowroom(scene);
  int index = 0;
  for (const Template& car : PlayerCars::DisplayTemplates()) {
    // Parenting to the turntable with no offset puts every car on the same spot, so two active
    // cars would overlap.
    SceneObject& shown = Instantiate(car, Vector3::zero(), Quaternion::identity(), &turntable);
    // The menu shows the stored car when it wakes; until then only car 0.
    shown.SetActive(index++ == 0);
    // Inactive cars are added too, so an index into this list is also the index of the display
    // template.
    menu.cars.emplace_back(shown);
  }

  SceneObject& camera = scene.CreateObject("MainCamera");
  const Vector3 eye{6.0f, 2.6f, 7.4f};
  camera.node().SetPosition(eye);
  // The direction is target minus eye, (-6, -1.4, -7.4), which looks about 8 degrees downwards at
  // a point 1.2 above the turntable's centre.
  camera.node().SetRotation(Quaternion::LookRotation(Vector3{0.0f, 1.2f, 0.0f} - eye));
  Looks::AddCamera(camera);
  // These settings must follow AddCamera, since the camera component is fetched and used without a
  // null test.
  camera.GetComponent<Camera>()->fieldOfView = 42.0f;
  camera.GetComponent<Camera>()->clearColor = Color{0.12f, 0.13f, 0.16f, 1.0f};
  camera.AddComponent<AudioListener>();
  menu.MainCamera = camera;
  // The testing camera looks down on the turntable.
  SceneObject& test = scene.CreateObject("TestCamera");
  test.node().SetPosition({0.0f, 12.0f, 0.01f});
  // The small z part keeps the view direction from being exactly parallel to the up axis, where a
  // look rotation has no definite roll. Over the 12 units down it shifts the aim by 0.012, so the
  // view still lands almost on the centre.
  test.node().SetRotation(Quaternion::LookRotation(Vector3{0.0f, -1.0f, -0.001f}));
  test.AddComponent<Camera>();
  // Left inactive, so the scene starts with the main camera alone.
  test.SetActive(false);
  menu.TestCamera = test;

  SceneObject& canvas = scene.CreateObject("Canvas");
  canvas.SetLayer(std::string_view("UI"));
  canvas.AddComponent<UIRect>().SetStretched();
  // The cash label hangs from the canvas itself, so it stays when the menu and garage panels are
  // switched. Its offset places it below the garage's Back button in the same corner.
  menu.Cash_text = Text(scene, canvas.node(), "Cash_text", "", kTopRight, {360, 80}, {-40, -150}, 52);
  menu.Cash_text->alignment = TextAnchor::MiddleRight;
  BuildMenu(scene, canvas.node(), menu);
  BuildGarage(scene, canvas.node(), menu);
  BuildDialogs(scene, canvas.node(), menu);
}

void GarageScene::Register(SceneManager& scenes) {
  // Only the function's address is stored here; nothing is built by this call.
  scenes.Register(kName, &GarageScene::Build);

  // The table takes only operations without arguments, as Op demands. The names match those given
  // to the buttons; VideoAdReward and RewardForCar have no button in this scene and are reachable
  // here by name alone.
  const std::pair<const char*, Op> plain[] = {
      {"OnClick_Play", &MainMenu_handler::OnClick_Play},
      {"MenuToGarage", &MainMenu_handler::MenuToGarage},
      {"GarageToMenu", &MainMenu_handler::GarageToMenu},
      {"Quit", &MainMenu_handler::Quit},
      {"Quit_Yes", &MainMenu_handler::Quit_Yes},
      {"Rate_us", &MainMenu_handler::Rate_us},
      {"MoreGames", &MainMenu_handler::MoreGames},
      {"SoundSetting", &MainMenu_handler::SoundSetting},
      {"Next", &MainMenu_handler::Next},
      {"Previous", &MainMenu_handler::Previous},
      {"Purchase_vehical", &MainMenu_handler::Purchase_vehical},
      {"Select_vehicle", &MainMenu_handler::Select_vehicle},
      {"WatchRewardVideoAD", &MainMenu_handler::WatchRewardVideoAD},
      {"Rate_game_to_unlock_bike", &MainMenu_handler::Rate_game_to_unlock_bike},
      {"VideoAdReward", &MainMenu_handler::VideoAdReward},
      {"RewardForCar", &MainMenu_handler::RewardForCar},
  };
  // The capture `op = op` copies the member pointer into the closure, which therefore does not
  // depend on this local table after the function returns. The string argument is ignored for
  // these operations.
  for (const auto& [name, op] : plain)
    Operations::Register<MainMenu_handler>("MainMenu_handler", name,
                                           [op = op](MainMenu_handler& m, const std::string&) { (m.*op)(); });
  // ShowMessage needs the text it is given, so it does not fit the table and is registered with a
  // closure that passes the argument on.
  Operations::Register<MainMenu_handler>(
      "MainMenu_handler", "ShowMessage",
      [](MainMenu_handler& m, const std::string& arg) { m.ShowMessage(arg); });
}

}  // namespace pc
