/*
 * Checks which folder ResolveDataFolder picks: an explicit option beats XDG_DATA_HOME, which beats
 * HOME, and a folder that cannot be made comes back as an error. The fixture records both
 * variables before a test body changes them, and its destructor restores them and deletes the temp
 * root. Environment variables belong to the whole process, so no other thread may read or change
 * them while a case runs.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/files/DataFolder.h"

namespace pc {
namespace {

namespace fs = std::filesystem;

// Runs each case with its own HOME and XDG_DATA_HOME inside a temp folder and puts
// the real ones back afterwards.
class DataFolderTest : public ::testing::Test {
 protected:
  DataFolderTest() {
    std::string pattern = (fs::temp_directory_path() / "pc-data-XXXXXX").string();
    // mkdtemp writes the real name over the six X characters in place, so it needs a writable
    // buffer, and mRoot is taken from it afterwards.
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    mRoot = pattern;
    for (const char* name : {"HOME", "XDG_DATA_HOME"}) {
      const char* value = getenv(name);
      // nullopt keeps an unset variable apart from one set to empty, so the destructor knows when
      // to unset.
      mSaved.push_back({name, value != nullptr ? std::optional<std::string>(value) : std::nullopt});
    }
  }
  ~DataFolderTest() override {
    for (const auto& [name, value] : mSaved) {
      if (value)
        setenv(name.c_str(), value->c_str(), 1);
      else
        unsetenv(name.c_str());
    }
    std::error_code ec;
    fs::remove_all(mRoot, ec);
  }

  static void SetOrUnset(const char* name, const std::optional<std::string>& value) {
    if (value)
      setenv(name, value->c_str(), 1);
    else
      unsetenv(name);
  }

  fs::path mRoot;
  std::vector<std::pair<std::string, std::optional<std::string>>> mSaved;
};

TEST_F(DataFolderTest, OptionThenXdgThenHomeDecideTheFolder) {
  struct Case {
    const char* name;
    std::string option;
    std::optional<std::string> xdg;
    std::string expected;  // below the temp root
  };
  const std::string root = mRoot.string();
  const Case cases[] = {
      {"option wins", root + "/given/nested", root + "/xdg", "given/nested"},
      {"option with a trailing slash", root + "/slash/", std::nullopt, "slash"},
      {"xdg", "", root + "/xdg", "xdg/patrol-city"},
      {"empty xdg is ignored", "", std::string(), "home/.local/share/patrol-city"},
      {"relative xdg is ignored", "", std::string("relative/data"), "home/.local/share/patrol-city"},
      {"no xdg", "", std::nullopt, "home/.local/share/patrol-city"},
  };
  setenv("HOME", (root + "/home").c_str(), 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetOrUnset("XDG_DATA_HOME", c.xdg);
    DataFolderResult result = ResolveDataFolder(c.option);
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(result.path, mRoot / c.expected);
    // The test made none of these folders itself, so this shows that the call creates them,
    // missing parents included.
    EXPECT_TRUE(fs::is_directory(result.path));
  }
}

TEST_F(DataFolderTest, FolderThatCannotBeCreatedIsAnError) {
  // A regular file as the parent blocks creation even for root, which a permission setting would
  // not.
  std::ofstream(mRoot / "a-file") << "not a folder";
  DataFolderResult result = ResolveDataFolder((mRoot / "a-file" / "data").string());
  EXPECT_FALSE(result.ok);
  EXPECT_NE(result.error.find((mRoot / "a-file" / "data").string()), std::string::npos) << result.error;

  result = ResolveDataFolder((mRoot / "a-file").string());
  EXPECT_FALSE(result.ok);
  EXPECT_FALSE(result.error.empty());
}

}  // namespace
}  // namespace pc
