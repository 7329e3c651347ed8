/*
 * Picks and creates the game's data folder, remembers a process-wide path, locks a folder against
 * a second game and clears temporary files left by ended processes. ResolveDataFolder only returns
 * its choice: DataFolder stays empty until SetDataFolder is called. The lock and the clean-up work
 * on the folder passed to them, not on the remembered one.
 */
#include "platform/files/DataFolder.h"

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <vector>

namespace pc {

namespace {

constexpr const char* kFolderName = "patrol-city";

std::filesystem::path& CurrentFolder() {
  static std::filesystem::path folder;
  return folder;
}

// An unset variable and an empty one look the same to the caller.
std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

std::string AccountHome() {
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  // An account that is not found can still return 0, with found left null, so both are tested. The
  // strings live in buffer and are copied into the result before it goes.
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) return "";
  return found->pw_dir != nullptr ? found->pw_dir : "";
}

}  // namespace

DataFolderResult ResolveDataFolder(std::string_view dataDirOption) {
  DataFolderResult result;
  std::filesystem::path folder;
  if (!dataDirOption.empty()) {
    folder = std::filesystem::path(dataDirOption);
  } else if (std::string xdg = Environment("XDG_DATA_HOME");
             !xdg.empty() && std::filesystem::path(xdg).is_absolute()) {
    // A relative XDG_DATA_HOME is passed over for the home directory; "/srv/data" gives
    // "/srv/data/patrol-city".
    folder = std::filesystem::path(xdg) / kFolderName;
  } else {
    std::string home = Environment("HOME");
    if (home.empty()) home = AccountHome();
    if (home.empty()) {
      result.error = "Cannot find a data folder: no --data-dir, XDG_DATA_HOME or home directory";
      return result;
    }
    folder = std::filesystem::path(home) / ".local" / "share" / kFolderName;
  }

  std::error_code ec;
  result.path = std::filesystem::absolute(folder, ec).lexically_normal();
  if (ec) result.path = folder;
  // A trailing slash leaves an empty last part, so "/a/b/" becomes "/a/b"; the root itself is
  // kept.
  if (!result.path.has_filename() && result.path != result.path.root_path())
    result.path = result.path.parent_path();
  std::filesystem::create_directories(result.path, ec);
  if (ec) {
    result.error = "Cannot create the data folder " + result.path.string() + ": " + ec.message();
    return result;
  }
  if (!std::filesystem::is_directory(result.path, ec)) {
    result.error = "The data folder " + result.path.string() + " is not a folder";
    return result;
  }
  result.ok = true;
  return result;
}

void SetDataFolder(const std::filesystem::path& folder) {
  CurrentFolder() = folder;
}

const std::filesystem::path& DataFolder() {
  return CurrentFolder();
}

std::unique_ptr<DataFolderLock> DataFolderLock::Acquire(const std::filesystem::path& folder,
                                                        std::string* error) {
  std::filesystem::path file = folder / kFileName;
  // O_CLOEXEC keeps the descriptor out of programs the game starts, which could otherwise hold the
  // lock after it ends.
  int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) {
    if (error) *error = "cannot open " + file.string() + ": " + std::strerror(errno);
    return nullptr;
  }
  int rc;
  do {
    // LOCK_NB fails at once instead of waiting for the other game to quit; only an interrupting
    // signal causes a retry.
    rc = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    // Saved first, as close may overwrite errno.
    int why = errno;
    ::close(fd);
    if (error)
      *error = why == EWOULDBLOCK ? "another game is using the data folder " + folder.string()
                                  : "cannot lock " + file.string() + ": " + std::strerror(why);
    return nullptr;
  }
  return std::unique_ptr<DataFolderLock>(new DataFolderLock(fd));
}

// Closing the descriptor releases the lock; the file stays on disk.
DataFolderLock::~DataFolderLock() {
  ::close(mFd);
}

// Removes files named like "save.tmp-4321" when no process 4321 exists, and returns how many went.
int RemoveStaleTempFiles(const std::filesystem::path& folder) {
  namespace fs = std::filesystem;
  constexpr std::string_view kMark = ".tmp-";
  constexpr int kMaxDepth = 3;
  int removed = 0;
  std::error_code ec;
  fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    // Entries directly in the folder have depth 0, so files at depth 3 are the deepest ones looked
    // at.
    if (it.depth() >= kMaxDepth) it.disable_recursion_pending();
    std::error_code typeError;
    // is_regular_file follows links, so links need their own test.
    if (!it->is_regular_file(typeError) || it->is_symlink(typeError)) continue;
    std::string name = it->path().filename().string();
    size_t mark = name.rfind(kMark);
    if (mark == std::string::npos || mark == 0) continue;
    const char* first = name.c_str() + mark + kMark.size();
    const char* last = name.c_str() + name.size();
    pid_t pid = 0;
    auto [after, parsed] = std::from_chars(first, last, pid);
    // The whole tail must be a number: "4321x" is skipped. Zero and negative values must not reach
    // kill, which takes them as process groups.
    if (parsed != std::errc() || after != last || first == last || pid <= 0) continue;
    // Signal 0 only probes. Just ESRCH proves the process gone; a refusal for lack of permission
    // means it is running, so its file stays.
    if (pid == ::getpid() || ::kill(pid, 0) == 0 || errno != ESRCH) continue;
    std::error_code removeError;
    if (fs::remove(it->path(), removeError)) ++removed;
  }
  return removed;
}

}  // namespace pc
