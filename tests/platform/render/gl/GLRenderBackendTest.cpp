/*
 * Renders small scenes through the OpenGL backend into a test window and checks the result by
 * sampling pixels. A test loads a scene, runs frames, then reads colours with At, whose
 * coordinates are fractions of the frame counted from the top left. Tests that compare variants
 * call Open before loading each scene, so each variant is drawn from a new start. Brightness is
 * judged as the sum of the three colour channels, up to 765, and thresholds leave room for shading
 * and rounding.
 */
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "GlTestWindow.h"
#include "platform/math/Mathf.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/WheelCollider.h"
#include "platform/render/gl/GLRenderBackend.h"
#include "platform/render/gl/ShaderSources.h"
#include "platform/render/gl/internal/GlProgram.h"

namespace pc {
namespace {

using GLRenderBackendTest = test::GlTestWindow;

TEST_F(GLRenderBackendTest, EveryShaderCompilesForTheDesktopAndWherePossibleAsPhoneGlsl) {
  // With this extension a desktop driver also accepts GLSL ES 3.00. Without it the phone variants
  // are passed over and only the desktop ones are built.
  const bool phoneGlsl = epoxy_has_gl_extension("GL_ARB_ES3_compatibility");
  for (ShaderProgramKind program : ShaderSources::kAllPrograms)
    for (GlslDialect dialect : {GlslDialect::Desktop330, GlslDialect::Es300}) {
      if (dialect == GlslDialect::Es300 && !phoneGlsl) continue;
      gl::GlProgram p;
      std::string error;
      EXPECT_TRUE(p.Build(ShaderSources::Name(program),
                          ShaderSources::Source(program, ShaderStage::Vertex, dialect),
                          ShaderSources::Source(program, ShaderStage::Fragment, dialect), error))
          << (dialect == GlslDialect::Es300 ? "phone: " : "desktop: ") << error;
    }
  // Comes after the loop, so the desktop shaders have been checked by the time the test reports
  // itself as skipped.
  if (!phoneGlsl)
    GTEST_SKIP() << "this driver cannot compile phone GLSL; only the desktop shaders were checked";
}

TEST_F(GLRenderBackendTest, ABoxShowsInItsColourAgainstTheSkyAndTheScreenshotIsAPngOfTheFrame) {
  rt->Load("S", [&](Scene& s) {
    AddCamera(s, {0, 0, 0}, {0, 0, 1});
    AddBox(s, "Red", {0, 0, 5}, {2, 2, 0.5f}, Color(1, 0, 0), ShaderKind::Unlit);
  });
  Frames(2);
  ASSERT_EQ(width, kWidth);
  ASSERT_EQ(height, kHeight);
  const Color32 centre = At(0.5f, 0.5f);
  EXPECT_GE(centre.r, 250);
  EXPECT_LE(centre.g, 5);
  EXPECT_LE(centre.b, 5);
  const Color32 sky = At(0.05f, 0.05f);
  EXPECT_GT(sky.b, sky.r) << "the sky above the box is the camera's blue";

  const std::string path = (std::filesystem::temp_directory_path() / "pc_gl_screenshot_test.png").string();
  std::string error;
  ASSERT_TRUE(backend->SaveScreenshot(path, &error)) << error;
  std::ifstream in(path, std::ios::binary);
  std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), {});
  // A PNG starts with an 8 byte signature holding the letters PNG at bytes 1 to 3. The header
  // chunk follows with 4 bytes of length and 4 of type, so the width is at byte 16 and the height
  // at byte 20, ending at 24.
  ASSERT_GT(bytes.size(), 24u);
  EXPECT_EQ(std::string(bytes.begin() + 1, bytes.begin() + 4), "PNG");
  // PNG stores its integers with the highest byte first, so they are put together by hand and do
  // not depend on the machine's byte order.
  auto be32 = [&](size_t at) {
    return (bytes[at] << 24) | (bytes[at + 1] << 16) | (bytes[at + 2] << 8) | bytes[at + 3];
  };
  EXPECT_EQ(be32(16), kWidth);
  EXPECT_EQ(be32(20), kHeight);
  std::filesystem::remove(path);

  // A failed save has to name the path it could not write.
  EXPECT_FALSE(backend->SaveScreenshot("/nonexistent-folder/x.png", &error));
  EXPECT_NE(error.find("/nonexistent-folder/x.png"), std::string::npos);
}

TEST_F(GLRenderBackendTest, ARequestedScreenshotIsWrittenAfterItsFrameAndLogged) {
  rt->Load("S", [&](Scene& s) { AddCamera(s, {0, 0, 0}, {0, 0, 1}); });
  const std::string path = (std::filesystem::temp_directory_path() / "pc_gl_requested.png").string();
  // A file left by an earlier run would make the check after two frames fail.
  std::filesystem::remove(path);
  // The image is due on the third frame from here: absent after two, written after one more. The
  // last argument asks the program to quit once it is saved.
  backend->RequestScreenshot(path, 3, true);
  rt->Frames(2);
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_TRUE(backend->screenshotPending());
  rt->Frames(1);
  EXPECT_TRUE(std::filesystem::exists(path));
  EXPECT_TRUE(rt->log.Contains("Saved screenshot " + path));
  EXPECT_TRUE(rt->runtime.quitRequested());
  std::filesystem::remove(path);
}

// The sun shines along +x and down: a box floating over the ground throws its
// shadow toward +x. Seen from straight above, the ground there is darker than
// ground in the open, unless shadows are off.
TEST_F(GLRenderBackendTest, AFloatingBoxShadowsTheGroundBesideIt) {
  auto build = [&](Scene& s) {
    // The target is moved a hair along z because a view straight down would be parallel to the up
    // direction and have no defined sideways axis. It also makes +z point up on the screen.
    AddCamera(s, {0, 20, 0}, {0, 0, 0.001f});
    SceneObject& ground = s.CreateObject("Ground");
    ground.AddComponent<MeshRenderer>(MeshBuilder::Plane(60, 60),
                                      std::make_shared<Material>("Ground", Color(0.6f, 0.6f, 0.6f)));
    // The box spans heights 2 to 4 and x from -1 to 1. The light moves 1 m along x for each metre
    // it falls, so the shadow covers x from 1 to 5 on the ground, with the sample at 3 in its
    // middle.
    AddBox(s, "Box", {0, 3, 0}, {2, 2, 2}, Color(0.9f, 0.9f, 0.9f));
  };
  GLRenderSettings sun;
  sun.sunDirection = Vector3(1, -1, 0);
  for (bool shadows : {true, false}) {
    SCOPED_TRACE(shadows ? "shadows" : "no shadows");
    // A map size of 0 turns shadows off. The settings are passed to Open, so it has to run again
    // for each variant before the scene is loaded.
    sun.shadowMapSize = shadows ? 1024 : 0;
    Open(sun);
    rt->Load("S", build);
    Frames(2);
    // Ground 3 m toward +x lies in the shadow; 3 m toward -x is in the open.
    // With a 60° view from 20 m up, 3 m is about 0.13 of the frame height.
    const int shaded = Brightness(At(0.5f + 0.13f * kHeight / kWidth, 0.5f));
    // At 20 m the view is 2 * 20 * tan(30°), about 23.1 m high, and 3 / 23.1 is 0.13. The factor
    // kHeight / kWidth turns that share of the height into a share of the width.
    const int open = Brightness(At(0.5f - 0.13f * kHeight / kWidth, 0.5f));
    if (shadows)
      EXPECT_LT(shaded, open * 0.8) << shaded << " vs " << open;
    else
      EXPECT_NEAR(shaded, open, open * 0.05) << "only the sun's highlight differs";
  }
}

TEST_F(GLRenderBackendTest, ALaneMarkingOnTheRoadShowsOnTopOfIt) {
  rt->Load("S", [&](Scene& s) {
    AddCamera(s, {0, 3, -6}, {0, 0, 6});
    SceneObject& road = s.CreateObject("Road");
    road.AddComponent<MeshRenderer>(
        MeshBuilder::Plane(20, 40),
        std::make_shared<Material>("Asphalt", Color(0.1f, 0.1f, 0.1f), ShaderKind::Unlit));
    // The marking lies at the same height as the road, so depth alone could not settle which one
    // shows. Its shader kind has to put it on top.
    SceneObject& mark = s.CreateObject("Mark");
    mark.AddComponent<MeshRenderer>(
        MeshBuilder::Plane(1, 40),
        std::make_shared<Material>("Line", Color(1, 1, 1), ShaderKind::LaneMarking));
  });
  Frames(2);
  EXPECT_GT(Brightness(At(0.5f, 0.7f)), 3 * 150) << "the marking in the middle of the road";
  EXPECT_LT(Brightness(At(0.2f, 0.9f)), 3 * 60) << "the road beside it";
}

TEST_F(GLRenderBackendTest, AFlareGlowsInTheOpenAndIsHiddenBehindAWall) {
  for (bool wall : {false, true}) {
    SCOPED_TRACE(wall ? "behind a wall" : "in the open");
    Open({});
    rt->Load("S", [&](Scene& s) {
      AddCamera(s, {0, 0, 0}, {0, 0, 1}, Color(0, 0, 0));
      // A black backdrop leaves the glow as the only source of brightness at the centre.
      AddBox(s, "Backdrop", {0, 0, 30}, {60, 60, 1}, Color(0, 0, 0), ShaderKind::Unlit);
      // The wall stands at 5 m, between the eye and the light at 10 m. It is black too, so a
      // bright centre could only come from a flare showing through.
      if (wall) AddBox(s, "Wall", {0, 0, 5}, {4, 4, 0.5f}, Color(0, 0, 0), ShaderKind::Unlit);
      SceneObject& light = s.CreateObject("Light");
      light.node().SetPosition({0, 0, 10});
      LensFlare& f = light.AddComponent<LensFlare>();
      f.color = Color(1, 0.2f, 0.2f);
      f.brightness = 1.0f;
      f.fadeSpeed = 0.0f;
    });
    Frames(2);
    const Color32 c = At(0.5f, 0.5f);
    if (wall)
      EXPECT_LT(Brightness(c), 30);
    else
      EXPECT_GT(c.r, 200);
  }
}

// Seen from far off (the camera high above the car) a glow covers less of the
// view than close by, instead of the same share of the screen at any distance.
TEST_F(GLRenderBackendTest, AFlareShrinksWithItsDistanceFromTheEye) {
  int glowing[2] = {0, 0};
  const float distances[2] = {6.0f, 30.0f};
  for (int k = 0; k < 2; ++k) {
    Open({});
    rt->Load("S", [&](Scene& s) {
      AddCamera(s, {0, 0, 0}, {0, 0, 1}, Color(0, 0, 0));
      AddBox(s, "Backdrop", {0, 0, 60}, {200, 200, 1}, Color(0, 0, 0), ShaderKind::Unlit);
      SceneObject& light = s.CreateObject("Light");
      light.node().SetPosition({0, 0, distances[k]});
      LensFlare& f = light.AddComponent<LensFlare>();
      f.color = Color(1, 0.2f, 0.2f);
      f.brightness = 1.0f;
      f.fadeSpeed = 0.0f;
    });
    Frames(2);
    // Samples each pixel once at its centre and counts those clearly red, which measures the area
    // of the glow.
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x)
        if (At((x + 0.5f) / kWidth, (y + 0.5f) / kHeight).r > 60) ++glowing[k];
  }
  EXPECT_GT(glowing[1], 0) << "still a spark far off";
  // The far light is 5 times as far away, so a glow of fixed size in the world would cover about
  // 25 times less area. A factor of 4 is enough to tell it from a glow of constant screen size.
  EXPECT_LT(glowing[1] * 4, glowing[0]) << glowing[1] << " far vs " << glowing[0] << " near";
}

TEST_F(GLRenderBackendTest, SmokeCoversWhatIsBehindItAndFireGlowsOverIt) {
  struct Case {
    const char* name;
    Color backdrop;
    Color particle;
    bool brighter;
  };
  for (const Case& k : {Case{"smoke", Color(1, 1, 1), Color(0.2f, 0.2f, 0.2f, 1.0f), false},
                        Case{"fire", Color(0, 0, 0), Color(1.0f, 0.5f, 0.1f, 1.0f), true}}) {
    SCOPED_TRACE(k.name);
    Open({});
    rt->Load("S", [&](Scene& s) {
      AddCamera(s, {0, 0, 0}, {0, 0, 1});
      AddBox(s, "Backdrop", {0, 0, 12}, {40, 40, 1}, k.backdrop, ShaderKind::Unlit);
      SceneObject& e = s.CreateObject("Effect");
      e.node().SetPosition({0, 0, 6});
      ParticleSystem& ps = e.AddComponent<ParticleSystem>();
      ps.main.startColor = k.particle;
      ps.main.startSpeed = 0.0f;
      ps.main.startSize = 3.0f;
      ps.main.startLifetime = 10.0f;
      // With no steady emission, no speed and no radius, the five particles stay stacked at the
      // effect's position. The sampled centre is therefore covered by all of them, and the long
      // lifetime keeps them there.
      ps.emission.rateOverTime = 0.0f;
      ps.shape.radius = 0.0f;
      ps.Emit(5);
    });
    Frames(1);
    // The backdrops are unlit greys, so their brightness is known without drawing them: 765 for
    // white, 0 for black. Smoke must take away more than 200 and fire must add more than 120.
    const int before = 3 * static_cast<int>(std::lround(255 * (k.backdrop.r)));
    const int now = Brightness(At(0.5f, 0.5f));
    if (k.brighter)
      EXPECT_GT(now, before + 120);
    else
      EXPECT_LT(now, before - 200);
  }
}

// At a frame between two physics steps a body with interpolation is drawn
// part of the way from its previous step to its last one; its node sits at the
// last step.
TEST_F(GLRenderBackendTest, AnInterpolatedBodyIsDrawnBetweenItsPhysicsSteps) {
  for (RigidbodyInterpolation mode : {RigidbodyInterpolation::None, RigidbodyInterpolation::Interpolate}) {
    SCOPED_TRACE(mode == RigidbodyInterpolation::None ? "no interpolation" : "interpolation");
    Open({});
    rt->Load("S", [&](Scene& s) {
      AddCamera(s, {0, 10, 0}, {0, 0, 0.001f}, Color(0, 0, 0));
      SceneObject& box = AddBox(s, "Box", {-4, 0, 0}, {0.4f, 1, 4}, Color(1, 1, 1), ShaderKind::Unlit);
      Rigidbody& body = box.AddComponent<Rigidbody>();
      body.SetUseGravity(false);
      body.SetInterpolation(mode);
      // At 40 m/s the body moves 0.8 m per physics step and 0.4 m per frame, a lag large enough to
      // measure in pixels.
      body.SetVelocity({40, 0, 0});
    });
    // Steps of 0.02 s with frames of 0.01 s: every other frame has no step and
    // sits half way between two steps.
    rt->Frames(6, 0.01f);
    // The seventh frame of 0.01 s. An odd count ends half way between two steps, where
    // interpolation makes a difference.
    Frames(1, 0.01f);
    const float nodeX = rt->scene().Find("Box")->node().position().x;
    // Columns of the white box along the middle row.
    int first = -1, last = -1;
    for (int x = 0; x < width; ++x)
      if (Brightness(At((static_cast<float>(x) + 0.5f) / static_cast<float>(width), 0.5f)) > 600) {
        if (first < 0) first = x;
        last = x;
      }
    ASSERT_GE(first, 0) << "the box is in view";
    // The middle of the box in pixels from the screen centre. With columns 100 to 109 in a width
    // of 320 it is 105 - 160 = -55.
    const float centrePx = 0.5f * static_cast<float>(first + last + 1) - 0.5f * static_cast<float>(width);
    // Metres to pixels at the box's depth (9.5 m below a 60° camera).
    const float pxPerMetre = 0.5f * static_cast<float>(height) / (9.5f * std::tan(30.0f * Mathf::Deg2Rad));
    const float drawnX = centrePx / pxPerMetre;
    // Half a step behind the node is 40 * 0.01 = 0.4 m. The tolerance of 0.15 is well below that,
    // so a box drawn at its node would fail the interpolated case.
    if (mode == RigidbodyInterpolation::None)
      EXPECT_NEAR(drawnX, nodeX, 0.1f);
    else
      EXPECT_NEAR(drawnX, nodeX - 40.0f * 0.01f, 0.15f) << "node at " << nodeX;
  }
}

// A wheel model below its wheel collider turns with the steering: a tyre long
// along the car's axis, seen from above, lies across it at a 90° steer angle.
TEST_F(GLRenderBackendTest, AWheelModelTurnsWithItsWheelsSteering) {
  for (float steer : {0.0f, 90.0f}) {
    SCOPED_TRACE(steer);
    Open({});
    rt->Load("S", [&](Scene& s) {
      AddCamera(s, {0, 10, 0}, {0, 0, 0.001f}, Color(0, 0, 0));
      SceneObject& wheel = s.CreateObject("WheelFL");
      WheelCollider& w = wheel.AddComponent<WheelCollider>();
      w.SetSuspensionDistance(0.0f);
      w.SetSteerAngle(steer);
      // A child of the wheel's node with no steering of its own, so any turn seen on screen comes
      // from the wheel collider above it.
      SceneObject& tyre = s.CreateObject("Tyre", &wheel.node());
      tyre.AddComponent<MeshRenderer>(MeshBuilder::Box({0.3f, 0.3f, 4.0f}),
                                      std::make_shared<Material>("Tyre", Color(1, 1, 1), ShaderKind::Unlit));
    });
    Frames(2);
    // 1.2 m from the centre: +z is up on the screen, +x to the right.
    const bool alongZ = Brightness(At(0.5f, 0.4f)) > 600;
    // A tenth of the frame height is about 1.15 m at 10 m. That is outside the tyre's half width
    // of 0.15 m but inside its half length of 2 m, so just one of the two samples is white for
    // each steer angle.
    const bool alongX = Brightness(At(0.5f + 0.1f * kHeight / kWidth, 0.5f)) > 600;
    EXPECT_EQ(alongZ, steer == 0.0f);
    EXPECT_EQ(alongX, steer == 90.0f);
  }
}

TEST_F(GLRenderBackendTest, DebugLinesAreDrawnAndDebugTextsLandWhereTheirPointIsSeen) {
  rt->Load("S", [&](Scene& s) { AddCamera(s, {0, 0, 0}, {0, 0, 1}, Color(0, 0, 0)); });
  // Debug shapes are queued before the frame that is to show them. The line crosses the middle of
  // the view and is sampled left of the centre.
  DebugDraw::Line({-5, 0, 10}, {5, 0, 10}, Color(0, 1, 0));
  DebugDraw::Text3D({0, 0, 10}, "lane 3", Color(1, 1, 0));
  // A point behind the camera would mirror to a place on the screen if it were simply projected,
  // so it must give no label. That is why only one is expected.
  DebugDraw::Text3D({0, 0, -10}, "behind", Color(1, 1, 0));
  Frames(1);
  EXPECT_EQ(At(0.3f, 0.5f).g, 255);
  ASSERT_EQ(backend->debugLabels().size(), 1u);
  EXPECT_EQ(backend->debugLabels()[0].text, "lane 3");
  EXPECT_NEAR(backend->debugLabels()[0].x, kWidth / 2.0f, 0.5f);
  EXPECT_NEAR(backend->debugLabels()[0].y, kHeight / 2.0f, 0.5f);
}

TEST_F(GLRenderBackendTest, ABurntMaterialIsDrawnDarkerThanTheSameColourUnburnt) {
  rt->Load("S", [&](Scene& s) {
    AddCamera(s, {0, 0, -4}, {0, 0, 0});
    // The two boxes match in size and colour and mirror each other about the centre, so apart from
    // their side only the name sets them apart. The first must come out less than half as bright.
    AddBox(s, "BurntMaterial", {-1.1f, 0, 0}, {2, 4, 1}, Color(0.6f, 0.6f, 0.6f));
    AddBox(s, "Paint", {1.1f, 0, 0}, {2, 4, 1}, Color(0.6f, 0.6f, 0.6f));
  });
  Frames(2);
  EXPECT_LT(Brightness(At(0.3f, 0.5f)) * 2, Brightness(At(0.7f, 0.5f)));
}

TEST_F(GLRenderBackendTest, CamerasFollowTheWindowShapeAndOverlaysDrawOverTheScene) {
  int overlayCalls = 0;
  backend->AddOverlay([&](int w, int h) {
    ++overlayCalls;
    EXPECT_EQ(w, kWidth);
    EXPECT_EQ(h, kHeight);
    // The scissor limits the clear to 10 x 10 pixels at the origin, which OpenGL puts at the
    // bottom left. At counts from the top, so the patch is read near y = 0.99.
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, 10, 10);
    glClearColor(0, 1, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // Scissoring is context state that would otherwise also cut off drawing and clearing done
    // after the overlay.
    glDisable(GL_SCISSOR_TEST);
  });
  Camera* cam = nullptr;
  rt->Load("S", [&](Scene& s) { cam = &AddCamera(s, {0, 0, 0}, {0, 0, 1}); });
  // Exactly one frame, so the overlay call and the backend's frame counter must both be 1. The
  // camera's aspect was not set here and has to come from the window's size.
  Frames(1);
  EXPECT_EQ(overlayCalls, 1);
  EXPECT_FLOAT_EQ(cam->aspect, static_cast<float>(kWidth) / kHeight);
  const Color32 corner = At(0.01f, 0.99f);  // bottom-left
  EXPECT_EQ(corner.g, 255);
  EXPECT_EQ(corner.r, 0);
  EXPECT_EQ(backend->framesDrawn(), 1);
}

}  // namespace
}  // namespace pc
