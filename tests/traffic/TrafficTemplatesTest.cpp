// The city's five traffic vehicle kinds, built and spawned as the driving scene
// does, and the siren they make way for.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <tuple>

#include "HeadlessRuntime.h"
#include "content/TrafficEffects.h"
#include "content/TrafficTemplates.h"
#include "dressing/policeSirens.h"
#include "platform/audio/AudioSource.h"
#include "platform/audio/ProceduralClips.h"
#include "platform/core/Engine.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/WheelCollider.h"
#include "platform/render/MeshRenderer.h"
#include "traffic/LaneNetworkBuilder.h"
#include "traffic/TrafficLaneManager.h"
#include "traffic/VehicleRefData.h"
#include "traffic_vehicle/AICarHandler.h"

namespace pc {
namespace {

// Each Build call loads a new scene and reassigns both pointers. The scene owns the objects behind
// them, so a pointer or reference taken before a Build must not be used after it.
class TrafficTemplatesTest : public ::testing::Test {
 protected:
  // A road surface, one 300 m lane along +z and the manager authored as in the game.
  void Build() {
    rt.Load("Templates", [this](Scene& s) {
      SceneObject& ground = s.CreateObject("Road");
      ground.SetLayer(std::string_view("Road"));
      // The box is 1 m high and centred at y = -0.5, so its top is at y = 0, level with the lane.
      ground.node().SetPosition({0.0f, -0.5f, 0.0f});
      ground.AddComponent<BoxCollider>().SetSize({1000.0f, 1.0f, 1000.0f});
      BakedTrafficMap baked;
      BakedRoad road;
      BakedLane lane;
      lane.CachedPoints = {Vector3{0.0f, 0.0f, 0.0f}, Vector3::zero(), Vector3::zero(),
                           Vector3{0.0f, 0.0f, 300.0f}};
      // The length is given by hand and has to agree with the end points above, from z = 0 to z =
      // 300.
      lane.CachedLength = 300.0f;
      // An identity rotation faces +z, the direction in which the lane runs.
      lane.CachedDir.fill(Quaternion::identity());
      road.Lanes.push_back(lane);
      baked.RoadData.push_back(road);
      SceneObject& network = s.CreateObject("Traffic");
      manager = &s.CreateObject("TrafficLaneManager").AddComponent<TrafficLaneManager>();
      manager->TrafficData.push_back(LaneNetworkBuilder::Build(s, baked, &network.node()));
      // The templates and effects are applied while the scene is loading, before the map is
      // activated and before anything can spawn.
      TrafficTemplates::ApplyTo(*manager);
      TrafficEffects::ApplyTo(*manager);
      player = &s.CreateObject("Player");
      // The player stands 20 m beside the middle of the lane, about 151 m from its start, so the
      // distance to the lane start does not refuse a spawn.
      player->node().SetPosition({20.0f, 0.0f, 150.0f});
    });
    manager->SetActiveMap(0);
    manager->AddMonitoredTransform(&player->node());
  }

  test::HeadlessRuntime rt;
  TrafficLaneManager* manager = nullptr;
  SceneObject* player = nullptr;
};

TEST_F(TrafficTemplatesTest, FiveKindsEachWithItsOwnSizeAndPaint) {
  Build();
  ASSERT_EQ(manager->CarTemplates.size(), 5u);
  // The three sets drop duplicates, so a size of five at the end proves that no two kinds share a
  // name, a box size or a paint colour.
  std::set<std::string> names;
  std::set<std::tuple<float, float, float>> sizes;
  std::set<std::tuple<float, float, float>> paints;
  for (const VehicleTrafficData& entry : manager->CarTemplates) {
    // The template is instantiated directly, without the manager, so these checks see the parts as
    // they were authored and not as a spawn has bound them.
    SceneObject& v = Instantiate(entry.VehicleTemplate, {0.0f, 0.0f, 500.0f}, Quaternion::identity());
    const std::string kind = v.name();
    names.insert(kind);
    EXPECT_EQ(v.layer(), Layers::NameToLayer("AI")) << kind;

    auto* parts = v.GetComponent<VehicleRefData>();
    ASSERT_NE(parts, nullptr) << kind;
    ASSERT_TRUE(parts->ColliderObj) << kind;
    SceneObject& body = *parts->ColliderObj;
    EXPECT_EQ(body.name(), "Body") << kind;
    EXPECT_EQ(body.layer(), Layers::NameToLayer("AI")) << kind;
    auto* box = body.GetComponent<BoxCollider>();
    ASSERT_NE(box, nullptr) << kind;
    sizes.insert({box->size().x, box->size().y, box->size().z});
    // This is the height of the box's underside above the vehicle's root: centre plus body offset
    // minus half the height. A centre at 0.9 with no offset and a height of 1.2 would give 0.3,
    // which passes.
    EXPECT_GT(box->center().y + body.node().localPosition().y - box->size().y * 0.5f, 0.2f)
        << kind << " clears the road";
    auto* paint = body.GetComponent<MeshRenderer>();
    ASSERT_NE(paint, nullptr) << kind;
    ASSERT_TRUE(paint->mesh() && paint->sharedMaterial()) << kind;
    const Color c = paint->sharedMaterial()->color;
    paints.insert({c.r, c.g, c.b});

    EXPECT_EQ(parts->Body.get(), v.GetComponent<Rigidbody>()) << kind;
    ASSERT_TRUE(parts->HornAudio) << kind;
    ASSERT_TRUE(parts->HornAudio->clip) << kind;
    EXPECT_EQ(parts->HornAudio->clip->name(), ProceduralClips::Get(ProceduralClip::Horn)->name()) << kind;
    EXPECT_TRUE(parts->HazardLightsOff && parts->HazardLightsOn) << kind;
    EXPECT_EQ(parts->Wheels.size(), 4u) << kind;
    for (const Ref<SceneObject>& tyre : parts->Wheels) {
      ASSERT_TRUE(tyre);
      EXPECT_NE(tyre->GetComponent<MeshRenderer>(), nullptr) << kind;
      // The visible tyre is a child of the object with the wheel collider, so the two are looked
      // up on different objects.
      ASSERT_NE(tyre->parentObject(), nullptr);
      EXPECT_NE(tyre->parentObject()->GetComponent<WheelCollider>(), nullptr) << kind;
    }
    auto* handler = v.GetComponent<AICarHandler>();
    ASSERT_NE(handler, nullptr) << kind;
    EXPECT_EQ(parts->CarHandlerScript.get(), handler) << kind;
    EXPECT_EQ(handler->Config.FrontWheels.size(), 2u) << kind;
    EXPECT_EQ(handler->Config.RearWheels.size(), 2u) << kind;
    EXPECT_TRUE(handler->BurningAudioSource) << kind;
    // The handler must refer to the same renderer that carries the paint checked above, not to
    // another mesh of the vehicle.
    EXPECT_EQ(handler->VehicleBodyRenderer.get(), paint) << kind;
  }
  EXPECT_EQ(names, (std::set<std::string>{"SmallCar", "Sedan", "Van", "Lorry", "Bus"}));
  EXPECT_EQ(sizes.size(), 5u);
  EXPECT_EQ(paints.size(), 5u);
}

TEST_F(TrafficTemplatesTest, EveryKindSpawnsAndIsBoundToItsRecord) {
  for (int kind = 0; kind < TrafficTemplates::kKindCount; ++kind) {
    Build();
    // Dropping the first entries and then keeping one leaves only the wanted kind. For kind 2,
    // entries 0 and 1 are erased and the resize keeps the former entry 2, so the spawn has no
    // other choice.
    manager->CarTemplates.erase(manager->CarTemplates.begin(), manager->CarTemplates.begin() + kind);
    manager->CarTemplates.resize(1);
    // An attempt may be refused, for instance when its drawn point is too close to the player, so
    // it is repeated up to 50 times and stops at the first vehicle.
    for (int i = 0; i < 50 && manager->TotalAIVehicles == 0; ++i) manager->SpawnRandomTrafficVehicle(0, 0);
    ASSERT_EQ(manager->TotalAIVehicles, 1) << kind;
    VehicleTrafficData& record = manager->CarObjects[0];
    auto* handler = dynamic_cast<AICarHandler*>(record.CarHandler.get());
    ASSERT_NE(handler, nullptr);
    // The handler has to hold the address of the record inside CarObjects, since a copy would no
    // longer follow what the manager writes there.
    EXPECT_EQ(handler->SelfVehicleData, &record);
    EXPECT_EQ(handler->SelfRigidbody.get(), record.VehicleRigidbody.get());
    EXPECT_TRUE(handler->HazardsActiveTransform && handler->HazardsDisabledTrasform);
    rt.Seconds(2.0f);
    // On its rails: kinematic, placed on the lane, its wheel colliders off.
    EXPECT_TRUE(record.VehicleRigidbody->isKinematic());
    // Only x and y are checked: the lane runs along z, so two seconds of driving may change z but
    // must not lift the vehicle or move it sideways.
    EXPECT_NEAR(record.VehicleObj->node().position().x, 0.0f, 1e-3f);
    EXPECT_NEAR(record.VehicleObj->node().position().y, 0.0f, 1e-3f);
    for (const Ref<WheelCollider>& wheel : handler->Config.FrontWheels) EXPECT_FALSE(wheel->enabled());
    EXPECT_FALSE(rt.log.Contains(LogLevel::Error, "")) << record.VehicleObj->name();
  }
}

TEST_F(TrafficTemplatesTest, TrafficHearsThePlayersSiren) {
  Build();
  EXPECT_FALSE(manager->IsPlayerSirenOn());
  // The siren is created after the manager and is not handed to it, yet the manager must report
  // it. A new siren counts as on, and each AlarmSet call switches its state, giving on, off and on
  // again.
  policeSirens& siren = rt.scene().CreateObject("LightBar").AddComponent<policeSirens>();
  EXPECT_TRUE(manager->IsPlayerSirenOn());
  siren.AlarmSet();
  EXPECT_FALSE(manager->IsPlayerSirenOn());
  siren.AlarmSet();
  EXPECT_TRUE(manager->IsPlayerSirenOn());
}

}  // namespace
}  // namespace pc
