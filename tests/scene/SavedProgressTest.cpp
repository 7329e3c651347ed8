/*
 * Checks what the saved-progress functions write to the game's key-value store and read back from
 * it, including defaults, unusual stored values and cash at the limits of int. The fixture gives
 * each test an empty temp folder and opens the shared default store on a file in it. Tests write
 * through SavedProgress or straight to the store, and many call Relaunch() before reading, so that
 * the values have to come from the file. Since the store is shared by the whole process, it is
 * closed after each test, before its folder is deleted.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <bit>
#include <filesystem>
#include <limits>
#include <string>

#include "platform/core/Log.h"
#include "platform/store/KeyValueStore.h"
#include "scene/SavedProgress.h"

namespace pc {
namespace {

namespace fs = std::filesystem;

// Saved progress over the game's default store, opened on a file in a temp folder
// so that every case can also check what a later launch reads.
class SavedProgressTest : public ::testing::Test {
 protected:
  SavedProgressTest() {
    Log::SetConsoleEnabled(false);
    // mkdtemp replaces the six X characters in place, so the pattern has to be a writable string,
    // and afterwards it holds the real folder name.
    std::string pattern = (fs::temp_directory_path() / "pc-progress-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    mFolder = pattern;
    Relaunch();
  }
  // The store is closed before its folder is removed. The error code overload keeps a failed
  // removal from throwing out of a destructor. Console logging is a global switch, so it is turned
  // on again for the tests that follow.
  ~SavedProgressTest() override {
    Store().Close();
    std::error_code ec;
    fs::remove_all(mFolder, ec);
    Log::SetConsoleEnabled(true);
  }

  static KeyValueStore& Store() { return KeyValueStore::Default(); }

  // What the next launch of the game finds.
  void Relaunch() {
    // The constructor uses this for the first open as well, so the store may have nothing open
    // when it is closed here.
    Store().Close();
    StoreOpenResult opened = Store().Open(mFolder / KeyValueStore::kDefaultFileName);
    ASSERT_TRUE(opened.ok) << opened.error;
  }

  fs::path mFolder;
};

TEST_F(SavedProgressTest, FreshInstallStartsFromTheDefaultsAlone) {
  EXPECT_EQ(SavedProgress::PlayerNo(), 0);
  EXPECT_EQ(SavedProgress::Cash(), 100);
  EXPECT_TRUE(SavedProgress::SoundOn());
  EXPECT_TRUE(SavedProgress::IsCarUnlocked(0));
  for (int car = 1; car <= 11; ++car) EXPECT_FALSE(SavedProgress::IsCarUnlocked(car)) << car;
  EXPECT_EQ(SavedProgress::TotalVideosWatched(), 0);
  EXPECT_EQ(SavedProgress::AdForCar(), 0);
  EXPECT_EQ(SavedProgress::AdForFuel(), 0);
  EXPECT_EQ(SavedProgress::HighJump(), 0.0f);
  EXPECT_EQ(SavedProgress::BigAir(), 0.0f);
  EXPECT_EQ(SavedProgress::SlotPosition(0), 0);
  EXPECT_TRUE(Store().Keys().empty()) << "reads must not write initial values";
}

TEST_F(SavedProgressTest, SoundIsOnOnlyWhenStoredAsOne) {
  struct Case {
    int stored;
    bool on;
  };
  for (Case c : {Case{1, true}, Case{0, false}, Case{2, false}, Case{-1, false}}) {
    // Written as a raw number because SetSoundOn() takes a bool and could not produce 2 or -1.
    SavedProgress::SetInt("Sound", c.stored);
    EXPECT_EQ(SavedProgress::SoundOn(), c.on) << "Sound = " << c.stored;
  }
  SavedProgress::SetSoundOn(true);
  // The fallback of -1 tells a missing key from a stored 0; the reads below rely on the same
  // trick.
  EXPECT_EQ(Store().GetInt("Sound", -1), 1);
  SavedProgress::SetSoundOn(false);
  Relaunch();
  EXPECT_EQ(Store().GetInt("Sound", -1), 0);
  EXPECT_FALSE(SavedProgress::SoundOn());
}

TEST_F(SavedProgressTest, CarsUnlockThroughTheirOwnKeys) {
  // Cars count from 0 but their keys count from 1, so car 1 has buyCar2 and car 11 has buyCar12.
  // Car 0 is unlocked from the start and has an empty key.
  EXPECT_EQ(SavedProgress::UnlockKey(1), "buyCar2");
  EXPECT_EQ(SavedProgress::UnlockKey(9), "buyCar10");
  EXPECT_EQ(SavedProgress::UnlockKey(11), "buyCar12");
  EXPECT_EQ(SavedProgress::UnlockKey(0), "");

  SavedProgress::UnlockCar(1);
  SavedProgress::UnlockCar(0);          // has no key: writes nothing
  SavedProgress::SetInt("buyCar4", 2);  // only 1 means unlocked
  Relaunch();
  EXPECT_EQ(Store().GetInt("buyCar2", 0), 1);
  EXPECT_TRUE(SavedProgress::IsCarUnlocked(1));
  EXPECT_FALSE(SavedProgress::IsCarUnlocked(2));
  EXPECT_FALSE(SavedProgress::IsCarUnlocked(3));
  EXPECT_TRUE(SavedProgress::IsCarUnlocked(0));
  // Just buyCar2 and buyCar4 exist: unlocking car 0 added no key, and neither did asking about
  // locked cars.
  EXPECT_EQ(Store().Keys().size(), 2u);
}

TEST_F(SavedProgressTest, CashChangesReadTheStoreEveryTime) {
  EXPECT_EQ(SavedProgress::AddCash(0), 100);  // the driving scene's start: 100 is now stored
  EXPECT_EQ(Store().GetInt("Cash", -1), 100);
  EXPECT_EQ(SavedProgress::AddCash(50), 150);
  // Another scene writes the store directly; the next change starts from its value.
  Store().SetInt("Cash", 1200);
  EXPECT_EQ(SavedProgress::Cash(), 1200);
  EXPECT_EQ(SavedProgress::AddCash(-1000), 200);
  Relaunch();
  EXPECT_EQ(SavedProgress::Cash(), 200);
}

TEST_F(SavedProgressTest, SelectedCarAndVideoCountSurviveRelaunch) {
  SavedProgress::SetPlayerNo(3);
  EXPECT_EQ(SavedProgress::AddVideoWatched(), 1);
  EXPECT_EQ(SavedProgress::AddVideoWatched(), 2);
  Relaunch();
  EXPECT_EQ(SavedProgress::PlayerNo(), 3);
  EXPECT_EQ(SavedProgress::TotalVideosWatched(), 2);
}

TEST_F(SavedProgressTest, VideoRewardFlagsAreWrittenTogether) {
  SavedProgress::SetNextVideoForCar();
  EXPECT_EQ(SavedProgress::AdForCar(), 1);
  EXPECT_EQ(SavedProgress::AdForFuel(), 0);
  // Choosing fuel has to clear the car flag in the same call, or both would read 1 afterwards.
  SavedProgress::SetNextVideoForFuel();
  Relaunch();
  EXPECT_EQ(SavedProgress::AdForCar(), 0);
  EXPECT_EQ(SavedProgress::AdForFuel(), 1);
}

TEST_F(SavedProgressTest, StuntBestsReadBackExactlyAndDeleteToZero) {
  // A jump value as the stunt component builds it: 0.2 added once per airborne frame.
  float jump = 0.0f;
  // The sum of 63 steps gathers rounding error, so it lies near 12.6 without having to be the
  // closest float to it. A store that rounded its numbers would return different bits.
  for (int frame = 0; frame < 63; ++frame) jump += 0.2f;
  // Floats near 17.3 are about 1.9e-6 apart, so adding 1e-6 rounds up to the very next one, the
  // smallest change the file could lose.
  const float height = 17.3f + 1e-6f;
  SavedProgress::SetHighJump(jump);
  SavedProgress::SetBigAir(height);
  Relaunch();
  EXPECT_EQ(std::bit_cast<uint32_t>(SavedProgress::HighJump()), std::bit_cast<uint32_t>(jump));
  EXPECT_EQ(std::bit_cast<uint32_t>(SavedProgress::BigAir()), std::bit_cast<uint32_t>(height));

  SavedProgress::DeleteStuntBests();
  EXPECT_EQ(SavedProgress::HighJump(), 0.0f);
  EXPECT_EQ(SavedProgress::BigAir(), 0.0f);
  Relaunch();
  // The getters return 0 for a missing key and for a stored 0 alike, so the keys themselves are
  // checked.
  EXPECT_FALSE(Store().HasKey("HighJump"));
  EXPECT_FALSE(Store().HasKey("BigAir"));
}

TEST_F(SavedProgressTest, PromotionSlotKeysCountScreensFromZero) {
  EXPECT_EQ(SavedProgress::SlotKey(0), "IAS_ADSlot_0");
  EXPECT_EQ(SavedProgress::SlotKey(12), "IAS_ADSlot_12");
  SavedProgress::SetSlotPosition(2, 4);
  Relaunch();
  EXPECT_EQ(Store().GetInt("IAS_ADSlot_2", -1), 4);
  EXPECT_EQ(SavedProgress::SlotPosition(2), 4);
  EXPECT_EQ(SavedProgress::SlotPosition(1), 0);
}

TEST_F(SavedProgressTest, FloatKeyReadAsIntGivesTheDefault) {
  SavedProgress::SetFloat("HighJump", 3.0f);
  // The stored 3.0 is not converted to 3: a value of the other type counts as missing, and the
  // caller's default comes back.
  EXPECT_EQ(SavedProgress::GetInt("HighJump", 9), 9);
  SavedProgress::SetInt("Cash", 500);
  EXPECT_EQ(SavedProgress::GetFloat("Cash", 0.5f), 0.5f);
}

TEST_F(SavedProgressTest, CashStopsAtTheIntLimitsInsteadOfWrapping) {
  constexpr int kMax = std::numeric_limits<int>::max();
  constexpr int kMin = std::numeric_limits<int>::min();
  struct Case {
    const char* what;
    int stored;
    int delta;
    int expected;
  };
  // In the first row 2147483600 + 50 is 2147483650, three above the largest int, so the result
  // stays at 2147483647. The rows that just fit land exactly on a limit, which shows that stopping
  // does not begin one too early.
  const Case cases[] = {
      {"a pickup near the top stops at the top", 2147483600, 50, kMax},
      {"a pickup at the top stays there", kMax, 50, kMax},
      {"the largest gain at the top", kMax, kMax, kMax},
      {"a pickup that just fits", kMax - 50, 50, kMax},
      {"a price near the bottom stops at the bottom", kMin + 10, -500, kMin},
      {"the largest loss at the bottom", kMin, kMin, kMin},
      {"a loss that just fits", kMin + 500, -500, kMin},
      {"an ordinary pickup", 100, 50, 150},
      {"an ordinary price", 1000, -750, 250},
      {"down through zero", 20, -50, -30},
      {"nothing added", 123, 0, 123},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SavedProgress::SetInt(SavedProgress::kCash, c.stored);
    // The returned and the stored amounts are both checked, since a limit applied to one alone
    // would let them drift apart.
    EXPECT_EQ(SavedProgress::AddCash(c.delta), c.expected);
    EXPECT_EQ(SavedProgress::GetInt(SavedProgress::kCash, 0), c.expected);
  }
}

}  // namespace
}  // namespace pc
