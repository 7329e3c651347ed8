/*
 * Runs SystemUrlOpener against a real child process to show that an address arrives as a single
 * argument and that no shell interprets it. SetUp writes a small script into a private temporary
 * directory; the script appends its arguments to a file, and Args reads that file back. The child
 * runs on its own, so a test must call WaitForChildren before it looks at the directory.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "HeadlessRuntime.h"
#include "platform/os/Os.h"

namespace pc {
namespace {

namespace fs = std::filesystem;

// A stand-in for the desktop's opener: a program that writes each argument it gets on
// its own line. Whatever a shell would make of an address shows up as a difference.
class SystemUrlOpenerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rt.runtime.AddSystem<OsSystem>();
    std::string pattern = (fs::temp_directory_path() / "pc-opener-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so it needs the string's writable buffer, and
    // dir can be taken from pattern only afterwards.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir = pattern;
    fake = dir / "fake-opener";
    // The temporary stream closes at the end of this statement, so the script is complete before
    // it is made executable and run.
    std::ofstream(fake) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '"
                        << (dir / "args").string() << "'; done\n";
    fs::permissions(fake, fs::perms::owner_all);
  }
  void TearDown() override { fs::remove_all(dir); }

  // If the script never ran there is no file, and the result is an empty string.
  std::string Args() const {
    std::ifstream in(dir / "args");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  test::HeadlessRuntime rt;
  fs::path dir;
  fs::path fake;
};

TEST_F(SystemUrlOpenerTest, TheAddressReachesTheOpenerAsOneUntouchedArgument) {
  const std::string marker = (dir / "shell-ran").string();
  // A literal space would get the address refused, so ${IFS} stands in for it: a shell would
  // expand it and create the marker.
  const std::string url = "https://example.com/p?a=1&b=2;touch${IFS}" + marker + "|$(touch${IFS}" + marker +
                          ")`touch${IFS}" + marker + "`'\"*";
  auto opener = std::make_unique<SystemUrlOpener>(fake.string());
  // Kept because the unique_ptr is moved away; it is valid only while Application holds this
  // opener.
  SystemUrlOpener* raw = opener.get();
  Application::SetUrlOpener(std::move(opener));
  Application::OpenURL(url);
  raw->WaitForChildren();
  EXPECT_EQ(Args(), url + "\n");
  EXPECT_FALSE(fs::exists(marker)) << "no shell saw the address";
}

TEST_F(SystemUrlOpenerTest, RefusedAddressesNeverStartTheOpener) {
  auto owned = std::make_unique<SystemUrlOpener>(fake.string());
  SystemUrlOpener& opener = *owned;
  Application::SetUrlOpener(std::move(owned));
  const std::string marker = (dir / "shell-ran").string();
  for (const std::string& url : {std::string("file:///etc/passwd"), std::string("javascript:alert(1)"),
                                 "https://example.com/ ; touch " + marker, "$(touch " + marker + ")"}) {
    // Calling Open directly shows that the opener does its own check and does not rely on
    // Application's.
    EXPECT_FALSE(opener.Open(url)) << url;
    Application::OpenURL(url);  // through the game's door too
  }
  opener.WaitForChildren();
  EXPECT_FALSE(fs::exists(dir / "args"));
  EXPECT_FALSE(fs::exists(marker));
  // Four, not eight: direct Open calls leave no entry in Application's record.
  EXPECT_EQ(Application::openedURLs().size(), 4u);
}

TEST_F(SystemUrlOpenerTest, AMissingOpenerProgramIsAnErrorLine) {
  SystemUrlOpener opener((dir / "no-such-opener").string());
  EXPECT_FALSE(opener.Open("https://example.com"));
  EXPECT_TRUE(rt.log.Contains(LogLevel::Error, "OpenURL could not start"));
}

}  // namespace
}  // namespace pc
