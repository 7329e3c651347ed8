// The game's saved progress and the banner image cache under SIGKILL. A child
// process plays the part of the game writing as it plays: cash pickups, car
// unlocks and stunt records through the saved progress, and banner images into
// the cache folder through the same file writer the promotion cache uses. After
// each write returns it acknowledges it on a pipe. The parent kills the child at
// a random moment, then reopens everything as the next launch would: every
// acknowledged change is there, and every file with a cache name is whole.
// PC_CRASH_KILLS sets the number of kills (50 when unset; 1000 for the long run).

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/files/Files.h"
#include "platform/store/KeyValueStore.h"
#include "promo/IAS_CacheNames.h"
#include "scene/SavedProgress.h"

namespace pc {
namespace {

namespace fs = std::filesystem;

constexpr int kCars = 10;

// The image bytes of write number `n`: their length and every byte follow from n.
std::string ImageBytes(int n) {
  std::string bytes(static_cast<size_t>(1500 + (n * 7919) % 6000), '\0');
  uint32_t x = static_cast<uint32_t>(n) * 2654435761u + 1u;
  for (char& c : bytes) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = static_cast<char>(x & 0xFF);
  }
  return bytes;
}

std::string CacheNameOf(int n) {
  return IAS_CacheFileName::Make("https://promo.example/img/banner" + std::to_string(n % 7) + ".png", n)
      .fileName;
}

void Ack(int fd, const std::string& line) {
  const std::string out = line + "\n";
  if (::write(fd, out.data(), out.size()) != static_cast<ssize_t>(out.size())) _exit(3);
}

// The child: plays until it is killed. Writes go on from what the last run kept.
[[noreturn]] void Play(const fs::path& folder, int ackFd) {
  if (!KeyValueStore::Default().Open(folder / KeyValueStore::kDefaultFileName).ok) _exit(2);
  const fs::path cache = folder / "promo-cache";
  int n = SavedProgress::GetInt("CrashWrites", 0);
  for (;;) {
    ++n;
    SavedProgress::AddCash(5);
    Ack(ackFd, "cash " + std::to_string(SavedProgress::Cash()));
    if (n % 5 == 0) {
      const std::string key = std::string(SavedProgress::kUnlockPrefix) + std::to_string(n / 5 % kCars);
      SavedProgress::SetInt(key, 1);
      Ack(ackFd, "unlock " + key);
    }
    if (n % 3 == 0) {
      SavedProgress::SetFloat(SavedProgress::kHighJump, static_cast<float>(n));
      Ack(ackFd, "record " + std::to_string(n));
    }
    if (n % 4 == 0) {
      if (Files::WriteAllBytes(cache / CacheNameOf(n), ImageBytes(n)).ok())
        Ack(ackFd, "image " + std::to_string(n));
    }
    SavedProgress::SetInt("CrashWrites", n);
  }
}

int Kills() {
  const char* text = std::getenv("PC_CRASH_KILLS");
  const int kills = text ? std::atoi(text) : 0;
  return kills > 0 ? kills : 50;
}

TEST(CrashSafety, EveryAcknowledgedWriteSurvivesSigkillAndNoCacheFileIsHalfWritten) {
  std::string pattern = (fs::temp_directory_path() / "pc-crash-XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const fs::path folder = pattern;
  fs::create_directories(folder / "promo-cache");

  std::mt19937 random(20261224u);
  int lastCash = SavedProgress::kCashDefault;
  float lastRecord = 0.0f;
  std::map<std::string, bool> unlocked;
  std::map<int, bool> images;
  int partialFiles = 0, acks = 0;
  // The cash the last launch found: a run adds 5 per pickup, acknowledged or
  // killed between its write and its acknowledgement.
  int storedCash = SavedProgress::kCashDefault;
  const int kills = Kills();
  for (int kill = 0; kill < kills; ++kill) {
    SCOPED_TRACE("kill " + std::to_string(kill));
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(fds[0]);
      Play(folder, fds[1]);
    }
    ::close(fds[1]);
    // Killed somewhere between its opening the store and some dozens of writes in.
    const auto at = std::chrono::steady_clock::now() +
                    std::chrono::microseconds(std::uniform_int_distribution<int>(200, 40000)(random));
    std::string text;
    char buffer[4096];
    bool killed = false;
    for (;;) {
      if (!killed && std::chrono::steady_clock::now() >= at) {
        ::kill(child, SIGKILL);
        killed = true;
      }
      pollfd p{fds[0], POLLIN, 0};
      if (::poll(&p, 1, killed ? 1000 : 1) < 0) break;
      if (p.revents & (POLLIN | POLLHUP)) {
        const ssize_t got = ::read(fds[0], buffer, sizeof buffer);
        if (got <= 0) break;
        text.append(buffer, static_cast<size_t>(got));
      }
    }
    ::close(fds[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
        << "the child ended by itself with status " << status;

    // What the child acknowledged before it died.
    std::istringstream lines(text);
    std::string kind, value;
    int pickups = 0;
    while (lines >> kind >> value) {
      ++acks;
      if (kind == "cash") {
        lastCash = std::stoi(value);
        ++pickups;
      }
      if (kind == "unlock") unlocked[value] = true;
      if (kind == "record") lastRecord = std::stof(value);
      if (kind == "image") images[std::stoi(value)] = true;
    }

    // The next launch.
    ASSERT_TRUE(KeyValueStore::Default().Open(folder / KeyValueStore::kDefaultFileName).ok);
    EXPECT_GE(SavedProgress::Cash(), lastCash);
    EXPECT_LE(SavedProgress::Cash(), storedCash + 5 * (pickups + 1))
        << "at most the one write in flight is added";
    storedCash = SavedProgress::Cash();
    EXPECT_GE(SavedProgress::GetFloat(SavedProgress::kHighJump, 0.0f), lastRecord);
    for (const auto& [key, on] : unlocked) EXPECT_EQ(SavedProgress::GetInt(key, 0), 1) << key;
    KeyValueStore::Default().Close();
    for (const auto& [n, on] : images) {
      const fs::path file = folder / "promo-cache" / CacheNameOf(n);
      ASSERT_TRUE(fs::exists(file)) << file;
    }
    partialFiles = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder / "promo-cache")) {
      const std::string name = entry.path().filename().string();
      if (Files::IsPartialWrite(name)) {
        ++partialFiles;
        continue;
      }
      ASSERT_TRUE(IAS_CacheFileName::IsCacheFile(name)) << name;
      const int n = std::stoi(name.substr(name.find_last_of('_') + 1));
      auto bytes = Files::ReadAllBytes(entry.path());
      ASSERT_TRUE(bytes.ok());
      const std::string expected = ImageBytes(n);
      EXPECT_TRUE(bytes.value.size() == expected.size() &&
                  std::equal(bytes.value.begin(), bytes.value.end(), expected.begin(),
                             [](uint8_t a, char b) { return a == static_cast<uint8_t>(b); }))
          << name << " is not the whole image";
    }
  }
  std::printf(
      "crash safety: %d kills, %d acknowledged writes, cash %d, %zu cache files acknowledged, "
      "%d temporary files left by kills mid-write\n",
      kills, acks, lastCash, images.size(), partialFiles);
  EXPECT_GT(acks, kills) << "the kills came before anything was written";
  std::error_code ec;
  fs::remove_all(folder, ec);
}

}  // namespace
}  // namespace pc
