/*
 * Tests what a button's Press does with the callbacks bound to it. The fixture puts a button under
 * a panel in a headless scene, and each callback adds its name to a shared list, so the tests can
 * check which ones ran and in what order.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "HeadlessRuntime.h"
#include "platform/ui/UIButton.h"

namespace pc {
namespace {

class UIButtonTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rt.Load("S", [&](Scene& s) {
      SceneObject& panel = s.CreateObject("PausePanel");
      button = &s.CreateObject("Resume", &panel.node()).AddComponent<UIButton>();
    });
    button->onClick.AddListener("GameManager.Pause_Resume", [this] { calls.push_back("Pause_Resume"); });
    button->onClick.AddListener("GameManager.Quit(No)", [this] { calls.push_back("Quit(No)"); });
  }
  test::HeadlessRuntime rt;
  // Points to a component of the scene in rt, so it is usable only while rt keeps that scene.
  UIButton* button = nullptr;
  std::vector<std::string> calls;
};

TEST_F(UIButtonTest, PressCallsTheBindingsInTheOrderTheyWereBound) {
  EXPECT_TRUE(button->Press());
  EXPECT_EQ(calls, (std::vector<std::string>{"Pause_Resume", "Quit(No)"}));
  ASSERT_EQ(button->onClick.size(), 2u);
  EXPECT_EQ(button->onClick.bindings()[0].label, "GameManager.Pause_Resume");
}

TEST_F(UIButtonTest, PressDoesNothingWhenHiddenDisabledOrNotInteractable) {
  struct Case {
    const char* what;
    // A plain function pointer is enough because the lambdas below capture nothing.
    void (*apply)(UIButton&);
  };
  const Case cases[] = {
      {"its parent panel hidden", [](UIButton& b) { b.owner().parentObject()->SetActive(false); }},
      {"its own object hidden", [](UIButton& b) { b.owner().SetActive(false); }},
      {"the component disabled", [](UIButton& b) { b.SetEnabled(false); }},
      {"not interactable", [](UIButton& b) { b.interactable = false; }},
  };
  for (const Case& c : cases) {
    c.apply(*button);
    // Press checks the same conditions itself, so callers need not ask pressable first.
    EXPECT_FALSE(button->pressable()) << c.what;
    EXPECT_FALSE(button->Press()) << c.what;
    EXPECT_TRUE(calls.empty()) << c.what;
    // Back to a pressable button for the next case.
    button->owner().parentObject()->SetActive(true);
    // Undoes all four changes whichever case ran, so that each case tests a single cause.
    button->owner().SetActive(true);
    button->SetEnabled(true);
    button->interactable = true;
    ASSERT_TRUE(button->pressable());
  }
}

TEST_F(UIButtonTest, ABindingThatRebindsTheButtonAffectsOnlyLaterPresses) {
  button->onClick.RemoveAllListeners();
  button->onClick.AddListener("swap", [this] {
    calls.push_back("swap");
    // Removes the binding that is running at this moment. The press under way must still reach
    // "second" and must not call "after"; the next press sees the changed list, with "after" at
    // its end.
    button->onClick.RemoveListener("swap");
    button->onClick.AddListener("after", [this] { calls.push_back("after"); });
  });
  button->onClick.AddListener("second", [this] { calls.push_back("second"); });
  button->Press();
  EXPECT_EQ(calls, (std::vector<std::string>{"swap", "second"}));
  calls.clear();
  button->Press();
  EXPECT_EQ(calls, (std::vector<std::string>{"second", "after"}));
}

}  // namespace
}  // namespace pc
