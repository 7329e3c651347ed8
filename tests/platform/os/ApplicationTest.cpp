/*
 * Checks how the static Application calls treat addresses, quitting and their stored record, using
 * a headless runtime with an OsSystem added before each test. Every address given to OpenURL goes
 * into the record, but only those that IsOpenableURL accepts go on to the installed opener. The
 * state is static, so tests stay independent only because a new OsSystem resets it, which the last
 * test proves.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "HeadlessRuntime.h"
#include "platform/os/Os.h"

namespace pc {
namespace {

// Ownership of the opener passes to Application, so results go into a vector the test owns. That
// vector must still exist at the last OpenURL call.
struct RecordingOpener : UrlOpener {
  std::vector<std::string>* opened;
  explicit RecordingOpener(std::vector<std::string>* out) : opened(out) {}
  bool Open(const std::string& url) override {
    opened->push_back(url);
    return true;
  }
};

class ApplicationTest : public ::testing::Test {
 protected:
  void SetUp() override { rt.runtime.AddSystem<OsSystem>(); }
  test::HeadlessRuntime rt;
};

TEST_F(ApplicationTest, OnlyPlainHttpAndHttpsAddressesAreOpenable) {
  struct Case {
    const char* url;
    bool openable;
  };
  const Case cases[] = {
      {"https://store.example/details?id=com.tolvik.patrolcity", true},
      {"http://example.com", true},
      {"HTTPS://EXAMPLE.COM/", true},
      {"https://example.com/a;b&c|d$(e)`f`'g\"h", true},  // metacharacters are just characters here
      {"https://", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"market://details?id=com.tolvik.patrolcity", false},
      {"ftp://example.com", false},
      {"", false},
      {" https://example.com", false},
      {"https://example.com/a b", false},
      {"https://example.com/\nrm -rf ~", false},
      {"https://example.com/\xc3\xa9", false},
      {"-https://example.com", false},
  };
  for (const Case& c : cases) EXPECT_EQ(Application::IsOpenableURL(c.url), c.openable) << c.url;
  // Only length can cause this refusal: the 20-character prefix and the letters are all
  // acceptable, but the total is 5020 characters.
  EXPECT_FALSE(Application::IsOpenableURL("https://example.com/" + std::string(5000, 'a')));
}

TEST_F(ApplicationTest, EveryAddressIsRecordedAndOnlyOpenableOnesReachTheOpener) {
  std::vector<std::string> opened;
  Application::SetUrlOpener(std::make_unique<RecordingOpener>(&opened));
  Application::OpenURL("https://store.example/app");
  Application::OpenURL("javascript:alert(1)");
  Application::OpenURL("file:///etc/passwd");
  Application::OpenURL("https://store.example/dev");
  EXPECT_EQ(Application::openedURLs(),
            (std::vector<std::string>{"https://store.example/app", "javascript:alert(1)",
                                      "file:///etc/passwd", "https://store.example/dev"}));
  EXPECT_EQ(opened, (std::vector<std::string>{"https://store.example/app", "https://store.example/dev"}));
  EXPECT_TRUE(rt.log.Contains(LogLevel::Warning,
                              "OpenURL refused an address that is not a plain http or https address: "
                              "javascript:alert(1)"));
  // One warning for the javascript address and one for the file address; the two https ones add
  // none.
  EXPECT_EQ(rt.log.Count("OpenURL refused"), 2);
}

TEST_F(ApplicationTest, WithoutAnOpenerAddressesAreOnlyRecorded) {
  Application::OpenURL("https://store.example/app");
  EXPECT_EQ(Application::openedURLs().size(), 1u);
  EXPECT_EQ(Application::urlOpener(), nullptr);
}

TEST_F(ApplicationTest, QuitIsRecordedAndAsksTheRuntimeToStop) {
  // Both flags are checked before Quit, so the later true values can only come from that call.
  EXPECT_FALSE(Application::isQuitRequested());
  EXPECT_FALSE(rt.runtime.quitRequested());
  Application::Quit();
  EXPECT_TRUE(Application::isQuitRequested());
  EXPECT_EQ(Application::quitRequestCount(), 1);
  EXPECT_TRUE(rt.runtime.quitRequested());
}

TEST_F(ApplicationTest, ANewOsSystemStartsFromAFreshRecord) {
  Application::OpenURL("https://store.example/app");
  Application::Quit();
  Application::SetPlatform("Android");
  // The null vector is harmless because no address is opened after this, so Open never runs.
  Application::SetUrlOpener(std::make_unique<RecordingOpener>(nullptr));
  // A local object is enough: construction alone resets the static state, with no need to add it
  // to the runtime.
  OsSystem fresh;
  EXPECT_TRUE(Application::openedURLs().empty());
  EXPECT_FALSE(Application::isQuitRequested());
  EXPECT_EQ(Application::platform(), "Linux");
  EXPECT_EQ(Application::urlOpener(), nullptr);
}

}  // namespace
}  // namespace pc
