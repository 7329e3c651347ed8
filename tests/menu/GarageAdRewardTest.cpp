#include <gtest/gtest.h>

#include <memory>

#include "GarageFixture.h"
#include "platform/ads/ScriptedAdNetwork.h"

namespace pc {
namespace {

// The garage as the game builds it, over an advertising SDK the test answers:
// a rewarded video watched for a car pays through the advert manager's reward
// hook into the garage, once, and unlocks the car whose goal it reaches.
class GarageAdRewardTest : public test::GarageFixture {
 protected:
  ~GarageAdRewardTest() override { AdNetwork::SetCurrent(nullptr); }
};

TEST_F(GarageAdRewardTest, AVideoWatchedInTheGarageCountsTowardsTheCarOnShow) {
  auto sdk = std::make_shared<ScriptedAdNetwork>();
  AdNetwork::SetCurrent(sdk);
  SavedProgress::SetInt("TotalVideosWatched", 29);
  StartInGarage();
  for (int i = 0; i < 3; ++i) menu->Next();
  ASSERT_EQ(menu->Player_no, 3);
  ASSERT_FALSE(menu->IsUnlocked(3));

  ASSERT_TRUE(sdk->Raise(AdObject::Kind::RewardedVideo, AdEventKind::Loaded));
  rt.Frames(1);
  ASSERT_TRUE(menu->VideoAdBtn->Press());
  EXPECT_EQ(SavedProgress::GetInt("AdForCar", 0), 1);
  EXPECT_EQ(sdk->showCount(), 1);
  for (AdEventKind e : {AdEventKind::Opening, AdEventKind::Started, AdEventKind::Rewarded,
                        AdEventKind::Rewarded, AdEventKind::Closed})
    sdk->Raise(AdObject::Kind::RewardedVideo, e);
  rt.Frames(1);

  EXPECT_EQ(SavedProgress::GetInt("TotalVideosWatched", 0), 30) << "paid once";
  EXPECT_TRUE(menu->IsUnlocked(3));
  EXPECT_EQ(menu->VideosWatched->text, "30");
}

}  // namespace
}  // namespace pc
