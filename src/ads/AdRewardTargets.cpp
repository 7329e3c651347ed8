/*
 * Keeps one fuel and one car reward in file-wide slots, each paired with a reference to the
 * component that registered it. Paying tests that pair first and reports whether a reward was
 * called.
 */
#include "ads/AdRewardTargets.h"

#include <utility>

namespace pc {

namespace {

struct Target {
  Ref<Component> owner;
  AdRewardTargets::Pay pay;

  // An empty std::function tests false, so a cleared slot is not live.
  bool live() const { return owner && pay; }
  bool Pay() const {
    if (!live()) return false;
    const AdRewardTargets::Pay call = pay;  // the reward may register a new target
    call();
    return true;
  }
};

Target gFuel;
Target gCar;

}  // namespace

void AdRewardTargets::SetFuelTarget(Component& owner, Pay pay) {
  gFuel = {Ref<Component>(owner), std::move(pay)};
}

void AdRewardTargets::SetCarTarget(Component& owner, Pay pay) {
  gCar = {Ref<Component>(owner), std::move(pay)};
}

bool AdRewardTargets::HasFuelTarget() {
  return gFuel.live();
}
bool AdRewardTargets::HasCarTarget() {
  return gCar.live();
}
bool AdRewardTargets::PayFuel() {
  return gFuel.Pay();
}
bool AdRewardTargets::PayCar() {
  return gCar.Pay();
}

void AdRewardTargets::Clear() {
  gFuel = {};
  gCar = {};
}

}  // namespace pc
