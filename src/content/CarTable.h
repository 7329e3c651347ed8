#pragma once

#include <string>
#include <vector>

namespace pc {

// One police car of the game, as the garage offers it and the driving scene
// builds it.
struct CarTableEntry {
  // Template name of the drivable car (also the display car's name).
  const char* name;
  // What kind of police vehicle it is, as the garage labels it.
  const char* kind;
  // Cash that unlocks it; 0 for the free first car.
  int price;
  // Rewarded videos watched in all that unlock it; 0: no video goal.
  int videoGoal;
  // The stored key that holds 1 once it is unlocked; empty for the first car.
  std::string unlockKey;
  // Shown while a locked car is on display; empty for the first car.
  std::string lockMessage;
};

// The one list of player cars in garage order (index 0 is the first car and the
// one a fresh install drives). The garage's display cars, its prices and goals
// and the driving scene's car templates all come from it, so the two scenes can
// never disagree on how many cars there are or which is which.
//
// Car N (N >= 1) costs 1000 + 500 × (N − 1) cash, unlocks after 10 × N videos and
// is stored under "buyCar" followed by N + 1.
class CarTable {
 public:
  static constexpr int kCount = 10;

  static const std::vector<CarTableEntry>& Entries();
  // Whether `index` names a car of the table.
  static bool Has(int index) { return index >= 0 && index < kCount; }
};

}  // namespace pc
