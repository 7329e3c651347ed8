/*
 * Exercises the Files helpers on real temp folders, and the settable WallClock. The write tests
 * look at the folder from outside after a success, a refusal and a kill, and each time the target
 * must hold one whole version. Results are tested as booleans first, because value is only
 * meaningful on success and error on failure. The clock and time zone tests change state shared by
 * the whole process, so each puts it back before it ends.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "TempFolder.h"
#include "platform/files/Files.h"

namespace pc {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Keeps the order of the entries, so comparing the result with a list also checks how ListFiles
// sorts.
std::vector<std::string> Names(const std::vector<FileEntry>& entries) {
  std::vector<std::string> names;
  for (const FileEntry& e : entries) names.push_back(e.name);
  return names;
}

TEST(FilesTest, WriteAllBytesReplacesTheWholeFileAndLeavesNothingElse) {
  test::TempFolder folder("pc-files");
  const fs::path file = folder.Path() / "race01_77.png";
  // The length is given because the text holds a zero byte, where a plain C string would stop: 7
  // bytes up to \x02 plus 17 of text make 24.
  const std::string first("\x89PNG\0\x01\x02 first and longer", 24);
  ASSERT_TRUE(Files::WriteAllBytes(file, first));
  EXPECT_EQ(test::ReadBytes(file), first);
  // The second content is shorter than the first, so an overwrite that did not drop the old tail
  // would show up in the read below.
  ASSERT_TRUE(Files::WriteAllBytes(file, std::string_view("short")));
  auto read = Files::ReadAllBytes(file);
  ASSERT_TRUE(read) << read.error;
  EXPECT_EQ(std::string(read.value.begin(), read.value.end()), "short");
  ASSERT_TRUE(Files::WriteAllBytes(folder.Path() / "empty", std::string_view()));
  EXPECT_TRUE(Files::Exists(folder.Path() / "empty"));

  auto listed = Files::ListFiles(folder.Path());
  ASSERT_TRUE(listed) << listed.error;
  EXPECT_EQ(Names(listed.value), (std::vector<std::string>{"empty", "race01_77.png"}));
}

TEST(FilesTest, AWriteThatCannotFinishKeepsWhatWasThere) {
  test::TempFolder folder("pc-files");
  fs::create_directory(folder.Path() / "a-folder");
  test::WriteBytes(folder.Path() / "a-folder" / "inside", "kept");

  // The target is an existing folder with something in it, so the write has to fail at the point
  // of replacing it and leave the content alone.
  FileResult intoFolder = Files::WriteAllBytes(folder.Path() / "a-folder", std::string_view("new"));
  EXPECT_FALSE(intoFolder);
  EXPECT_NE(intoFolder.error.find((folder.Path() / "a-folder").string()), std::string::npos)
      << intoFolder.error;
  EXPECT_EQ(test::ReadBytes(folder.Path() / "a-folder" / "inside"), "kept");

  FileResult noFolder = Files::WriteAllBytes(folder.Path() / "missing" / "x.png", std::string_view("new"));
  EXPECT_FALSE(noFolder);
  EXPECT_FALSE(Files::WriteAllBytes("", std::string_view("new")));

  // Only a-folder is left here and ListFiles skips folders, so any entry at all would be a
  // leftover of the three failed writes.
  auto listed = Files::ListFiles(folder.Path());
  ASSERT_TRUE(listed) << listed.error;
  EXPECT_TRUE(listed.value.empty()) << "a temporary file was left behind";
}

// A writer killed at a random moment while it replaces a file over and over leaves
// one whole version of it, never a mix or a part.
TEST(FilesTest, AWriterKilledMidWriteLeavesOneWholeVersion) {
  test::TempFolder folder("pc-files");
  const fs::path file = folder.Path() / "banner.png";
  // The versions differ in both letter and length, so a mix or a cut-off file equals neither.
  // Their size makes each write long enough for a kill to land inside one.
  const std::string versionA(2 * 1024 * 1024, 'a');
  const std::string versionB(3 * 1024 * 1024, 'b');
  ASSERT_TRUE(Files::WriteAllBytes(file, versionA));

  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE(round);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The time limit makes the child end by itself if the parent never gets to kill it.
      auto until = std::chrono::steady_clock::now() + 5s;
      // The file already holds version A in the first round, so the child starts with B to make a
      // real change at once.
      for (int i = 0; std::chrono::steady_clock::now() < until; ++i)
        if (!Files::WriteAllBytes(file, i % 2 == 0 ? versionB : versionA)) _exit(2);
      // _exit skips destructors and exit handlers, so the forked copy does not clean up or report
      // on behalf of the parent's test run.
      _exit(0);
    }
    // The kill comes after 40, 77, 114 and 151 ms, which hits different points of the write loop
    // and stays far below the child's five seconds.
    std::this_thread::sleep_for(std::chrono::milliseconds(40 + 37 * round));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    // An exit with code 0 or 2 would mean the loop ended or a write failed, and the round would
    // prove nothing about a kill.
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer ended before it was killed";

    std::string content = test::ReadBytes(file);
    EXPECT_TRUE(content == versionA || content == versionB) << "size " << content.size();
    auto listed = Files::ListFiles(folder.Path());
    ASSERT_TRUE(listed) << listed.error;
    // A killed writer cannot remove its own temporary file, so leftovers are allowed as long as
    // IsPartialWrite recognises them. Deleting them lets the next round start with banner.png
    // alone.
    for (const FileEntry& e : listed.value) {
      if (e.name == "banner.png") continue;
      EXPECT_TRUE(Files::IsPartialWrite(e.name)) << e.name;
      EXPECT_TRUE(Files::Delete(e.path));
    }
  }
}

TEST(FilesTest, LastWriteTimeReadsBackWhatWasSet) {
  test::TempFolder folder("pc-files");
  const fs::path file = folder.Path() / "old.png";
  test::WriteBytes(file, "x");
  const WallClock::TimePoint moment =
      WallClock::TimePoint(std::chrono::seconds(1577836800)) + std::chrono::nanoseconds(123456789);
  // The odd nanoseconds show that no part of the time is rounded away, which needs a temp folder
  // on a file system with nanosecond times.
  ASSERT_TRUE(Files::SetLastWriteTime(file, moment));
  auto read = Files::GetLastWriteTime(file);
  ASSERT_TRUE(read) << read.error;
  EXPECT_EQ(read.value, moment);

  // A fresh write carries the time it happened (the system clock: file systems date files themselves).
  auto before = std::chrono::system_clock::now() - 2s;
  // The file still carries the old moment set above, so the check below fails if a rewrite keeps
  // the previous time. The two seconds of slack cover coarse file times.
  ASSERT_TRUE(Files::WriteAllBytes(file, std::string_view("y")));
  read = Files::GetLastWriteTime(file);
  ASSERT_TRUE(read);
  EXPECT_GE(read.value, before);

  const fs::path missing = folder.Path() / "missing.png";
  auto noTime = Files::GetLastWriteTime(missing);
  EXPECT_FALSE(noTime);
  EXPECT_NE(noTime.error.find(missing.string()), std::string::npos) << noTime.error;
  EXPECT_FALSE(Files::SetLastWriteTime(missing, moment));
  EXPECT_FALSE(Files::Exists(missing)) << "setting a time must not create the file";
}

TEST(FilesTest, ListFilesGivesTheFilesOfOneFolderWithTheirTimesAndSizes) {
  test::TempFolder folder("pc-files");
  test::WriteBytes(folder.Path() / "b.png", "12345");
  test::WriteBytes(folder.Path() / "a.jpg", "1");
  fs::create_directory(folder.Path() / "sub");
  test::WriteBytes(folder.Path() / "sub" / "deeper.png", "1");
  const WallClock::TimePoint moment(std::chrono::seconds(1700000000));
  ASSERT_TRUE(Files::SetLastWriteTime(folder.Path() / "b.png", moment));

  auto listed = Files::ListFiles(folder.Path());
  ASSERT_TRUE(listed) << listed.error;
  // b.png was written first but comes second, so the order is by name. The folder sub and the file
  // inside it are both left out.
  ASSERT_EQ(Names(listed.value), (std::vector<std::string>{"a.jpg", "b.png"}));
  EXPECT_EQ(listed.value[1].path, folder.Path() / "b.png");
  EXPECT_EQ(listed.value[1].size, 5u);
  EXPECT_EQ(listed.value[1].lastWriteTime, moment);

  auto missing = Files::ListFiles(folder.Path() / "nowhere");
  EXPECT_FALSE(missing);
  EXPECT_NE(missing.error.find("nowhere"), std::string::npos) << missing.error;
}

TEST(FilesTest, DeleteRemovesFilesAndRefusesFolders) {
  test::TempFolder folder("pc-files");
  test::WriteBytes(folder.Path() / "gone.png", "x");
  EXPECT_TRUE(Files::Exists(folder.Path() / "gone.png"));
  EXPECT_TRUE(Files::Delete(folder.Path() / "gone.png"));
  EXPECT_FALSE(Files::Exists(folder.Path() / "gone.png"));
  EXPECT_TRUE(Files::Delete(folder.Path() / "gone.png")) << "an absent file is already deleted";

  fs::create_directory(folder.Path() / "sub");
  // Exists answers for files only; a folder needs FolderExists.
  EXPECT_FALSE(Files::Exists(folder.Path() / "sub"));
  EXPECT_TRUE(Files::FolderExists(folder.Path() / "sub"));
  // The folder is empty, so a plain filesystem remove would succeed; the refusal has to be a check
  // of its own.
  EXPECT_FALSE(Files::Delete(folder.Path() / "sub"));
  EXPECT_TRUE(Files::FolderExists(folder.Path() / "sub"));
}

TEST(FilesTest, ReadAllBytesRefusesFilesPastItsLimit) {
  test::TempFolder folder("pc-files");
  test::WriteBytes(folder.Path() / "ten", "0123456789");
  // The limit is inclusive: ten bytes pass with 10 and fail with 9, and a failed read hands back
  // no partial content.
  EXPECT_TRUE(Files::ReadAllBytes(folder.Path() / "ten", 10));
  auto tooBig = Files::ReadAllBytes(folder.Path() / "ten", 9);
  EXPECT_FALSE(tooBig);
  EXPECT_TRUE(tooBig.value.empty());
  EXPECT_FALSE(Files::ReadAllBytes(folder.Path()));
  EXPECT_FALSE(Files::ReadAllBytes(folder.Path() / "missing"));
}

TEST(FilesTest, SplitFileNameKeepsTheWholeNameBetweenItsParts) {
  struct Case {
    const char* input;
    const char* name;
    const char* extension;
  };
  // Only the last path segment counts, and it splits at its last dot: race.final.jpg gives
  // race.final and .jpg. Dots before the last slash are ignored, and a dot that starts or ends the
  // segment stays in the name.
  const Case cases[] = {
      {"http://cdn.example/banners/race01.png", "race01", ".png"},
      {"/data/patrol-city/race01_77.png", "race01_77", ".png"},
      {"race.final.jpg", "race.final", ".jpg"},
      {"http://cdn.example/banners/noextension", "noextension", ""},
      {"http://cdn.example.v2/banner", "banner", ""},
      {".hidden", ".hidden", ""},
      {"trailing.", "trailing.", ""},
      {"http://cdn.example/folder/", "", ""},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    FileNameParts parts = Files::SplitFileName(c.input);
    EXPECT_EQ(parts.name, c.name);
    EXPECT_EQ(parts.extension, c.extension);
  }
}

TEST(FilesTest, IsPartialWriteKnowsOnlyTheWritersTemporaryNames) {
  // A match needs the leading dot, a name, then .part- and six characters. The refused names below
  // lack, in turn, the whole pattern, the leading dot, the name, and two of the six characters.
  EXPECT_TRUE(Files::IsPartialWrite(".race01_7.png.part-a1B2c3"));
  EXPECT_FALSE(Files::IsPartialWrite("race01_7.png"));
  EXPECT_FALSE(Files::IsPartialWrite("race01_7.png.part-a1B2c3"));
  EXPECT_FALSE(Files::IsPartialWrite(".part-a1B2c3"));
  EXPECT_FALSE(Files::IsPartialWrite(".x.part-a1B2"));
}

TEST(WallClockTest, ATestCanSetAndAdvanceTheClock) {
  const WallClock::TimePoint moment(std::chrono::seconds(1800000000));
  {
    ScopedWallClock clock(moment);
    EXPECT_TRUE(WallClock::isSet());
    EXPECT_EQ(WallClock::Now(), moment);
    WallClock::Advance(std::chrono::hours(24 * 30));
    EXPECT_EQ(WallClock::Now(), moment + std::chrono::hours(24 * 30));
  }
  // Leaving the block ended the override, so Now follows the system clock again; the tolerance
  // covers the time between the two readings.
  EXPECT_FALSE(WallClock::isSet());
  auto now = std::chrono::system_clock::now();
  EXPECT_LT(std::chrono::abs(WallClock::Now() - now), 5s);
}

TEST(WallClockTest, LocalTimeFollowsTheTimeZone) {
  const char* saved = getenv("TZ");
  // The value is copied because the pointer from getenv may stop being valid once setenv changes
  // TZ.
  std::string savedValue = saved != nullptr ? saved : "";
  setenv("TZ", "UTC", 1);
  tzset();
  // The extra 999 ms show that the text drops the fraction: it stays at second 44 instead of
  // rounding up to 45.
  const WallClock::TimePoint moment = WallClock::TimePoint(std::chrono::seconds(1798145504)) + 999ms;
  EXPECT_EQ(WallClock::FormatLocal(moment), "2026-12-24 20:51:44");
  LocalDateTime parts = WallClock::ToLocal(moment);
  EXPECT_EQ(parts.month, 12);
  EXPECT_EQ(parts.hour, 20);
  // The checks above are EXPECT and not ASSERT, so a failed one still reaches this restore.
  if (saved != nullptr)
    setenv("TZ", savedValue.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
}

}  // namespace
}  // namespace pc
