/*
 * Feeds hand-made SDL events through SdlInputBackend and checks what arrives in InputState. Each
 * step pushes events onto SDL's process-wide queue and then calls the fixture's Poll, which opens
 * a new input frame and lets the backend drain the queue into the state. Down, up and ended
 * reports last for one such frame, while held keys and touches stay until something releases them.
 * A quit event goes to the runtime instead, so the fixture keeps one alive.
 */
#include <SDL.h>
#include <gtest/gtest.h>

#include "HeadlessRuntime.h"
#include "platform/input/InputState.h"
#include "platform/input/sdl/SdlInputBackend.h"

namespace pc {
namespace {

// SDL's event queue works without a window: the events are pushed as the
// window system would deliver them.
class SdlInputBackendTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip here leaves backend null; TearDown still runs, and resetting a null pointer does
    // nothing.
    if (SDL_InitSubSystem(SDL_INIT_EVENTS) != 0) GTEST_SKIP() << SDL_GetError();
    backend = std::make_unique<SdlInputBackend>();
  }
  void TearDown() override {
    backend.reset();
    SDL_QuitSubSystem(SDL_INIT_EVENTS);
  }
  static void PushKey(Uint32 type, SDL_Scancode code, bool repeat = false) {
    SDL_Event e{};
    e.type = type;
    e.key.keysym.scancode = code;
    e.key.repeat = repeat ? 1 : 0;
    SDL_PushEvent(&e);
  }
  void Poll() {
    // The new frame has to start before the events are read; the other way round it would wipe the
    // presses and releases that had just arrived.
    state.BeginFrame();
    backend->Poll(state);
  }

  test::HeadlessRuntime rt;
  std::unique_ptr<SdlInputBackend> backend;
  InputState state;
};

TEST_F(SdlInputBackendTest, KeysArriveByTheirPlaceOnTheKeyboard) {
  struct Case {
    SDL_Scancode code;
    Key key;
  };
  // Escape and the AC_BACK key share one Key. Each round ends with a key up, so the second of them
  // starts from a released key.
  const Case table[] = {{SDL_SCANCODE_W, Key::W},           {SDL_SCANCODE_A, Key::A},
                        {SDL_SCANCODE_S, Key::S},           {SDL_SCANCODE_D, Key::D},
                        {SDL_SCANCODE_UP, Key::UpArrow},    {SDL_SCANCODE_LEFT, Key::LeftArrow},
                        {SDL_SCANCODE_SPACE, Key::Space},   {SDL_SCANCODE_C, Key::C},
                        {SDL_SCANCODE_R, Key::R},           {SDL_SCANCODE_H, Key::H},
                        {SDL_SCANCODE_ESCAPE, Key::Escape}, {SDL_SCANCODE_AC_BACK, Key::Escape},
                        {SDL_SCANCODE_0, Key::Digit0},      {SDL_SCANCODE_5, Key::Digit5},
                        {SDL_SCANCODE_F12, Key::F12}};
  for (const Case& c : table) {
    SCOPED_TRACE(KeyName(c.key));
    PushKey(SDL_KEYDOWN, c.code);
    Poll();
    EXPECT_TRUE(state.GetKeyDown(c.key));
    EXPECT_TRUE(state.GetKey(c.key));
    PushKey(SDL_KEYDOWN, c.code, true);  // the keyboard's own repeat is not a new press
    Poll();
    EXPECT_FALSE(state.GetKeyDown(c.key));
    EXPECT_TRUE(state.GetKey(c.key));
    PushKey(SDL_KEYUP, c.code);
    Poll();
    EXPECT_TRUE(state.GetKeyUp(c.key));
    EXPECT_FALSE(state.GetKey(c.key));
  }
}

TEST_F(SdlInputBackendTest, MouseButtonsAndPositionArrive) {
  SDL_Event e{};
  e.type = SDL_MOUSEBUTTONDOWN;
  e.button.button = SDL_BUTTON_RIGHT;
  e.button.x = 40;
  e.button.y = 30;
  SDL_PushEvent(&e);
  Poll();
  // SDL numbers the right button 3, while the state uses index 1 for it and 0 for the left one.
  EXPECT_TRUE(state.GetMouseButtonDown(1));
  EXPECT_FALSE(state.GetMouseButton(0));
  EXPECT_EQ(state.mousePosition().x, 40.0f);
  // The same event is sent again with only its type changed, so button and position stay as they
  // were.
  e.type = SDL_MOUSEBUTTONUP;
  SDL_PushEvent(&e);
  Poll();
  EXPECT_TRUE(state.GetMouseButtonUp(1));
}

TEST_F(SdlInputBackendTest, LosingFocusLetsGoOfEverythingAndClosingTheWindowQuits) {
  int seen = 0;
  backend->SetEventListener([&](const SDL_Event&) { ++seen; });
  PushKey(SDL_KEYDOWN, SDL_SCANCODE_W);
  Poll();
  ASSERT_TRUE(state.GetKey(Key::W));
  SDL_Event focus{};
  focus.type = SDL_WINDOWEVENT;
  focus.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
  SDL_PushEvent(&focus);
  // No key up was sent for W, so its release can only come from the lost focus.
  Poll();
  EXPECT_FALSE(state.GetKey(Key::W));

  EXPECT_FALSE(rt.runtime.quitRequested());
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  SDL_PushEvent(&quit);
  Poll();
  EXPECT_TRUE(rt.runtime.quitRequested());
  // The listener saw the key, the focus loss and the quit, so it also receives events that the
  // backend handles itself.
  EXPECT_EQ(seen, 3);
}

// Two fingers at once, each by its id: both are on the screen together, moves
// follow them, a lifted one is reported for its frame; SDL's mouse copy of a
// finger is not a mouse click.
TEST_F(SdlInputBackendTest, FingersArriveTogetherEachByItsId) {
  auto finger = [](Uint32 type, SDL_FingerID id, float x, float y) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.fingerId = id;
    e.tfinger.x = x;
    e.tfinger.y = y;
    SDL_PushEvent(&e);
  };
  // SDL gives finger positions as fractions of the window from 0 to 1, not as pixels.
  finger(SDL_FINGERDOWN, 1, 0.9f, 0.8f);   // the pedal
  finger(SDL_FINGERDOWN, 2, 0.08f, 0.8f);  // the steering
  SDL_Event copy{};
  copy.type = SDL_MOUSEBUTTONDOWN;
  // This id marks a mouse event that SDL made from a touch; without the check on it, a finger
  // would also count as a left click.
  copy.button.which = SDL_TOUCH_MOUSEID;
  copy.button.button = SDL_BUTTON_LEFT;
  SDL_PushEvent(&copy);
  Poll();
  ASSERT_EQ(state.touches().size(), 2u);
  EXPECT_FLOAT_EQ(state.touches().at(1).x, 0.9f);
  EXPECT_FLOAT_EQ(state.touches().at(2).x, 0.08f);
  EXPECT_FALSE(state.GetMouseButton(0));

  finger(SDL_FINGERMOTION, 2, 0.2f, 0.75f);
  finger(SDL_FINGERUP, 1, 0.9f, 0.8f);
  Poll();
  // Finger 1 left in the same poll in which finger 2 moved, so it is gone from touches and appears
  // in touchesEnded, both keyed by finger id.
  ASSERT_EQ(state.touches().size(), 1u);
  EXPECT_FLOAT_EQ(state.touches().at(2).x, 0.2f);
  ASSERT_EQ(state.touchesEnded().size(), 1u);
  EXPECT_TRUE(state.touchesEnded().count(1));
  Poll();
  EXPECT_TRUE(state.touchesEnded().empty());
  // Finger 2 is still down here, so ReleaseAll has a live touch to clear.
  state.ReleaseAll();
  EXPECT_TRUE(state.touches().empty());
}

}  // namespace
}  // namespace pc
