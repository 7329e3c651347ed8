#pragma once

#include <string>
#include <string_view>

namespace pc {

// Everything the game keeps between launches, over the default key-value store.
// Every change is written to the store when it happens and every read asks the
// store again, so the driving scene and the garage always agree. Nothing here keeps
// a copy. A fresh install starts from the defaults alone: nothing writes initial
// values. Main thread only.
class SavedProgress {
 public:
  // The game's stored keys, each with the default every reader uses. All are ints
  // except the two stunt bests, which are floats.
  static constexpr std::string_view kPlayerNo = "PlayerNo";
  static constexpr int kPlayerNoDefault = 0;
  static constexpr std::string_view kCash = "Cash";
  static constexpr int kCashDefault = 100;
  static constexpr std::string_view kSound = "Sound";
  static constexpr int kSoundDefault = 1;
  // "buyCar2" .. "buyCar12": car N is unlocked when "buyCar" + (N + 1) holds 1.
  static constexpr std::string_view kUnlockPrefix = "buyCar";
  static constexpr int kUnlockDefault = 0;
  static constexpr std::string_view kTotalVideosWatched = "TotalVideosWatched";
  static constexpr int kTotalVideosWatchedDefault = 0;
  static constexpr std::string_view kAdForCar = "AdForCar";
  static constexpr int kAdForCarDefault = 0;
  static constexpr std::string_view kAdForFuel = "AdForFuel";
  static constexpr int kAdForFuelDefault = 0;
  static constexpr std::string_view kHighJump = "HighJump";
  static constexpr float kHighJumpDefault = 0.0f;
  static constexpr std::string_view kBigAir = "BigAir";
  static constexpr float kBigAirDefault = 0.0f;
  // "IAS_ADSlot_" + screen number minus one, in decimal.
  static constexpr std::string_view kSlotPrefix = "IAS_ADSlot_";
  static constexpr int kSlotDefault = 0;

  // The store's five operations: an absent key (or one stored with the other type)
  // reads as the default.
  static int GetInt(std::string_view key, int defaultValue);
  static void SetInt(std::string_view key, int value);
  static float GetFloat(std::string_view key, float defaultValue);
  static void SetFloat(std::string_view key, float value);
  static void DeleteKey(std::string_view key);

  // Index of the selected car in garage order.
  static int PlayerNo();
  static void SetPlayerNo(int carIndex);

  static int Cash();
  // Read-modify-write on the store; returns the cash read back after the write.
  // The sum stops at the limits of the stored 32-bit int instead of wrapping.
  static int AddCash(int delta);
  // value + delta, held at the int limits.
  static int SaturatingAdd(int value, int delta);

  // The stored switch: 1 is on, any other value is off.
  static int Sound();
  static bool SoundOn();
  static void SetSoundOn(bool on);

  // "buyCar" + (carIndex + 1); empty for car 0, which has no key.
  static std::string UnlockKey(int carIndex);
  // Whether the car's own key says unlocked (holds 1); car 0 always is. The garage
  // adds its video-goal rule on top of this.
  static bool IsCarUnlocked(int carIndex);
  static void UnlockCar(int carIndex);

  static int TotalVideosWatched();
  // One more rewarded video paid out; returns the new total read back from the store.
  static int AddVideoWatched();

  // Which reward the next rewarded video pays. The two flags are always written
  // together just before a video is asked for; the reward handler tests AdForCar first.
  static int AdForCar();
  static int AdForFuel();
  static void SetNextVideoForCar();
  static void SetNextVideoForFuel();

  // Best stunt values: the jump value (0.2 per airborne frame) and the highest world
  // height reached in the air [Units: m]. The stunt component compares them with
  // exact equality, which the store supports: floats read back bit for bit.
  static float HighJump();
  static void SetHighJump(float value);
  static float BigAir();
  static void SetBigAir(float value);
  // Deletes both bests, so they read as 0 again.
  static void DeleteStuntBests();

  // Rotation position of one promotion screen. screenIndex is the screen number
  // minus one (0 for screen 1); the key is "IAS_ADSlot_" + screenIndex in decimal.
  static std::string SlotKey(int screenIndex);
  static int SlotPosition(int screenIndex);
  static void SetSlotPosition(int screenIndex, int position);
};

}  // namespace pc
