/*
 * Tests the key-value store through real files in a temporary folder. Most tests write, close and
 * open the same file again, so that the values read must have come from disk, and then check that
 * nothing was logged. One test kills a writing process to check durability. A parameterised group
 * feeds the store files it cannot use and expects them to be moved aside unchanged, while a new
 * empty store takes their place. The last tests cover a store that has no file and works in
 * memory.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "TempFolder.h"
#include "platform/core/Log.h"
#include "platform/store/KeyValueStore.h"

namespace pc {
namespace {

namespace fs = std::filesystem;

// One folder per test, removed afterwards.
struct TempFolder : test::TempFolder {
  // Fixes the name prefix so that the fixture can hold the folder as a plain member.
  TempFolder() : test::TempFolder("pc-store") {}
};

using test::ReadBytes;
using test::WriteBytes;

class KeyValueStoreTest : public ::testing::Test {
 protected:
  // Several tests provoke errors on purpose. Their lines are checked through mLog, so the console
  // stays quiet meanwhile.
  KeyValueStoreTest() { Log::SetConsoleEnabled(false); }
  ~KeyValueStoreTest() override { Log::SetConsoleEnabled(true); }

  // Closing first drops the open store, so later reads show what reached the file.
  StoreOpenResult Reopen() {
    mStore.Close();
    return mStore.Open(mFile);
  }

  // The order of the members matters: mFile is built from mFolder, and destruction runs in
  // reverse, so mStore goes before the folder its file lies in.
  TempFolder mFolder;
  fs::path mFile = mFolder.Path() / KeyValueStore::kDefaultFileName;
  LogCapture mLog;
  KeyValueStore mStore;
};

TEST_F(KeyValueStoreTest, ValuesOfEveryTypeSurviveReopenAndAreListedWithTheirTypes) {
  ASSERT_TRUE(mStore.Open(mFile).ok);
  EXPECT_TRUE(mStore.IsPersistent());
  EXPECT_TRUE(mStore.SetInt("Cash", 150));
  EXPECT_TRUE(mStore.SetInt("Low", INT32_MIN));
  EXPECT_TRUE(mStore.SetInt("High", INT32_MAX));
  EXPECT_TRUE(mStore.SetFloat("BigAir", 12.5f));
  EXPECT_TRUE(mStore.SetString("Name", "Patrol \"7\""));
  EXPECT_TRUE(mStore.SetString("Empty", ""));

  ASSERT_TRUE(Reopen().ok);
  EXPECT_EQ(mStore.GetInt("Cash", 0), 150);
  EXPECT_EQ(mStore.GetInt("Low", 0), INT32_MIN);
  EXPECT_EQ(mStore.GetInt("High", 0), INT32_MAX);
  EXPECT_EQ(mStore.GetFloat("BigAir", 0.0f), 12.5f);
  EXPECT_EQ(mStore.GetString("Name", ""), "Patrol \"7\"");
  // An empty string is a stored value, not a missing key: HasKey is true and the default is not
  // returned.
  EXPECT_TRUE(mStore.HasKey("Empty"));
  EXPECT_EQ(mStore.GetString("Empty", "default"), "");

  std::vector<std::string> dump;
  for (const StoreEntry& entry : mStore.Keys())
    dump.push_back(entry.key + " " + StoreEntry::TypeName(entry.type) + " " + entry.ValueText());
  // The list is expected sorted by key, not in the order of writing. Floats also show their bits:
  // 12.5 is 1.5625 * 2^3, which is 0x41480000.
  EXPECT_EQ(dump, (std::vector<std::string>{
                      "BigAir float 12.5 (0x41480000)",
                      "Cash int 150",
                      "Empty string \"\"",
                      "High int 2147483647",
                      "Low int -2147483648",
                      "Name string \"Patrol \\\"7\\\"\"",
                  }));
  EXPECT_TRUE(mLog.Lines().empty());
}

// Compares bits, not values, because NaN never equals itself and -0 equals 0. The signalling NaN
// is the hardest pattern: converting it to double and back usually sets its quiet bit.
TEST_F(KeyValueStoreTest, FloatsReadBackBitForBit) {
  const uint32_t patterns[] = {
      std::bit_cast<uint32_t>(0.1f),
      std::bit_cast<uint32_t>(1.0f / 3.0f),
      std::bit_cast<uint32_t>(12.6f),
      0x80000000u,  // -0
      0x00000001u,  // smallest denormal
      0x807fffffu,  // largest negative denormal
      std::bit_cast<uint32_t>(FLT_MIN),
      std::bit_cast<uint32_t>(FLT_MAX),
      std::bit_cast<uint32_t>(-FLT_MAX),
      0x7f800000u,  // +inf
      0xff800000u,  // -inf
      0x7fc12345u,  // quiet NaN with a payload
      0xffc00001u,  // negative quiet NaN
      0x7f812345u,  // signalling NaN
  };
  ASSERT_TRUE(mStore.Open(mFile).ok);
  for (uint32_t bits : patterns) {
    std::string key = "f" + std::to_string(bits);
    mStore.SetFloat(key, std::bit_cast<float>(bits));
    // The default 7.0f is not among the patterns, so a lost key cannot pass for a stored one.
    EXPECT_EQ(std::bit_cast<uint32_t>(mStore.GetFloat(key, 7.0f)), bits)
        << std::hex << bits << " before reopen";
  }
  ASSERT_TRUE(Reopen().ok);
  for (uint32_t bits : patterns) {
    std::string key = "f" + std::to_string(bits);
    EXPECT_EQ(std::bit_cast<uint32_t>(mStore.GetFloat(key, 7.0f)), bits)
        << std::hex << bits << " after reopen";
  }
}

TEST_F(KeyValueStoreTest, AbsentKeysAndKeysOfAnotherTypeReadAsTheDefault) {
  ASSERT_TRUE(mStore.Open(mFile).ok);
  EXPECT_EQ(mStore.GetInt("Cash", 100), 100);
  EXPECT_EQ(mStore.GetFloat("HighJump", 0.5f), 0.5f);
  EXPECT_EQ(mStore.GetString("Name", "none"), "none");
  EXPECT_FALSE(mStore.HasKey("Cash"));

  mStore.SetInt("AnInt", 3);
  mStore.SetFloat("AFloat", 3.0f);
  mStore.SetString("AString", "3");
  // The first pass reads the values just set. The reopen at its end makes the second pass read
  // them from the file.
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass == 0 ? "before reopen" : "after reopen");
    EXPECT_EQ(mStore.GetFloat("AnInt", -1.0f), -1.0f);
    EXPECT_EQ(mStore.GetString("AnInt", "d"), "d");
    EXPECT_EQ(mStore.GetInt("AFloat", -1), -1);
    EXPECT_EQ(mStore.GetString("AFloat", "d"), "d");
    EXPECT_EQ(mStore.GetInt("AString", -1), -1);
    EXPECT_EQ(mStore.GetFloat("AString", -1.0f), -1.0f);
    ASSERT_TRUE(Reopen().ok);
  }

  // A write of another type replaces the type as well as the value.
  mStore.SetFloat("AnInt", 2.5f);
  ASSERT_TRUE(Reopen().ok);
  EXPECT_EQ(mStore.GetInt("AnInt", -1), -1);
  EXPECT_EQ(mStore.GetFloat("AnInt", -1.0f), 2.5f);
}

TEST_F(KeyValueStoreTest, DeletedKeysStayDeletedAfterReopen) {
  ASSERT_TRUE(mStore.Open(mFile).ok);
  mStore.SetFloat("HighJump", 4.0f);
  mStore.SetFloat("BigAir", 9.0f);
  mStore.SetInt("Cash", 300);
  EXPECT_TRUE(mStore.DeleteKey("HighJump"));
  // Deleting a key that does not exist also succeeds: the result says that the key is gone, not
  // that there was one.
  EXPECT_TRUE(mStore.DeleteKey("NeverWritten"));
  EXPECT_FALSE(mStore.HasKey("HighJump"));
  ASSERT_TRUE(Reopen().ok);
  EXPECT_EQ(mStore.GetFloat("HighJump", 0.0f), 0.0f);
  EXPECT_EQ(mStore.GetFloat("BigAir", 0.0f), 9.0f);

  EXPECT_TRUE(mStore.DeleteAll());
  EXPECT_TRUE(mStore.Keys().empty());
  ASSERT_TRUE(Reopen().ok);
  EXPECT_TRUE(mStore.Keys().empty());
  EXPECT_EQ(mStore.GetInt("Cash", 100), 100);
}

TEST_F(KeyValueStoreTest, KeysAndTextsAreStoredLiterally) {
  // Holds keys that would go wrong if they were pasted into SQL, used as patterns, cut at a NUL,
  // compared without case or required to be valid UTF-8.
  const std::vector<std::string> keys = {
      "it's",
      "\"quoted\"",
      "'; DROP TABLE entries; --",
      "Cash'); DELETE FROM entries; --",
      "?1",
      "%",
      "_",
      "",
      std::string("nul\0inside", 10),
      std::string("nul\0other", 9),
      "Stra\xc3\x9f"
      "e \xf0\x9f\x9a\x93",
      "\xff\xfe not utf-8",
      "cash",
      "Cash",
      std::string(10000, 'k'),
  };
  ASSERT_TRUE(mStore.Open(mFile).ok);
  for (size_t i = 0; i < keys.size(); ++i) {
    // Values start at 1, so none equals the default 0 used when reading back.
    ASSERT_TRUE(mStore.SetInt(keys[i], static_cast<int32_t>(i) + 1)) << i;
    ASSERT_TRUE(mStore.SetString("text:" + keys[i], "value " + keys[i])) << i;
  }
  ASSERT_TRUE(Reopen().ok);
  // Each key was written twice, once plain and once behind "text:". If two keys had been merged,
  // the count would be lower.
  ASSERT_EQ(mStore.Keys().size(), 2 * keys.size());
  for (size_t i = 0; i < keys.size(); ++i) {
    EXPECT_EQ(mStore.GetInt(keys[i], 0), static_cast<int32_t>(i) + 1) << i;
    EXPECT_EQ(mStore.GetString("text:" + keys[i], ""), "value " + keys[i]) << i;
  }
  EXPECT_TRUE(mStore.DeleteKey("'; DROP TABLE entries; --"));
  ASSERT_TRUE(Reopen().ok);
  EXPECT_EQ(mStore.Keys().size(), 2 * keys.size() - 1);
  EXPECT_TRUE(mLog.Lines().empty());
}

// The child writes keys "Write<i>" one after another, ints, floats and strings in
// turn, and reports each write after it returned. The parent kills it with SIGKILL
// as soon as a report arrives, most likely in the middle of the next write.
TEST_F(KeyValueStoreTest, WriteThatReturnedSurvivesSigkill) {
  constexpr int kReportsBeforeKill = 25;
  // Used by the child only; the checks further down repeat the same i % 3 choice and must be
  // changed together with it.
  auto write = [](KeyValueStore& store, int i) {
    std::string key = "Write" + std::to_string(i);
    if (i % 3 == 0) return store.SetInt(key, i);
    if (i % 3 == 1) return store.SetFloat(key, static_cast<float>(i) * 0.1f);
    return store.SetString(key, std::to_string(i));
  };
  int reports[2];
  ASSERT_EQ(pipe(reports), 0);
  // mStore is still closed here. An SQLite connection must not be carried across a fork, so parent
  // and child each open their own.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(reports[0]);
    KeyValueStore store;
    // The child leaves only through _exit, which skips destructors and exit handlers. A normal
    // return would run the rest of the test program a second time and clean up the folder the
    // parent still needs.
    if (!store.Open(mFile).ok) _exit(2);
    for (int i = 1; i < 100000; ++i) {
      if (!write(store, i)) _exit(3);
      if (::write(reports[1], &i, sizeof i) != sizeof i) _exit(4);
    }
    _exit(0);
  }
  // With the parent's copy of the write end closed, read returns 0 once the child is gone.
  // Otherwise the loop below would wait forever after an early exit.
  close(reports[1]);
  int last = 0;
  // Reports arrive in order, so last counts 1, 2, 3 up to 25. An end of file or a failed read ends
  // the loop early, and the check of last below then fails.
  while (last < kReportsBeforeKill) {
    ssize_t n = read(reports[0], &last, sizeof last);
    if (n != sizeof last) break;
  }
  kill(child, SIGKILL);
  int status = 0;
  // Waiting makes sure that the child is dead and its file locks are released before the parent
  // opens the store.
  waitpid(child, &status, 0);
  close(reports[0]);
  // False if the child ended through one of its own _exit calls, whose code tells which step
  // failed.
  ASSERT_TRUE(WIFSIGNALED(status)) << "the child stopped by itself with status " << status;
  ASSERT_EQ(last, kReportsBeforeKill);

  StoreOpenResult opened = mStore.Open(mFile);
  ASSERT_TRUE(opened.ok) << opened.error;
  EXPECT_TRUE(opened.movedAsideTo.empty());
  for (int i = 1; i <= kReportsBeforeKill; ++i) {
    std::string key = "Write" + std::to_string(i);
    if (i % 3 == 0) {
      EXPECT_EQ(mStore.GetInt(key, -1), i) << key;
    } else if (i % 3 == 1) {
      // Exact comparison is right here: both sides come from the same float expression, and the
      // store keeps all bits.
      EXPECT_EQ(mStore.GetFloat(key, -1.0f), static_cast<float>(i) * 0.1f) << key;
    } else {
      EXPECT_EQ(mStore.GetString(key, ""), std::to_string(i)) << key;
    }
  }
  // Nothing is half written: writes after the last report (the child runs on until
  // the kill lands) are either all there or absent, never a torn value.
  for (const StoreEntry& e : mStore.Keys()) {
    // Skips the five letters of "Write", so "Write26" gives 26. The number alone tells which type
    // and value the entry must have.
    int i = std::stoi(e.key.substr(5));
    if (i % 3 == 0) {
      EXPECT_EQ(e.type, StoreValueType::Int) << e.key;
      EXPECT_EQ(e.intValue, i) << e.key;
    } else if (i % 3 == 1) {
      EXPECT_EQ(e.type, StoreValueType::Float) << e.key;
      EXPECT_EQ(e.floatValue, static_cast<float>(i) * 0.1f) << e.key;
    } else {
      EXPECT_EQ(e.type, StoreValueType::String) << e.key;
      EXPECT_EQ(e.stringValue, std::to_string(i)) << e.key;
    }
  }
  EXPECT_TRUE(mLog.Lines().empty());
}

// One kind of file the store must reject. make gets the store's path so that it can first build a
// real database there, and returns the bytes the test then puts in its place.
struct UnreadableFile {
  const char* name;
  std::string (*make)(const fs::path& file);
};

std::string RandomBytes(const fs::path&) {
  // A fixed seed gives the same bytes on every run.
  std::mt19937 random(7);
  std::string bytes(8192, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  return bytes;
}

std::string TextFile(const fs::path&) {
  return "PlayerNo=3\nCash=100\nSound=1\n";
}

// A real store of several pages (4 KiB each).
std::string SeveralPageStore(const fs::path& file) {
  {
    // The block destroys the store before the file is read, because an open SQLite database may
    // keep recent writes in a journal file beside the main one.
    KeyValueStore store;
    store.Open(file);
    // 400 values of 200 bytes are 80,000 bytes, so the file has about 20 pages or more.
    for (int i = 0; i < 400; ++i) store.SetString("key" + std::to_string(i), std::string(200, 'a' + i % 26));
  }
  return ReadBytes(file);
}

// The limit of half the length guarantees a real cut even if the store becomes smaller than
// expected. At 80,000 bytes or more, the requested size applies.
std::string CutTo(std::string bytes, size_t size) {
  bytes.resize(std::min(size, bytes.size() / 2));
  return bytes;
}

std::string TruncatedAtPage(const fs::path& file) {
  return CutTo(SeveralPageStore(file), 4096 * 3);
}
std::string TruncatedMidPage(const fs::path& file) {
  // Cuts at 13,522 bytes, inside the fourth page.
  return CutTo(SeveralPageStore(file), 4096 * 3 + 1234);
}
std::string TruncatedHeader(const fs::path& file) {
  // 60 bytes is less than the 100-byte header of an SQLite file.
  return CutTo(SeveralPageStore(file), 60);
}

// Every page after the first overwritten with noise.
std::string DamagedPages(const fs::path& file) {
  std::string bytes = SeveralPageStore(file);
  // Writes one byte in seven from offset 4096 on. The first page with the file header stays valid,
  // so the damage shows only when later pages are looked at.
  for (size_t i = 4096; i < bytes.size(); i += 7) bytes[i] = static_cast<char>(i * 31);
  return bytes;
}

// A healthy SQLite database of some other program that happens to use the same table name.
std::string OtherDatabase(const fs::path& file) {
  sqlite3* db = nullptr;
  if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) return {};
  // The table has the store's name but other columns, so checking the name alone would not be
  // enough to recognise a foreign file.
  int rc = sqlite3_exec(db,
                        "CREATE TABLE entries (id INTEGER PRIMARY KEY, note TEXT);"
                        "INSERT INTO entries (note) VALUES ('keep me');",
                        nullptr, nullptr, nullptr);
  sqlite3_close(db);
  // An empty result signals failure; the test stops on it instead of trying an empty file, which
  // is a valid store.
  return rc == SQLITE_OK ? ReadBytes(file) : std::string();
}

class UnreadableStoreFileTest : public KeyValueStoreTest,
                                public ::testing::WithParamInterface<UnreadableFile> {};

TEST_P(UnreadableStoreFileTest, IsMovedAsideWithAnErrorAndTheStoreGoesOnEmpty) {
  std::string bytes = GetParam().make(mFile);
  ASSERT_FALSE(bytes.empty());
  WriteBytes(mFile, bytes);
  // Left in place, this file would sit beside the new database under the journal name SQLite looks
  // for, so it has to move along with its database.
  WriteBytes(fs::path(mFile.string() + "-wal"), "stale journal");
  // Drops anything logged while the sample was made, so that the count below covers this Open
  // alone.
  mLog.Clear();

  StoreOpenResult opened = mStore.Open(mFile);
  ASSERT_TRUE(opened.ok) << opened.error;
  ASSERT_FALSE(opened.movedAsideTo.empty());
  EXPECT_EQ(opened.movedAsideTo.parent_path(), mFolder.Path());
  EXPECT_EQ(opened.movedAsideTo.filename().string().rfind("store.db.corrupt-", 0), 0u) << opened.movedAsideTo;
  EXPECT_EQ(ReadBytes(opened.movedAsideTo), bytes) << "the moved file must be exactly what was found";
  EXPECT_EQ(ReadBytes(opened.movedAsideTo.string() + "-wal"), "stale journal");
  ASSERT_EQ(mLog.Lines().size(), 1u);
  EXPECT_EQ(mLog.Lines()[0].level, LogLevel::Error);
  EXPECT_NE(mLog.Lines()[0].text.find(mFile.string() + " is unreadable"), std::string::npos)
      << mLog.Lines()[0].text;
  EXPECT_NE(mLog.Lines()[0].text.find(opened.movedAsideTo.string()), std::string::npos)
      << mLog.Lines()[0].text;

  EXPECT_TRUE(mStore.IsPersistent());
  EXPECT_TRUE(mStore.Keys().empty());
  EXPECT_EQ(mStore.GetInt("Cash", 100), 100);
  EXPECT_TRUE(mStore.SetInt("Cash", 250));
  ASSERT_TRUE(Reopen().ok);
  EXPECT_EQ(mStore.GetInt("Cash", 100), 250);
  // Still the one line from the first Open: the replacement file opens without complaint.
  EXPECT_EQ(mLog.Lines().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Files, UnreadableStoreFileTest,
                         ::testing::Values(UnreadableFile{"RandomBytes", RandomBytes},
                                           UnreadableFile{"TextFile", TextFile},
                                           UnreadableFile{"TruncatedAtPage", TruncatedAtPage},
                                           UnreadableFile{"TruncatedMidPage", TruncatedMidPage},
                                           UnreadableFile{"TruncatedHeader", TruncatedHeader},
                                           UnreadableFile{"DamagedPages", DamagedPages},
                                           UnreadableFile{"OtherDatabase", OtherDatabase}),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST_F(KeyValueStoreTest, SecondUnreadableFileInTheSameSecondGetsItsOwnName) {
  WriteBytes(mFile, "first");
  fs::path first = mStore.Open(mFile).movedAsideTo;
  mStore.Close();
  // The first file was moved away and replaced by a new store, so the path is overwritten with a
  // second unreadable file. Moving that one must not overwrite the first, even if both names carry
  // the same time.
  WriteBytes(mFile, "second");
  fs::path second = mStore.Open(mFile).movedAsideTo;
  ASSERT_FALSE(first.empty());
  ASSERT_FALSE(second.empty());
  EXPECT_NE(first, second);
  EXPECT_EQ(ReadBytes(first), "first");
  EXPECT_EQ(ReadBytes(second), "second");
}

// SQLite treats a file of zero bytes as a new database, so nothing is moved aside or logged.
TEST_F(KeyValueStoreTest, EmptyFileIsAnEmptyStoreNotAnError) {
  WriteBytes(mFile, "");
  StoreOpenResult opened = mStore.Open(mFile);
  ASSERT_TRUE(opened.ok) << opened.error;
  EXPECT_TRUE(opened.movedAsideTo.empty());
  EXPECT_TRUE(mLog.Lines().empty());
  mStore.SetInt("Cash", 5);
  ASSERT_TRUE(Reopen().ok);
  EXPECT_EQ(mStore.GetInt("Cash", 0), 5);
}

TEST_F(KeyValueStoreTest, StoreThatCannotBeOpenedKeepsWorkingInMemory) {
  fs::path missing = mFolder.Path() / "no-such-folder" / "store.db";
  StoreOpenResult opened = mStore.Open(missing);
  EXPECT_FALSE(opened.ok);
  EXPECT_NE(opened.error.find(missing.string()), std::string::npos) << opened.error;
  EXPECT_TRUE(mLog.Contains(LogLevel::Error, opened.error));
  EXPECT_FALSE(mStore.IsPersistent());
  // Writes report success although nothing is kept on disk; IsPersistent is how a caller can tell.
  EXPECT_TRUE(mStore.SetInt("Cash", 120));
  EXPECT_EQ(mStore.GetInt("Cash", 100), 120);
  // Open must not create the missing folder.
  EXPECT_FALSE(fs::exists(missing.parent_path()));
}

TEST_F(KeyValueStoreTest, DefaultStoreWorksInMemoryUntilOpened) {
  KeyValueStore& store = KeyValueStore::Default();
  EXPECT_EQ(&store, &KeyValueStore::Default());
  EXPECT_FALSE(store.IsPersistent());
  store.SetFloat("BigAir", 1.5f);
  EXPECT_EQ(store.GetFloat("BigAir", 0.0f), 1.5f);
  // Default is shared by the whole process. Close empties it, so the value does not leak into
  // other tests.
  store.Close();
  EXPECT_FALSE(store.HasKey("BigAir"));
}

}  // namespace
}  // namespace pc
