/*
 * Takes the menu through its timed start, its panels, the back key, the sound switch, the message
 * box and the way into the city. Game time moves only when a test steps frames, so a delay can be
 * checked just before and just after it ends. Half a second after the start the handler requests
 * the city in the background and holds it; Play releases that load, at once or after an
 * interstitial. Opening the quit dialog stops game time, so several tests check the time scale
 * along with the panels.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "GarageFixture.h"
#include "platform/audio/AudioListener.h"
#include "platform/core/Engine.h"
#include "platform/os/Application.h"
#include "platform/os/Screen.h"
#include "scene/GameManager.h"

namespace pc {
namespace {

using test::GarageFixture;

class MainMenuTest : public GarageFixture {};

// An advert manager with an interstitial loaded, in place of the garage's.
class ReadyAds : public AdManager {
 public:
  // Sends OnClick_Play down its advert branch, while the base class still records the requests
  // that the test reads.
  bool IsInterstitialReady() const override { return true; }
};

TEST_F(MainMenuTest, TheStartPanelShowsWhileTheCityLoadsHeldThenTheMenuAppears) {
  Start();
  EXPECT_TRUE(menu->startpanel->showing());
  EXPECT_FALSE(menu->MainMenu_Panel->showing());
  EXPECT_FALSE(menu->Laoding_panel->showing());
  EXPECT_FALSE(menu->Quit_panel->showing());
  EXPECT_FALSE(menu->rate_to_unlock->showing());
  EXPECT_EQ(menu->Cash_text->text, "100 $");
  EXPECT_EQ(Time::timeScale(), 1.0f);
  EXPECT_EQ(Screen::sleepTimeout(), SleepTimeout::NeverSleep);
  EXPECT_TRUE(menu->MainCamera->activeSelf());
  EXPECT_FALSE(menu->TestCamera->activeSelf());
  EXPECT_EQ(AdManager::instance->requests(), std::vector<std::string>{"RequestInterstitial(false)"});
  EXPECT_EQ(menu->async, nullptr) << "nothing loads in the first half second";

  rt.Seconds(0.5f);
  ASSERT_NE(menu->async, nullptr);
  EXPECT_EQ(menu->async->sceneName(), "GamePlay");
  EXPECT_FALSE(menu->async->allowSceneActivation);
  // The load stops at 0.9 while activation is not allowed, so the city is built but the garage
  // stays the active scene.
  rt.Frames(2);
  EXPECT_FLOAT_EQ(menu->async->progress(), 0.9f) << "built and held";
  EXPECT_EQ(ActiveScene(), "Garage");

  // With the half second and the frames above this comes to a little over 4.8 s, and the next step
  // passes 5 s, so the two checks enclose the moment of the change.
  rt.Seconds(4.3f);
  EXPECT_TRUE(menu->startpanel->showing()) << "still the start panel before 5 s";
  rt.Seconds(0.3f);
  EXPECT_FALSE(menu->startpanel->showing());
  EXPECT_TRUE(menu->MainMenu_Panel->showing());
  EXPECT_EQ(ActiveScene(), "Garage") << "the city waits for Play";
}

TEST_F(MainMenuTest, TheBackKeyDoesNothingOnTheStartPanelOrTheLoadingScreen) {
  Start();
  Back();
  EXPECT_TRUE(menu->startpanel->showing());
  EXPECT_FALSE(menu->Quit_panel->showing());
  EXPECT_EQ(Time::timeScale(), 1.0f);

  // Now the main menu is up, where the back key would open the quit dialog. The loading panel is
  // shown by hand, so it alone must hold the key back while no scene switch is under way.
  rt.Seconds(MainMenu_handler::kStartPanelSeconds);
  menu->Laoding_panel->Show();
  Back();
  EXPECT_FALSE(menu->Quit_panel->showing());
  EXPECT_EQ(Time::timeScale(), 1.0f);
  EXPECT_EQ(Clicks(), 0);
}

TEST_F(MainMenuTest, TheBackKeyLeavesTheGarageAndTogglesTheQuitDialogInTheMenu) {
  StartInGarage();
  ASSERT_TRUE(menu->GaragePanel->showing());
  Back();
  EXPECT_FALSE(menu->GaragePanel->showing());
  EXPECT_TRUE(menu->MainMenu_Panel->showing());
  EXPECT_FALSE(menu->Quit_panel->showing());
  EXPECT_EQ(Clicks(), 0) << "the garage and the menu swap without a click";

  Back();
  EXPECT_TRUE(menu->Quit_panel->showing());
  EXPECT_FALSE(menu->MainMenu_Panel->showing());
  EXPECT_EQ(Time::timeScale(), 0.0f);
  EXPECT_EQ(Clicks(), 1);

  // Game time stands still here, so the back key must be handled by frames and not by anything
  // that waits for time to pass.
  Back();
  EXPECT_FALSE(menu->Quit_panel->showing());
  EXPECT_TRUE(menu->MainMenu_Panel->showing());
  EXPECT_EQ(Time::timeScale(), 1.0f);
  EXPECT_EQ(Clicks(), 2);

  menu->Quit();
  menu->Quit_Yes();
  EXPECT_TRUE(Application::isQuitRequested());
  // Two clicks from the back key above, one from Quit and one from Quit_Yes.
  EXPECT_EQ(Clicks(), 4);
}

TEST_F(MainMenuTest, TheSoundSwitchCountsOnlyOneAsOnAndOnePressFromAnyOtherValueTurnsItOn) {
  struct Case {
    std::optional<int> stored;
    float volumeAtStart;
    int storedAfterPress;
  };
  // An absent key counts as on and so does 1; 0, 2 and -1 are off. A press stores 0 when the sound
  // was on and 1 otherwise, so odd values are gone after one press.
  const Case cases[] = {{std::nullopt, 1.0f, 0}, {1, 1.0f, 0}, {0, 0.0f, 1}, {2, 0.0f, 1}, {-1, 0.0f, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE("Sound " + (c.stored ? std::to_string(*c.stored) : std::string("absent")));
    if (c.stored)
      SavedProgress::SetInt("Sound", *c.stored);
    else
      SavedProgress::DeleteKey("Sound");
    StartInMenu();
    EXPECT_EQ(AudioListener::volume(), c.volumeAtStart);
    EXPECT_EQ(menu->SoundOn->owner().activeSelf(), c.volumeAtStart == 1.0f);

    // Clicks are counted over the whole history, so it is emptied to leave only the click of this
    // press.
    audio->ClearHistory();
    menu->SoundSetting();
    // The fallback of -9 is none of the expected values, so a press that stored nothing fails.
    EXPECT_EQ(SavedProgress::GetInt("Sound", -9), c.storedAfterPress);
    const float volume = c.storedAfterPress == 1 ? 1.0f : 0.0f;
    EXPECT_EQ(AudioListener::volume(), volume);
    EXPECT_EQ(menu->SoundOn->owner().activeSelf(), c.storedAfterPress == 1);
    ASSERT_EQ(Clicks(), 1);
    // The new volume has to be applied before the click is played: switching on is then heard and
    // switching off is silent.
    EXPECT_EQ(audio->history().back().masterVolume, volume) << "the click plays at the new volume";
  }
}

TEST_F(MainMenuTest, ASecondMessageReplacesTheFirstAndKeepsTheBoxUpForItsOwnThreeSeconds) {
  StartInMenu();
  // The first child of the message box holds both the text and the animation that types it.
  auto* typed = menu->InstructionText->node().GetChild(0)->owner().GetComponent<TextAnimation>();
  auto* label = menu->InstructionText->node().GetChild(0)->owner().GetComponent<UIText>();
  ASSERT_NE(typed, nullptr);

  menu->ShowMessage("First message");
  EXPECT_TRUE(menu->messageShowing());
  EXPECT_EQ(label->text, "F") << "the animation starts at its first action at once";
  rt.Seconds(2.0f);
  EXPECT_EQ(label->text, "First message") << "typed out in full";

  menu->ShowMessage("Second message");
  EXPECT_EQ(menu->message(), "Second message");
  EXPECT_EQ(label->text, "S");
  rt.Seconds(1.5f);
  EXPECT_EQ(label->text, "Second message");
  // The second message has been up for 1.5 + 1.3 = 2.8 s. A hide call left over from the first
  // would have closed the box after about one second of that, so showing a message must cancel the
  // earlier one.
  rt.Seconds(1.3f);
  EXPECT_TRUE(menu->messageShowing()) << "4.8 s after the first, 2.8 s after the second";
  rt.Seconds(0.3f);
  EXPECT_FALSE(menu->messageShowing()) << "3 s after the second";
}

TEST_F(MainMenuTest, TheMessageBoxTypesWholeCharactersOfAnyText) {
  StartInMenu();
  auto* label = menu->InstructionText->node().GetChild(0)->owner().GetComponent<UIText>();
  // Covers nothing to type, a single character, characters of two and three bytes in UTF-8, and a
  // long text.
  const std::string texts[] = {"", "x", "Caf\u00e9 \u00fcber alles \u2713", std::string(100, 'a')};
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    menu->ShowMessage(text);
    for (int frame = 0; frame < 400 && label->text != text; ++frame) {
      EXPECT_EQ(text.compare(0, label->text.size(), label->text), 0) << "a prefix of the text";
      const size_t n = label->text.size();
      // In UTF-8 a byte of the form 10xxxxxx continues a character, and masking it with 0xC0 gives
      // 0x80. The first byte not yet typed must not be one: stopping after the first byte of a
      // two-byte letter would leave its second byte here.
      EXPECT_TRUE(n == text.size() || (static_cast<unsigned char>(text[n]) & 0xC0u) != 0x80u)
          << "never half a character";
      rt.Frames(1);
    }
    EXPECT_EQ(label->text, text);
  }
}

TEST_F(MainMenuTest, PlayWithoutAnInterstitialReleasesTheHeldLoadAtOnce) {
  StartInMenu();
  menu->OnClick_Play();
  EXPECT_TRUE(menu->Laoding_panel->showing());
  EXPECT_TRUE(menu->async->allowSceneActivation);
  EXPECT_EQ(Clicks(), 1);
  // Play only allows the activation; the switch itself happens in the next frame.
  rt.Frames(1);
  EXPECT_EQ(ActiveScene(), "GamePlay");
  EXPECT_NE(GameManager::instance.get(), nullptr);
}

TEST_F(MainMenuTest, PlayWithAnInterstitialShowsItBehindTheAdvertPanelThenLoads) {
  StartInMenu();
  // The garage's manager gives up the shared instance first so that the new one can take it; the
  // check below makes sure it did.
  AdManager::instance.reset();
  ReadyAds& ads = rt.scene().CreateObject("ReadyAds").AddComponent<ReadyAds>();
  ASSERT_EQ(AdManager::instance.get(), &ads);

  menu->OnClick_Play();
  menu->OnClick_Play();  // a second press changes nothing
  EXPECT_TRUE(menu->loading_advert_panel->showing());
  EXPECT_FALSE(menu->async->allowSceneActivation);
  // The advert is shown 2 s after Play, between this step and the one that reaches 2.1 s. A second
  // press that was not ignored would add another ShowInterstitial to the list.
  rt.Seconds(1.9f);
  EXPECT_TRUE(ads.requests().empty());
  rt.Seconds(0.2f);
  EXPECT_EQ(ads.requests(), std::vector<std::string>{"ShowInterstitial()"});
  EXPECT_EQ(ActiveScene(), "Garage");
  // Whether the advert showed or not, the load goes after 3 s.
  ASSERT_TRUE(RunUntil([&] { return ActiveScene() == "GamePlay"; }, 1.1f));
  rt.Frames(1);  // the city's controller starts
  EXPECT_EQ(ads.requests(), (std::vector<std::string>{"ShowInterstitial()", "RequestInterstitial(false)",
                                                      "RequestBanner(2,6,true)"}))
      << "one interstitial, then the city's own requests";
}

TEST_F(MainMenuTest, PlayBeforeTheBackgroundLoadWasRequestedStillStartsTheDrive) {
  Start();
  ASSERT_EQ(menu->async, nullptr);
  // Pressed within the first half second, before the timed request. Play then has to start the
  // load itself and allow its activation.
  menu->OnClick_Play();
  ASSERT_NE(menu->async, nullptr);
  EXPECT_TRUE(menu->async->allowSceneActivation);
  rt.Frames(1);
  EXPECT_EQ(ActiveScene(), "GamePlay");
  for (const LogLine& line : rt.log.Lines()) EXPECT_NE(line.level, LogLevel::Error) << line.text;
}

TEST_F(MainMenuTest, TheStoreLinksOpenTheGamesPageAndTheDevelopersPage) {
  StartInMenu();
  menu->Rate_us();
  menu->MoreGames();
  EXPECT_EQ(Application::openedURLs(),
            (std::vector<std::string>{menu->StorePageURL, menu->DeveloperPageURL}));
  // Without this, equal addresses would let the list above pass even if the two links were
  // swapped.
  EXPECT_NE(menu->StorePageURL, menu->DeveloperPageURL);
  EXPECT_EQ(Clicks(), 2);
}

}  // namespace
}  // namespace pc
