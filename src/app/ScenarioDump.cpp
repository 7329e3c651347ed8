/*
 * Takes a snapshot of the running game as a single JSON value. BuildDump reads the clock, the
 * active scene, the store and the physics and OS state. It then looks up each manager's global
 * instance and adds that manager's section only if the instance exists, so a missing key means the
 * system is not there now. The section builders keep no state between calls and share the small
 * helpers for colours, vectors and paths. Many of them copy member names unchanged as keys, so a
 * script that reads a dump depends on those spellings.
 */
#include "app/ScenarioDump.h"

#include <algorithm>
#include <filesystem>

#include "ads/AdManager.h"
#include "dressing/CarDriverHandler.h"
#include "dressing/policeSirens.h"
#include "menu/MainMenu_handler.h"
#include "platform/ads/AdNetwork.h"
#include "platform/audio/AudioListener.h"
#include "platform/audio/AudioSource.h"
#include "platform/core/Engine.h"
#include "platform/core/Layers.h"
#include "platform/os/Os.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Physics.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/Camera.h"
#include "platform/render/LensFlare.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/ParticleSystem.h"
#include "platform/store/KeyValueStore.h"
#include "platform/ui/UI.h"
#include "platform/vehicle/CarController.h"
#include "platform/vehicle/OnScreenControls.h"
#include "promo/IAS_Manager.h"
#include "props/UnfreezeManager.h"
#include "props/UnfreezeOnCollision.h"
#include "scene/GameManager.h"
#include "stunts/Booster.h"
#include "traffic/AICarHandlerBase.h"
#include "traffic/TrafficLaneManager.h"
#include "traffic_vehicle/AICarHandler.h"

namespace pc {

using nlohmann::json;

namespace {

json StoreSection() {
  // Starting from an explicit object makes an empty store come out as {}; a default json value
  // would come out as null.
  json store = json::object();
  for (const StoreEntry& e : KeyValueStore::Default().Keys()) {
    switch (e.type) {
      case StoreValueType::Int:
        store[e.key] = e.intValue;
        break;
      case StoreValueType::Float:
        // The JSON library holds floating-point numbers as doubles, so a stored 0.1f prints as
        // 0.10000000149011612. Compare such values with a tolerance.
        store[e.key] = e.floatValue;
        break;
      case StoreValueType::String:
        store[e.key] = e.stringValue;
        break;
    }
  }
  return store;
}

json ColorJson(const Color& c) {
  return json::array({c.r, c.g, c.b, c.a});
}

// Climbs from the object to the root and puts each parent's name in front, so Home under
// PausePanel gives "PausePanel/Home". A `button` step matches paths from the right, so it accepts
// a path copied from here, whole or cut short on the left.
std::string PathOf(const SceneObject& o) {
  std::string path = o.name();
  for (const SceneNode* n = o.node().parent(); n; n = n->parent()) path = n->owner().name() + "/" + path;
  return path;
}

// Every object that carries a widget, in creation order.
json UISection(const Scene& scene) {
  json list = json::array();
  for (SceneObject* o : scene.Objects()) {
    auto* panel = o->GetComponent<UIPanel>();
    auto* text = o->GetComponent<UIText>();
    auto* image = o->GetComponent<UIImage>();
    auto* button = o->GetComponent<UIButton>();
    // One object gives one entry however many widgets it carries; their keys are merged, so a
    // button with an image has both "interactable" and "fill".
    if (!panel && !text && !image && !button) continue;
    json w;
    w["name"] = o->name();
    w["path"] = PathOf(*o);
    // Hidden widgets are listed too, and this flag tells them apart. It is the same test
    // FindButton uses to prefer a showing button over a hidden one of the same name.
    w["showing"] = o->activeInHierarchy();
    if (panel) w["panel"] = true;
    if (text) {
      w["text"] = text->text;
      w["textColor"] = ColorJson(text->color);
    }
    if (image) {
      w["fill"] = image->fillAmount();
      w["tint"] = ColorJson(image->color);
      if (!image->sprite.empty()) w["sprite"] = image->sprite;
      if (image->texture) w["texture"] = true;
    }
    if (button) {
      w["interactable"] = button->interactable;
      json calls = json::array();
      // Only the label of each binding is written, which shows what a press is wired to without
      // calling it.
      for (const UIBinding& b : button->onClick.bindings()) calls.push_back(b.label);
      w["onClick"] = calls;
    }
    list.push_back(std::move(w));
  }
  return list;
}

// A component that is NaN or infinite is printed as null, because JSON has no way to write such
// numbers.
json VectorJson(const Vector3& v) {
  return json::array({v.x, v.y, v.z});
}

json PlayerSection(const GameManager& gm) {
  json p;
  p["carIndex"] = gm.PlayerCarNo;
  // Without on-screen controls both "input" and "touchControls" are left out, so a reader must not
  // take their absence for zero input.
  if (const OnScreenControls* controls = gm.onScreenControls.get()) {
    const DriveInput& in = controls->lastInput();
    // Each inner pair begins with a string, which makes the JSON library build an object here and
    // not an array of arrays.
    p["input"] = {{"throttle", in.throttle}, {"steer", in.steer}, {"handbrake", in.handbrake}};
    json pressed = json::array();
    for (const OnScreenButton& b : controls->buttons())
      if (b.pressed) pressed.push_back(b.name);
    p["touchControls"] = {
        {"showing", controls->showing()}, {"shown", controls->shown()}, {"pressed", pressed}};
  }
  SceneObject* car = gm.CurrentPlayerVehicle.get();
  if (!car) {
    // An explicit null says that the game scene has no player car. The early return then leaves
    // out position, heading, velocity and speed, which all need the car.
    p["car"] = nullptr;
    return p;
  }
  p["car"] = car->name();
  p["position"] = VectorJson(car->node().position());
  // The turn about the vertical axis in degrees, the same measure a `teleport` step takes as
  // "heading", so a dumped pose can be fed back to it.
  p["heading"] = car->node().eulerAngles().y;
  if (auto* body = car->GetComponent<Rigidbody>()) p["velocity"] = VectorJson(body->velocity());
  if (auto* controller = car->GetComponent<CarController>()) {
    p["speedKmh"] = controller->speed();
    p["engineRunning"] = controller->engineRunning();
  }
  return p;
}

json FuelSection(const GameManager& gm) {
  json f;
  // The keys of this section differ from the members they come from, so a script must ask for
  // "ticksLeft" and not "count".
  f["ticksLeft"] = gm.count;
  f["extraFueling"] = gm.ExtraFueling;
  f["refilling"] = gm.Fill_fuel_start;
  f["respawning"] = gm.respawingOnce;
  return f;
}

// The player car's stunt component: the flight under way and the bests in memory.
json StuntsSection(const Booster& b) {
  json s;
  s["once"] = b.once;
  s["IsGounded"] = b.IsGounded;
  s["BigAir"] = b.BigAir;
  s["Jump"] = b.Jump;
  s["Highjump"] = b.Highjump;
  s["ResetScore"] = b.ResetScore;
  s["insideGravityZone"] = b.insideGravityZone();
  s["pendingStores"] = b.pendingStores();
  return s;
}

// The driver figure's hands: the wheel grip's turn from rest and the IK switch.
json DriverSection(const CarDriverHandler& d) {
  json j;
  j["IkActive"] = d.IkActive;
  j["rotateAmount"] = d.rotateAmount;
  // The local rotation is compared with the stored rest rotation, so the turning of the car itself
  // does not count. Without a grip object the key is missing.
  if (SceneObject* grip = d.hands.get())
    j["gripTurn"] = Quaternion::Angle(grip->node().localRotation(), d.startHandsRot);
  return j;
}

// Gives two views of the traffic: "laneRecords" holds the lane bookkeeping of the active map,
// "vehicles" the manager's whole fleet. They join on VehicleID in the first and id in the second.
json TrafficSection(TrafficLaneManager& tm) {
  json t;
  t["TotalAIVehicles"] = tm.TotalAIVehicles;
  t["CachedActiveMap"] = tm.CachedActiveMap;
  t["MapCount"] = tm.MapCount;
  // The position in this array is the calculation mode, so the last of the four numbers counts
  // mode 3, the vehicles parked far away.
  t["CalcModeCounts"] =
      json::array({tm.CalcMode0Count, tm.CalcMode1Count, tm.CalcMode2Count, tm.CalcMode3Count});
  t["RaycastsThisFrame"] = tm.RaycastsThisFrame;
  t["MaxRaycastsPerFrame"] = tm.MaxRaycastsPerFrame;
  t["SparkID"] = tm.SparkID;
  t["MonitoredTransforms"] = tm.TrafficMonitoredTransforms.size();
  // Both arrays are made before the map is checked, so without an active map they are written as
  // empty lists and not left out.
  json lanes = json::array();
  json closed = json::array();
  if (MapTrafficData* map = tm.ActiveMapTrafficData) {
    for (size_t r = 0; r < map->RoadData.size(); ++r) {
      const TrafficRoadData& road = map->RoadData[r];
      // Roads are named by their index in RoadData, the same number that "road" carries in the
      // lane records.
      if (road.RoadClosed) closed.push_back(r);
      for (size_t l = 0; l < road.Lanes.size(); ++l) {
        // Each record gets its own row, so a VehicleID present in two lanes appears twice. Fleet()
        // in the scenario actions keeps just the last mode it meets for an id.
        for (const AIVehicleLaneData& rec : road.Lanes[l].ActiveAIVehicles) {
          lanes.push_back({{"road", r},
                           {"lane", l},
                           {"VehicleID", rec.VehicleID},
                           {"VehicleProgress", rec.VehicleProgress},
                           {"VehicleSpeed", rec.VehicleSpeed},
                           {"CalculationMode", rec.CalculationMode},
                           {"LastBlockageReason", BlockageTypeName(rec.LastBlockageReason)}});
        }
      }
    }
  }
  t["closedRoads"] = closed;
  t["laneRecords"] = lanes;
  json vehicles = json::array();
  int id = 0;
  for (const VehicleTrafficData& v : tm.CarObjects) {
    json o;
    // The id advances for a slot without an object too, so it stays equal to the index in
    // CarObjects: if slot 1 is empty, the next vehicle is still 2. A `ram` step picks vehicles by
    // this number.
    o["id"] = id++;
    SceneObject* obj = v.VehicleObj.get();
    o["name"] = obj ? obj->name() : "";
    if (obj) {
      o["position"] = VectorJson(obj->node().position());
      o["heading"] = obj->node().eulerAngles().y;
    }
    o["Speed"] = v.Speed;
    o["IsOnRoad"] = v.IsOnRoad;
    o["IsChangingLane"] = v.IsChangingLane;
    o["IsAllowedOffRoadMovement"] = v.IsAllowedOffRoadMovement;
    o["IsYieldingToSiren"] = v.IsYieldingToSiren;
    o["SirenYieldTime"] = v.SirenYieldTime;
    o["LastTargetPosition"] = VectorJson(v.LastTargetPosition);
    if (AICarHandlerBase* h = v.CarHandler.get()) o["IsDestroyed"] = h->IsDestroyed;
    // The cast gives null both for a missing handler and for one of another kind, so health,
    // smoke, fire and hazard keys appear only for AICarHandler vehicles.
    if (auto* h = dynamic_cast<AICarHandler*>(v.CarHandler.get())) {
      o["VehicleHealth"] = h->VehicleHealth;
      // Smoke and fire show while their effect plays and emits.
      auto showing = [](const Ref<ParticleSystem>& p) {
        // Playing alone is not enough: an effect that plays with an emission rate of 0 is reported
        // as false.
        return p && p->isPlaying() && p->emission.rateOverTime > 0;
      };
      o["smoking"] = showing(h->SmokeParticles);
      o["burning"] = showing(h->FireParticles);
      o["IsHazardsActive"] = h->IsHazardsActive;
      o["HazardsCurrentlyActive"] = h->HazardsCurrentlyActive;
    }
    o["hornPlaying"] = v.HornAudio && v.HornAudio->isPlaying();
    vehicles.push_back(std::move(o));
  }
  t["vehicles"] = vehicles;
  return t;
}

// One banner set of the promotion manager: ready state, its banners (slot, link,
// image address, image size, cache file and where the image came from).
json PromoSetSection(const IAS_Manager& m, bool backscreen) {
  // The banner set is stored as parallel lists in which one index means one banner. The links
  // decide how many banners are listed; the other lists may be shorter, so each is checked against
  // its own size before it is read.
  const auto& links = backscreen ? m.Backscreen_BannerURLs : m.Main_BannerURLs;
  const auto& images = backscreen ? m.Backscreen_BannerImageURLs : m.Main_BannerImageURLs;
  const auto& slotIds = backscreen ? m.Backscreen_BannerSlotIDs : m.Main_BannerSlotIDs;
  const auto& textures = backscreen ? m.Backscreen_BannerTextures : m.Main_BannerTextures;
  const auto& sources = backscreen ? m.Backscreen_BannerSources : m.Main_BannerSources;
  json set;
  set["ready"] = backscreen ? m.Backscreen_IASReady() : m.Main_IASReady();
  set["lastUpdated"] = backscreen ? m.BackscreenLastUpdated() : m.MainLastUpdated();
  set["filling"] = backscreen ? m.backscreenFillRunning() : m.mainFillRunning();
  // The backscreen set stops at its limit while the main set lists every link. With a limit of 3,
  // for example, ten backscreen links would give three banners.
  const size_t count =
      backscreen ? std::min<size_t>(links.size(), IAS_Manager::Backscreen_AdLimit) : links.size();
  json banners = json::array();
  for (size_t i = 0; i < count; ++i) {
    json b;
    // Numbered from 1, whereas the lists are indexed from 0: banner 1 is links[0].
    b["banner"] = i + 1;
    b["slotid"] = i < slotIds.size() ? slotIds[i] : "";
    b["adurl"] = links[i];
    b["imgurl"] = i < images.size() ? images[i] : "";
    // Without a texture the size is left out, so a missing "imageSize" means that no image is held
    // for this banner at the moment.
    if (i < textures.size() && textures[i])
      b["imageSize"] = json::array({textures[i]->width(), textures[i]->height()});
    if (i < sources.size()) {
      b["cacheFile"] = sources[i].cacheFile;
      b["from"] = sources[i].from;
    }
    banners.push_back(std::move(b));
  }
  set["banners"] = banners;
  return set;
}

json PromoSection(const IAS_Manager& m) {
  json p;
  p["main"] = PromoSetSection(m, false);
  p["backscreen"] = PromoSetSection(m, true);
  p["installedApps"] = m.InstalledApps();
  p["cacheCleaned"] = m.CacheCleanedThisSession;
  p["cacheFolder"] = m.cacheFolder().string();
  json files = json::array();
  if (!m.cacheFolder().empty()) {
    // With an error code passed in, a folder that does not exist gives an empty list here where
    // the other form would throw and end the dump.
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(m.cacheFolder(), ec))
      files.push_back(e.path().filename().string());
    // A directory is read in no defined order; sorting makes dumps of the same cache contents
    // comparable.
    std::sort(files.begin(), files.end());
  }
  p["cacheFiles"] = files;
  return p;
}

// What the game asked of the advert manager and of the SDK, and what is on screen.
json AdsSection(AdManager& ads) {
  json a;
  a["requests"] = ads.requests();
  AdNetwork& sdk = ads.network();
  // Copied through iterators into a vector of strings, which the JSON library turns into an array
  // in call order.
  a["sdkCalls"] = json(std::vector<std::string>(sdk.calls().begin(), sdk.calls().end()));
  a["initialized"] = sdk.initialized();
  a["appId"] = sdk.appId();
  a["adUnitId"] = ads.adUnitId;
  if (BannerView* b = ads.bannerView.get()) {
    // A banner object can still be held after it was destroyed, so "released" separates that case
    // from a null banner, where no object is held at all.
    a["banner"] = {{"id", b->id()},         {"size", b->size().Describe()}, {"loaded", b->isLoaded()},
                   {"hidden", b->hidden()}, {"visible", b->visible()},      {"released", b->isDestroyed()}};
  } else {
    a["banner"] = nullptr;
  }
  a["interstitialReady"] = ads.IsInterstitialReady();
  a["interstitialOpen"] = ads.interstitial && ads.interstitial->isOpen();
  // Falls back to the SDK's own video advert while the manager holds none, so the video keys below
  // are always written.
  const RewardBasedVideoAd& video = ads.rewardBasedVideo ? *ads.rewardBasedVideo : sdk.RewardBasedVideo();
  a["videoLoaded"] = video.IsLoaded();
  a["videoOpen"] = video.isOpen();
  a["videoUnitId"] = video.requestedUnitId();
  a["rewardsPaid"] = ads.rewardsPaid();
  a["rewardsCountedWithoutScene"] = ads.rewardsCountedWithoutScene();
  a["repeatedRewardsDropped"] = ads.repeatedRewardsDropped();
  a["silenced"] = AudioListener::silenced();
  a["pendingEvents"] = sdk.pendingEvents();
  return a;
}

// The current siren: switched on or not, its pattern, each light's brightness,
// active flag and timer, and its sound.
json SirenSection(const policeSirens& s) {
  json out;
  out["moop_enabled"] = s.moop_enabled;
  out["vehicleID"] = s.vehicleID;
  out["brightness"] = s.brightness;
  json lights = json::array();
  for (size_t i = 0; i < s.Sirens.size(); ++i) {
    json l;
    // A missing flare still gets an entry, with an empty name and brightness 0, so that positions
    // in the list keep matching s.Sirens.
    const LensFlare* f = s.Sirens[i].get();
    l["name"] = f ? f->owner().name() : "";
    l["brightness"] = f ? f->brightness : 0.0f;
    // "lit" needs an enabled flare with brightness above zero, while "showing" needs only an
    // active object. In the dark phase of a blink, at brightness 0, a light is showing but not
    // lit.
    l["lit"] = f && f->isActiveAndEnabled() && f->brightness > 0.0f;
    l["showing"] = f && f->owner().activeInHierarchy();
    // Timers pair with lights by index; a light beyond the end of the timer list has no timer
    // keys.
    if (i < s.SirenTimer.size()) {
      l["timerEnabled"] = s.SirenTimer[i].enabled();
      l["timer"] = s.SirenTimer[i].timer();
    }
    lights.push_back(std::move(l));
  }
  out["Sirens"] = lights;
  // Without an audio source all three audio flags are false, the same as for a source that is
  // disabled and silent.
  const AudioSource* audio = s.sirenAudio.get();
  out["audioEnabled"] = audio && audio->enabled();
  out["audioPlaying"] = audio && audio->isPlaying();
  out["audioWaiting"] = audio && audio->isWaitingToPlay();
  return out;
}

// The main camera's far plane and every layer it limits, by name.
json CameraSection(const Camera& c) {
  json out;
  out["name"] = c.owner().name();
  out["farClipPlane"] = c.farClipPlane;
  out["layerCullSpherical"] = c.layerCullSpherical;
  json limits = json::object();
  for (int layer = 0; layer < Layers::kCount; ++layer) {
    const float d = c.layerCullDistances[static_cast<size_t>(layer)];
    // Only distances above zero count as limits: with 0, 150, 0 for the first three layers, just
    // the second is listed, with 150.
    if (d <= 0.0f) continue;
    const std::string& name = Layers::LayerToName(layer);
    // A layer without a name is listed under its number, such as "9". Otherwise all unnamed layers
    // would share the empty key and overwrite one another.
    limits[name.empty() ? std::to_string(layer) : name] = d;
  }
  out["layerCullDistances"] = limits;
  return out;
}

// Every prop of the registry: shown, woken by the player, seen, and its body's state.
json PropsSection(const UnfreezeManager& m) {
  json out;
  int shown = 0, triggered = 0, visible = 0;
  json props = json::array();
  for (const Ref<UnfreezeOnCollision>& ref : m.UnfreezeRigidbodies) {
    const UnfreezeOnCollision* p = ref.get();
    if (!p) {
      // A prop that is gone leaves a null in its place, so list positions keep matching the
      // registry. It still counts in "count" but in none of the other totals: with five registered
      // and two gone, "count" is 5 and "shown" at most 3.
      props.push_back(nullptr);
      continue;
    }
    json o;
    o["name"] = p->owner().name();
    o["position"] = VectorJson(p->owner().node().position());
    o["SpawnPosition"] = VectorJson(p->SpawnPosition);
    o["HasTriggered"] = p->HasTriggered;
    const MeshRenderer* r = p->SelfRenderer.get();
    o["shown"] = r && r->enabled();
    o["visible"] = r && r->isVisible();
    if (const Rigidbody* b = p->SelfRigidbody.get()) {
      o["kinematic"] = b->isKinematic();
      o["useGravity"] = b->useGravity();
      // True only when the constraints equal FreezeAll exactly; a body frozen on some axes only is
      // reported as not frozen.
      o["frozen"] = b->constraints() == RigidbodyConstraints::FreezeAll;
      o["sleeping"] = b->IsSleeping();
    }
    o["colliderEnabled"] = p->SelfCollider && p->SelfCollider->enabled();
    shown += r && r->enabled() ? 1 : 0;
    triggered += p->HasTriggered ? 1 : 0;
    visible += r && r->isVisible() ? 1 : 0;
    props.push_back(std::move(o));
  }
  out["count"] = m.UnfreezeRigidbodies.size();
  out["shown"] = shown;
  out["triggered"] = triggered;
  out["visible"] = visible;
  out["list"] = props;
  return out;
}

}  // namespace

json BuildDump(Runtime& runtime) {
  // The library's default object type keeps its keys sorted, so the order of the assignments below
  // does not show in the printed line.
  json out;
  out["frame"] = Time::frameCount();
  out["time"] = Time::time();
  out["activeScene"] = runtime.scenes().activeSceneName();
  out["timeScale"] = Time::timeScale();
  out["masterVolume"] = AudioListener::volume();
  // Only the active scene is listed. A `button` step also searches the persistent scene, so it can
  // press a button that does not appear here.
  if (Scene* scene = runtime.scenes().activeScene()) out["ui"] = UISection(*scene);
  out["store"] = StoreSection();
  out["gravity"] = VectorJson(Physics::gravity());
  out["os"] = {{"openedURLs", Application::openedURLs()},
               {"quitRequested", Application::isQuitRequested()},
               {"sleepTimeout", Screen::sleepTimeout()}};
  if (GameManager* gm = GameManager::instance.get()) {
    out["player"] = PlayerSection(*gm);
    out["fuel"] = FuelSection(*gm);
    // The stunt component must sit on the car object itself, while the driver below is searched
    // for among its children as well. Either section is missing if the car lacks the component.
    if (SceneObject* car = gm->CurrentPlayerVehicle.get())
      if (auto* booster = car->GetComponent<Booster>()) out["stunts"] = StuntsSection(*booster);
    if (SceneObject* car = gm->CurrentPlayerVehicle.get())
      if (auto* driver = car->GetComponentInChildren<CarDriverHandler>())
        out["driver"] = DriverSection(*driver);
  }
  if (MainMenu_handler* menu = MainMenu_handler::instance.get()) {
    const int n = menu->Player_no;
    // The range is tested before the slot is read, as the conversion to size_t would turn -1 into
    // a huge index. An unknown car is written with an empty name.
    const bool known = n >= 0 && n < menu->carCount() && menu->cars[static_cast<size_t>(n)];
    // The two load flags separate a load that is held back from one allowed to switch scenes:
    // requested but not released means that async exists while its allowSceneActivation is still
    // false.
    out["garage"] = {{"carIndex", n},
                     {"car", known ? menu->cars[static_cast<size_t>(n)]->name() : std::string()},
                     {"unlocked", menu->IsUnlocked(n)},
                     {"loadRequested", menu->async != nullptr},
                     {"loadReleased", menu->async != nullptr && menu->async->allowSceneActivation}};
  }
  if (TrafficLaneManager* tm = TrafficLaneManager::Instance.get()) out["traffic"] = TrafficSection(*tm);
  if (IAS_Manager* promo = IAS_Manager::Instance.get()) out["promo"] = PromoSection(*promo);
  if (AdManager* ads = AdManager::instance.get()) out["ads"] = AdsSection(*ads);
  if (policeSirens* siren = policeSirens::Instance.get()) out["siren"] = SirenSection(*siren);
  if (Camera* camera = Camera::main()) out["camera"] = CameraSection(*camera);
  if (UnfreezeManager* props = UnfreezeManager::Instance.get()) out["props"] = PropsSection(*props);
  return out;
}

}  // namespace pc
