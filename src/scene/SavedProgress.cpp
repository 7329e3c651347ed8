/*
 * Gives the game's saved values typed reads and writes on the default key-value store. The named
 * accessors go through the generic get, set and delete functions and supply the key and default
 * themselves; car and screen keys are built from an index. The adding functions read, write, then
 * read again, so they return what the store now holds.
 */
#include "scene/SavedProgress.h"

#include <algorithm>
#include <limits>

#include "platform/store/KeyValueStore.h"

namespace pc {

namespace {

KeyValueStore& Store() {
  return KeyValueStore::Default();
}

}  // namespace

int SavedProgress::GetInt(std::string_view key, int defaultValue) {
  return Store().GetInt(key, defaultValue);
}

void SavedProgress::SetInt(std::string_view key, int value) {
  Store().SetInt(key, value);
}

float SavedProgress::GetFloat(std::string_view key, float defaultValue) {
  return Store().GetFloat(key, defaultValue);
}

void SavedProgress::SetFloat(std::string_view key, float value) {
  Store().SetFloat(key, value);
}

void SavedProgress::DeleteKey(std::string_view key) {
  Store().DeleteKey(key);
}

int SavedProgress::PlayerNo() {
  return GetInt(kPlayerNo, kPlayerNoDefault);
}

void SavedProgress::SetPlayerNo(int carIndex) {
  SetInt(kPlayerNo, carIndex);
}

int SavedProgress::Cash() {
  return GetInt(kCash, kCashDefault);
}

// With no cash stored yet the sum starts from the default, so a first delta of 50 stores 150. The
// result is not held at zero: 100 with a delta of -150 stores -50.
int SavedProgress::AddCash(int delta) {
  SetInt(kCash, SaturatingAdd(GetInt(kCash, kCashDefault), delta));
  return Cash();
}

int SavedProgress::SaturatingAdd(int value, int delta) {
  // Widened, so the sum itself cannot overflow before it is clamped.
  const long long sum = static_cast<long long>(value) + static_cast<long long>(delta);
  // 2147483647 plus 50 is 2147483697 here and comes back as 2147483647; once clamped, the
  // narrowing cast cannot change the value.
  return static_cast<int>(
      std::clamp<long long>(sum, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

int SavedProgress::Sound() {
  return GetInt(kSound, kSoundDefault);
}

bool SavedProgress::SoundOn() {
  return Sound() == 1;
}

void SavedProgress::SetSoundOn(bool on) {
  SetInt(kSound, on ? 1 : 0);
}

std::string SavedProgress::UnlockKey(int carIndex) {
  // Negative indexes get the empty key too, which callers must test for before using the store.
  if (carIndex < 1) return {};
  return std::string(kUnlockPrefix) + std::to_string(carIndex + 1);
}

bool SavedProgress::IsCarUnlocked(int carIndex) {
  // Car 0 is answered first because its empty key would otherwise read as locked, as a negative
  // index does.
  if (carIndex == 0) return true;
  std::string key = UnlockKey(carIndex);
  return !key.empty() && GetInt(key, kUnlockDefault) == 1;
}

void SavedProgress::UnlockCar(int carIndex) {
  std::string key = UnlockKey(carIndex);
  if (!key.empty()) SetInt(key, 1);
}

int SavedProgress::TotalVideosWatched() {
  return GetInt(kTotalVideosWatched, kTotalVideosWatchedDefault);
}

int SavedProgress::AddVideoWatched() {
  SetInt(kTotalVideosWatched, GetInt(kTotalVideosWatched, kTotalVideosWatchedDefault) + 1);
  return TotalVideosWatched();
}

int SavedProgress::AdForCar() {
  return GetInt(kAdForCar, kAdForCarDefault);
}

int SavedProgress::AdForFuel() {
  return GetInt(kAdForFuel, kAdForFuelDefault);
}

void SavedProgress::SetNextVideoForCar() {
  SetInt(kAdForCar, 1);
  SetInt(kAdForFuel, 0);
}

void SavedProgress::SetNextVideoForFuel() {
  // Clearing this flag matters because AdForCar is tested first: a 1 left from an earlier car
  // video would win over the fuel flag.
  SetInt(kAdForCar, 0);
  SetInt(kAdForFuel, 1);
}

float SavedProgress::HighJump() {
  return GetFloat(kHighJump, kHighJumpDefault);
}

void SavedProgress::SetHighJump(float value) {
  SetFloat(kHighJump, value);
}

float SavedProgress::BigAir() {
  return GetFloat(kBigAir, kBigAirDefault);
}

void SavedProgress::SetBigAir(float value) {
  SetFloat(kBigAir, value);
}

// A Booster that has already started keeps its own copies, so if those are above 0 its next
// landing differs from the store and saves them again.
void SavedProgress::DeleteStuntBests() {
  DeleteKey(kHighJump);
  DeleteKey(kBigAir);
}

// Unlike UnlockKey, the index is used without offset or range check: 0 gives "IAS_ADSlot_0".
std::string SavedProgress::SlotKey(int screenIndex) {
  return std::string(kSlotPrefix) + std::to_string(screenIndex);
}

int SavedProgress::SlotPosition(int screenIndex) {
  return GetInt(SlotKey(screenIndex), kSlotDefault);
}

void SavedProgress::SetSlotPosition(int screenIndex, int position) {
  SetInt(SlotKey(screenIndex), position);
}

}  // namespace pc
