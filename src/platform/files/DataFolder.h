#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace pc {

struct DataFolderResult {
  bool ok = false;
  std::filesystem::path path;  // absolute; set even when the folder could not be created
  std::string error;           // one line; empty when ok
};

// Finds the folder where the game keeps what outlives a launch (the store, the
// promotion image cache) and creates it if needed. In order:
//   1. dataDirOption, the app's --data-dir, when not empty;
//   2. $XDG_DATA_HOME/patrol-city, when that variable holds an absolute path;
//   3. $HOME/.local/share/patrol-city (the account's home directory when $HOME is unset).
// Relative paths are made absolute against the current directory.
DataFolderResult ResolveDataFolder(std::string_view dataDirOption = {});

// The data folder of this run, set once by the app at start. Empty until set
// (tests keep everything in memory or in their own temp folders).
void SetDataFolder(const std::filesystem::path& folder);
const std::filesystem::path& DataFolder();

// One game at a time on a data folder: an advisory lock (flock) on
// "store.lock" in the folder, held while this object lives. Two games writing one
// store would each keep their own copy and silently undo each other's writes.
class DataFolderLock {
 public:
  static constexpr const char* kFileName = "store.lock";
  // The lock, or null with `error` set: another process holds it, or the lock
  // file cannot be made.
  static std::unique_ptr<DataFolderLock> Acquire(const std::filesystem::path& folder, std::string* error);
  ~DataFolderLock();
  DataFolderLock(const DataFolderLock&) = delete;
  DataFolderLock& operator=(const DataFolderLock&) = delete;

 private:
  explicit DataFolderLock(int fd) : mFd(fd) {}
  int mFd;
};

// Removes "<name>.tmp-<pid>" files that runs which crashed or were killed while
// writing left in the folder and its subfolders (processes still running keep
// theirs). Returns how many it removed.
int RemoveStaleTempFiles(const std::filesystem::path& folder);

}  // namespace pc
