/*
 * Draws the widgets and overlays of the running scenes with Dear ImGui, and turns mouse, finger,
 * key and gamepad input into button presses and overlay touches. PollInput and Draw share the same
 * state: Rescan refreshes the lists of roots and overlays, and Layout turns the roots into placed
 * elements in drawing order. The constructor hooks Draw into the renderer, which then calls it. A
 * pointer that goes down on a button presses it when released there; one that goes down off the
 * interface drives the overlays until it lifts.
 */
#include "platform/ui/imgui/ImGuiCanvas.h"

#include <backends/imgui_impl_opengl3.h>
#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <vector>

#include "platform/core/Engine.h"
#include "platform/input/Input.h"
#include "platform/input/KeyBindings.h"
#include "platform/render/Texture2D.h"
#include "platform/render/gl/GLRenderBackend.h"
#include "platform/render/gl/Window.h"
#include "platform/ui/TextFit.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/UIOverlay.h"
#include "platform/ui/UIPanel.h"
#include "platform/ui/UIText.h"
#include "platform/ui/imgui/UILayout.h"

namespace pc {

namespace {

// The interface is rescanned for new top-level panels this often. [Units: frames]
constexpr long long kRootRescan = 15;
// Font sizes in the atlas; a text picks the nearest one at or above its size. [Units: px]
constexpr float kFontSizes[] = {24.0f, 48.0f, 96.0f};
// How a held button darkens its image.
constexpr float kPressedShade = 0.75f;

// Basic Latin, Latin-1, Latin Extended-A/B, general punctuation, currency signs, arrows.
const ImWchar kGlyphRanges[] = {0x0020, 0x024F, 0x2000, 0x206F, 0x20A0, 0x20CF, 0x2190, 0x21FF, 0};

ImU32 ToU32(const Color& c, float alphaScale = 1.0f) {
  return ImGui::ColorConvertFloat4ToU32(ImVec4(c.r, c.g, c.b, c.a * alphaScale));
}

// The OpenGL backend of ImGui expects the texture's GL name as its id; the step through intptr_t
// widens it to pointer size.
ImTextureID AsTextureId(uint32_t glName) {
  return reinterpret_cast<ImTextureID>(static_cast<intptr_t>(glName));
}

// Looks in the working directory, then in the folder named by the environment variable, then in
// the one compiled in, and last among the system fonts. Returns an empty string when nothing is
// found.
std::string FindFont(const std::string& wanted) {
  namespace fs = std::filesystem;
  std::error_code ec;
  // A font asked for by path is never replaced by another from the folders: if it does not exist,
  // the result is empty and the caller uses the built-in one.
  if (!wanted.empty()) return fs::exists(wanted, ec) ? wanted : std::string();
  std::vector<fs::path> folders = {"assets/fonts"};
  if (const char* src = std::getenv("PC_SOURCE_DIR")) folders.push_back(fs::path(src) / "assets/fonts");
  folders.push_back(fs::path(PC_SOURCE_DIR) / "assets/fonts");
  for (const fs::path& folder : folders) {
    if (!fs::is_directory(folder, ec)) continue;
    std::vector<fs::path> fonts;
    for (const auto& entry : fs::directory_iterator(folder, ec))
      if (entry.path().extension() == ".ttf" || entry.path().extension() == ".otf")
        fonts.push_back(entry.path());
    // Directory order is unspecified, so sorting makes the choice the same on each run.
    std::sort(fonts.begin(), fonts.end());
    if (!fonts.empty()) return fonts.front().string();
  }
  for (const char* system : {"/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
                             "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"})
    if (fs::exists(system, ec)) return system;
  return {};
}

// The canvas (1920 × 1080, y up) on the window's pixels (y down).
struct CanvasMap {
  // The y axis flips, so the upper edge of a canvas box gives the smaller window y. In a 960 × 540
  // window both scales are 0.5, and a box at (100, 100) of 200 × 50 runs from (50, 465) to (150,
  // 490).
  float sx = 1.0f, sy = 1.0f, height = 1080.0f;
  ImVec2 Min(const CanvasRect& r) const { return {r.x * sx, height - (r.y + r.height) * sy}; }
  ImVec2 Max(const CanvasRect& r) const { return {(r.x + r.width) * sx, height - r.y * sy}; }
};

ImVec2 ToImVec2(Vector2 v) {
  return ImVec2(v.x, v.y);
}

ImU32 Packed(Color32 c) {
  return IM_COL32(c.r, c.g, c.b, c.a);
}

// Overlays draw straight into the background list, beneath the interface.
class OverlayPainter : public UIPainter {
 public:
  OverlayPainter(ImDrawList& list, std::function<ImFont*(float)> fontFor)
      : mList(list), mFontFor(std::move(fontFor)) {}

  void FillRect(Vector2 min, Vector2 max, Color32 color, float rounding) override {
    mList.AddRectFilled(ToImVec2(min), ToImVec2(max), Packed(color), rounding);
  }
  void StrokeRect(Vector2 min, Vector2 max, Color32 color, float rounding, float thickness) override {
    mList.AddRect(ToImVec2(min), ToImVec2(max), Packed(color), rounding, 0, thickness);
  }
  void FillTriangle(Vector2 a, Vector2 b, Vector2 c, Color32 color) override {
    mList.AddTriangleFilled(ToImVec2(a), ToImVec2(b), ToImVec2(c), Packed(color));
  }
  void TextCentred(Vector2 centre, std::string_view text, float size, float glyphSize,
                   Color32 color) override {
    ImFont* font = mFontFor(glyphSize);
    const char* begin = text.data();
    // The end comes from the view's length, so the text needs no terminating zero.
    const char* end = begin + text.size();
    // Measures the whole block without wrapping. The block is centred, while its lines share one
    // left edge.
    const ImVec2 extent = font->CalcTextSizeA(size, FLT_MAX, 0.0f, begin, end);
    mList.AddText(font, size, ImVec2(centre.x - extent.x * 0.5f, centre.y - extent.y * 0.5f), Packed(color),
                  begin, end);
  }

 private:
  ImDrawList& mList;
  std::function<ImFont*(float)> mFontFor;
};

}  // namespace

struct ImGuiCanvas::Impl {
  ImGuiContext* context = nullptr;
  bool backendReady = false;
  // Either empty or one font for each size: FontFor pairs the two arrays by index.
  std::vector<ImFont*> fonts;  // by kFontSizes
  // Objects may be destroyed between scans, so each reference is checked for null before use.
  std::vector<Ref<SceneObject>> roots;
  std::vector<Ref<UIOverlay>> overlays;
  const Scene* scannedScene = nullptr;
  // Far enough in the past that the first Rescan runs even at frame 0 with no active scene.
  long long scannedFrame = -1000;
  UILayout layout;

  // The factor 0.9 lets a font be enlarged a little before the next one is taken: 26 px needs 23.4
  // and stays with the 24 px font, 30 px needs 27 and takes 48. Sizes beyond the largest font
  // scale that one up.
  ImFont* FontFor(float pixels) const {
    if (fonts.empty()) return ImGui::GetFont();
    for (size_t i = 0; i < fonts.size(); ++i)
      if (kFontSizes[i] >= pixels * 0.9f) return fonts[i];
    return fonts.back();
  }

  void Rescan() {
    Runtime& rt = Runtime::Get();
    Scene* active = rt.scenes().activeScene();
    long long frame = Time::frameCount();
    // A change of active scene forces a scan at once; otherwise a new root or overlay can wait up
    // to 15 frames to be noticed.
    if (active == scannedScene && frame - scannedFrame < kRootRescan) return;
    scannedScene = active;
    scannedFrame = frame;
    roots.clear();
    overlays.clear();
    auto scan = [&](const Scene& s) {
      for (SceneObject* o : UILayout::FindRoots(s)) roots.emplace_back(o);
      for (UIOverlay* o : s.FindObjectsOfType<UIOverlay>()) overlays.emplace_back(o);
    };
    if (active) scan(*active);
    // The persistent scene is scanned even without an active one, and its roots come after the
    // active scene's in the list.
    scan(rt.scenes().persistentScene());
  }

  // Rebuilds the elements from the roots still alive. It runs before each use of the elements,
  // because the scan alone does not refresh them.
  void Layout() {
    std::vector<SceneObject*> live;
    live.reserve(roots.size());
    for (const Ref<SceneObject>& r : roots)
      if (SceneObject* o = r.get()) live.push_back(o);
    layout.Clear();
    layout.Add(live);
  }
};

ImGuiCanvas::ImGuiCanvas(Window& window, GLRenderBackend& renderer, ImGuiCanvasSettings settings)
    : mImpl(std::make_unique<Impl>()), mWindow(window), mRenderer(renderer), mSettings(std::move(settings)) {
  IMGUI_CHECKVERSION();
  mImpl->context = ImGui::CreateContext();
  // ImGui keeps its current context in a global, so Draw and the destructor select this one again
  // before they use it.
  ImGui::SetCurrentContext(mImpl->context);
  ImGuiIO& io = ImGui::GetIO();
  // Null file names stop ImGui from writing its settings and log files into the working directory.
  io.IniFilename = nullptr;
  io.LogFilename = nullptr;

  mFontFile = FindFont(mSettings.fontFile);
  if (!mFontFile.empty()) {
    for (float size : kFontSizes) {
      ImFontConfig config;
      config.OversampleH = 2;
      config.OversampleV = 1;
      // ImGui keeps the pointer to the glyph ranges until the atlas is built, so that array must
      // outlive this call.
      ImFont* font = io.Fonts->AddFontFromFileTTF(mFontFile.c_str(), size, &config, kGlyphRanges);
      if (!font) {
        // One failed size discards them all, since a gap would break the match between fonts and
        // sizes.
        mImpl->fonts.clear();
        break;
      }
      mImpl->fonts.push_back(font);
    }
  }
  if (mImpl->fonts.empty()) {
    mError =
        mFontFile.empty() ? "no font found, using the built-in one" : "could not read the font " + mFontFile;
    // Removes sizes that loaded before a later one failed, leaving the built-in font as the only
    // one. The canvas still works; the error text just tells what happened.
    io.Fonts->Clear();
    io.Fonts->AddFontDefault();
  }
  // Compiles nothing by itself for the scene: the string is the GLSL version line for ImGui's
  // shaders, and an OpenGL context must be current here.
  mImpl->backendReady = ImGui_ImplOpenGL3_Init("#version 330 core");
  // Replaces a font message, because without the backend Draw returns at once and no interface
  // appears.
  if (!mImpl->backendReady) mError = "the interface could not prepare its OpenGL drawing";
  // The callback holds this canvas by pointer, so the renderer must not call it after the canvas
  // is gone.
  renderer.AddOverlay([this](int width, int height) { Draw(width, height); });
}

ImGuiCanvas::~ImGuiCanvas() {
  ImGui::SetCurrentContext(mImpl->context);
  // The backend keeps its data in the context, so it shuts down first, and only if its start
  // succeeded.
  if (mImpl->backendReady) ImGui_ImplOpenGL3_Shutdown();
  ImGui::DestroyContext(mImpl->context);
}

// Draw looks the name up each time, so a new picture shows from the next frame. Null removes the
// entry, and the sprite goes back to a plain tinted box.
void ImGuiCanvas::SetSprite(const std::string& name, std::shared_ptr<Texture2D> picture) {
  if (picture)
    mSprites[name] = std::move(picture);
  else
    mSprites.erase(name);
}

// Drops what refers to the old scene's widgets and ends presses and drives in progress. A finger
// still down is judged afresh at the next poll, while the mouse must go down again.
void ImGuiCanvas::OnSceneUnloading() {
  mFingerButtons.clear();
  mFingersDriving.clear();
  mFingersTouched = false;
  mImpl->roots.clear();
  mImpl->overlays.clear();
  // Makes the next Rescan see a different active scene, so it does not wait out the frame
  // interval.
  mImpl->scannedScene = nullptr;
  mPressed.reset();
  mDriving = false;
}

// Handles shortcuts first, then the mouse, then each finger, and last tells the overlays which
// points are held.
void ImGuiCanvas::PollInput() {
  const bool down = Input::GetMouseButtonDown(0);
  const bool up = Input::GetMouseButtonUp(0);
  const bool held = Input::GetMouseButton(0);
  std::vector<const UIShortcut*> due;
  for (const UIShortcut& s : mSettings.shortcuts) {
    // A button named after an action takes the keys it is bound to.
    bool keyDown = s.key != Key::None && Input::GetKeyDown(s.key);
    if (std::optional<InputAction> action = KeyBindings::ActionFromName(s.button)) {
      // The current bindings replace the shortcut's own key, so a rebound action no longer answers
      // to the old one. Its gamepad button still counts.
      keyDown = false;
      for (Key k : KeyBindings::Current().keys(*action))
        keyDown = keyDown || (k != Key::None && Input::GetKeyDown(k));
    }
    if (keyDown || (s.gamepadButton && Input::GetGamepadButtonDown(*s.gamepadButton))) due.push_back(&s);
  }
  if (!due.empty()) {
    mImpl->Rescan();
    mImpl->Layout();
    for (const UIShortcut* s : due) {
      const auto& elements = mImpl->layout.elements();
      // The topmost showing button of that name.
      for (auto it = elements.rbegin(); it != elements.rend(); ++it)
        if (it->button && it->object->name() == s->button && it->button->pressable()) {
          if (it->button->Press()) ++mPresses;
          break;
        }
    }
  }
  const std::map<int64_t, Vector2>& fingers = Input::touches();
  const std::map<int64_t, Vector2>& lifted = Input::touchesEnded();
  // Skips the layout work on idle frames. A drive or press in progress keeps the poll running, so
  // its end is still handled.
  if (!down && !up && !held && !mDriving && !mPressed && fingers.empty() && lifted.empty() &&
      !mFingersTouched)
    return;

  // At least 1, so a window of zero size does not cause a division by zero.
  const float ww = static_cast<float>(std::max(mWindow.windowWidth(), 1));
  const float wh = static_cast<float>(std::max(mWindow.windowHeight(), 1));
  const Vector2 mouse = Input::mousePosition();  // window pixels, y up
  // In a 960 × 540 window the mouse at (240, 135) becomes (480, 270) on the canvas and (0.25,
  // 0.75) in the overlays' space, where y runs down.
  const Vector2 canvasPoint(mouse.x / ww * UIRect::kReferenceWidth, mouse.y / wh * UIRect::kReferenceHeight);
  const Vector2 screenPoint(mouse.x / ww, 1.0f - mouse.y / wh);  // the overlays' space

  // Done again after the shortcuts, whose presses may have opened or closed parts of the
  // interface.
  mImpl->Rescan();
  mImpl->Layout();
  UIButton* under = mImpl->layout.ButtonAt(canvasPoint);
  const bool onInterface = mImpl->layout.Covers(canvasPoint);

  if (down) {
    // With no button under the pointer this holds nothing. On a covered spot without a button, the
    // press then neither calls anything nor drives.
    mPressed = Ref<UIButton>(under);
    mDriving = !onInterface;
  }
  // Follows the down step, so a click that begins and ends within one poll still counts.
  if (up) {
    UIButton* pressed = mPressed.get();
    mPressed.reset();
    // Sliding off before the release cancels the press. The reference is already cleared when the
    // bindings run.
    if (pressed && pressed == under && pressed->Press()) ++mPresses;
  }

  // Overlays (the driving buttons) follow the held mouse; the interface above them wins.
  std::vector<Vector2> touches;
  // Over the interface the list stays empty but the drive goes on, so moving off again resumes the
  // touch.
  if (held && mDriving && !onInterface) touches.push_back(screenPoint);

  // Fingers: each one a pointer of its own, so a pedal and the steering hold together.
  auto canvasAt = [](Vector2 p) {
    // Finger points are normalised with y down: (0.25, 0.75) becomes (480, 270) on the canvas.
    return Vector2(p.x * UIRect::kReferenceWidth, (1.0f - p.y) * UIRect::kReferenceHeight);
  };
  for (const auto& [id, point] : fingers) {
    // A finger is sorted once, where it is first seen, and keeps that role until it lifts. One
    // that lands on the interface never drives, even after sliding off it.
    if (!mFingerButtons.count(id) && !mFingersDriving.count(id)) {
      const Vector2 at = canvasAt(point);
      if (mImpl->layout.Covers(at))
        mFingerButtons[id] = Ref<UIButton>(mImpl->layout.ButtonAt(at));
      else
        mFingersDriving.insert(id);
    }
    if (mFingersDriving.count(id) && !mImpl->layout.Covers(canvasAt(point))) touches.push_back(point);
  }
  for (const auto& [id, point] : lifted) {
    if (auto it = mFingerButtons.find(id); it != mFingerButtons.end()) {
      UIButton* pressed = it->second.get();
      // The same rule as for the mouse: the finger must lift over the button it landed on.
      if (pressed && pressed == mImpl->layout.ButtonAt(canvasAt(point)) && pressed->Press()) ++mPresses;
      mFingerButtons.erase(it);
    }
    mFingersDriving.erase(id);
  }
  const bool fingersTouched = !mFingersDriving.empty();
  // mFingersTouched still tells of the previous poll here, so the overlays get an empty list when
  // the last driving finger has lifted.
  if (mDriving || !touches.empty() || mFingersTouched) {
    for (const Ref<UIOverlay>& ref : mImpl->overlays)
      if (UIOverlay* overlay = ref.get(); overlay && overlay->isActiveAndEnabled())
        overlay->SetTouches(touches);
  }
  // Cleared only after the overlays were told, so the poll of the release still sends them the
  // empty list.
  if (!held) mDriving = false;
  mFingersTouched = fingersTouched;
}

void ImGuiCanvas::Draw(int width, int height) {
  // Rescan needs the runtime, which may not exist when the renderer draws.
  if (!mImpl->backendReady || !Runtime::Exists()) return;
  ImGui::SetCurrentContext(mImpl->context);
  ImGuiIO& io = ImGui::GetIO();
  io.DisplaySize = ImVec2(static_cast<float>(width), static_cast<float>(height));
  io.DisplayFramebufferScale = ImVec2(1.0f, 1.0f);
  // ImGui requires a positive time step, so a frame of zero length gets a tiny one.
  io.DeltaTime = std::max(Time::unscaledDeltaTime(), 1e-4f);
  ImGui_ImplOpenGL3_NewFrame();
  ImGui::NewFrame();
  ImDrawList* dl = ImGui::GetBackgroundDrawList();

  CanvasMap map;
  // Each axis has its own scale, so boxes stretch in a window that is not 16:9. Text takes its
  // size from the vertical scale alone.
  map.sx = static_cast<float>(width) / UIRect::kReferenceWidth;
  map.sy = static_cast<float>(height) / UIRect::kReferenceHeight;
  map.height = static_cast<float>(height);
  // A white texel in the font atlas lets plain coloured shapes go through the same textured path
  // as pictures.
  const ImVec2 white = ImGui::GetFontTexUvWhitePixel();
  const ImTextureID fontAtlas = io.Fonts->TexID;

  // The overlays (the driving buttons), beneath the interface.
  mImpl->Rescan();
  if (mSettings.drawOverlays) {
    OverlayPainter painter(*dl, [this](float pixels) { return mImpl->FontFor(pixels); });
    for (const Ref<UIOverlay>& ref : mImpl->overlays)
      if (UIOverlay* overlay = ref.get(); overlay && overlay->isActiveAndEnabled())
        overlay->Paint(painter, width, height);
  }

  // Debug texts placed in the world, beneath the interface.
  for (const GLScreenLabel& label : mRenderer.debugLabels()) {
    // At 1080 px high a label is 22 px; at 540 it would be 11 and is held at 14.
    const float size = std::max(14.0f, 22.0f * map.sy);
    ImFont* font = mImpl->FontFor(size);
    const ImVec2 extent = font->CalcTextSizeA(size, FLT_MAX, 0.0f, label.text.c_str());
    const ImVec2 at(label.x - extent.x * 0.5f, label.y - extent.y * 0.5f);
    dl->AddRectFilled(ImVec2(at.x - 3, at.y - 1), ImVec2(at.x + extent.x + 3, at.y + extent.y + 1),
                      IM_COL32(0, 0, 0, 120));
    dl->AddText(font, size, at, ToU32(label.color), label.text.c_str());
  }

  // The interface, in drawing order.
  mImpl->Layout();
  UIButton* held = mPressed.get();
  for (const UIElement& e : mImpl->layout.elements()) {
    const ImVec2 p0 = map.Min(e.rect), p1 = map.Max(e.rect);
    // A box can come out empty or negative, for example when an inset exceeds half its parent.
    if (p1.x <= p0.x || p1.y <= p0.y) continue;
    // How the nearest button shows its state on this element.
    float shade = 1.0f, fade = 1.0f;
    // An element without its own button follows the nearest one above it, so a caption dims and
    // darkens together with its button.
    if (UIButton* button = e.button ? e.button : e.object->GetComponentInParent<UIButton>()) {
      if (!button->interactable) fade = 0.5f;
      if (button == held && button->pressable()) shade = kPressedShade;
    }
    if (e.panel && e.panel->background) dl->AddRectFilled(p0, p1, ToU32(*e.panel->background));

    if (const UIImage* image = e.image) {
      Color tint = image->color;
      tint.r *= shade;
      tint.g *= shade;
      tint.b *= shade;
      tint.a *= fade;
      if (tint.a > 0.0f) {
        std::shared_ptr<Texture2D> picture = image->texture;
        // A texture set on the image wins over the sprite. A sprite name with no registered
        // picture leaves this null and is drawn as a plain box.
        if (!picture && !image->sprite.empty()) {
          auto it = mSprites.find(image->sprite);
          if (it != mSprites.end()) picture = it->second;
        }
        ImVec2 q0 = p0, q1 = p1;
        if (picture && image->preserveAspect && picture->width() > 0 && picture->height() > 0) {
          const float boxW = q1.x - q0.x, boxH = q1.y - q0.y;
          const float aspect = static_cast<float>(picture->width()) / static_cast<float>(picture->height());
          // Tries the full width first and falls back to the full height. A square picture in a
          // 200 × 100 box would be 200 high, so it becomes 100 × 100 and moves 50 px in from the
          // left.
          float w = boxW, h = boxW / aspect;
          if (h > boxH) {
            h = boxH;
            w = boxH * aspect;
          }
          q0 = ImVec2(q0.x + (boxW - w) * 0.5f, q0.y + (boxH - h) * 0.5f);
          q1 = ImVec2(q0.x + w, q0.y + h);
        }
        const ImTextureID tex = picture ? AsTextureId(mRenderer.TextureHandle(picture)) : fontAtlas;
        // Texture rows run bottom-up: the top of the box shows v = 1.
        auto uvAt = [&](const ImVec2& p) {
          if (!picture) return white;
          // Measured against the whole picture box, not the filled part, so a partial fill crops
          // the picture instead of squeezing it: a quarter from the left ends at u = 0.25.
          return ImVec2((p.x - q0.x) / (q1.x - q0.x), 1.0f - (p.y - q0.y) / (q1.y - q0.y));
        };
        const ImU32 col = ToU32(tint);
        const float fill = image->type == ImageType::Filled ? image->fillAmount() : 1.0f;
        if (fill <= 0.0f) {
          // nothing to show
        } else if (image->type == ImageType::Filled && image->fillMethod == FillMethod::Radial360 &&
                   fill < 1.0f) {
          const ImVec2 c((q0.x + q1.x) * 0.5f, (q0.y + q1.y) * 0.5f);
          const float hw = (q1.x - q0.x) * 0.5f, hh = (q1.y - q0.y) * 0.5f;
          // Screen y runs down: bottom is +y, right +x, top -y, left -x.
          const float starts[] = {1.5707963f, 0.0f, -1.5707963f, 3.1415927f};
          // An origin outside 0..3 takes the nearest valid start instead of reading past the
          // table.
          const float start = starts[std::clamp(image->fillOrigin, 0, 3)];
          // Clockwise on screen is increasing angle when y runs down.
          const float sweep = (image->fillClockwise ? 1.0f : -1.0f) * fill * 6.2831853f;
          // A full turn uses 96 triangles and a quarter 24, with at least 4 for tiny fills.
          const int segments = std::max(4, static_cast<int>(std::ceil(fill * 96.0f)));
          // Follows a ray from the centre to the nearer of the two sides it meets, so the fan
          // covers a rectangle, not a circle. With half sizes 50 and 20, angle 0 gives t = 50 and
          // a quarter turn gives 20. FLT_MAX rules out a side that the ray runs parallel to.
          auto edgePoint = [&](float a) {
            const float dx = std::cos(a), dy = std::sin(a);
            const float t = std::min(std::fabs(dx) > 1e-6f ? hw / std::fabs(dx) : FLT_MAX,
                                     std::fabs(dy) > 1e-6f ? hh / std::fabs(dy) : FLT_MAX);
            return ImVec2(c.x + dx * t, c.y + dy * t);
          };
          // The triangles are written straight into the draw list, so their texture must be set
          // before space is reserved.
          dl->PushTextureID(tex);
          // The reservation must match exactly what the loop writes: three vertices and three
          // indices for each segment.
          dl->PrimReserve(segments * 3, segments * 3);
          for (int i = 0; i < segments; ++i) {
            const ImVec2 a = edgePoint(start + sweep * static_cast<float>(i) / static_cast<float>(segments));
            const ImVec2 b =
                edgePoint(start + sweep * static_cast<float>(i + 1) / static_cast<float>(segments));
            // Read before the vertices are written, because each write moves this index on.
            const ImDrawIdx base = static_cast<ImDrawIdx>(dl->_VtxCurrentIdx);
            dl->PrimWriteVtx(c, uvAt(c), col);
            dl->PrimWriteVtx(a, uvAt(a), col);
            dl->PrimWriteVtx(b, uvAt(b), col);
            dl->PrimWriteIdx(base);
            dl->PrimWriteIdx(static_cast<ImDrawIdx>(base + 1));
            dl->PrimWriteIdx(static_cast<ImDrawIdx>(base + 2));
          }
          dl->PopTextureID();
        } else {
          // A radial image at full fill also ends up here and is drawn as one whole box.
          ImVec2 f0 = q0, f1 = q1;
          if (image->type == ImageType::Filled && fill < 1.0f) {
            if (image->fillMethod == FillMethod::Horizontal) {
              // In a box 200 wide, a fill of 0.25 keeps 50 px: origin 1 moves the left edge to
              // 150, other values move the right edge to 50.
              const float w = (q1.x - q0.x) * fill;
              if (image->fillOrigin == 1)
                f0.x = q1.x - w;
              else
                f1.x = q0.x + w;
            } else {
              const float h = (q1.y - q0.y) * fill;
              if (image->fillOrigin == 1)
                f1.y = q0.y + h;  // from the top
              else
                f0.y = q1.y - h;  // from the bottom
            }
          }
          if (picture) {
            dl->AddImage(tex, f0, f1, uvAt(f0), uvAt(f1), col);
          } else {
            const bool whole = fill >= 1.0f || image->type != ImageType::Filled;
            // A whole box standing in for a named sprite gets corners of 12% of its shorter side.
            // A partial fill stays square, so its moving edge is straight.
            const float rounding =
                !image->sprite.empty() && whole ? std::min(f1.x - f0.x, f1.y - f0.y) * 0.12f : 0.0f;
            dl->AddRectFilled(f0, f1, col, rounding);
          }
        }
      }
    }

    if (const UIText* text = e.text; text && !text->text.empty()) {
      // Shrunk to fit its box where it must: words are never broken, on any screen shape.
      const float wanted = std::max(1.0f, static_cast<float>(text->fontSize) * map.sy);
      // On a button the text keeps 5% of the width free on each side and 3% of the height above
      // and below.
      const float padding = e.button ? 0.9f : 1.0f;
      // The lower limit passed in is 6 px or the wanted size if that is smaller, so it never
      // exceeds the starting size.
      const FittedText fitted = FitText(
          text->text, wanted, (p1.x - p0.x) * padding, (p1.y - p0.y) * (e.button ? 0.94f : 1.0f),
          [this](std::string_view piece, float at) {
            // The font is chosen again for each size tried, because shrinking can cross into a
            // smaller atlas font with other widths.
            ImFont* f = mImpl->FontFor(at);
            return f->CalcTextSizeA(at, FLT_MAX, 0.0f, piece.data(), piece.data() + piece.size()).x;
          },
          std::min(wanted, 6.0f));
      const float size = fitted.size;
      ImFont* font = mImpl->FontFor(size);
      std::vector<std::pair<const char*, const char*>> lines;
      // The lines point into the widget's own string, which must stay unchanged until they are
      // drawn.
      for (std::string_view line : fitted.lines) lines.emplace_back(line.data(), line.data() + line.size());
      // Relies on the order of TextAnchor, three columns to a row: LowerCenter is 7, which gives
      // column 1 and row 2.
      const int anchor = static_cast<int>(text->alignment);
      const int column = anchor % 3;  // left, centre, right
      const int row = anchor / 3;     // upper, middle, lower
      const float lineHeight = size;
      const float total = lineHeight * static_cast<float>(lines.size());
      // In a box from 100 to 200, a 40 px block in the middle row starts at 130. A block taller
      // than its box sticks out equally above and below.
      float y = row == 0 ? p0.y : (row == 1 ? (p0.y + p1.y - total) * 0.5f : p1.y - total);
      Color color = text->color;
      color.r *= shade;
      color.g *= shade;
      color.b *= shade;
      const ImU32 col = ToU32(color, fade);
      // A thin dark outline keeps light text readable over light boxes and the bright sky.
      const ImU32 outline = ToU32(Color(0.0f, 0.0f, 0.0f, 0.5f * color.a), fade);
      const float edge = std::max(1.0f, size * 0.035f);
      for (const auto& [b, en] : lines) {
        // Each line is aligned by its own width, so centred lines of different length are centred
        // one by one.
        const float w = font->CalcTextSizeA(size, FLT_MAX, 0.0f, b, en).x;
        const float x = column == 0 ? p0.x : (column == 1 ? (p0.x + p1.x - w) * 0.5f : p1.x - w);
        for (const ImVec2 o :
             {ImVec2(-edge, -edge), ImVec2(edge, -edge), ImVec2(-edge, edge), ImVec2(edge, edge)})
          dl->AddText(font, size, ImVec2(x + o.x, y + o.y), outline, b, en);
        // Drawn after the four shifted dark copies, so the text lies on top of its outline.
        dl->AddText(font, size, ImVec2(x, y), col, b, en);
        y += lineHeight;
      }
    }
  }

  // Closes the frame begun by NewFrame. ImGui needs the two in pairs, so the code between them
  // must not return early.
  ImGui::Render();
  ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
}

}  // namespace pc
