#pragma once

#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "platform/math/Vector3.h"

namespace pc {

// What the headless demo tells about its drive, on standard output: every 5 s of
// game time a line with the speed, the fuel, the cash and where the car is (the
// road, and the district by the city map's own names); a line for each event (a
// cash pickup, a hit with its speed, a traffic vehicle knocked off or back on its
// lane, running out of fuel, a refuel, a fall into the water and the respawn);
// and a summary at the end. With a picture path it also draws the city from above
// with the route driven and each event marked, as a PNG.
//
// It only watches: each frame it reads the game's state through the controller,
// the traffic manager and the saved progress, and hears the player car's
// collisions through a listening component on the car. Main thread.
class DriveReport {
 public:
  // [Units: s] of game time between two drive lines.
  static constexpr double kLinePeriod = 5.0;
  // [Units: m/s] the slowest collision counted as a hit.
  static constexpr float kHitSpeed = 1.5f;
  // [Units: m] a move longer than this in one frame is a teleport, not driving.
  static constexpr float kTeleport = 25.0f;
  // [Units: px per m] scale of the picture.
  static constexpr float kPictureScale = 1.0f;

  // What happened, for the picture and the tests.
  enum class EventKind { Pickup, Hit, LeftLane, Rejoin, OutOfFuel, Refuel, Water, Respawn };
  struct Event {
    EventKind kind;
    double time = 0.0;  // [Units: s] of game time
    Vector3 position;
    std::string text;
  };
  struct Totals {
    double distance = 0.0;  // [Units: m]
    float topSpeed = 0.0f;  // [Units: km/h]
    double onRoad = 0.0;    // [Units: s] on a road or junction surface
    double driven = 0.0;    // [Units: s] with a car in the scene
    int hits = 0;
    int trafficHits = 0;
    float hardestHit = 0.0f;  // [Units: km/h]
    int leftLane = 0;
    int rejoins = 0;
    int pickups = 0;
    int pickupCash = 0;
    int refuels = 0;
    int waterFalls = 0;
  };

  // `picturePath` empty draws no picture.
  DriveReport(std::ostream& out, std::string picturePath);
  ~DriveReport();
  DriveReport(const DriveReport&) = delete;
  DriveReport& operator=(const DriveReport&) = delete;

  // After every frame of the run.
  void AfterFrame();
  // Prints the summary and draws the picture; false, with the reason logged, when
  // the picture could not be written.
  bool Finish();

  const std::vector<Event>& events() const;
  const Totals& totals() const;
  // "Column C Street 4 northbound (road 130), downtown by block C4": the road
  // nearest the point and its district.
  std::string Where(const Vector3& position) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> mImpl;
};

}  // namespace pc
